// A machine of two reel sets: one tap spins both, each set is evaluated on its own grid, and the spin
// is paid once, with the sum of both sets' wins, through one after-spin pass.
#include "machineFixture.h"

namespace vmtest {
namespace {

using namespace vm;

TEST_F(MachineTest, TwoReelSetsArePaidTogetherOncePerSpin) {
    store().setScore(100000);
    store().setBetAmount(100);
    SceneMachine& s = enter("twoMachines");
    ASSERT_EQ(s.handles().size(), 2u);
    double credited = 0;
    int bothWon = 0;
    for (int spin = 0; spin < 12; ++spin) {
        hud.clear();
        const int64_t before = store().score();
        tapButton("spinButton");
        ASSERT_TRUE(spinning());
        ASSERT_TRUE(waitIdle());
        const auto& sets = s.lastWins();
        ASSERT_EQ(sets.size(), 2u) << "both sets were evaluated";
        EXPECT_NE(sets[0].machineIndex, sets[1].machineIndex);
        double win = 0;
        int winners = 0;
        for (const SetWins& w : sets) {
            double own = 0;
            for (const auto& [line, amount] : w.lineWinAmount)
                own += amount;
            win += own;
            winners += own > 0 ? 1 : 0;
        }
        bothWon += winners == 2 ? 1 : 0;
        EXPECT_EQ(store().score(), before - 100 + static_cast<int64_t>(win * 100)) << "spin " << spin;
        credited += win * 100;
        // The bet is shown once when taken and once when the single after-spin pass ends.
        EXPECT_EQ(hudSent("update", "score").size(), 2u) << "spin " << spin;
    }
    EXPECT_EQ(store().machineStat("winningsPerMachine", "twoMachines"), credited);
}

} // namespace
} // namespace vmtest
