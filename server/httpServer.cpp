/*
 * Serves HTTP with blocking calls and one detached thread per connection. listen must succeed
 * before run, or start, which runs the same loop on its own thread. Each accepted socket goes to
 * serve, which reads requests, passes them to the service and writes the answers until either side
 * ends the connection. stop ties these together through m_stopping, the set of open sockets and
 * the connection count: it ends the accept loop, shuts the sockets and waits for the count to
 * reach 0.
 */
#include "server/httpServer.h"

#include <set>
#include <stdexcept>
#include <system_error>
#include <utility> // before Boost: its coroutine header in 1.74 uses std::exchange without it

#include <sys/socket.h>
#include <sys/time.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace vm::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {
constexpr int kIdleSeconds = 15;
}

// io comes before acceptor because the acceptor is built on it and has to be destroyed first.
struct HttpServer::Impl {
    asio::io_context io;
    tcp::acceptor acceptor{io};
    std::mutex socketsMutex;
    // Plain pointers that own nothing: serve adds its socket at the start and removes it before
    // closing it. Guarded by socketsMutex.
    std::set<tcp::socket*> sockets;
};

HttpServer::HttpServer(Service& service, Log& log, int maxConnections)
    : m_impl(std::make_unique<Impl>()), m_service(service), m_log(log), m_maxConnections(maxConnections) {}

// The detached threads use this object, so it has to wait for them before it goes.
HttpServer::~HttpServer() { stop(); }

// Answers the port actually bound: with port 0 the system picks one, and the return value is how
// the caller learns it.
int HttpServer::listen(const std::string& host, int port) {
    boost::system::error_code ec;
    auto address = asio::ip::make_address(host, ec);
    if (ec) throw std::runtime_error("bad listen address " + host + ": " + ec.message());
    tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
    auto& acc = m_impl->acceptor;
    acc.open(endpoint.protocol(), ec);
    // Has to be set before bind, so that a restart can take the port while old connections are
    // still winding down. Each step runs only if the ones before it succeeded, so `ec` holds the
    // first failure.
    if (!ec) acc.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acc.bind(endpoint, ec);
    if (!ec) acc.listen(asio::socket_base::max_listen_connections, ec);
    if (ec)
        throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port) + ": " +
                                 ec.message());
    return acc.local_endpoint().port();
}

void HttpServer::run() {
    while (!m_stopping) {
        // Shared and not moved into the thread, because the handler below still needs the socket
        // when no thread can be started.
        auto socket = std::make_shared<tcp::socket>(m_impl->io);
        boost::system::error_code ec;
        m_impl->acceptor.accept(*socket, ec);
        if (ec) {
            if (m_stopping) break;
            // Out of descriptors and the like: wait a moment rather than spin.
            m_log.line("accept failed: " + ec.message());
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        {
            std::lock_guard lock(m_mutex);
            // Tested again under the lock, as stop may have begun while accept was returning.
            if (m_stopping) break;
            // Counted here and not in serve, so that stop cannot find 0 while a new thread is
            // still on its way.
            ++m_connections;
        }
        try {
            std::thread([this, socket] { serve(socket); }).detach();
        } catch (const std::system_error& e) {
            // No thread to be had: this connection is closed, the next may fare better.
            m_log.line(std::string("cannot serve a connection: ") + e.what());
            socket->close(ec);
            std::lock_guard lock(m_mutex);
            // serve never ran, so its share of the count is given back here, and a waiting stop is
            // told.
            if (--m_connections == 0) m_idle.notify_all();
        }
    }
}

void HttpServer::start() {
    m_thread = std::thread([this] { run(); });
}

void HttpServer::stop() {
    // exchange answers the old value, so only the first call does the shutdown below. The
    // destructor after an explicit stop() leaves here.
    if (m_stopping.exchange(true)) {
        if (m_thread.joinable()) m_thread.join();
        return;
    }
    boost::system::error_code ec;
    // Closing the acceptor does not wake a blocking accept on every system; shutting the socket does.
    ::shutdown(m_impl->acceptor.native_handle(), SHUT_RDWR);
    m_impl->acceptor.close(ec);
    if (m_thread.joinable()) m_thread.join();
    {
        // The shutdown wakes threads blocked on a read or write; each then closes its own socket.
        // Holding the lock keeps the pointers valid, as serve needs it to remove one.
        std::lock_guard lock(m_impl->socketsMutex);
        for (tcp::socket* s : m_impl->sockets)
            ::shutdown(s->native_handle(), SHUT_RDWR);
    }
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_connections == 0; });
}

