#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "engine/services/Http.h"
#include "support/localHttpServer.h"

namespace vmtest {
namespace {

using namespace eng;

using Clock = std::chrono::steady_clock;
using Server = vmtest::LocalHttpServer;

double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Pumps until the callback has run or the deadline passes, as the frame loop would.
std::optional<HttpResponse> pumpUntilAnswered(Http& http, std::optional<HttpResponse>& slot,
                                              int deadlineMs = 5000) {
    auto start = Clock::now();
    while (!slot && msSince(start) < deadlineMs) {
        http.pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return slot;
}

TEST(Http, AnswerIsDeliveredOnTheGameThreadOnlyAtPump) {
    Server server;
    server.on("/echo", [](const Server::Request& r) {
        return Server::Response{201, {{"X-Reply", "yes"}}, "got " + r.body};
    });
    Http http;
    std::optional<HttpResponse> answer;
    std::thread::id calledOn;
    HttpRequest req;
    req.method = "POST";
    req.url = server.url("/echo?user=7");
    req.headers = {{"Content-Type", "application/json"}, {"X-Device", "abc"}};
    req.body = R"({"score":12})";
    http.request(req, [&](const HttpResponse& r) {
        answer = r;
        calledOn = std::this_thread::get_id();
    });
    EXPECT_EQ(http.pending(), 1u);

    // The server answers at once; without a pump nothing may reach the game.
    auto start = Clock::now();
    while (server.requestCount() == 0 && msSince(start) < 3000)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(answer.has_value());

    ASSERT_TRUE(pumpUntilAnswered(http, answer));
    EXPECT_EQ(calledOn, std::this_thread::get_id());
    EXPECT_FALSE(answer->failed()) << answer->error;
    EXPECT_EQ(answer->status, 201);
    EXPECT_EQ(answer->body, R"(got {"score":12})");
    EXPECT_EQ(answer->header("x-reply"), "yes");
    EXPECT_EQ(http.pending(), 0u);

    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].path, "/echo");
    EXPECT_EQ(seen[0].query, "user=7");
    EXPECT_EQ(seen[0].header("x-device"), "abc");
    EXPECT_EQ(seen[0].body, R"({"score":12})");
}

TEST(Http, ServerErrorStatusIsAnAnswerNotAFailure) {
    Server server;
    server.on("/down", Server::Response{503, {}, "busy"});
    Http http;
    HttpResponse r = http.get(server.url("/down"), 2000);
    EXPECT_FALSE(r.failed());
    EXPECT_EQ(r.status, 503);
    EXPECT_EQ(r.body, "busy");
}

// Every way a request can fail ends as an answer with status 0 and an error text, delivered at pump().
TEST(Http, FailuresAreErrorAnswers) {
    Server silent;
    silent.setNeverAnswer(true);
    Server big;
    big.on("/big", Server::Response{200, {}, std::string(5000, 'x')});
    big.on("/small", Server::Response{200, {}, std::string(1000, 'x')});

    struct Case {
        const char* name;
        std::string url;
        int timeoutMs;
        const char* errorHas;
        double minMs, maxMs;
    };
    const Case cases[] = {
        {"never answers", silent.url("/rank"), 400, "timed out", 350, 2500},
        {"refused", "http://127.0.0.1:" + std::to_string(Server::refusedPort()) + "/x", 3000, "connect", 0,
         2000},
        {"over the cap", big.url("/big"), 3000, "larger than 4096", 0, 2000},
        {"not http", "ftp://127.0.0.1/file", 3000, "only http", 0, 500},
        {"unknown host", "http://no-such-host.invalid/x", 3000, "", 0, 3500},
    };
    Http http;
    http.setMaxResponseBytes(4096);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<HttpResponse> answer;
        HttpRequest req;
        req.url = c.url;
        req.timeoutMs = c.timeoutMs;
        auto start = Clock::now();
        http.request(req, [&](const HttpResponse& r) { answer = r; });
        EXPECT_FALSE(answer.has_value()); // never inside request(), even when refused at once
        ASSERT_TRUE(pumpUntilAnswered(http, answer));
        double took = msSince(start);
        EXPECT_EQ(answer->status, 0);
        EXPECT_TRUE(answer->failed());
        EXPECT_NE(answer->error.find(c.errorHas), std::string::npos) << answer->error;
        EXPECT_TRUE(answer->body.empty());
        EXPECT_GE(took, c.minMs);
        EXPECT_LE(took, c.maxMs);
    }
    // Under the cap is fine.
    HttpResponse ok = http.get(big.url("/small"), 2000);
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body.size(), 1000u);
}

