#pragma once
// A small real HTTP/1.1 server on 127.0.0.1 for tests. It listens on a port the system picks, serves on
// its own thread, and records every request it reads. Each answer closes its connection.
//
//   vmtest::LocalHttpServer server;
//   server.on("/config", {200, {{"Content-Type", "application/json"}}, R"({"a":1})"});
//   server.on("/echo", [](const vmtest::LocalHttpServer::Request& r) {
//       return vmtest::LocalHttpServer::Response{200, {}, r.body};
//   });
//   std::string url = server.url("/config");        // "http://127.0.0.1:<port>/config"
//   ... run the code under test ...
//   auto seen = server.requests();                 // method, path, query, headers, body
//
// Paths match exactly, without the query string. An unknown path answers 404. setNeverAnswer(true)
// makes the server read and record requests but never answer (the connection stays open until the
// client gives up or the server is destroyed): the way to test timeouts. Handlers run on the server's
// thread. Destroying the server closes every connection and joins its threads.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace vmtest {

class LocalHttpServer {
  public:
    struct Request {
        std::string method;
        std::string path;                           // without the query
        std::string query;                          // after '?', "" when none
        std::map<std::string, std::string> headers; // names in lower case
        std::string body;
        std::string header(const std::string& lowerName) const {
            auto it = headers.find(lowerName);
            return it == headers.end() ? std::string() : it->second;
        }
    };
    struct Response {
        int status = 200;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        int delayMs = 0; // wait this long before answering
    };
    using Handler = std::function<Response(const Request&)>;

    LocalHttpServer();
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    int port() const { return m_port; }
    // "http://127.0.0.1:<port>" followed by `path` (which should start with '/').
    std::string url(std::string_view path = "/") const;

    void on(const std::string& path, Handler handler);
    void on(const std::string& path, Response fixed);
    void setNeverAnswer(bool on) { m_neverAnswer = on; }

    std::vector<Request> requests() const;
    size_t requestCount() const;
    void clearRequests();

    // A port on 127.0.0.1 that nothing listens on, held for the whole test program so that no other
    // server (of this program or another) can come up on it: connecting is always refused.
    static int refusedPort();

  private:
    void acceptLoop();
    void serve(int fd);

    int m_listenFd = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_neverAnswer{false};
    mutable std::mutex m_mutex;
    std::condition_variable m_stopCv;
    std::map<std::string, Handler> m_handlers;
    std::vector<Request> m_requests;
    std::vector<std::thread> m_connections;
    std::thread m_acceptThread;
};

} // namespace vmtest
