/*
 * Runs a private PostgreSQL server for the test process through shell commands for initdb, pg_ctl
 * and psql. The first shared() call constructs the one instance, which makes the data folder and
 * starts the server; a failure on the way leaves m_up false and the cause in m_why. Later stop(),
 * start() and newDatabase() calls reuse that folder and port, and the destructor stops the server
 * before deleting its files.
 */
#include "e2e/server/pgCluster.h"

#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>

#include "support/readFile.h"

namespace vmtest {

namespace fs = std::filesystem;

namespace {

const fs::path kBin = "/usr/lib/postgresql/15/bin";

// The probe socket is closed at once, so the answer holds only for that moment and the port is not
// reserved.
bool bindable(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (fd >= 0) ::close(fd);
    return ok;
}

// A port below the range the system hands to sockets that ask for any port (every test server does),
// so no test running beside this one is given it: not between choosing it and the cluster's start, nor
// while the cluster is stopped and started again. A program that names it on purpose makes the start
// fail, and the start then tries another.
int clusterPort() {
    // Stays 32768 when the file cannot be opened.
    int low = 32768;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low;
    // With low at 32768 the candidates are 24768 to 32767; the floor of 1024 keeps out the
    // privileged ports.
    const int first = std::max(1024, low - 8000);
    if (low - 1 <= first) return 0;
    std::random_device rd;
    std::uniform_int_distribution<int> pick(first, low - 1);
    for (int i = 0; i < 20; ++i)
        if (int port = pick(rd); bindable(port)) return port;
    return 0;
}

} // namespace

PgCluster& PgCluster::shared() {
    static PgCluster cluster;
    return cluster;
}

int PgCluster::run(const std::string& command, bool asOwner) {
    // The calling shell opens commands.log, not the postgres account, since the redirection lies
    // outside runuser.
    std::string cmd = (asOwner && m_asPostgres ? "runuser -u postgres -- " : "") + command + " >>'" +
                      (m_dir / "commands.log").string() + "' 2>&1";
    int rc = std::system(cmd.c_str());
    // A command ended by a signal, or a shell that could not be started, gives -1, which callers
    // treat as a failure.
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

PgCluster::PgCluster() {
    if (!fs::exists(kBin / "initdb") || !fs::exists(kBin / "pg_ctl")) {
        m_why = "PostgreSQL 15 is not installed (" + (kBin / "initdb").string() +
                " is missing; scripts/setup installs it)";
        return;
    }
    std::random_device rd;
    m_dir = fs::temp_directory_path() / ("vellamire-pg-" + std::to_string(rd()));
    fs::create_directories(m_dir);
    if (::geteuid() == 0) {
        passwd* pw = ::getpwnam("postgres");
        if (!pw) {
            m_why = "running as root and there is no postgres account to run the server as";
            return;
        }
        m_asPostgres = true;
        // Must come before initdb, which runs as postgres and creates the data folder inside this
        // one.
        if (::chown(m_dir.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
            m_why = "cannot hand " + m_dir.string() + " to the postgres account";
            return;
        }
    }
    if (run("'" + (kBin / "initdb").string() + "' -D '" + (m_dir / "data").string() +
                "' -A trust -U postgres -E UTF8 --no-sync --no-instructions",
            true) != 0) {
        m_why = "initdb failed: " + readFile(m_dir / "commands.log");
        return;
    }
    // Another port when the chosen one was taken meanwhile.
    for (int attempt = 0; attempt < 3 && !start(); ++attempt)
        m_port = 0;
}

bool PgCluster::start() {
    if (m_dir.empty() || !fs::exists(m_dir / "data")) return false;
    // A port that worked is kept over stop() and start(), so addresses from newDatabase() stay
    // valid; the constructor zeroes it to force a new choice.
    if (!m_port) m_port = clusterPort();
    if (!m_port) {
        m_why = "no free loopback port below the system's range for any-port sockets";
        return false;
    }
    // The Unix socket goes into the cluster's own folder with -k, so it needs no access to a
    // system socket directory.
    std::string opts = "-p " + std::to_string(m_port) + " -k " + m_dir.string() +
                       " -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=200";
    // With -w the call returns once the server is ready, or fails after 30 seconds.
    m_up = run("'" + (kBin / "pg_ctl").string() + "' -D '" + (m_dir / "data").string() + "' -l '" +
                   (m_dir / "server.log").string() + "' -o '" + opts + "' -w -t 30 start",
               true) == 0;
    if (!m_up)
        m_why = "pg_ctl start failed: " + readFile(m_dir / "commands.log") + readFile(m_dir / "server.log");
    return m_up;
}

bool PgCluster::stop() {
    if (!m_up) return false;
    // Cleared first, so the destructor does not stop the server a second time.
    m_up = false;
    return run("'" + (kBin / "pg_ctl").string() + "' -D '" + (m_dir / "data").string() + "' -m fast -w stop",
               true) == 0;
}

PgCluster::~PgCluster() {
    stop();
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    if (!m_dir.empty()) fs::remove_all(m_dir, ec);
}

std::string PgCluster::newDatabase() {
    // Names run t1, t2 and so on, and a failed creation still uses up its number.
    std::string name = "t" + std::to_string(++m_databases);
    std::string base = "postgresql://postgres@127.0.0.1:" + std::to_string(m_port) + "/";
    if (run("'" + (kBin / "psql").string() + "' -q -d '" + base + "postgres' -c 'CREATE DATABASE " + name +
                "'",
            false) != 0)
        return {};
    return base + name;
}

} // namespace vmtest
