// The settings: each switch's events, analytics, save, redrawn row and close; a stored value other than 0
// or 1; the close button tapped twice; and tournaments switched off and on with the real engine.
#include <gtest/gtest.h>

#include "game/hud/installHud.h"
#include "game/store/storeTable.h"
#include "menuFixture.h"
#include "scene/tournaments/tournamentFixture.h"

namespace vmtest {
namespace {

// Each case runs in its own MenuRun, so the store, the sent messages and the clock of one case
// cannot colour the next. The order inside a case matters: store the value, open the screen, park
// the steps, clear the messages, tap, and only then let time pass.
TEST(SceneSettings, ASwitchFlipsTellsItsListenerLogsSavesRedrawsAndCloses) {
    struct Case {
        const char* field;
        int stored;
        int after;
        const char* listener; // what is told, "" for nobody
        const char* intent;
        const char* event;
    };
    const Case cases[] = {
        {"sound", 1, 0, "audioListener", "disable", "Machines:Buttons:Disable Sound"},
        {"sound", 0, 1, "audioListener", "enable", "Machines:Buttons:Enable Sound"},
        {"notifications", 1, 0, "notificationListener", "destroy", "Machines:Buttons:Disable Notifications"},
        {"notifications", 0, 1, "", "", "Machines:Buttons:Enable Notifications"},
        {"tournaments", 1, 0, "tournamentListener", "disable", "Machines:Buttons:Disable Tournament"},
        {"tournaments", 0, 1, "tournamentListener", "enable", "Machines:Buttons:Enabled Tournament"},
        // Shown as on, so the tap turns it off.
        {"sound", 7, 0, "audioListener", "disable", "Machines:Buttons:Disable Sound"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " from " + std::to_string(c.stored));
        MenuRun run;
        run.store().store().setInteger({"settings", c.field}, c.stored);
        vm::SceneSettings* settings = run.openSettings();
        ASSERT_NE(settings, nullptr);
        EXPECT_EQ(run.countSent("machineListener", "disableAutoSpin"), 1u) << "auto spin stops";
        EXPECT_TRUE(run.menuOverlayFlag());
        // The two switches a case leaves alone are expected on, and its own is on for any value
        // but 0. With sound stored as 7 all three rows show on; with sound stored as 0 only sound
        // shows off.
        for (const char* f : {"sound", "notifications", "tournaments"})
            EXPECT_EQ(settings->showsOn(f), f != std::string(c.field) || c.stored != 0) << f;
        int calls = 0;
        run.parkSteps(calls);
        // Opening has already sent disableAutoSpin. Without this clear, the count below would
        // include it and sent[0] would not be the switch's message.
        run.sent.clear();

        run.tapCentre(*settings->row(c.field));
        EXPECT_EQ(run.readStore(vm::StoreTable::kFileName)["settings"][c.field], c.after);
        EXPECT_EQ(settings->showsOn(c.field), c.after == 1) << "the row shows the new state";
        // The first character of "" is the terminating zero, so turning notifications on expects
        // no message at all. The assertion also guards the sent[0] reads that follow.
        ASSERT_EQ(run.sent.size(), *c.listener ? 1u : 0u);
        if (*c.listener) {
            EXPECT_EQ(run.sent[0].name, c.listener);
            EXPECT_EQ(run.sent[0].intent, c.intent);
            if (std::string(c.field) == "notifications") {
                EXPECT_EQ(run.sent[0].type, "local");
            }
        }
        EXPECT_EQ(run.events(c.event), std::vector<double>{1});
        // The screen is closing but not yet gone, so the settings pointer can still be used for
        // the second tap.
        EXPECT_TRUE(settings->closing());

        // One flip per opening: a second tap does nothing; 100 ms later the screen is gone.
        run.tapCentre(*settings->row(c.field));
        // A second flip would bring the old value back, for example sound 1 to 0 and to 1 again.
        EXPECT_EQ(run.store().store().integer({"settings", c.field}), c.after);
        run.harness().advance(150);
        EXPECT_EQ(run.settings(), nullptr);
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(run.menuOverlayFlag());
    }
}

TEST(SceneSettings, TheCloseButtonTappedTwiceClosesOnceAndHandsTheStepsBackOnce) {
    MenuRun run;
    vm::SceneSettings* settings = run.openSettings();
    ASSERT_NE(settings, nullptr);
    int calls = 0;
    run.parkSteps(calls);
    ASSERT_TRUE(run.harness().tapImage("hud/images/X.png"));
    // No time is advanced between the two taps, so the second one lands while the first close is
    // still pending.
    ASSERT_TRUE(run.harness().tapImage("hud/images/X.png"));
    EXPECT_EQ(calls, 0) << "the steps wait until the screen has gone";
    run.harness().advance(150);
    EXPECT_EQ(run.settings(), nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(run.events("Machines:Buttons:Disable Sound").empty()) << "closing flips nothing";
    EXPECT_TRUE(run.hud().menuDisabled()) << "the parked steps were under way";

    // Without parked steps the bar answers again once the screen is gone.
    run.hudSend("enable"); // as the steps do when they end
    // The earlier settings pointer is not reused, because that screen was gone after the advance.
    ASSERT_NE(run.openSettings(), nullptr);
    ASSERT_TRUE(run.harness().tapImage("hud/images/X.png"));
    run.harness().advance(150);
    EXPECT_FALSE(run.hud().menuDisabled());
    EXPECT_EQ(run.hud().overlayBackground(), eng::NodeRef()) << "the dimming went with the screen";
}

TEST(SceneSettings, TournamentsSwitchedOffAndOnAgainComeBack) {
    TournamentRun run(keptDocuments("tourney"));
    vm::installHud(run.game());
    run.openMachine();
    ASSERT_TRUE(run.engine().enabled());
    // A switch closes its screen, so each flip opens a new one. A failed assertion in here leaves
    // only the lambda, and the test goes on to its own checks.
    auto flipTournaments = [&] {
        vm::OverlayWrapOptions o;
        o.isModal = true;
        run.game().showOverlay(vm::SceneSettings::kName, o);
        run.harness().frames(2);
        auto* settings = dynamic_cast<vm::SceneSettings*>(run.game().engine().scenes().overlayScene());
        ASSERT_NE(settings, nullptr);
        run.tapCentre(*settings->row("tournaments"));
        // 150 ms outlasts the 100 ms close, so the next flip does not meet the old screen.
        run.harness().advance(150);
    };

    flipTournaments();
    EXPECT_FALSE(run.engine().enabled());
    // The saved table is checked beside the engine's state, since either could change without the
    // other.
    EXPECT_EQ(run.savedStoreTable()["settings"]["tournaments"], 0);
    EXPECT_EQ(run.record(), json::object()) << "the tournament under way is dropped";

    flipTournaments();
    EXPECT_TRUE(run.engine().enabled());
    EXPECT_EQ(run.savedStoreTable()["settings"]["tournaments"], 1);
    EXPECT_EQ(run.savedStore()["tournaments"]["vellamire"]["status"], "waiting") << "a new one is on its way";
}

} // namespace
} // namespace vmtest
