/*
 * Plays whole games against a local HTTP server that stands in for the analytics collector, then
 * compares what the server took with what the game logged. A Collector holds the server, the
 * answers it is to give and the events it accepted. A CollectorRun is a game whose analytics
 * address points at it. Docs owns the documents folder, so that two runs in a row can share one
 * folder and the second can deliver what the first left behind. Tests set the answers, boot a
 * game, call init() on its analytics, log events and step frames with waitFor() until the server
 * has seen enough.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "game/services/analyticsQueue.h"
#include "game/services/analyticsWire.h"
#include "game/services/utilityAnalytics.h"
#include "support/gameRun.h"
#include "support/localHttpServer.h"

namespace vmtest {
namespace {

using namespace vm;
namespace fs = std::filesystem;
using Json = nlohmann::json;

// The handlers are registered under this key and setup() puts the same key in the game's settings,
// so both have to use this constant for requests to meet a handler.
constexpr const char* kGameKey = "0123456789abcdef0123456789abcdef";
constexpr const char* kSecret = "00112233445566778899aabbccddeeff00112233";
// The init answer sets the server's clock this far beyond kClockUtc. The first test wants every
// client_ts at or above the sum, which shows that the client took over server_ts.
constexpr int64_t kServerAhead = 100;

// A collector that checks the signature as the service does (401 when it is wrong), gunzips the batch
// and keeps the events it accepted. `eventsStatus` and `initBody` shape its answers.
struct Collector {
    // Both handlers capture this, so a Collector has to stay where it was built. The mutex member
    // already rules out copying and moving it.
    Collector() {
        server.on(std::string("/v2/") + kGameKey + "/init", [this](const LocalHttpServer::Request& r) {
            // Runs before inits is raised, so a refused init is not counted; the wrong-key test
            // relies on inits staying 0.
            auto refused = check(r);
            if (refused) return *refused;
            std::lock_guard<std::mutex> lock(m);
            ++inits;
            LocalHttpServer::Response a{initStatus, {}, initBody, delayMs};
            // An empty initBody picks the well-formed answer, while text such as "<html>oops" goes
            // out unchanged.
            if (a.body.empty())
                a.body = Json{{"enabled", true}, {"server_ts", kClockUtc + kServerAhead}}.dump();
            return a;
        });
        server.on(std::string("/v2/") + kGameKey + "/events", [this](const LocalHttpServer::Request& r) {
            auto refused = check(r);
            if (refused) return *refused;
            std::lock_guard<std::mutex> lock(m);
            // Returns before the batch is parsed, so events answered with 503, 401 or 400 never
            // reach accepted. When the client sends them again and gets 200 they appear there
            // once, which is what the delivery tests compare.
            if (eventsStatus < 200 || eventsStatus >= 300)
                return LocalHttpServer::Response{eventsStatus, {}, "{}"};
            // The dereference needs no test here because check() has already seen gunzip() give a
            // value for this body.
            auto batch = Json::parse(*analytics::gunzip(r.body));
            for (auto& e : batch)
                accepted.push_back(e);
            return LocalHttpServer::Response{200, {}, "{}"};
        });
    }
    // Gives the refusal to send, or nullopt when the handler may go on. The signature is computed
    // over the body as received, that is over the compressed bytes. It reads none of the fields
    // that change, so it runs without the lock.
    std::optional<LocalHttpServer::Response> check(const LocalHttpServer::Request& r) {
        bool signedRight = r.header("authorization") == analytics::hmacSha256Base64(kSecret, r.body);
        bool gzipped = r.header("content-encoding") == "gzip" && analytics::gunzip(r.body);
        // The signature decides first: a body that is both wrongly signed and not gzipped gets
        // 401, not 400.
        if (!signedRight) return LocalHttpServer::Response{401, {}, R"({"error":"unauthorized"})"};
        if (!gzipped) return LocalHttpServer::Response{400, {}, "{}"};
        return std::nullopt;
    }
    // Copies the ids under the lock, in order of arrival, so callers can compare them without
    // holding m. The mutex is not recursive: a test that locks m itself must call this, or
    // acceptedCount(), before it does.
    std::vector<std::string> designIds() {
        std::lock_guard<std::mutex> lock(m);
        std::vector<std::string> out;
        for (auto& e : accepted)
            if (e["category"] == "design") out.push_back(e["event_id"]);
        return out;
    }
    size_t acceptedCount() {
        std::lock_guard<std::mutex> lock(m);
        return accepted.size();
    }

    LocalHttpServer server;
    // Held by the handlers while they use the fields below, and by tests that read or change those
    // fields while a game is running.
    std::mutex m;
    std::vector<Json> accepted;
    // Counts the init requests that passed check(), whatever initStatus they were then answered
    // with, so a 500 counts as well.
    int inits = 0;
    int initStatus = 200;
    std::string initBody;
    int eventsStatus = 200;
    int delayMs = 0;
};

// A game that takes its documents folder from outside, so a later run on the same folder finds the
// earlier one's stored events.
struct CollectorRun : GameRun {
    CollectorRun(const Collector& c, const fs::path& docs, const std::string& secret = kSecret)
        : GameRun(setup(c, docs, secret)) {}
    // Static because its result feeds the base class constructor, before this object's own part
    // exists.
    static GameSetup setup(const Collector& c, const fs::path& docs, const std::string& secret) {
        GameSetup g;
        g.documents = docs;
        g.deviceId = "device-4";
        // The game's own server is set to a different address from the collector's, so the
        // requests counted by c.server are those of analytics.
        g.settings =
            Json{{"serverBase", "http://127.0.0.1:1"},
                 {"analytics", {{"gameKey", kGameKey}, {"secretKey", secret}, {"url", c.server.url("")}}}}
                .dump();
        return g;
    }
    // Runs frames (30 s of game time at most between real checks) until pred() holds.
    bool waitFor(const std::function<bool()>& pred, double seconds = 5) {
        // The deadline is in real time because the server answers in real time, however fast the
        // game's clock is stepped.
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > until) return false;
            // Moves the game on by 100 ms, then sleeps 2 ms so the server gets real time to answer
            // before pred() is asked again.
            harness().advance(100);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
};

// A temporary folder named after the process id and a counter, so neither parallel processes nor
// tests within one process share it. Declared before the run in each test, it is destroyed after
// it.
struct Docs {
    Docs()
        : path(fs::temp_directory_path() /
               ("vm-collector-" + std::to_string(::getpid()) + "-" + std::to_string(++n))) {
        fs::create_directories(path);
    }
    ~Docs() {
        // With an error_code, remove_all reports a failure there instead of throwing out of the
        // destructor.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
    static inline int n = 0;
};

TEST(AnalyticsCollector, InitThenEventsInOrderWithTheVersionKeyAndServerTime) {
    Collector c;
    Docs d;
    CollectorRun run(c, d.path);
    Game& game = run.boot();
    game.analytics().init();
    for (const char* name : {"Machines:Buttons:Bonuses", "Machines:Out Of Money", "Tournament:Opted-In"})
        game.logEvent(name, 1);
    // Four is the session start, which arrives with category "user", plus the three logged events.
    ASSERT_TRUE(run.waitFor([&] { return c.acceptedCount() >= 4; }));
    auto seen = c.server.requests();
    ASSERT_FALSE(seen.empty());
    EXPECT_NE(seen[0].path.find("/init"), std::string::npos) << "init comes first";
    std::lock_guard<std::mutex> lock(c.m);
    ASSERT_EQ(c.accepted.size(), 4u);
    EXPECT_EQ(c.accepted[0]["category"], "user");
    EXPECT_EQ(c.accepted[1]["event_id"], "Machines:Buttons:Bonuses");
    EXPECT_EQ(c.accepted[3]["event_id"], "Tournament:Opted-In");
    for (auto& e : c.accepted) {
        EXPECT_EQ(e["v"], 2);
        EXPECT_EQ(e["user_id"], "device-4");
        EXPECT_EQ(e["session_id"], c.accepted[0]["session_id"]);
        EXPECT_EQ(e["session_num"], 1);
        EXPECT_GE(e["client_ts"].get<int64_t>(), kClockUtc + kServerAhead);
    }
    EXPECT_EQ(c.accepted[1]["custom_01"], "nil") << "no machine configuration yet";
    // 36 characters is the length of a UUID written with its hyphens.
    EXPECT_EQ(c.accepted[0]["session_id"].get<std::string>().size(), 36u);
    // The secret may sign requests but must not turn up in the lines the run logged.
    for (const auto& l : run.lines)
        EXPECT_EQ(l.find(kSecret), std::string::npos) << l;
}

TEST(AnalyticsCollector, DownThenRestartedDeliversEveryEventOnce) {
    Collector c;
    Docs d;
    c.eventsStatus = 503;
    {
        CollectorRun run(c, d.path);
        Game& game = run.boot();
        game.analytics().init();
        game.logEvent("E1", 1);
        game.logEvent("E2", 2);
        // Init and a first try would make two requests, so four show that the failed batch was
        // sent again.
        ASSERT_TRUE(run.waitFor([&] { return c.server.requestCount() >= 4; })) << "retried";
        // Logged while delivery is failing, so it has to queue behind E1 and E2 and keep that
        // place in the next run.
        game.logEvent("E3", 3);
        run.harness().advance(200);
    }
    c.eventsStatus = 200;
    CollectorRun run(c, d.path);
    Game& game = run.boot();
    game.analytics().init();
    game.logEvent("E4", 4);
    ASSERT_TRUE(run.waitFor([&] { return c.designIds().size() >= 4; }));
    run.waitFor([] { return false; }, 0.3); // anything sent twice would show now
    EXPECT_EQ(c.designIds(), (std::vector<std::string>{"E1", "E2", "E3", "E4"}));
    std::lock_guard<std::mutex> lock(c.m);
    // The second run is still alive and has sent no end of its own, so the newest event belongs to
    // session 2.
    EXPECT_EQ(c.accepted.back()["session_num"], 2);
    int ends = 0;
    for (auto& e : c.accepted)
        if (e["category"] == "session_end") {
            ++ends;
            EXPECT_EQ(e["session_num"], 1) << "the first run's end, delivered by the second";
            EXPECT_GE(e["length"].get<int64_t>(), 0);
        }
    EXPECT_EQ(ends, 1);
}

TEST(AnalyticsCollector, AWrongKeyIsRefusedOnceAndNotRetried) {
    Collector c;
    Docs d;
    CollectorRun run(c, d.path, "ffffffffffffffffffffffffffffffffffffffff");
    Game& game = run.boot();
    game.analytics().init();
    game.logEvent("Machines:Buttons:Bonuses", 1);
    ASSERT_TRUE(run.waitFor([&] { return c.server.requestCount() >= 1; }));
    run.waitFor([] { return false; }, 0.5); // 5 minutes of game time: retries would have come
    // The wrong secret already fails at init, so no batch is ever posted.
    EXPECT_EQ(c.server.requestCount(), 1u);
    EXPECT_EQ(c.acceptedCount(), 0u);
    EXPECT_EQ(c.inits, 0);
    // The cast also proves that the game runs the client that talks to a collector, the one with a
    // queue to look at.
    auto* client = dynamic_cast<CollectorAnalyticsClient*>(&game.analytics().client());
    ASSERT_NE(client, nullptr);
    EXPECT_TRUE(client->stopped());
    EXPECT_EQ(client->queue().size(), 2u)
        << "the session start and the event, kept for a run with the right keys";
}

// The keys pass init but a batch is refused: it stays queued with everything after it, nothing is
// retried this run, and the next run with the keys accepted delivers all of it once.
TEST(AnalyticsCollector, ABatchRefusedWith401StaysQueuedForTheNextRun) {
    Collector c;
    Docs d;
    c.eventsStatus = 401;
    {
        CollectorRun run(c, d.path);
        Game& game = run.boot();
        game.analytics().init();
        game.logEvent("E1", 1);
        // Init is accepted here because the secret is right; the second request is the batch that
        // gets 401.
        ASSERT_TRUE(run.waitFor([&] { return c.server.requestCount() >= 2; }));
        // Logged around or after the refusal: it must still be queued although nothing more is
        // sent in this run.
        game.logEvent("E2", 2);
        run.waitFor([] { return false; }, 0.5); // 5 minutes of game time: retries would have come
        EXPECT_EQ(c.server.requestCount(), 2u) << "init and the one refused batch";
        auto* client = dynamic_cast<CollectorAnalyticsClient*>(&game.analytics().client());
        ASSERT_NE(client, nullptr);
        EXPECT_TRUE(client->stopped());
        EXPECT_EQ(client->queue().size(), 3u) << "the session start, E1 and E2";
        EXPECT_EQ(run.countLogged("the collector refused a batch of events (401)"), 1u);
    }
    {
        std::lock_guard<std::mutex> lock(c.m);
        c.eventsStatus = 200;
    }
    CollectorRun run(c, d.path);
    Game& game = run.boot();
    game.analytics().init();
    ASSERT_TRUE(run.waitFor([&] { return c.designIds().size() >= 2; }));
    run.waitFor([] { return false; }, 0.3); // anything sent twice would show now
    EXPECT_EQ(c.designIds(), (std::vector<std::string>{"E1", "E2"}));
    std::lock_guard<std::mutex> lock(c.m);
    int ends = 0;
    for (auto& e : c.accepted)
        if (e["category"] == "session_end" && e["session_num"] == 1) ++ends;
    EXPECT_EQ(ends, 1) << "the refused run's end is delivered too";
}

// Contrasts with 503 and 401, where the batch is kept: after a 400 the same batch would fail
// again, so it leaves the queue and the way is free for later events.
TEST(AnalyticsCollector, ABatchRefusedForGoodIsDroppedAndTheNextOnesGo) {
    Collector c;
    Docs d;
    c.eventsStatus = 400;
    CollectorRun run(c, d.path);
    Game& game = run.boot();
    game.analytics().init();
    game.logEvent("E1", 1);
    auto* client = dynamic_cast<CollectorAnalyticsClient*>(&game.analytics().client());
    ASSERT_NE(client, nullptr);
    // The request count can rise before the client has handled the answer, so the queue must be
    // empty too before the log is checked.
    ASSERT_TRUE(run.waitFor([&] { return c.server.requestCount() >= 2 && client->queue().size() == 0; }));
    EXPECT_TRUE(run.logged("refused a batch for good"));
    {
        std::lock_guard<std::mutex> lock(c.m);
        c.eventsStatus = 200;
    }
    game.logEvent("E2", 2);
    ASSERT_TRUE(run.waitFor([&] { return !c.designIds().empty(); }));
    EXPECT_EQ(c.designIds(), std::vector<std::string>{"E2"});
}

// Each row spoils the first init answer in one way, then lets later ones succeed. The event logged
// meanwhile must arrive exactly once.
TEST(AnalyticsCollector, SlowGarbageAndServerErrorsAreRiddenOut) {
    struct Case {
        const char* what;
        int initStatus;
        std::string initBody;
        int delayMs;
    } cases[] = {
        {"garbage init answer", 200, "<html>oops", 0},
        {"server error", 500, "{}", 0},
        {"slow answers", 200, "", 300},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        Collector c;
        Docs d;
        c.initStatus = k.initStatus;
        c.initBody = k.initBody;
        c.delayMs = k.delayMs;
        CollectorRun run(c, d.path);
        Game& game = run.boot();
        game.analytics().init();
        game.logEvent("Machines:RTP", 96.5);
        ASSERT_TRUE(run.waitFor([&] { return c.inits >= 1; }));
        {
            std::lock_guard<std::mutex> lock(c.m);
            // Repaired only after one init was counted, so the client has met the bad answer.
            // delayMs is left alone: in the slow row a further init would take 300 ms as well.
            c.initStatus = 200;
            c.initBody.clear();
        }
        ASSERT_TRUE(run.waitFor([&] { return !c.designIds().empty(); }));
        EXPECT_EQ(c.designIds(), std::vector<std::string>{"Machines:RTP"});
    }
}

} // namespace
} // namespace vmtest
