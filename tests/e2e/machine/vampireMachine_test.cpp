// The night-castle machine as the first machine of a fresh game: the configuration names it, the load
// screen opens it, the welcome's free spins play on it, and a bonus game entered from it pays by its
// table and comes back to it with the books straight. Screenshots at rest, while the reels turn and of its
// help pages are left in <build>/machine-screens for review.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/display/Image.h"
#include "engine/scene/SceneManager.h"
#include "engine/ui/Alerts.h"
#include "game/configs/configMain.h"
#include "game/hud/installHud.h"
#include "game/lobby/installLobby.h"
#include "game/machine/installMachine.h"
#include "game/machine/sceneMachine.h"
#include "game/slots/view/reelSetView.h"
#include "game/store/storeTable.h"
#include "support/gameRun.h"
#include "support/machineSession.h"

namespace vmtest {
namespace {

using namespace vm;

TEST(VampireMachine, OpensFirstWhenConfiguredAndPlaysThroughABonusGame) {
    GameSetup setup;
    setup.simulator = true; // debug key "7" starts a bonus game
    setup.fonts = true;
    setup.serverTimeoutMs = 200;
    GameRun run(setup);
    eng::Harness& h = run.harness();
    Game& game = run.boot();
    installHud(game);
    installMachine(game);
    installLobby(game);
    game.configMain().get("main")["loadCustom"] = "vampireMachine";
    game.start();

    MachineSession session(h, game);
    eng::Values& vars = game.vars();

    ASSERT_EQ(h.runScript("wait-scene sceneMachine 15000\nwait 3500\n"), 0);
    ASSERT_NE(session.machine(), nullptr);
    EXPECT_EQ(vars.text("machineName"), "vampireMachine");
    ASSERT_EQ(session.machine()->machine()->id, "vampireMachine");
    ReelSetView* view = session.machine()->reelView(1);
    ASSERT_NE(view, nullptr);
    for (int c = 1; c <= view->columns(); ++c)
        for (int r = 1; r <= view->rows(c); ++r) {
            ASSERT_NE(view->imageAt(c, r), nullptr);
            EXPECT_FALSE(view->imageAt(c, r)->isPlaceholder()) << view->imageAt(c, r)->sourcePath();
        }
    EXPECT_EQ(game.currentOverlay(), "overlayWelcomeScreen");
    ASSERT_EQ(h.runScript("tap 640 505\n"), 0);
    ASSERT_TRUE(session.playUntilIdle(300000));
    const StoreTable& store = game.store();
    EXPECT_EQ(store.machineStat("spinsPerMachine", "vampireMachine"), 0) << "the welcome's spins are free";
    EXPECT_EQ(store.stat("spins"), 25);

    ASSERT_EQ(h.runScript("wait 500\n" + session.shot("vampire-rest.png") + "tap 1140 575\nwait 900\n" +
                          session.shot("vampire-spinning.png") + "wait 9000\n"),
              0);
    session.collectLevelUp();
    ASSERT_TRUE(session.playUntilIdle(20000));

    // Spins on until a winning line shows, for its picture.
    bool lineShot = false;
    for (int i = 0; i < 40 && !lineShot; ++i) {
        std::string err;
        lineShot = h.runScript("tap 1140 575\nwait-image slots/images/payLine/bg.png 6000\nwait 400\n" +
                                   session.shot("vampire-winning-line.png"),
                               &err) == 0;
        session.collectLevelUp();
        ASSERT_TRUE(session.playUntilIdle(30000));
    }
    EXPECT_TRUE(lineShot);

    // The help pages lay out this machine's symbols, pay table and 25 lines.
    ASSERT_EQ(h.runScript("tap 425 595\nwait 800\n" + session.shot("vampire-paytable.png")), 0);
    EXPECT_EQ(game.currentOverlay(), "overlayPayTable");
    game.hideOverlay();
    game.showOverlay("overlayRules");
    ASSERT_EQ(h.runScript("wait 800\n" + session.shot("vampire-rules.png")), 0);
    game.hideOverlay();
    game.showOverlay("overlayPayLines");
    ASSERT_EQ(h.runScript("wait 800\n" + session.shot("vampire-paylines.png")), 0);
    game.hideOverlay();
    ASSERT_TRUE(session.playUntilIdle(5000));

    // A bonus game entered from this machine plays on the bonus machine and returns here.
    const double bets = store.machineStat("betsPerMachine", "vampireMachine");
    const int64_t spinsBefore = store.stat("spins");
    ASSERT_EQ(h.runScript("key 7\nwait 8000\n"), 0);
    ASSERT_TRUE(session.playUntilIdle(200000));
    EXPECT_EQ(vars.text("machineName"), "vampireMachine");
    ASSERT_NE(session.machine(), nullptr);
    EXPECT_EQ(session.machine()->machine()->id, "vampireMachine");
    // The bonus machine pays by this machine's table, which prices every symbol it shows: no warning
    // of a tag without values stands in the way.
    EXPECT_FALSE(game.engine().alerts().isOpen()) << game.engine().alerts().message();
    EXPECT_EQ(store.stat("spins"), spinsBefore + 10) << "ten spins on the bonus machine";
    EXPECT_EQ(store.machineStat("betsPerMachine", "vampireMachine"), bets) << "the bonus spins cost nothing";
    const double wins = store.machineStat("winningsPerMachine", "vampireMachine") +
                        store.machineStat("winningsPerMachine", "bonusMachine");
    int64_t rewards = 0;
    for (int64_t l = 2; l <= store.level(); ++l)
        rewards += 1000 * l;
    EXPECT_EQ(static_cast<double>(store.score()), 1000 - bets + wins + static_cast<double>(rewards));
    for (const char* f : {"vampire-rest.png", "vampire-spinning.png", "vampire-paytable.png",
                          "vampire-rules.png", "vampire-paylines.png"})
        EXPECT_TRUE(std::filesystem::exists(session.shotsDir() / f)) << f;
}

} // namespace
} // namespace vmtest
