// The game's own client against the real server: the score form as the game writes it, the device
// key it keeps, the rank toast after spins, and a restore on a fresh documents folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "e2e/server/serverFixture.h"
#include "engine/display/DisplayObject.h"
#include "engine/input/Finder.h"
#include "game/app/gameModules.h"
#include "game/services/utilityNetworkCalls.h"
#include "game/store/storeTable.h"
#include "server/admin.h"
#include "support/gameRun.h"
#include "support/readFile.h"

namespace vmtest {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

GameSetup against(const TestServer& server, const std::string& deviceId, fs::path documents = {}) {
    GameSetup s;
    s.serverBase = server.base();
    s.deviceId = deviceId;
    s.documents = std::move(documents);
    return s;
}

// Runs frames until pred() holds or `seconds` of real time have passed: answers come in real time.
bool waitReal(GameRun& run, const std::function<bool()>& pred, double seconds = 5) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until) return false;
        run.harness().frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool submitted(TestServer& server, const std::string& id) {
    auto p = server.storage().player("vellamire", id);
    return p && p->scoredAt > 0;
}

TEST(GameAgainstServer, TheGamesFormKeyAndRestoreWorkWithTheServer) {
    TestServer server;
    fs::path home = server.folder() / "first";
    std::string key;
    json sent;
    {
        GameRun run(against(server, "dev-7", home));
        vm::Game& game = run.boot();
        vm::StoreTable& store = game.store();
        store.setScore(123456);
        store.setUsername("Ann <b>");
        store.setAvatar("images/myprofile/avatars/3.png");
        game.network().submitUsersData(false, false, false);
        ASSERT_TRUE(waitReal(run, [&] { return submitted(server, "dev-7"); }))
            << testing::PrintToString(server.logLines());
        sent = store.clean();

        // The key: 64 hex digits in the documents folder, readable by the owner alone.
        key = readFile(home / "serverkey");
        EXPECT_EQ(key.size(), 64u);
        EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
        struct stat st {};
        ASSERT_EQ(::stat((home / "serverkey").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600);
        // It is the key the server bound: calls with it go on being accepted.
        EXPECT_EQ(server.get("/get/vellamire/restore/dev-7/", key).status, 200);
    }
    auto p = server.storage().player("vellamire", "dev-7");
    EXPECT_EQ(p->coins, 123456);
    EXPECT_EQ(p->username, "Ann <b>");
    EXPECT_EQ(p->avatar, "3");
    EXPECT_EQ(json::parse(p->userData), sent);

    // Another device with the same id but no key of this one's: refused, nothing restored.
    {
        GameRun other(against(server, "dev-7"));
        vm::Game& game = other.boot();
        EXPECT_FALSE(game.network().fetchUsersData());
        EXPECT_EQ(game.store().score(), 1000);
        EXPECT_TRUE(server.logged("refused a restore from 127.0.0.1"));
    }
    // A fresh documents folder with the same id and key: the state comes back.
    fs::path fresh = server.folder() / "fresh";
    fs::create_directories(fresh);
    fs::copy_file(home / "serverkey", fresh / "serverkey");
    GameRun again(against(server, "dev-7", fresh));
    vm::Game& game = again.boot();
    ASSERT_TRUE(game.network().fetchUsersData());
    EXPECT_EQ(game.store().score(), 123456);
    EXPECT_EQ(game.store().username(), "Ann <b>");
}

TEST(GameAgainstServer, AnOperatorsRestoreIsTakenAtTheNextStartAndTheOverrideCleared) {
    TestServer server;
    fs::path home = server.folder() / "player";
    {
        GameRun run(against(server, "dev-9", home));
        vm::Game& game = run.boot();
        game.network().submitUsersData(false, false, false);
        ASSERT_TRUE(waitReal(run, [&] { return submitted(server, "dev-9"); }));
    }
    auto state = server.folder() / "state.json";
    std::ofstream(state) << R"({"score": 777777, "level": 21, "username": "Moved"})";
    std::ostringstream out, err;
    ASSERT_EQ(
        vm::server::runAdmin({"restore", "dev-9", state.string()}, server.storage(), "vellamire", out, err),
        0)
        << err.str();

    // The same documents folder starts again: the configuration says forceUpdate, the game restores the
    // operator's state and tells the server to drop the override.
    GameRun run(against(server, "dev-9", home));
    vm::Game& game = run.boot();
    game.start();
    ASSERT_TRUE(run.harness().waitUntil([&] { return game.loadScreenFinished(); }, 5000));
    EXPECT_EQ(game.store().score(), 777777);
    EXPECT_EQ(game.store().username(), "Moved");
    ASSERT_TRUE(waitReal(run, [&] { return !server.storage().player("vellamire", "dev-9")->forceUpdate; }));
    EXPECT_TRUE(server.logged("POST /post/vellamire/removeoverride/ 200"));
}

// One spin as a player makes it at the lowest bet: the spin button, the payout's time, then the two
// taps that collect a level-up reward or a tournament prize when one is shown.
const char* kSpin = "tap 1140 575\n";
const char* kCollect = "tap 640 578\nwait 300\ntap 640 550\nwait 700\n";

TEST(GameAgainstServer, ThirtySpinsShowTheRankAndTheToastSubmitsTheScore) {
    TestServer server;
    // Two players ahead of this one: the game ranks third.
    ASSERT_EQ(server.post("/post/vellamire/score/", scoreForm(50000000, "Top", "{}", "top")).status, 200);
    ASSERT_EQ(server.post("/post/vellamire/score/", scoreForm(40000000, "Next", "{}", "next")).status, 200);
    fs::path home = server.folder() / "player";
    int64_t coins = 0;
    {
        GameRun run(against(server, "dev-8", home));
        vm::Game& game = run.boot();
        vm::installGameModules(game);
        // Thirty paid spins: the first run's welcome and its free spins would add spins of their own.
        game.vars().set("welcomeShown", true);
        game.start();
        std::string error;
        ASSERT_EQ(run.harness().runScript("wait-scene sceneMachine 15000\nwait 500\ntap 610 595\nwait 300\n",
                                          &error),
                  0)
            << error;
        int toasts = 0;
        bool tapped = false;
        for (int spin = 1; spin <= 30; ++spin) {
            ASSERT_EQ(run.harness().runScript(kSpin, &error), 0) << error;
            // The payout's nine seconds, a tenth at a time, watching for the rank toast.
            bool seen = false;
            for (int step = 0; step < 90; ++step) {
                ASSERT_EQ(run.harness().runScript("wait 100\n", &error), 0) << error;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                auto found =
                    eng::findVisible(run.harness().engine().stage(), [](const eng::DisplayObject& o) {
                        const std::string* t = o.shownText();
                        return t && t->rfind("NEW LEADERBOARD RANK: \n#", 0) == 0;
                    });
                if (found.empty() || seen) continue;
                seen = true;
                ++toasts;
                EXPECT_EQ(*found.front()->shownText(), "NEW LEADERBOARD RANK: \n#3") << "spin " << spin;
                if (spin == 30) {
                    // Tapping the toast submits the score (and opens the leaderboard).
                    run.harness().tap(eng::centreOf(*found.front()));
                    tapped = true;
                }
            }
            ASSERT_EQ(run.harness().runScript(kCollect, &error), 0) << error;
        }
        EXPECT_EQ(toasts, 2); // after the 15th and the 30th spin
        EXPECT_TRUE(tapped);
        EXPECT_EQ(game.store().currentRank(), 3);
        ASSERT_TRUE(waitReal(run, [&] { return submitted(server, "dev-8"); }));
        coins = game.store().score();
    }
    EXPECT_TRUE(server.logged("GET /get/vellamire/currentrank/:score/ 200"));
    auto p = server.storage().player("vellamire", "dev-8");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->coins, coins);
    EXPECT_NE(coins, 1000); // the spins moved coins

    // A fresh documents folder with the same device id and key: the first start restores the state.
    fs::path fresh = server.folder() / "fresh";
    fs::create_directories(fresh);
    fs::copy_file(home / "serverkey", fresh / "serverkey");
    GameRun again(against(server, "dev-8", fresh));
    vm::Game& game = again.boot();
    game.start();
    ASSERT_TRUE(again.harness().waitUntil([&] { return game.loadScreenFinished(); }, 5000));
    EXPECT_EQ(game.store().score(), coins);
    EXPECT_EQ(json::parse(p->userData)["stats"]["spins"], 30);
    EXPECT_EQ(game.store().clean()["stats"]["spins"], 30);
}

} // namespace
} // namespace vmtest
