/*
 * Checks the game's calls to its server, using a real local server and a freshly booted game for
 * each case. A test registers answers under exact paths, boots an AppRun aimed at that server,
 * makes a call, then compares the store, the saved file, the printed lines and the recorded
 * requests. Restoring an account and fetching machine configs block until they have a result, so
 * their outcome is checked at once. Rank, score and override calls are answered later, so those
 * tests run frames with waitReal until a sign of the answer shows.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/core/Clock.h"
#include "engine/display/Objects.h"
#include "engine/services/Http.h"
#include "game/services/utilityNetworkCalls.h"
#include "game/store/storeTable.h"
#include "support/localHttpServer.h"
#include "unit/app/appFixture.h"

namespace vmtest {
namespace {

using Server = vmtest::LocalHttpServer;
using json = nlohmann::ordered_json;

// These paths end in AppSetup's default device id. The server matches paths exactly, so another id
// or a missing last slash would get a 404.
constexpr const char* kRestore = "/get/vellamire/restore/device-4/";
constexpr const char* kMachineData = "/get/vellamire/machinedata/device-4/";

AppSetup against(const Server& server) {
    AppSetup s;
    // The empty path gives the address without a last slash, because the paths joined to it begin
    // with one.
    s.serverBase = server.url("");
    return s;
}

// The value of a form field of the score body ("" when absent).
std::string formField(const std::string& body, const std::string& name) {
    // The body starts with '&', so the first field is found like the others, and the leading '&'
    // keeps a name from matching the tail of a longer one. For the last field the search for the
    // next '&' gives npos, and substr runs to the end.
    auto at = body.find("&" + name + "=");
    if (at == std::string::npos) return {};
    auto from = at + name.size() + 2;
    return body.substr(from, body.find('&', from) - from);
}

std::string formDecode(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // In "a%2Db" the '%' at 1 reads "2D" as hexadecimal and adds '-', then i skips both
        // digits. A '%' with fewer than two characters after it is copied as it stands.
        if (s[i] == '+')
            out += ' ';
        else if (s[i] == '%' && i + 2 < s.size()) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else
            out += s[i];
    }
    return out;
}

// The name goes to lower case, spaces are dropped and other signs become their hexadecimal code
// without a '%': the apostrophe of "A's Slots" turns into 27, and '-' into 2d.
TEST(NetworkCalls, AppNameInAddresses) {
    struct {
        const char* name;
        const char* want;
    } cases[] = {{"Vellamire", "vellamire"}, {"A's Slots", "a27sslots"}, {"Big-Win (HD)", "big2dwin28hd29"}};
    for (auto c : cases)
        EXPECT_EQ(vm::UtilityNetworkCalls::normaliseAppName(c.name), c.want) << c.name;
}

TEST(NetworkCalls, UserIdAndScoreForm) {
    AppRun run;
    vm::Game& game = run.boot();
    auto& net = game.network();
    vm::StoreTable& store = game.store();

    // No address: the device id everywhere.
    EXPECT_EQ(net.getUsersID(), "device-4");
    EXPECT_EQ(net.restoreUrl(), "http://127.0.0.1:1/get/vellamire/restore/device-4/");
    EXPECT_EQ(net.leaderboardUrl("alltime", 1000),
              "http://127.0.0.1:1/get/vellamire/webviewleaderboard/alltime/1000/device-4");
    std::string body = net.scoreFormBody();
    EXPECT_EQ(body.rfind("&score=1000&username=", 0), 0u) << body;
    // Form values encode even '-' and '.', as %2D and %2E, whereas the device id in the addresses
    // above keeps its '-'.
    EXPECT_TRUE(body.ends_with("&deviceID=device%2D4")) << body;
    EXPECT_EQ(formField(body, "appName"), "vellamire");
    EXPECT_EQ(json::parse(formDecode(formField(body, "userData"))), store.clean());

    // Only the file's name without folder and ending is sent, here "3"; the bare "7" further down
    // goes out unchanged.
    store.setAvatar("images/myprofile/avatars/3.png");
    store.store().setText({"emailAddress"}, "me+you@x.org");
    body = net.scoreFormBody();
    EXPECT_EQ(formField(body, "avatar"), "3");
    EXPECT_TRUE(body.ends_with("&email=me%2Byou%40x%2Eorg")) << body;
    // The address takes the place of the device id: the form now ends in an email field and has no
    // deviceID.
    EXPECT_EQ(formField(body, "deviceID"), "");
    EXPECT_EQ(net.getUsersID(), "me+you@x.org");
    // An address in a path cannot change which path is asked for.
    EXPECT_EQ(net.machineDataUrl(), "http://127.0.0.1:1/get/vellamire/machinedata/me%2Byou%40x.org/");
    store.setAvatar("7");
    EXPECT_EQ(formField(net.scoreFormBody(), "avatar"), "7");
}

TEST(NetworkCalls, RestoreAnswers) {
    // The answer is JSON whose userData is a string holding JSON again, so it can fail at either
    // level. Text that does not decode, or decodes to something other than a record, prints an
    // error; a missing userData or a failed status restores nothing without one.
    struct Case {
        const char* what;
        int status;
        std::string body;
        bool restored;
        bool error; // "ERROR - " printed
    } cases[] = {
        {"good", 200, R"({"userData": "{\"score\": 777, \"username\": \"Back\"}"})", true, false},
        {"empty object", 200, "{}", false, false},
        {"not JSON", 200, "<html>oops</html>", false, true},
        {"without userData", 200, R"({"data": 1})", false, false},
        {"userData that does not decode", 200, R"({"userData": "{score"})", false, true},
        {"userData not a record", 200, R"({"userData": "[1,2]"})", false, true},
        {"server error", 500, "", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Server server;
        server.on(kRestore, Server::Response{c.status, {}, c.body});
        AppRun run(against(server));
        vm::Game& game = run.boot();
        ASSERT_TRUE(game.vars().flag("isFirstRun"));
        // Taken before the call, so that a refused answer can be shown to leave the whole store as
        // it was.
        auto before = game.store().clean();

        EXPECT_EQ(game.network().fetchUsersData(), c.restored);
        EXPECT_EQ(run.printed("Account Restored!", true), c.restored);
        EXPECT_EQ(run.printed("ERROR - "), c.error);
        EXPECT_EQ(game.vars().flag("isFirstRun"), !c.restored);
        if (c.restored) {
            EXPECT_EQ(game.store().score(), 777);
            EXPECT_EQ(game.store().username(), "Back");
            // This reads the file on disk: a restored account must be saved by the time the call
            // returns, not only held in memory.
            EXPECT_EQ(run.readStore("gamestore.json")["score"], 777);
            EXPECT_TRUE(game.vars().flag("welcomeShown"));
            // Fields the answer lacks keep their values.
            EXPECT_EQ(game.store().data()["settings"], before["settings"]);
        } else {
            EXPECT_EQ(game.store().clean(), before);
        }
        if (c.status == 200) {
            EXPECT_TRUE(run.printed("-- RESTORE USERS DATA", true));
        }
    }
}

TEST(NetworkCalls, RestoreWithOverrideAsksToRemoveIt) {
    Server server;
    server.on(kRestore, Server::Response{200, {}, R"({"userData": "{\"score\": 5}"})"});
    server.on("/post/vellamire/removeoverride/", Server::Response{200, {}, "override removed"});
    AppRun run(against(server));
    vm::Game& game = run.boot();
    game.vars().set("forceOverride", true);
    ASSERT_TRUE(game.network().fetchUsersData());
    // The restore has returned, but the removal is a second request whose answer arrives while
    // frames run. Waiting for its printed text makes sure both requests are recorded before they
    // are counted.
    ASSERT_TRUE(run.waitReal([&] { return run.printed("override removed", true); }));
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].method, "POST");
    EXPECT_EQ(seen[1].body, "deviceID=device%2D4"); // form-encoded, as every form value
    EXPECT_EQ(seen[1].header("content-type"), "application/x-www-form-urlencoded");
}

TEST(NetworkCalls, MachineConfigAnswers) {
    // Version "B" differs from the "A" that this device id gives, so a kept document and a
    // replaced one cannot be mistaken for each other.
    const json older = {{"configs", {{"id", "old-B"}, {"version", "B"}}}};
    struct Case {
        const char* what;
        std::string body;
        // Being answered and being stored are separate results: any JSON record is handed back,
        // but it replaces the stored document only when its configs is a record.
        bool answered;      // a document comes back
        bool stored;        // and replaces the stored one
        // The stored id is the server's id with the version key added, so "cfg7" becomes "cfg7-A";
        // without an id none is made up.
        const char* wantId; // configs.id after storing; nullptr: no id
    } cases[] = {
        {"good", R"({"forceUpdate": false, "configs": {"id": "cfg7", "main": {"mode": "lobby"}}, "ads": {}})",
         true, true, "cfg7-A"},
        {"without configs.id", R"({"configs": {"lobby": {"machinesPerPage": 8}}})", true, true, nullptr},
        {"without configs", R"({"ads": {}})", true, false, nullptr},
        {"configs not a record", R"({"configs": [1]})", true, false, nullptr},
        {"not JSON", "configs: yes", false, false, nullptr},
        {"empty", "", false, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Server server;
        server.on(kMachineData, Server::Response{200, {}, c.body});
        AppRun run(against(server));
        vm::Game& game = run.boot();
        game.store().store().set({"machineConfigs"}, older);

        vm::Value answer = game.network().getMachineConfigs();
        EXPECT_EQ(!answer.isNil(), c.answered);
        const auto& stored = game.store().data()["machineConfigs"];
        if (c.stored) {
            EXPECT_EQ(stored["configs"]["version"], "A");
            EXPECT_EQ(stored["configs"].contains("id"), c.wantId != nullptr);
            if (c.wantId) {
                EXPECT_EQ(stored["configs"]["id"], c.wantId);
            }
            EXPECT_EQ(run.readStore("gamestore.json")["machineConfigs"], stored);
            EXPECT_EQ(answer["configs"]["version"].str(), "A");
        } else {
            EXPECT_EQ(stored, older);
        }
        EXPECT_EQ(run.printed("ERROR - "), !c.stored);
        EXPECT_TRUE(run.printed("-- END FETCH MACHINE CONFIGS", true));
    }
}

TEST(NetworkCalls, HugeAnswerIsRefused) {
    Server server;
    // The padding is 2 << 20 = 2,097,152 characters inside well-formed JSON with a configs record,
    // so only its size can be the reason for refusing it.
    server.on(kMachineData,
              Server::Response{200, {}, "{\"configs\": {\"pad\": \"" + std::string(2 << 20, 'x') + "\"}}"});
    AppRun run(against(server));
    vm::Game& game = run.boot();
    EXPECT_TRUE(game.network().getMachineConfigs().isNil());
    EXPECT_FALSE(game.store().data().contains("machineConfigs"));
    EXPECT_TRUE(run.printed("fetch machine configs: no answer"));
}

TEST(NetworkCalls, BlockingCallsGiveUpAfterTheTimeout) {
    using Clock = std::chrono::steady_clock;
    {
        Server silent;
        // The connection is accepted and the request read, so nothing but the call's own time
        // limit, 3000 ms by default in AppSetup, can end the wait.
        silent.setNeverAnswer(true);
        AppRun run(against(silent));
        vm::Game& game = run.boot();
        double gameMs0 = run.engine().clock().nowMs();
        auto t0 = Clock::now();
        EXPECT_TRUE(game.network().getMachineConfigs().isNil());
        double waited = std::chrono::duration<double>(Clock::now() - t0).count();
        EXPECT_GT(waited, 2.8);
        EXPECT_LT(waited, 4.5);
        // The game's own time moved on by the time limit, however long the machine took to give up.
        EXPECT_DOUBLE_EQ(run.engine().clock().nowMs() - gameMs0, 3000);
        // One request means that the call did not try again after giving up.
        EXPECT_EQ(silent.requestCount(), 1u);
    }
    {
        AppSetup refused;
        // A refused connection fails at once, so the call must return well before the 3000 ms
        // limit instead of waiting it out.
        refused.serverBase = "http://127.0.0.1:" + std::to_string(Server::refusedPort());
        AppRun run(refused);
        vm::Game& game = run.boot();
        auto t0 = Clock::now();
        EXPECT_FALSE(game.network().fetchUsersData());
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - t0).count(), 1.0);
        EXPECT_TRUE(run.printed("restore users data: no answer"));
    }
}

// A blocking call that is answered takes none of the game's time, however long the answer took: a busy
// machine must not move a seeded run's clock, which decides where the whole run goes.
TEST(NetworkCalls, AnsweredBlockingCallsLeaveTheGamesClockAlone) {
    Server server;
    // Each handler sleeps 400 ms of real time, so the two calls take at least 800 ms together
    // while the game's clock must not move at all. The second answers 404: a failed status counts
    // as an answer too.
    server.on(kMachineData, [](const Server::Request&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        return Server::Response{200, {}, R"({"configs": {}})"};
    });
    server.on(kRestore, [](const Server::Request&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        return Server::Response{404, {}, ""};
    });
    AppRun run(against(server));
    vm::Game& game = run.boot();
    const double gameMs0 = run.engine().clock().nowMs();
    game.network().getMachineConfigs();
    EXPECT_FALSE(game.network().fetchUsersData());
    EXPECT_EQ(server.requestCount(), 2u);
    EXPECT_EQ(run.engine().clock().nowMs(), gameMs0);
}

TEST(NetworkCalls, RankAnswers) {
    // Only a whole number from 1 to 2^53 is a rank; anything else keeps the old one, with no toast.
    struct {
        // 9007199254740992 is 2^53. The next number up has no exact double and would round back to
        // 2^53, so refusing it takes an exact reading of the digits. Blanks around a number are
        // accepted, as in " 7\n", but not between digits or in place of them.
        const char* body;
        int64_t rank; // 0: refused
        const char* toast;
    } cases[] = {
        {"12345", 12345, "NEW LEADERBOARD RANK: \n#12,345"},
        {" 7\n", 7, "NEW LEADERBOARD RANK: \n#7"},
        {"9007199254740992", 9007199254740992, "NEW LEADERBOARD RANK: \n#9,007,199,254,740,992"},
        {"9007199254740993", 0, nullptr},
        {"99999999999999999999999", 0, nullptr},
        {"1e300", 0, nullptr},
        {"1e19", 0, nullptr},
        {"-12.7", 0, nullptr},
        {"3.5", 0, nullptr},
        {"-3", 0, nullptr},
        {"0", 0, nullptr},
        {"  ", 0, nullptr},
        {"", 0, nullptr},
        {"abc", 0, nullptr},
        {"12abc", 0, nullptr},
        {"1 2", 0, nullptr},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.body);
        Server server;
        server.on("/get/vellamire/currentrank/1000/", Server::Response{200, {}, c.body});
        AppRun run(against(server));
        vm::Game& game = run.boot();
        // No case answers 99, so finding it afterwards shows that the old rank was kept.
        game.store().setCurrentRank(99);
        game.network().currentRank(game.store().score());
        // This line is printed for refused answers too, so it marks the end of the call in either
        // case; the two frames after it let a toast appear before the checks.
        ASSERT_TRUE(run.waitReal([&] { return run.printed("-- END GET USERS RANK RESPONSE", true); }));
        run.harness().frames(2);
        if (c.rank == 0) {
            EXPECT_EQ(game.store().currentRank(), 99);
            EXPECT_FALSE(run.printed("~~~~~TOAST~~~~~"));
            EXPECT_TRUE(run.printed("is not a whole number from 1 to 2^53; the rank stays"));
            continue;
        }
        EXPECT_EQ(game.store().currentRank(), c.rank);
        EXPECT_EQ(run.readStore("gamestore.json")["currentRank"], c.rank);
        EXPECT_NE(run.harness().findByText(c.toast), nullptr);
    }
}

TEST(NetworkCalls, TappingTheRankToastSubmitsAndOpensTheLeaderboard) {
    Server server;
    server.on("/get/vellamire/currentrank/1000/", Server::Response{200, {}, "3"});
    server.on("/post/vellamire/score/", Server::Response{200, {}, "ok"});
    AppRun run(against(server));
    vm::Game& game = run.boot();
    std::vector<std::string> opened;
    // The first callback stands in for the leaderboard window and notes the period it is asked
    // for; the second, which FailedSubmission uses, is left empty here.
    game.network().setWebWindows({[&](const std::string& period, bool) { opened.push_back(period); }, {}});
    game.network().currentRank(1000);
    ASSERT_TRUE(run.waitReal([&] { return run.harness().findByText("NEW LEADERBOARD RANK: \n#3"); }));
    run.harness().advance(300); // slid in
    ASSERT_TRUE(run.harness().tapText("NEW LEADERBOARD RANK: \n#3"));
    EXPECT_EQ(run.harness().findByText("NEW LEADERBOARD RANK: \n#3"), nullptr);
    // The tap only starts the submission; the leaderboard opens later, so frames run until the
    // callback has been called.
    ASSERT_TRUE(run.waitReal([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, std::vector<std::string>{"alltime"});
    EXPECT_TRUE(run.printed("Submitting Score"));
    EXPECT_TRUE(run.printed("Score submitted successfully."));
    EXPECT_TRUE(run.printed("Loading highscores..."));
    EXPECT_TRUE(run.printed("-- SUBMIT USERS DATA RESPONSE", true));
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].path, "/post/vellamire/score/");
    // The expected body is built after the submission, so it matches only if submitting leaves the
    // fields of the form unchanged.
    EXPECT_EQ(seen[1].body, game.network().scoreFormBody());
}

TEST(NetworkCalls, FailedSubmission) {
    // With messages on, a failed submission prints the error text and opens no window; with them
    // off it prints nothing of the kind and calls the support callback once.
    struct {
        bool messages;
        bool windowOpens;
    } cases[] = {{true, false}, {false, true}};
    for (auto c : cases) {
        SCOPED_TRACE(c.messages);
        AppSetup s;
        s.serverBase = "http://127.0.0.1:" + std::to_string(Server::refusedPort());
        AppRun run(s);
        vm::Game& game = run.boot();
        int support = 0;
        game.network().setWebWindows({{}, [&] { ++support; }});
        game.network().submitUsersData(false, c.messages, true);
        // The result is not checked, because a failure leaves no line common to both cases to wait
        // for. The wait ends when no request is pending, and two more frames let the outcome reach
        // the game.
        run.waitReal([&] { return game.engine().http().pending() == 0; });
        run.harness().frames(2);
        EXPECT_EQ(support, c.windowOpens ? 1 : 0);
        EXPECT_EQ(run.printed("Error, please try again later"), c.messages);
        EXPECT_FALSE(run.printed("Score submitted successfully."));
    }
}

} // namespace
} // namespace vmtest
