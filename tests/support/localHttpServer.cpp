/*
 * Runs an HTTP server on a loopback socket: one thread accepts connections, and one more per
 * connection reads a single request, finds its handler and writes the answer. The constructor
 * binds, listens and starts the accept thread, which hands each socket to serve. The test and
 * these threads share the handler table and the request log, so m_mutex guards them; m_stop and
 * m_neverAnswer are atomics read without it. Socket waits are polls of 20 ms and an answer's delay
 * waits on m_stopCv, so the destructor can set m_stop and join the threads.
 */
#include "support/localHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace vmtest {
namespace {

const char* reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

std::string lower(std::string s) {
    // The unsigned char parameter matters: std::tolower is undefined for negative values other
    // than EOF, and a plain char above 127 can be negative.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    size_t e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

void sendAll(int fd, const std::string& data) {
    size_t off = 0;
    while (off < data.size()) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a
        // client that has left into an error return; without it SIGPIPE would end the test
        // program.
        ssize_t n = ::send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
        if (n <= 0) return;
        off += static_cast<size_t>(n);
    }
}

} // namespace

LocalHttpServer::LocalHttpServer() {
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0) throw std::runtime_error("LocalHttpServer: socket failed");
    int one = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    // A constructor that throws never gets its destructor run, so the failure branch has to close
    // the socket itself.
    if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(m_listenFd, 64) != 0) {
        ::close(m_listenFd);
        throw std::runtime_error("LocalHttpServer: bind/listen on 127.0.0.1 failed");
    }
    // Port 0 let the system choose, so the real port is read back here.
    socklen_t len = sizeof addr;
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    m_acceptThread = std::thread([this] { acceptLoop(); });
}

LocalHttpServer::~LocalHttpServer() {
    {
        // m_stop is atomic, yet it is set under the mutex: a serve thread checks it with the mutex
        // held before it sleeps on m_stopCv. Without the lock the change could fall between that
        // check and the sleep, and the thread would miss the notification and wait out its whole
        // delay.
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_stopCv.notify_all();
    m_acceptThread.join();
    // No new connection threads after the accept loop ended.
    for (auto& t : m_connections)
        t.join();
    ::close(m_listenFd);
}

std::string LocalHttpServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + std::string(path);
}

void LocalHttpServer::on(const std::string& path, Handler handler) {
    std::lock_guard lock(m_mutex);
    // A second call for the same path replaces the handler; a request that has already copied the
    // old one still uses it.
    m_handlers[path] = std::move(handler);
}

void LocalHttpServer::on(const std::string& path, Response fixed) {
    on(path, [fixed](const Request&) { return fixed; });
}

std::vector<LocalHttpServer::Request> LocalHttpServer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

size_t LocalHttpServer::requestCount() const {
    std::lock_guard lock(m_mutex);
    return m_requests.size();
}

void LocalHttpServer::clearRequests() {
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

int LocalHttpServer::refusedPort() {
    // The port stays bound, never listening, until the test program ends. A port closed again at once
    // goes back to the system, which may hand it to the next server asking for any port (one of a test
    // running beside this one), and that server would answer the calls meant to be refused. Bound, it is
    // given to no other socket, not even one that reuses addresses, and connecting to it is refused.
    static const int port = [] {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) throw std::runtime_error("LocalHttpServer: socket failed");
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            ::close(fd);
            throw std::runtime_error("LocalHttpServer: cannot hold a port on 127.0.0.1");
        }
        return static_cast<int>(ntohs(addr.sin_port));
    }();
    return port;
}

void LocalHttpServer::acceptLoop() {
    while (!m_stop) {
        pollfd p{m_listenFd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard lock(m_mutex);
        m_connections.emplace_back([this, fd] { serve(fd); });
    }
}

void LocalHttpServer::serve(int fd) {
    // Reads one request (head, then a body of Content-Length bytes), waking now and then to see whether
    // the server is being destroyed.
    std::string data;
    size_t headEnd = std::string::npos;
    size_t need = 0;
    auto readMore = [&]() -> bool {
        while (!m_stop) {
            pollfd p{fd, POLLIN, 0};
            int r = ::poll(&p, 1, 20);
            if (r < 0) return false;
            if (r == 0) continue;
            char buf[16384];
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return false;
            data.append(buf, static_cast<size_t>(n));
            return true;
        }
        return false;
    };
    // The search covers all the data again after each read, so a blank line split between two
    // reads is still found.
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos)
        if (!readMore()) {
            ::close(fd);
            return;
        }

    Request req;
    std::string head = data.substr(0, headEnd);
    size_t lineEnd = head.find("\r\n");
    std::string first = head.substr(0, lineEnd);
    // For "GET /a?b=1 HTTP/1.1" sp1 is 3 and sp2 is 10, so the target is the 6 characters
    // "/a?b=1", split below into "/a" and "b=1". With a single space both are equal, the count
    // wraps to npos and the target runs to the end of the line.
    size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
    req.method = first.substr(0, sp1);
    std::string target = sp1 == std::string::npos ? "/" : first.substr(sp1 + 1, sp2 - sp1 - 1);
    size_t q = target.find('?');
    req.path = target.substr(0, q);
    if (q != std::string::npos) req.query = target.substr(q + 1);
    size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (pos < head.size()) {
        size_t e = head.find("\r\n", pos);
        if (e == std::string::npos) e = head.size();
        std::string line = head.substr(pos, e - pos);
        size_t colon = line.find(':');
        if (colon != std::string::npos)
            req.headers[lower(trim(line.substr(0, colon)))] = trim(line.substr(colon + 1));
        pos = e + 2;
    }
    if (auto it = req.headers.find("content-length"); it != req.headers.end()) need = std::stoul(it->second);
    // The subtraction cannot go below zero, since the blank line was found in data. A client that
    // leaves in mid-body still has its request recorded, with the bytes that came.
    while (data.size() - (headEnd + 4) < need)
        if (!readMore()) break;
    req.body = data.substr(headEnd + 4, need);

    Handler handler;
    {
        // The request is logged before any answer, so a client that has its answer can find it in
        // requests(). The handler is copied and called after the lock is released, so it may call
        // the server's own locking methods.
        std::lock_guard lock(m_mutex);
        m_requests.push_back(req);
        if (auto it = m_handlers.find(req.path); it != m_handlers.end()) handler = it->second;
    }
    if (m_neverAnswer) {
        // Hold the connection open, unanswered, until the client leaves or the server goes.
        while (!m_stop) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) {
                char buf[256];
                // Incoming bytes are read and dropped; left in the socket, they would make each
                // poll return at once. A result of 0 means the client has closed.
                if (::recv(fd, buf, sizeof buf, 0) <= 0) break;
            }
        }
        ::close(fd);
        return;
    }
    Response resp = handler ? handler(req) : Response{404, {{"Content-Type", "text/plain"}}, "not found"};
    if (resp.delayMs > 0) {
        std::unique_lock lock(m_mutex);
        m_stopCv.wait_for(lock, std::chrono::milliseconds(resp.delayMs), [this] { return m_stop.load(); });
    }
    std::string out = "HTTP/1.1 " + std::to_string(resp.status) + " " + reason(resp.status) + "\r\n";
    bool hasLength = false;
    for (const auto& [k, v] : resp.headers) {
        if (lower(k) == "content-length") hasLength = true;
        out += k + ": " + v + "\r\n";
    }
    if (!hasLength) out += "Content-Length: " + std::to_string(resp.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    // A HEAD answer keeps the Content-Length of the body but leaves the body out.
    if (req.method != "HEAD") out += resp.body;
    sendAll(fd, out);
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}

} // namespace vmtest
