#pragma once
// The wire: HTTP/1.1 over TCP, one thread per connection (keep-alive kept), each request handed whole to
// the service. Bodies beyond the service's limit, truncated requests and malformed ones get a 400 with
// a short reason and a log line; the connection then closes. An idle connection closes after a while,
// and beyond the connection cap a new one gets 503 at once.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "server/log.h"
#include "server/service.h"

namespace vm::server {

class HttpServer {
  public:
    HttpServer(Service& service, Log& log, int maxConnections = 512);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds HOST:PORT (PORT 0: one the system picks) and answers the bound port. Throws
    // std::runtime_error when it cannot.
    int listen(const std::string& host, int port);
    // Accepts until stop(): run() on the calling thread, start() on a thread of its own.
    void run();
    void start();
    // Closes the listener and every connection, and waits for their threads.
    void stop();

  private:
    struct Impl;
    void serve(std::shared_ptr<void> socket);
    std::unique_ptr<Impl> m_impl;
    Service& m_service;
    Log& m_log;
    int m_maxConnections;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_idle;
    int m_connections = 0;
};

} // namespace vm::server
