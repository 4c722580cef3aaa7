// The HUD with the real machine scene: spins earn their bet index in diamonds, which fly from the spin
// button into the level bar until the level goes up.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/scene/SceneManager.h"
#include "game/app/utilities.h"
#include "game/hud/scenes/overlayLevelUp.h"
#include "game/machine/installMachine.h"
#include "game/machine/machineButton.h"
#include "game/machine/sceneMachine.h"
#include "game/toolkit/utilityProgressView.h"
#include "unit/hud/hudFixture.h"

namespace vmtest {
namespace {

// Plays the machine by taps alone until the level goes up. The balance and the diamonds are put in
// the store before the bar is created and filled, so the bar starts from them.
TEST(PlayToLevelUp, SpinsFillTheLevelBarUntilTheLevelGoesUp) {
    HudRun run;
    vm::installMachine(run.game());
    vm::StoreTable& store = run.store();
    store.setScore(1000);
    store.setBetAmount(5); // bet index 2: two diamonds a spin
    // Level 1 has to pass 68. At two diamonds a spin, four spins only reach 68 and the fifth makes
    // 70; a spin may earn more and get there sooner.
    store.setLevelDiamonds(60);
    store.save();
    run.hudSend("create");
    run.hudSend("update", "all");

    vm::SceneChangeOptions go;
    go.params.set("machineName", std::string("vellamire"));
    run.game().gotoScene(vm::SceneMachine::kName, std::move(go));
    run.harness().advance(100);
    auto* scene = dynamic_cast<vm::SceneMachine*>(run.engine().scenes().scene(vm::SceneMachine::kName));
    ASSERT_NE(scene, nullptr);
    run.hudSend("show");
    vm::MachineButton* spin = scene->button("spinButton");
    ASSERT_NE(spin, nullptr);
    eng::Box box = spin->box();

    auto idle = [&] {
        return !run.game().vars().flag("areReelsSpinning") && run.game().vars().flag("userIdle");
    };
    int spins = 0;
    bool sawFlight = false;
    auto dir = std::filesystem::path(VELLAMIRE_BINARY_DIR) / "screenshots" / "hud";
    std::filesystem::create_directories(dir);
    // The limit of ten spins ends the loop if the level never goes up, and the checks after it
    // then fail.
    while (store.level() == 1 && spins < 10) {
        int64_t before = store.totalDiamonds();
        run.harness().tap(box.x + box.w / 2, box.y + box.h / 2);
        ++spins;
        run.harness().advance(500);
        if (run.game().get<vm::ScriptDiamondAnimate>().diamondsInFlight() > 0) {
            sawFlight = true;
            if (spins == 1) {
                EXPECT_TRUE(run.harness().screenshot(dir / "machine-diamonds-in-flight.png"));
            }
        }
        // The spin that completes the level ends in the level-up overlay, collected as a player would.
        auto levelUpOpen = [&] { return run.game().currentOverlay() == vm::OverlayLevelUp::kName; };
        // The spin that raises the level stops at the overlay, which waits for Collect. Waiting
        // for the idle state alone could therefore use up the whole 20 seconds.
        ASSERT_TRUE(run.harness().waitUntil([&] { return idle() || levelUpOpen(); }, 20000))
            << "spin " << spins;
        if (levelUpOpen()) {
            auto* o = dynamic_cast<vm::OverlayLevelUp*>(run.engine().scenes().overlayScene());
            ASSERT_NE(o, nullptr);
            // The button appears only once the reward has been counted up, so the tap has to wait
            // for it.
            ASSERT_TRUE(run.harness().waitUntil(
                [&] { return o->collectButton() && o->collectButton()->isVisible(); }, 10000));
            eng::Box c = o->collectButton()->contentBounds();
            run.harness().tap(c.x + c.w / 2, c.y + c.h / 2);
            ASSERT_TRUE(run.harness().waitUntil(idle, 5000)) << "after the level-up";
        }
        // The running total is compared because the diamonds of the level drop by 68 when the
        // level goes up, which would make the difference negative.
        EXPECT_GE(store.totalDiamonds() - before, 2) << "every spin earns at least its bet index";
    }
    EXPECT_TRUE(sawFlight);
    EXPECT_EQ(store.level(), 2);
    EXPECT_LE(spins, 5) << "60 diamonds and 2 a spin pass 68 within five spins";
    // What is left over goes into the next level. With 10 diamonds earned, 60 + 10 - 68 = 2
    // remain.
    EXPECT_EQ(store.levelDiamonds(), 60 + store.totalDiamonds() - 68);
    EXPECT_EQ(run.hud().shownText("txtLevel"), "LVL 2");
    EXPECT_EQ(run.level().levelBeforeSpin(), 1)
        << "the machine remembered the level its last spin started at";
    EXPECT_EQ(run.hud().shownText("txtScore"), vm::number_format(double(store.score()), 0));
    EXPECT_TRUE(run.harness().screenshot(dir / "machine-after-level-up.png"));
}

} // namespace
} // namespace vmtest
