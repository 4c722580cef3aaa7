// A session as a player has it: the game starts on a fresh documents folder, opens the machine after
// the load screen, and a script spins twenty times, taking screenshots at rest, while the reels turn,
// while a winning line shows and with an overlay up. The store must agree with the spins afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/scene/SceneManager.h"
#include "game/hud/installHud.h"
#include "game/machine/installMachine.h"
#include "game/store/storeTable.h"
#include "support/gameRun.h"

namespace vmtest {
namespace {

using namespace vm;

TEST(MachineSession, TwentySpinsFromAFreshStartKeepTheBooksStraight) {
    GameSetup setup;
    setup.simulator = true; // debug keys: "2" opens the scatter-win overlay
    setup.fonts = true;     // as the program registers them at start
    setup.serverTimeoutMs = 200;
    GameRun run(setup);
    eng::Harness& h = run.harness();
    Game& game = run.boot();
    installHud(game);
    installMachine(game);
    game.start();

    const std::filesystem::path shots = std::filesystem::path(VELLAMIRE_BINARY_DIR) / "machine-screens";
    std::filesystem::create_directories(shots);
    auto shot = [&](const char* name) { return "screenshot " + (shots / name).string() + "\n"; };

    ASSERT_EQ(h.runScript("wait-scene sceneMachine 15000\nwait 500\n" + shot("rest.png")), 0);
    bool lineShot = false;
    // A level reached on the way is collected as a player would, so the next tap finds the machine.
    auto collectLevelUp = [&] {
        if (game.currentOverlay() != "overlayLevelUp") return;
        ASSERT_TRUE(h.waitUntil(
            [&] {
                auto* b = h.findByName("btnCollect");
                return b && b->isVisible();
            },
            10000));
        ASSERT_EQ(h.runScript("tap 640 578\nwait 1500\n"), 0);
    };
    for (int i = 1; i <= 20; ++i) {
        std::string spin = "tap 1140 575\n";
        if (i == 1) spin += "wait 600\n" + shot("spinning.png");
        ASSERT_EQ(h.runScript(spin + "wait 9000\n"), 0);
        collectLevelUp();
    }
    const StoreTable& store = game.store();
    EXPECT_GE(store.stat("spins"), 20);
    const double bets = store.machineStat("betsPerMachine", "vellamire");
    const double wins = store.machineStat("winningsPerMachine", "vellamire");
    EXPECT_EQ(store.machineStat("spinsPerMachine", "vellamire"), 20) << "every tap found the machine idle";
    EXPECT_EQ(bets, 20 * 5) << "twenty paid spins at the starting bet";
    // Level rewards: 1000 coins times each level reached.
    int64_t rewards = 0;
    for (int64_t l = 2; l <= store.level(); ++l)
        rewards += 1000 * l;
    EXPECT_EQ(static_cast<double>(store.score()), 1000 - bets + wins + static_cast<double>(rewards));

    // Spin until a winning line shows, for its picture (the session above already checked the books).
    for (int i = 0; i < 40 && !lineShot; ++i) {
        std::string err;
        lineShot = h.runScript("tap 1140 575\nwait-image slots/images/payLine/bg.png 6000\nwait 400\n" +
                                   shot("winning-line.png"),
                               &err) == 0;
        if (!lineShot) h.advance(6000);
        collectLevelUp();
    }
    EXPECT_TRUE(lineShot);
    h.advance(9000);
    collectLevelUp();
    ASSERT_EQ(h.runScript("key 2\nwait 800\n" + shot("overlay.png")), 0);
    EXPECT_EQ(game.currentOverlay(), "overlayScatterWin");
    for (const char* f : {"rest.png", "spinning.png", "winning-line.png", "overlay.png"})
        EXPECT_TRUE(std::filesystem::exists(shots / f)) << f;
}

} // namespace
} // namespace vmtest
