// What other modules tell the machine over the bus reaches the scene: the button states, the badges,
// auto spin, and nothing at all for an intent the machine does not know.
#include "machineFixture.h"

#include "game/machine/machineEvents.h"

namespace vmtest {
namespace {

using namespace vm;

TEST_F(MachineTest, TheBusDrivesTheButtonsTheBadgesAndAutoSpin) {
    store().setScore(1000);
    SceneMachine& s = enter();
    EventBus& bus = game->bus();

    bus.send(machine::event(machine::kDisableButtons));
    EXPECT_TRUE(spinning());
    EXPECT_FLOAT_EQ(s.button("betRaiseButton")->alpha(), 0.5f);
    bus.send(machine::event(machine::kEnableButtons));
    EXPECT_FALSE(spinning());
    EXPECT_TRUE(vars().flag("userIdle"));
    EXPECT_FLOAT_EQ(s.button("betRaiseButton")->alpha(), 1.f);

    EXPECT_EQ(s.badgeCount(), 0);
    setPowerUp("doubleCredits", 600);
    bus.send(machine::event(machine::kStartTimers));
    EXPECT_EQ(s.badgeCount(), 1);

    vars().set("autoSpin", true);
    bus.send(machine::event(machine::kDisableAutoSpin));
    EXPECT_FALSE(vars().flag("autoSpin"));

    const int64_t score = store().score();
    EXPECT_TRUE(bus.send(machine::event("spin")).isNil());
    EXPECT_FALSE(spinning());
    EXPECT_EQ(store().score(), score);
}

TEST_F(MachineTest, DemoModeShowsTheSpinCountAndStartsSpinning) {
    store().setScore(1000);
    store().setBetAmount(5);
    enter();
    game->bus().send(machine::event(machine::kDemoMode));
    EXPECT_TRUE(spinning());
    EXPECT_EQ(store().score(), 995);
    ASSERT_TRUE(waitIdle());
}

TEST_F(MachineTest, AMachineThatCannotLoadStaysEmptyAndRunsNothingOfItsOwn) {
    vm::SceneChangeOptions go;
    go.params.set("machineName", "noSuchMachine");
    go.params.set("bonusMachine", true);
    go.params.set("fromBonusMachine", true);
    game->gotoScene(SceneMachine::kName, std::move(go));
    h.advance(3000);
    EXPECT_FALSE(errors.empty());
    EXPECT_FALSE(game->bus().has(machine::kListener));
    // No after-spin sequence on the way back: it would update the score and switch the HUD off.
    EXPECT_TRUE(hudSent("update").empty());
    EXPECT_TRUE(hudSent("disable").empty());
}

} // namespace
} // namespace vmtest