// The argument must hold a tcp::socket, as run passes it, since the cast below does not check.
void HttpServer::serve(std::shared_ptr<void> opaque) {
    auto socket = std::static_pointer_cast<tcp::socket>(opaque);
    {
        std::lock_guard lock(m_impl->socketsMutex);
        // Listed before the loop first reads m_stopping. If stop has already gone through the set,
        // the flag is set and the loop does not start; otherwise stop finds the socket here.
        m_impl->sockets.insert(socket.get());
    }
    boost::system::error_code ec;
    std::string client = socket->remote_endpoint(ec).address().to_string(ec);
    if (client.empty()) client = "?";
    // Sends small answers at once instead of holding them back to be joined with later data.
    socket->set_option(tcp::no_delay(true), ec);
    timeval tv{kIdleSeconds, 0};
    ::setsockopt(socket->native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(socket->native_handle(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);

    auto answer = [&](http::response<http::string_body>& res) {
        // Sets the content length from the body, so the body has to be complete by now. A failed
        // write shows in the shared `ec`.
        res.prepare_payload();
        http::write(*socket, res, ec);
    };
    // For answers given without a usable request: always HTTP/1.1 (11), and always ending the
    // connection.
    auto plain = [&](http::status status, const std::string& reason) {
        http::response<http::string_body> res{status, 11};
        res.set(http::field::content_type, "text/plain; charset=utf-8");
        res.body() = reason;
        res.keep_alive(false);
        answer(res);
    };

    bool full;
    {
        std::lock_guard lock(m_mutex);
        // This connection is already in the count, hence > and not >=: with a maximum of 100 the
        // 100th is served and the 101st refused. The result is copied so that the answer is
        // written without the lock.
        full = m_connections > m_maxConnections;
    }
    if (full) {
        m_log.line(client + " refused: too many connections");
        plain(http::status::service_unavailable, "the server is busy; try again later");
    } else {
        // Lives across requests, because a read may take in the start of the next one.
        beast::flat_buffer buffer;
        while (!m_stopping) {
            // A parser handles a single message, so each request gets a new one, with its limits
            // set before the read.
            http::request_parser<http::string_body> parser;
            parser.body_limit(kMaxBody);
            parser.header_limit(16 * 1024);
            http::read(*socket, buffer, parser, ec);
            // The connection ended or failed before any byte of a new request came. That is the
            // normal end of a kept connection, so nothing is logged or answered.
            if (ec == http::error::end_of_stream || (ec && buffer.size() == 0 && !parser.got_some())) break;
            if (ec) {
                // Worked out before plain is called, as its write replaces `ec`.
                std::string reason =
                    ec == http::error::body_limit                                    ? "body too large"
                    : ec == http::error::header_limit                                ? "headers too large"
                    : ec == http::error::partial_message || ec == asio::error::eof   ? "truncated request"
                    : ec == asio::error::would_block || ec == asio::error::timed_out ? "request timed out"
                                                                                     : "malformed request";
                m_log.line(client + " bad request: " + reason);
                plain(http::status::bad_request, reason);
                // After a broken request there is no telling where the next would begin, so the
                // connection ends.
                break;
            }
            auto& req = parser.get();
            Request r;
            r.method = std::string(req.method_string());
            r.target = std::string(req.target());
            for (const auto& field : req) {
                std::string name(field.name_string());
                for (char& c : name)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                // Names are stored in lower case, so "Content-Type" is found as "content-type".
                // When a name repeats, the last value stays.
                r.headers[name] = std::string(field.value());
            }
            r.body = std::move(req.body());
            r.client = client;
            Response out = m_service.handle(r);
            http::response<http::string_body> res{static_cast<http::status>(out.status), req.version()};
            res.set(http::field::server, "vellamire-server");
            res.set(http::field::content_type, out.contentType);
            for (const auto& [name, value] : out.headers)
                res.set(name, value);
            res.body() = std::move(out.body);
            // The client's wish holds unless the server is stopping; the answer then announces the
            // close.
            res.keep_alive(req.keep_alive() && !m_stopping);
            answer(res);
            if (ec || !res.keep_alive()) break;
        }
    }
    socket->shutdown(tcp::socket::shutdown_send, ec);
    {
        std::lock_guard lock(m_impl->socketsMutex);
        // Removed before the close, so that stop never shuts down a descriptor the system may have
        // given to another connection.
        m_impl->sockets.erase(socket.get());
    }
    socket->close(ec);
    socket.reset();
    std::lock_guard lock(m_mutex);
    // Notified with the lock held, so stop cannot return and let the condition variable be
    // destroyed during the call.
    if (--m_connections == 0) m_idle.notify_all();
}

} // namespace vm::server
