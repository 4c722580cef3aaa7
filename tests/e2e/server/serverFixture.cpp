/*
 * Runs the real server inside the test process and talks to it over plain loopback sockets. The
 * TestServer constructor builds storage, log, service and HTTP server in that order, because each
 * later part is handed the ones before it, and the destructor stops the HTTP server first and then
 * frees the parts. get and post write their requests by hand and pass them to rawExchange, which
 * opens a new connection per call and splits the answer into a Reply. Log lines arrive through a
 * callback into a vector that a mutex guards.
 */
#include "e2e/server/serverFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <random>
#include <sstream>

#include "e2e/server/pgCluster.h"
#include "game/app/utilities.h"
#include "server/pgStorage.h"
#include "server/sqliteStorage.h"

namespace vmtest {

namespace fs = std::filesystem;

Reply rawExchange(int port, const std::string& bytes) {
    Reply reply;
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return reply;
    // Ten seconds without data end the read loop, so a server that keeps the connection open
    // cannot hang the test. What arrived before that is still parsed.
    timeval tv{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return reply;
    }
    size_t sent = 0;
    // send may take only part of the bytes, so the loop goes on from where it stopped.
    // MSG_NOSIGNAL turns a closed peer into an error return; a SIGPIPE would end the test process.
    while (sent < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break; // the server may answer and close before reading everything
        sent += static_cast<size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    std::string raw;
    char buf[65536];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;)
        raw.append(buf, static_cast<size_t>(n));
    ::close(fd);

    size_t headEnd = raw.find("\r\n\r\n");
    if (raw.rfind("HTTP/1.", 0) != 0 || headEnd == std::string::npos) return reply;
    // In "HTTP/1.1 200 OK" the status starts at index 9, after eight characters and a space.
    reply.status = std::stoi(raw.substr(9, 3));
    std::istringstream head(raw.substr(0, headEnd));
    std::string line;
    std::getline(head, line);
    while (std::getline(head, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        size_t v = line.find_first_not_of(' ', colon + 1);
        // "Retry-After: 1" is stored as "retry-after" with the value "1"; a repeated name keeps
        // its last value.
        reply.headers[name] = v == std::string::npos ? "" : line.substr(v);
    }
    // Everything after the first blank line counts as body, whatever Content-Length says, so
    // further answers on the same connection end up here whole.
    reply.body = raw.substr(headEnd + 4);
    return reply;
}

TestServer::TestServer(vm::server::ServiceOptions options, std::unique_ptr<vm::server::Storage> storage) {
    std::random_device rd;
    m_folder = fs::temp_directory_path() / ("vellamire-server-test-" + std::to_string(rd()));
    fs::create_directories(m_folder);
    m_storage = storage ? std::move(storage)
                        : std::make_unique<vm::server::SqliteStorage>((m_folder / "server.db").string());
    m_storage->migrate();
    m_log = std::make_unique<vm::server::Log>([this](const std::string& line) {
        std::lock_guard lock(m_logMutex);
        m_lines.push_back(line);
    });
    m_service = std::make_unique<vm::server::Service>(*m_storage, *m_log, std::move(options));
    m_http = std::make_unique<vm::server::HttpServer>(*m_service, *m_log);
    // The port is known before start(), so m_port is set once the constructor returns.
    m_port = m_http->listen("127.0.0.1", 0);
    m_http->start();
}

std::string backendName(Backend b) { return b == Backend::Sqlite ? "sqlite" : "postgresql"; }

namespace {
std::unique_ptr<vm::server::Storage> storageFor(Backend b) {
    // Null makes the main constructor open a SQLite file in its own temporary folder.
    if (b == Backend::Sqlite) return {};
    std::string url = PgCluster::shared().newDatabase();
    if (url.empty()) throw vm::server::StorageError("no test database could be made on the cluster");
    return std::make_unique<vm::server::PgStorage>(url, 4);
}
} // namespace

TestServer::TestServer(Backend backend, vm::server::ServiceOptions options)
    : TestServer(std::move(options), storageFor(backend)) {}

TestServer::~TestServer() {
    m_http->stop();
    m_http.reset();
    m_service.reset();
    // The storage goes before its folder is removed; the error code keeps a failed removal from
    // throwing out of the destructor.
    m_storage.reset();
    std::error_code ec;
    fs::remove_all(m_folder, ec);
}

Reply TestServer::get(const std::string& path, const std::string& key) const {
    std::string req = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    // An empty key leaves the header out altogether.
    if (!key.empty()) req += "X-Vellamire-Key: " + key + "\r\n";
    return rawExchange(m_port, req + "\r\n");
}

Reply TestServer::post(const std::string& path, const std::string& body, const std::string& key,
                       const std::string& contentType) const {
    std::string req = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (!key.empty()) req += "X-Vellamire-Key: " + key + "\r\n";
    if (!contentType.empty()) req += "Content-Type: " + contentType + "\r\n";
    req += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    return rawExchange(m_port, req + body);
}

std::vector<std::string> TestServer::logLines() const {
    std::lock_guard lock(m_logMutex);
    return m_lines;
}

bool TestServer::logged(const std::string& text) const {
    // Searches a copy, so the mutex is not held during the search.
    for (const std::string& l : logLines())
        if (l.find(text) != std::string::npos) return true;
    return false;
}

void TestServer::clearLog() {
    std::lock_guard lock(m_logMutex);
    m_lines.clear();
}

std::string formEncode(const std::string& s) { return vm::urlencode(s); }

std::string scoreForm(int64_t coins, const std::string& username, const std::string& userData,
                      const std::string& id, const std::string& avatar, const std::string& appName) {
    return "&score=" + std::to_string(coins) + "&username=" + formEncode(username) +
           "&appName=" + formEncode(appName) + "&userData=" + formEncode(userData) +
           "&avatar=" + formEncode(avatar) + "&deviceID=" + formEncode(id);
}

} // namespace vmtest