// The refused address many tests give the game as its server must stay refused for the whole run: a
// server of another test, asking the system for any free port, must never be handed it (it would answer
// calls the test counts on failing, a leaderboard rank for one).
TEST(Http, RefusedPortIsNeverHandedToAnotherServer) {
    const int port = Server::refusedPort();
    EXPECT_EQ(Server::refusedPort(), port);
    // A server that reuses addresses, as the test servers do, cannot bind it.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    const int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    const int error = errno;
    ::close(fd);
    EXPECT_NE(bound, 0) << "port " << port << " was free for another server";
    EXPECT_EQ(error, EADDRINUSE);
    // And a request to it is still refused.
    Http http;
    std::optional<HttpResponse> answer;
    HttpRequest req;
    req.url = "http://127.0.0.1:" + std::to_string(port) + "/rank";
    http.request(req, [&](const HttpResponse& r) { answer = r; });
    ASSERT_TRUE(pumpUntilAnswered(http, answer));
    EXPECT_NE(answer->error.find("connect"), std::string::npos) << answer->error;
}

TEST(Http, BlockingGetAnswersAndTimesOut) {
    Server server;
    server.on("/config", Server::Response{200, {{"Content-Type", "application/json"}}, R"({"a":1})"});
    Http http;
    HttpResponse r = http.get(server.url("/config"), 3000, {{"X-Key", "v"}});
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, R"({"a":1})");
    EXPECT_EQ(server.requests().at(0).header("x-key"), "v");

    server.setNeverAnswer(true);
    auto start = Clock::now();
    HttpResponse late = http.get(server.url("/config"), 300);
    double took = msSince(start);
    EXPECT_EQ(late.status, 0);
    EXPECT_NE(late.error.find("timed out"), std::string::npos) << late.error;
    EXPECT_GE(took, 250);
    EXPECT_LE(took, 2000);
}

TEST(Http, CancelledAndDestroyedRequestsNeverCallBack) {
    Server server;
    server.on("/slow", Server::Response{200, {}, "late", 300});
    int calls = 0;
    auto http = std::make_unique<Http>();
    HttpRequestId id =
        http->request({"GET", server.url("/slow"), {}, "", 3000}, [&](const HttpResponse&) { ++calls; });
    http->request({"GET", server.url("/slow"), {}, "", 3000}, [&](const HttpResponse&) { ++calls; });
    http->cancel(id);
    EXPECT_EQ(http->pending(), 1u);
    // Only the one left is delivered.
    auto start = Clock::now();
    while (calls == 0 && msSince(start) < 3000) {
        http->pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    http->pump();
    EXPECT_EQ(calls, 1);

    // Destroyed with a request in flight: it returns promptly and the callback never runs.
    server.setNeverAnswer(true);
    server.clearRequests();
    http->request({"GET", server.url("/slow"), {}, "", 10000}, [&](const HttpResponse&) { ++calls; });
    start = Clock::now();
    while (server.requestCount() < 1 && msSince(start) < 3000)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    start = Clock::now();
    http.reset();
    EXPECT_LT(msSince(start), 1000);
    EXPECT_EQ(calls, 1);
}

} // namespace
} // namespace vmtest
