#pragma once
// The real server for tests: the service on a temporary SQLite file, listening on a loopback port the
// system picks, its log lines kept; and a plain HTTP client that sends exactly the bytes it is given.
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/httpServer.h"
#include "server/log.h"
#include "server/service.h"
#include "server/storage.h"

namespace vmtest {

// Keys as the game makes them: 64 hex digits.
inline const std::string kKeyA(64, 'a');
inline const std::string kKeyB(64, 'b');
inline constexpr const char* kFormType = "application/x-www-form-urlencoded";

struct Reply {
    int status = 0;                             // 0: no answer
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
    std::string header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

// Sends `bytes` to 127.0.0.1:port, then shuts its sending side, and reads the answer until the server
// closes the connection.
Reply rawExchange(int port, const std::string& bytes);

// Where a test server keeps its data: a temporary SQLite file, or a new database on the test run's
// PostgreSQL cluster.
enum class Backend { Sqlite, Postgres };
std::string backendName(Backend b);

class TestServer {
  public:
    // Rate limits are off and ranks exact unless `options` says otherwise. `storage` replaces the SQLite
    // file.
    explicit TestServer(vm::server::ServiceOptions options = quiet(),
                        std::unique_ptr<vm::server::Storage> storage = {});
    explicit TestServer(Backend backend, vm::server::ServiceOptions options = quiet());
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    static vm::server::ServiceOptions quiet() {
        vm::server::ServiceOptions o;
        o.rateLimits = false;
        o.rankRefreshMs = 0;
        return o;
    }

    int port() const { return m_port; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    vm::server::Storage& storage() { return *m_storage; }
    const std::filesystem::path& folder() const { return m_folder; }

    Reply get(const std::string& path, const std::string& key = kKeyA) const;
    Reply post(const std::string& path, const std::string& body, const std::string& key = kKeyA,
               const std::string& contentType = kFormType) const;

    std::vector<std::string> logLines() const;
    bool logged(const std::string& text) const;
    void clearLog();

  private:
    std::filesystem::path m_folder;
    std::unique_ptr<vm::server::Storage> m_storage;
    mutable std::mutex m_logMutex;
    std::vector<std::string> m_lines;
    std::unique_ptr<vm::server::Log> m_log;
    std::unique_ptr<vm::server::Service> m_service;
    std::unique_ptr<vm::server::HttpServer> m_http;
    int m_port = 0;
};

// A score form as the game writes it: "&score=..&username=..&appName=..&userData=..&avatar=..&deviceID=..",
// every value form-encoded.
std::string scoreForm(int64_t coins, const std::string& username, const std::string& userData,
                      const std::string& id, const std::string& avatar = "3",
                      const std::string& appName = "vellamire");
std::string formEncode(const std::string& s);

} // namespace vmtest
