// vellamire-server: the game's own server, or with "admin", the operator's commands.
#include <csignal>
#include <iostream>
#include <thread>

#include <pthread.h>

#include "server/admin.h"
#include "server/httpServer.h"
#include "server/options.h"
#include "server/service.h"
#include "server/storage.h"

// Exit status is 2 for a bad command line, 1 when the storage or the listener cannot be opened,
// and 0 after help or an orderly stop; an admin command decides its own.
int main(int argc, char** argv) {
    using namespace vm::server;
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string why;
    auto options = parseOptions(args, why);
    if (!options) {
        std::cerr << "vellamire-server: " << why << "\n" << kUsage;
        return 2;
    }
    if (options->help) {
        std::cout << kUsage;
        return 0;
    }
    // SIGINT and SIGTERM are taken by a thread of their own (every later thread inherits the mask); a
    // write to a connection the client already closed must not end the process.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // This has to precede storage and server: a thread started earlier would keep the signals
    // unblocked and could take one with its default action, ending the process before sigwait sees
    // it.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    Log log;
    std::unique_ptr<Storage> storage;
    try {
        storage = openStorage(options->db);
        // Migration comes before the admin branch as well, so commands and server both work on the
        // current schema.
        storage->migrate();
    } catch (const StorageError& e) {
        std::cerr << "vellamire-server: " << e.what() << "\n";
        return 1;
    }
    if (!options->admin.empty())
        return runAdmin(options->admin, *storage, options->apps.front(), std::cout, std::cerr);

    ServiceOptions so;
    so.apps = options->apps;
    so.rateLimits = options->rateLimits;
    so.rankRefreshMs = options->rankRefreshMs;
    Service service(*storage, log, so);
    HttpServer server(service, log);
    int port = 0;
    try {
        // The bound port is kept because the option may be 0; the log line below needs the real
        // one.
        port = server.listen(options->host, options->port);
    } catch (const std::exception& e) {
        std::cerr << "vellamire-server: " << e.what() << "\n";
        return 1;
    }
    std::thread([&server, &log, stopSignals] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        log.line("vellamire-server stopping (signal " + std::to_string(sig) + ")");
        server.stop();
    }).detach();
    // Only an sqlite location is logged as given. A postgresql URL can carry a password, so just
    // the word is written.
    std::string where = options->db.rfind("sqlite:", 0) == 0 ? options->db : "postgresql";
    log.line("vellamire-server listening on http://" + options->host + ":" + std::to_string(port) + " (" +
             where + ", schema " + std::to_string(storage->schemaVersion()) + ")");
    server.run();
    log.line("vellamire-server stopped");
    return 0;
}
