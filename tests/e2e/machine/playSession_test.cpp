// A session as a player has it: the game starts on a fresh documents folder, opens the machine after
// the load screen and greets the new player, whose 25 free spins play; a script spins twenty times,
// a bonus game and a bought run of free spins follow, and screenshots are taken at rest, while the reels
// turn, while a winning line shows, in the bonus game and with an overlay or a notice up. The store must
// agree with the spins afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/scene/SceneManager.h"
#include "game/hud/installHud.h"
#include "game/lobby/installLobby.h"
#include "game/lobby/lobbyNotice.h"
#include "game/machine/installMachine.h"
#include "game/machine/machineEvents.h"
#include "game/machine/sceneMachine.h"
#include "game/store/storeTable.h"
#include "support/gameRun.h"
#include "support/machineSession.h"

namespace vmtest {
namespace {

using namespace vm;

TEST(MachineSession, AFirstRunTwentySpinsABonusGameAndABoughtRunKeepTheBooksStraight) {
    GameSetup setup;
    setup.simulator = true; // debug keys: "2" opens the scatter-win overlay, "7" starts a bonus game
    setup.fonts = true;     // as the program registers them at start
    setup.serverTimeoutMs = 200;
    GameRun run(setup);
    eng::Harness& h = run.harness();
    Game& game = run.boot();
    installHud(game);
    installMachine(game);
    installLobby(game);
    game.start();

    MachineSession session(h, game);

    bool lineShot = false;
    eng::Values& vars = game.vars();

    // The welcome counts up the starting coins; its 25 free spins play at the starting bet.
    ASSERT_EQ(h.runScript("wait-scene sceneMachine 15000\nwait 3500\n" + session.shot("welcome.png")), 0);
    EXPECT_EQ(game.currentOverlay(), "overlayWelcomeScreen");
    ASSERT_EQ(h.runScript("tap 640 505\n"), 0);
    ASSERT_TRUE(session.playUntilIdle(300000));
    EXPECT_EQ(game.store().stat("spins"), 25);
    ASSERT_EQ(h.runScript("wait 500\n" + session.shot("rest.png")), 0);
    for (int i = 1; i <= 20; ++i) {
        std::string spin = "tap 1140 575\n";
        if (i == 1) spin += "wait 600\n" + session.shot("spinning.png");
        ASSERT_EQ(h.runScript(spin + "wait 9000\n"), 0);
        session.collectLevelUp();
    }
    const StoreTable& store = game.store();
    EXPECT_EQ(store.machineStat("spinsPerMachine", "vellamire"), 20) << "every tap found the machine idle";
    ASSERT_TRUE(session.playUntilIdle(20000));

    // A bonus game: ten spins in the bonus machine, none of them charged, then back.
    ASSERT_EQ(h.runScript("key 7\nwait 900\n" + session.shot("bonus-announcement.png") + "wait 1450\n" +
                          session.shot("bonus-slide.png") + "wait 5000\n" +
                          session.shot("bonus-machine.png")),
              0);
    ASSERT_TRUE(session.playUntilIdle(200000));
    EXPECT_EQ(vars.text("machineName"), "vellamire");

    // A bought run: ten free spins at the ninth bet, and the player's bet back afterwards.
    game.bus().send(Event{machine::kListener,
                          machine::kBonusItem,
                          "",
                          "",
                          {},
                          Value::record({{"id", "Free Spins"}, {"value", 10}})});
    ASSERT_TRUE(h.waitUntil([&] { return vars.has("freeSpins"); }, 5000));
    ASSERT_TRUE(session.playUntilIdle(200000));
    EXPECT_EQ(store.betAmount(), 5);

    EXPECT_EQ(store.stat("spins"), 25 + 20 + 10 + 10);
    const double bets = store.machineStat("betsPerMachine", "vellamire");
    EXPECT_EQ(bets, 20 * 5) << "twenty paid spins at the starting bet; the free and bonus spins cost nothing";
    const double wins = store.machineStat("winningsPerMachine", "vellamire") +
                        store.machineStat("winningsPerMachine", "bonusMachine");
    // Level rewards: 1000 coins times each level reached.
    int64_t rewards = 0;
    for (int64_t l = 2; l <= store.level(); ++l)
        rewards += 1000 * l;
    EXPECT_EQ(static_cast<double>(store.score()), 1000 - bets + wins + static_cast<double>(rewards));

    // Spin until a winning line shows, for its picture (the session above already checked the books).
    for (int i = 0; i < 40 && !lineShot; ++i) {
        std::string err;
        lineShot = h.runScript("tap 1140 575\nwait-image slots/images/payLine/bg.png 6000\nwait 400\n" +
                                   session.shot("winning-line.png"),
                               &err) == 0;
        if (!lineShot) h.advance(6000);
        session.collectLevelUp();
    }
    EXPECT_TRUE(lineShot);
    h.advance(9000);
    session.collectLevelUp();
    ASSERT_EQ(h.runScript("key 2\nwait 800\n" + session.shot("overlay.png")), 0);
    EXPECT_EQ(game.currentOverlay(), "overlayScatterWin");
    game.hideOverlay();
    // The lobby's notices, as the lobby will open them.
    OverlayWrapOptions locked;
    locked.params.set("levelToUnlock", 20);
    game.showOverlay(SceneMachineLocked::kName, std::move(locked));
    ASSERT_EQ(h.runScript("wait 600\n" + session.shot("notice-locked.png") + "tap 640 420\nwait 600\n"), 0);
    game.showOverlay(SceneUserStats::kName);
    ASSERT_EQ(h.runScript("wait 600\n" + session.shot("notice-stats.png") + "tap 640 420\nwait 600\n"), 0);
    EXPECT_EQ(game.currentOverlay(), "");
    for (const char* f :
         {"welcome.png", "rest.png", "spinning.png", "winning-line.png", "bonus-announcement.png",
          "bonus-slide.png", "bonus-machine.png", "overlay.png", "notice-locked.png", "notice-stats.png"})
        EXPECT_TRUE(std::filesystem::exists(session.shotsDir() / f)) << f;
}

} // namespace
} // namespace vmtest
