/*
 * Runs the whole game program from the outside, with a short input script and command-line
 * options, and checks what a user or the disk would see of it. A `ProgramRun` carries each case:
 * `run` plays the script and gives the exit code, after which `out`, `err`, `seconds`, `docs()`
 * and `store()` show what that run left behind, so the checks have to follow the run. Cases that
 * need a live server start their own; the others point the program at a port that refuses
 * connections. Between them they cover first-start defaults, server failures, bad input, script
 * errors and the hiding of configured secrets.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "support/clock.h"
#include "support/localHttpServer.h"
#include "support/programRun.h"
#include "support/readFile.h"

namespace vmtest {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using Server = vmtest::LocalHttpServer;

// A refused connection fails at once, so these runs don't pay the wait that a silent server
// causes.
std::string refused() { return "--server http://127.0.0.1:" + std::to_string(Server::refusedPort()); }

TEST(VellamireProgram, FreshDocumentsGetTheDefaultStores) {
    ProgramRun p;
    // Stop while the load screen still waits to start its queue: the machine has not touched the store.
    // The zone is pinned: the timers are local times.
    ASSERT_EQ(p.run("wait 50\nexpect-scene sceneLoadScreen\n",
                    refused() + " --seed 7 --clock " + kClockIso + " --device-id dev-4", "TZ=UTC"),
              0)
        << p.err;
    json store = p.store("gamestore.json");
    ASSERT_TRUE(store.is_object());
    // The run's own trace: the session length saved at exit.
    ASSERT_TRUE(store["stats"].contains("previousSessionLength"));
    // Its value depends on the run, so it is checked for presence and then removed; left in, it
    // would break the exact comparison below.
    store["stats"].erase("previousSessionLength");
    // `json` is `ordered_json`, which keeps keys as parsed; with the plain type the dumps would
    // come out sorted and an order change would go unseen. Read as Unix seconds in UTC,
    // `videoPopupTimer` is 00:02 and `bonusTimer` 03:00 on 1 January 2026.
    const json want = json::parse(R"({
        "score": 1000, "timesplayed": 0, "bonusTimer": 1767236400, "betAmount": 5,
        "username": "Player715548", "cachedAd": {}, "shownAds": {}, "avatar": "0", "level": 1,
        "freeSpins": 0, "currentRank": -1, "giftType": "", "videoPopupTimer": 1767225720,
        "promotedApps": [], "minigameOddsIncrease": 0,
        "settings": {"notifications": 1, "sound": 1, "tournaments": 1},
        "ads": {"lastShownInterstitial": 0, "lastShownVideo": 0},
        "diamonds": {"levelDiamonds": 0, "totalDiamonds": 0, "doubleTime": 0},
        "stats": {"spins": 0, "highestRank": 0, "currentRank": 0, "machinesPlayed": {},
                  "spinsPerMachine": {}, "winningsPerMachine": {}, "betsPerMachine": {},
                  "favoriteMachines": [], "spinsPerSession": 0, "freeSpinsPerSession": 0,
                  "autoSpinsPerSession": 0},
        "debug": {},
        "bonuses": {"doubleCredits": 0, "doubleDiamonds": 0, "extraWilds": 0, "replenish": {}},
        "freeCoins": 0, "consecutiveDays": 1, "lastDayOpened": 1, "ratedApp": 0, "likeFacebook": 0,
        "creditJournal": {"pending": [], "applied": []}
    })");
    // Key order too: the file is written in this order.
    EXPECT_EQ(store.dump(), want.dump());
    // `dump()` without an indent writes no spaces, so the literal has none either.
    EXPECT_EQ(p.store("tournamentstore.json").dump(), R"({"version":0,"tournaments":{},"autoShow":1})");
}

TEST(VellamireProgram, SilentServerCostsTheTimeoutPerBlockingCall) {
    Server silent;
    silent.setNeverAnswer(true);
    ProgramRun p;
    ASSERT_EQ(p.run("wait 300\n", "--server " + silent.url("")), 0) << p.err;
    // A first run asks twice (restore, then configuration), 3 s each, then goes on.
    EXPECT_EQ(silent.requestCount(), 2u);
    // Two waits of 3 s make 6 s. The lower bound leaves 0.2 s for timer slack, and a third
    // blocking call would reach 9 s and break the upper one.
    EXPECT_GT(p.seconds, 5.8);
    EXPECT_LT(p.seconds, 9.0);
    EXPECT_NE(p.err.find("fetch machine configs: no answer"), std::string::npos) << p.err;
    EXPECT_TRUE(p.store("gamestore.json").is_object());
}

TEST(VellamireProgram, BadInputIsLoggedAndTheGameGoesOn) {
    struct Case {
        const char* what;
        std::string answer; // the configuration answer ("" : the server refuses)
        bool corruptSave;
        // Text that must occur somewhere in the error output, not a whole line.
        const char* logLine;
    } cases[] = {
        {"corrupt save", "", true, "gamestore.json.corrupt-"},
        {"non-JSON configuration", "<html>", false, "the answer is not JSON"},
        {"huge configuration", "{\"configs\": \"" + std::string(3 << 20, 'x') + "\"}", false, "no answer"},
    };
    // Server and documents folder are new for each case, so a save left by one can't hide a
    // failure in the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Server server;
        // The path ends in the device id, so it must match the `--device-id` passed below or this
        // answer would not be the one served.
        if (!c.answer.empty())
            server.on("/get/vellamire/machinedata/dev-4/", Server::Response{200, {}, c.answer});
        ProgramRun p;
        // The temporary stream closes at the end of this statement, so the broken save is on disk
        // before the program starts.
        if (c.corruptSave) std::ofstream(p.docs() / "gamestore.json") << "{{{ not a save";
        ASSERT_EQ(p.run("wait 500\n",
                        "--device-id dev-4 " + (c.answer.empty() ? refused() : "--server " + server.url(""))),
                  0)
            << p.err;
        EXPECT_NE(p.err.find(c.logLine), std::string::npos) << p.err;
        json store = p.store("gamestore.json");
        EXPECT_EQ(store["score"], 1000);
        // The starting score shows a usable default store; the absent key shows that nothing of a
        // rejected answer was saved.
        EXPECT_FALSE(store.contains("machineConfigs"));
    }
}

// --config-override on the command line: lobby mode makes the lobby's small reel images at start-up;
// text that does not parse is logged and the game starts as built.
TEST(VellamireProgram, ConfigOverrideFromTheCommandLine) {
    struct Case {
        const char* what;
        std::string json;
        bool lobby;
        const char* logLine;
    } cases[] = {
        {"lobby mode", R"({"main": {"mode": "lobby"}, "lobby": {"machinesPerPage": 30}})", true,
         "--config-override: lobby.machinesPerPage = 30 refused"},
        {"bad JSON", R"({"main": {"mode": "lobby")", false, "--config-override is not a JSON record"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramRun p;
        // The single quotes hold the JSON together as one argument despite its spaces and double
        // quotes.
        ASSERT_EQ(p.run("wait-scene sceneMachine 20000\n", refused() + " --config-override '" + c.json + "'"),
                  0)
            << p.err;
        EXPECT_NE(p.err.find(c.logLine), std::string::npos) << p.err;
        // Comparing with `c.lobby` checks both directions: the image must be missing after bad
        // JSON. In the first case it must exist although `machinesPerPage` was refused, so one bad
        // value doesn't discard the rest of the record.
        EXPECT_EQ(fs::exists(p.docs() / "vellamire" / "1-small.png"), c.lobby);
    }
}

TEST(VellamireProgram, FailingScriptLineFailsTheRun) {
    ProgramRun p;
    EXPECT_NE(p.run("wait 100\nexpect-scene sceneNowhere\n", refused()), 0);
    EXPECT_NE(p.err.find("script.txt:2: expect-scene sceneNowhere"), std::string::npos) << p.err;
    // A seed that is not a number fails the run even with an empty script.
    EXPECT_NE(p.run("", "--seed nope"), 0);
}

TEST(VellamireProgram, DeploymentSettingsAreNeverPrintedOrSaved) {
    const std::string gameKey = "a1b2c3d4e5f60718293a4b5c6d7e8f90";
    const std::string secret = "0f67142917200868ae22d45d186a16eded90fe30";
    const std::string userA = "SecretUserAA", userB = "SecretUserBB";
    int port = Server::refusedPort();
    std::string env = "VELLAMIRE_ANALYTICS_GAME_KEY=" + gameKey +
                      " VELLAMIRE_ANALYTICS_SECRET_KEY=" + secret + " VELLAMIRE_DEBUG_USER_A=" + userA +
                      " VELLAMIRE_DEBUG_USER_B=" + userB +
                      " VELLAMIRE_SERVER_BASE=http://localhost:" + std::to_string(port);
    ProgramRun p;
    // The simulator prints everything; a second run reads the stores the first one wrote.
    ASSERT_EQ(p.run("wait 500\nkey t\nkey r\nsuspend\nresume\n", "--simulator", env), 0) << p.err;
    // Both tables must really have been printed; otherwise the searches for secrets could pass on
    // output that never showed the stores.
    ASSERT_NE(p.out.find("-- USERS STORE TABLE"), std::string::npos);
    ASSERT_NE(p.out.find("-- USERS TOURNAMENT TABLE"), std::string::npos);
    std::string files;
    for (const auto& f : fs::directory_iterator(p.docs())) {
        // Raw bytes go in first, then the decoded text of the stores, since a secret inside an
        // encoded file would not show up in a plain search.
        files += readFile(f.path());
        // The stores are encoded; the pending reminders are plain JSON and are in `files` already.
        if (f.path().filename().string().ends_with(".json") && f.path().filename() != "notifications.json")
            files += p.store(f.path().filename().string()).dump();
    }
    // The explicit `std::string` is needed: a braced list in a range-for must have elements of one
    // type.
    for (const std::string& secretValue : {gameKey, secret, userA, userB, std::string("localhost")}) {
        SCOPED_TRACE(secretValue);
        EXPECT_EQ(p.out.find(secretValue), std::string::npos);
        EXPECT_EQ(p.err.find(secretValue), std::string::npos);
        EXPECT_EQ(files.find(secretValue), std::string::npos);
    }
}

} // namespace
} // namespace vmtest
