/*
 * Drives a real server over its request interface and checks replies, log lines and stored rows
 * against each other. Every case builds its own TestServer on the database given by the test
 * parameter, submits players with scoreForm, then reads back through the public paths or directly
 * through storage(). Operator actions go through runAdmin on that same storage while the server is
 * running. The device key passed with a request decides whether a player's data may be read or
 * changed, so the order in which keys first call with an id matters.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "e2e/server/pgCluster.h"
#include "e2e/server/serverFixture.h"
#include "server/admin.h"
#include "server/text.h"

namespace vmtest {
namespace {

using namespace vm::server;
using json = nlohmann::ordered_json;

// Every case runs on both databases; without a PostgreSQL cluster its half is skipped, with the reason.
class ServerApi : public ::testing::TestWithParam<Backend> {
  protected:
    // A skip raised in SetUp keeps the test body from running. The backend is compared first, so
    // the SQLite half does not start the cluster here.
    void SetUp() override {
        if (GetParam() == Backend::Postgres && !PgCluster::shared().up())
            GTEST_SKIP() << "PostgreSQL could not start: " << PgCluster::shared().why();
    }
};

// The lambda turns the backend into the last part of the test name, so a failure shows which
// database it came from.
INSTANTIATE_TEST_SUITE_P(Storage, ServerApi, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return backendName(info.param); });

// Kept as text because restore must return exactly these characters, not merely an equal JSON
// value. Its score matches the 1500 coins submitted with it.
const std::string kState = R"({"score":1500,"username":"Ann","level":7,"settings":{"music":1}})";

TEST_P(ServerApi, RankCountsPlayersWithMoreCoinsAndTiesShareARank) {
    // Counted in the database per request, and from the server's copy of the coins, which lags
    // submissions until it is read again.
    for (int refreshMs : {0, 600000}) {
        // 0 makes the server count in the database for every request; 600000 is ten minutes, long
        // enough that the copy is not read again while the case runs.
        SCOPED_TRACE(refreshMs);
        ServiceOptions options = TestServer::quiet();
        options.rankRefreshMs = refreshMs;
        TestServer server(GetParam(), options);
        // Two players tie at 300 so that the ranks below can show both the shared place and the
        // gap after it.
        const std::pair<const char*, int64_t> players[] = {
            {"p1", 500}, {"p2", 300}, {"p3", 300}, {"p4", 100}};
        for (auto [id, coins] : players)
            ASSERT_EQ(server.post("/post/vellamire/score/", scoreForm(coins, id, "{}", id)).status, 200)
                << id;
        // A rank is one more than the number of players with strictly more coins. For 300 only p1
        // is ahead, giving 2; for 299 p1, p2 and p3 are ahead, giving 4; for 0 all four are,
        // giving 5.
        const std::pair<int64_t, const char*> ranks[] = {{1000, "1"}, {500, "1"}, {301, "2"}, {300, "2"},
                                                         {299, "4"},  {100, "4"}, {0, "5"}};
        for (auto [score, want] : ranks) {
            Reply r = server.get("/get/vellamire/currentrank/" + std::to_string(score) + "/", "");
            EXPECT_EQ(r.status, 200);
            EXPECT_EQ(r.body, want) << score;
        }
        // A second submission replaces the player's coins; it does not add a player.
        ASSERT_EQ(server.post("/post/vellamire/score/", scoreForm(50, "p1", "{}", "p1")).status, 200);
        // p1 has dropped from 500 to 50, so in the database only p2 and p3 are above 100 and the
        // rank is 3. The copy still holds p1 at 500, which makes three players ahead and the rank
        // 4.
        EXPECT_EQ(server.get("/get/vellamire/currentrank/100/", "").body, refreshMs ? "4" : "3");
    }
}

TEST_P(ServerApi, SubmissionsArrivingTogetherAreAllKept) {
    TestServer server(GetParam());
    // 320 submissions in total. Each i stays below 1000, so t * 1000 + i gives every player a
    // different score.
    constexpr int kThreads = 8, kEach = 40;
    std::vector<std::thread> threads;
    // Atomic because the eight threads add to it at once; the expectation on it runs in the main
    // thread after the joins.
    std::atomic<int> accepted{0};
    // The thread number is captured by value, since the loop changes t while earlier threads are
    // still running.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                std::string id = "p" + std::to_string(t) + "-" + std::to_string(i);
                if (server.post("/post/vellamire/score/", scoreForm(t * 1000 + i, id, "{}", id)).status ==
                    200)
                    ++accepted;
            }
        });
    // The joins come before the totals are read, and before the server the threads call goes out
    // of scope.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(accepted, kThreads * kEach);
    // 319 players have more than 0 coins, so the rank of 0 is 320, the same number as the players.
    // A single lost row would make it smaller.
    EXPECT_EQ(server.get("/get/vellamire/currentrank/0/", "").body,
              std::to_string(kThreads * kEach)); // p0-0 has 0
    // Samples i = 0, 13, 26 and 39 of each thread, 32 rows in all. Player p3-26, for example, must
    // hold 3026 coins, which shows that submissions did not get mixed up.
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kEach; i += 13)
            EXPECT_EQ(server.storage()
                          .player("vellamire", "p" + std::to_string(t) + "-" + std::to_string(i))
                          ->coins,
                      t * 1000 + i);
}

TEST_P(ServerApi, RestoreAnswersTheTextLastSubmittedAndForcedRestoreMovesTheAccount) {
    TestServer server(GetParam());
    EXPECT_EQ(server.get("/get/vellamire/restore/dev-1/").status, 404); // nothing submitted yet
    ASSERT_EQ(server.post("/post/vellamire/score/", scoreForm(1500, "Ann", kState, "dev-1")).status, 200);
    Reply r = server.get("/get/vellamire/restore/dev-1/");
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.header("content-type"), "application/json");
    // userData is a JSON string holding the state, not a nested object. Only the outer reply is
    // parsed, so the inner text is compared character by character.
    EXPECT_EQ(json::parse(r.body), (json{{"userData", kState}})); // the text itself, byte for byte
    EXPECT_EQ(json::parse(server.get("/get/vellamire/machinedata/dev-1/").body)["forceUpdate"], false);

    // The operator puts a state on the player: the configuration now says forceUpdate, and the next
    // device to call with the id (a new key) takes the account over; the old key is refused.
    auto file = server.folder() / "state.json";
    // The temporary stream closes at the end of the statement, so the file is complete before
    // runAdmin reads it.
    std::ofstream(file) << R"({"score": 999999, "level": 40})";
    std::ostringstream out, err;
    ASSERT_EQ(runAdmin({"restore", "dev-1", file.string()}, server.storage(), "vellamire", out, err), 0)
        << err.str();
    // This call with the new key has to come before the old key is tried below, because it is what
    // moves the account.
    json config = json::parse(server.get("/get/vellamire/machinedata/dev-1/", kKeyB).body);
    EXPECT_EQ(config["forceUpdate"], true);
    // Parsed twice: first the reply, then the state text inside its userData string.
    EXPECT_EQ(json::parse(json::parse(server.get("/get/vellamire/restore/dev-1/", kKeyB).body)["userData"]
                              .get<std::string>())["score"],
              999999);
    EXPECT_EQ(server.get("/get/vellamire/restore/dev-1/", kKeyA).status, 403);

    // The client clears the flag with the remove-override call once it has restored.
    EXPECT_EQ(server.post("/post/vellamire/removeoverride/", "deviceID=dev-1", kKeyB).status, 200);
    // The override is gone but the move stays: kKeyB still gets an answer for this player.
    EXPECT_EQ(json::parse(server.get("/get/vellamire/machinedata/dev-1/", kKeyB).body)["forceUpdate"], false);
}

TEST_P(ServerApi, AnotherDevicesIdIsRefusedAndTheKeyIsNeverLogged) {
    TestServer server(GetParam());
    ASSERT_EQ(server.post("/post/vellamire/score/", scoreForm(1500, "Ann", kState, "dev-1")).status, 200);
    // Drops the lines of the accepted submission, so the refusals looked for below can only come
    // from the calls that follow.
    server.clearLog();
    // The requests are sent while the array is being initialised, in the order written, so all
    // five replies are in before the first check.
    struct {
        const char* what;
        Reply reply;
    } calls[] = {
        {"submit", server.post("/post/vellamire/score/", scoreForm(9, "Eve", "{}", "dev-1"), kKeyB)},
        {"restore", server.get("/get/vellamire/restore/dev-1/", kKeyB)},
        {"remove override", server.post("/post/vellamire/removeoverride/", "deviceID=dev-1", kKeyB)},
        {"configuration", server.get("/get/vellamire/machinedata/dev-1/", kKeyB)},
        {"no key", server.get("/get/vellamire/restore/dev-1/", "")},
    };
    for (auto& c : calls) {
        EXPECT_EQ(c.reply.status, 403) << c.what;
        // Two wordings are accepted, since a wrong key and an absent one are refused for different
        // reasons.
        EXPECT_TRUE(c.reply.body.find("another device") != std::string::npos ||
                    c.reply.body.find("key is required") != std::string::npos)
            << c.what << ": " << c.reply.body;
    }
    // A malformed key is a bad request, 400, unlike a well-formed key that does not own the
    // player, which gets 403.
    EXPECT_EQ(server.get("/get/vellamire/restore/dev-1/", "short").status, 400);
    EXPECT_TRUE(server.logged("refused a score submission from 127.0.0.1"));
    EXPECT_TRUE(server.logged("refused a restore from 127.0.0.1"));
    // The refused submission carried 9 coins and an empty record, so an unchanged row shows it was
    // turned away before anything was written.
    EXPECT_EQ(server.storage().player("vellamire", "dev-1")->coins, 1500);
    EXPECT_EQ(server.storage().player("vellamire", "dev-1")->userData, kState);
    // Both keys are searched for in every line, as the refused calls used kKeyB and the owner's
    // key must not turn up in their log lines either.
    for (const std::string& line : server.logLines()) {
        EXPECT_EQ(line.find(kKeyA), std::string::npos) << line;
        EXPECT_EQ(line.find(kKeyB), std::string::npos) << line;
    }
}

TEST_P(ServerApi, RequestsOutsideTheLimitsGetA400WithAReason) {
    TestServer server(GetParam());
    // The wrapper {"p":"..."} takes 8 bytes, so with this filler the record is exactly
    // kMaxUserData long and is accepted. The case over the limit adds two more x.
    const std::string big(kMaxUserData - 8, 'x');
    // Well-formed brackets, so the refusal has to come from the depth and not from a syntax error.
    std::string deep(200, '[');
    deep += std::string(200, ']');
    // reason is a part of the expected reply body, and is left empty where the request is
    // accepted. Names are measured in bytes: eight é take two bytes each, 16 in all, one over the
    // limit. The largest accepted score is 2^53, the end of the range in which a double holds
    // every whole number exactly.
    struct {
        std::string what;
        std::string body;
        int status;
        std::string reason;
    } cases[] = {
        {"15-byte name", scoreForm(1, "abcdefghijklmno", "{}", "d"), 200, ""},
        {"16-byte name", scoreForm(1, "abcdefghijklmnop", "{}", "d"), 400,
         "username is longer than 15 bytes"},
        {"8 two-byte letters", scoreForm(1, "éééééééé", "{}", "d"), 400, "longer than 15 bytes"},
        {"name not UTF-8", "&score=1&username=%FF&appName=vellamire&userData=%7B%7D&avatar=3&deviceID=d", 400,
         "username is not valid UTF-8"},
        {"name with a line break", scoreForm(1, "a\nb", "{}", "d"), 400, "control characters"},
        {"2^53 coins", scoreForm(9007199254740992, "a", "{}", "d"), 200, ""},
        {"2^53 + 1 coins", scoreForm(9007199254740993, "a", "{}", "d"), 400, "score must be a whole number"},
        {"huge coins",
         "&score=99999999999999999999999&username=a&appName=vellamire&userData=%7B%7D&avatar=3&deviceID=d",
         400, "score must be"},
        {"negative coins", "&score=-1&username=a&appName=vellamire&userData=%7B%7D&avatar=3&deviceID=d", 400,
         "score must be"},
        {"coins as a float", "&score=1e3&username=a&appName=vellamire&userData=%7B%7D&avatar=3&deviceID=d",
         400, "score must be"},
        {"userData of 1 MiB", scoreForm(1, "a", R"({"p":")" + big + R"("})", "d"), 200, ""},
        {"userData over 1 MiB", scoreForm(1, "a", R"({"p":")" + big + R"(xx"})", "d"), 400,
         "larger than 1 MiB"},
        {"userData not UTF-8",
         "&score=1&username=a&appName=vellamire&userData=%7B%22a%22%3A%22%C3%28%22%7D&avatar=3&deviceID=d",
         400, "userData is not valid UTF-8"},
        {"userData cut short", scoreForm(1, "a", R"({"score":15)", "d"), 400,
         "userData is not a JSON record"},
        {"userData a list", scoreForm(1, "a", "[1]", "d"), 400, "not a JSON record"},
        {"userData nested 200 deep", scoreForm(1, "a", deep, "d"), 400, "nested too deeply"},
        {"form cut short", "&score=1&username=a&appName=vell", 400, "missing field"},
        {"bad escape", "&score=1&username=a%2&appName=vellamire&userData=%7B%7D&avatar=3&deviceID=d", 400,
         "bad form encoding"},
        {"field twice", scoreForm(1, "a", "{}", "d") + "&score=5", 400, "given twice"},
        {"no player id", "&score=1&username=a&appName=vellamire&userData=%7B%7D&avatar=3", 400,
         "exactly one of email and deviceID"},
        {"another app's name", scoreForm(1, "a", "{}", "d", "3", "otherslots"), 400,
         "appName does not match"},
    };
    // Accepted cases all write to the same player d, so the table's order does not affect later
    // cases.
    for (const auto& c : cases) {
        Reply r = server.post("/post/vellamire/score/", c.body);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
        if (!c.reason.empty()) {
            EXPECT_NE(r.body.find(c.reason), std::string::npos) << c.what << ": " << r.body;
        }
    }
    // A body past the request limit is refused on the wire, before it is read whole.
    Reply huge = server.post("/post/vellamire/score/", std::string(kMaxBody + 1, 'x'));
    EXPECT_EQ(huge.status, 400);
    EXPECT_EQ(huge.body, "body too large");

    // 18446744073709551616 is 2^64, one more than an unsigned 64-bit number can hold. The plain
    // and the escaped form of two dots must be refused alike, a%2 ends inside an escape, and %FF
    // is not valid UTF-8. An unknown app or route gives 404, while a known path called with the
    // wrong method gives 405.
    const std::pair<std::string, int> paths[] = {
        {"/get/vellamire/currentrank/18446744073709551616/", 400},
        {"/get/vellamire/currentrank/12abc/", 400},
        {"/get/vellamire/restore/../", 400},
        {"/get/vellamire/restore/%2E%2E/", 400},
        {"/get/vellamire/restore/a%2/", 400},
        {"/get/vellamire/restore/%FF/", 400},
        {"/get/othergame/currentrank/5/", 404},
        {"/get/vellamire/nothing/5/", 404},
        {"/get/vellamire/webviewleaderboard/year/5/d", 400},
        {"/post/vellamire/score/", 405},
    };
    for (const auto& [path, status] : paths)
        EXPECT_EQ(server.get(path).status, status) << path;
    // Every one of them was logged, and the server goes on answering.
    EXPECT_TRUE(server.logged("GET /get/:app/currentrank/:score/ 404"));
    // The log names the route pattern in place of the requested values, and a path that cannot be
    // decoded has no pattern to name.
    EXPECT_TRUE(server.logged("GET (bad path) 400"));
    EXPECT_TRUE(server.logged("POST /post/vellamire/score/ 400"));
    // The reason for a refusal is written after the request's duration.
    EXPECT_TRUE(server.logged(" ms (userData is not valid UTF-8)"));
    EXPECT_EQ(server.get("/get/vellamire/currentrank/0/", "").status, 200);
}

TEST_P(ServerApi, SqlMetacharactersInEveryFieldAreStoredAsText) {
    TestServer server(GetParam());
    // A bystander row, there to show damage if a later value were run as SQL.
    ASSERT_EQ(server.post("/post/vellamire/score/", scoreForm(10, "Bob", "{}", "bob")).status, 200);
    const std::string evil = "x'); DROP TABLE players; --";
    // Pasted into a WHERE clause unquoted, this would match every row, Bob's included.
    const std::string id = "e' OR '1'='1";
    // Quotes, a comment mark, both LIKE wildcards and a backslash in 8 bytes, which fits the
    // 15-byte limit on names.
    const std::string name = "'\";--%_\\";
    // dump() escapes the quotes for JSON, so the record passes validation and the characters get
    // as far as the database.
    const std::string data = json{{"note", evil}, {"k\"'", "%_"}}.dump();
    ASSERT_EQ(server.post("/post/vellamire/score/", scoreForm(20, name, data, id, "';--"), kKeyB).status,
              200);

    auto p = server.storage().player("vellamire", id);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->username, name);
    EXPECT_EQ(p->avatar, "';--");
    EXPECT_EQ(p->userData, data);
    EXPECT_EQ(server.storage().player("vellamire", "bob")->coins, 10); // no other row touched
    // The id holds spaces and quotes, so it has to be percent-encoded to travel as one path
    // segment.
    Reply r = server.get("/get/vellamire/restore/" + percentEncode(id) + "/", kKeyB);
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(json::parse(r.body)["userData"], data);
    // Two players are above 0, with 10 and 20 coins, so rank 3 shows that the table still exists
    // and gained one row, no more.
    EXPECT_EQ(server.get("/get/vellamire/currentrank/0/", "").body, "3");
    // A LIKE pattern in an id matches nothing but itself.
    EXPECT_EQ(server.get("/get/vellamire/restore/%25/", kKeyB).status, 404);

    ASSERT_EQ(server
                  .post("/post/vellamire/webviewsupport/" + percentEncode(id) + "/",
                        "contact=" + formEncode(evil) + "&message=" + formEncode(evil) + "%0Asecond+line", "")
                  .status,
              200);
    // The size is asserted before messages[0] is used, since indexing an empty list would be
    // undefined.
    auto messages = server.storage().messages(10);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].player, id);
    EXPECT_EQ(messages[0].contact, evil);
    EXPECT_EQ(messages[0].text, evil + "\nsecond line");
}

TEST_P(ServerApi, PagesEscapeNamesAndTheSupportFormStoresMessages) {
    // The server's clock. It is captured by reference, so changing it moves the server's time
    // without waiting, and it is declared before the server so that it outlives it.
    int64_t now = 1800000000;
    ServiceOptions options = TestServer::quiet();
    options.now = [&now] { return now; };
    TestServer server(GetParam(), options);
    ASSERT_EQ(server.post("/post/vellamire/score/", scoreForm(700, "<script>x", "{}", "old")).status, 200);
    // Two days puts the first player outside the day board but still inside the week board.
    now += 2 * 86400;
    ASSERT_EQ(server.post("/post/vellamire/score/", scoreForm(500, "Ann & Co", "{}", "me<1>"), kKeyB).status,
              200);

    // me%3C1%3E is the player id me<1>, with characters that would open a tag if the page printed
    // them raw.
    Reply page = server.get("/get/vellamire/webviewleaderboard/alltime/500/me%3C1%3E", "");
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(page.header("content-type"), "text/html; charset=utf-8");
    EXPECT_NE(page.body.find("&lt;script&gt;x"), std::string::npos);
    EXPECT_EQ(page.body.find("<script"), std::string::npos);
    // The row of the player named in the path is marked with the class me. It is second, as 700
    // coins are ahead of its 500.
    EXPECT_NE(page.body.find("<tr class=\"me\"><td class=\"n\">2</td><td>Ann &amp; Co</td>"),
              std::string::npos);
    EXPECT_NE(page.body.find("Your rank: #2 with 500 coins"), std::string::npos);
    EXPECT_NE(page.body.find("href=\"tallow:close\""), std::string::npos);
    EXPECT_NE(page.body.find("/webviewleaderboard/week/500/me%3C1%3E"),
              std::string::npos); // id escaped in links

    // The week and the day count only players who submitted in them.
    Reply day = server.get("/get/vellamire/webviewleaderboard/day/500/me%3C1%3E", "");
    // The older player is missing altogether, so even the escaped form of the name must not
    // appear, and the 500 coins now rank first.
    EXPECT_EQ(day.body.find("script"), std::string::npos);
    EXPECT_NE(day.body.find("Your rank: #1 "), std::string::npos);
    EXPECT_NE(server.get("/get/vellamire/webviewleaderboard/week/500/x", "").body.find("&lt;script&gt;x"),
              std::string::npos);

    Reply support = server.get("/get/vellamire/webviewsupport/me%3C1%3E/", "");
    ASSERT_EQ(support.status, 200);
    EXPECT_NE(support.body.find("action=\"/post/vellamire/webviewsupport/me%3C1%3E/\""), std::string::npos);
    // The contact may be empty. In a form body + stands for a space, so the stored text is My
    // coins <b>.
    Reply sent =
        server.post("/post/vellamire/webviewsupport/me%3C1%3E/", "contact=&message=My+coins+%3Cb%3E", "");
    EXPECT_EQ(sent.status, 200);
    EXPECT_NE(sent.body.find("Thank you, your message was sent."), std::string::npos);
    // Three plus signs decode to spaces only, which counts as no message; the single stored
    // message below shows that nothing was kept from it.
    EXPECT_EQ(server.post("/post/vellamire/webviewsupport/me%3C1%3E/", "message=+++", "").status, 400);
    auto messages = server.storage().messages(10);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].player, "me<1>");
    EXPECT_EQ(messages[0].text, "My coins <b>");
}

TEST_P(ServerApi, ConfigurationIsForEveryoneOrPushedToOnePlayerAndSurveysAreAFile) {
    TestServer server(GetParam());
    json none = json::parse(server.get("/get/vellamire/machinedata/dev-1/").body);
    // With nothing configured the two sections are empty objects and not left out. The extra
    // parentheses keep the commas from splitting the macro's arguments.
    EXPECT_EQ(none, (json{{"forceUpdate", false}, {"configs", json::object()}, {"ads", json::object()}}));

    auto everyone = server.folder() / "all.json";
    std::ofstream(everyone)
        << R"({"configs": {"id": "spring", "main": {"tournamentTime": {"A": 600, "B": 120}}},
                                  "ads": {"admob": {"inter": 50}}})";
    auto one = server.folder() / "one.json";
    std::ofstream(one) << R"({"configs": {"id": "vip", "main": {"mode": "lobby"}}})";
    std::ostringstream out, err;
    ASSERT_EQ(runAdmin({"set-config", everyone.string()}, server.storage(), "vellamire", out, err), 0)
        << err.str();
    // --player limits the configuration to dev-2; without it, as in the call above, it applies to
    // everyone.
    ASSERT_EQ(
        runAdmin({"set-config", one.string(), "--player", "dev-2"}, server.storage(), "vellamire", out, err),
        0)
        << err.str();
    json all = json::parse(server.get("/get/vellamire/machinedata/dev-1/").body);
    EXPECT_EQ(all["configs"]["main"]["tournamentTime"]["B"], 120);
    EXPECT_EQ(all["ads"]["admob"]["inter"], 50);
    // dev-2 receives its own configuration, id vip, in place of the spring one set for everyone.
    EXPECT_EQ(json::parse(server.get("/get/vellamire/machinedata/dev-2/", kKeyB).body)["configs"]["id"],
              "vip");

    Reply surveys = server.get("/get/vellamire/surveys/", "");
    EXPECT_EQ(surveys.status, 200);
    // No surveys have been stored, and the answer is an empty list with status 200, not a 404.
    EXPECT_EQ(surveys.body, "[]");
    EXPECT_EQ(surveys.header("content-disposition"), "attachment; filename=\"surveys.json\"");
}

} // namespace
} // namespace vmtest
