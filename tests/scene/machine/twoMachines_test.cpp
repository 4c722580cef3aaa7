// A machine of two reel sets: one tap spins both, each set is evaluated on its own grid, and the spin
// is paid once, with the sum of both sets' wins, through one after-spin pass.
#include "machineFixture.h"

namespace vmtest {
namespace {

using namespace vm;

TEST_F(MachineTest, TwoReelSetsArePaidTogetherOncePerSpin) {
    // The seeded game's first spins at a bet of 100: each set's own win (in bets) and the balance
    // after the spin. The last one pays on both sets.
    struct Spin {
        double first, second;
        int64_t balance;
    };
    const Spin spins[] = {
        {0, 4, 100300}, {0, 0, 100200},  {0, 0, 100100},  {0, 0, 100000}, {3, 0, 100200}, {10, 0, 101100},
        {0, 0, 101000}, {0, 0, 100900},  {0, 0, 100800},  {0, 0, 100700}, {0, 0, 100600}, {0, 0, 100500},
        {0, 0, 100400}, {0, 0, 100300},  {0, 0, 100200},  {0, 0, 100100}, {0, 0, 100000}, {0, 0, 99900},
        {0, 0, 99800},  {0, 0, 99700},   {4, 0, 100000},  {0, 0, 99900},  {4, 0, 100200}, {2, 0, 100300},
        {0, 0, 100200}, {0, 10, 101100}, {26, 2, 103800},
    };
    store().setScore(100000);
    store().setBetAmount(100);
    SceneMachine& s = enter("twoMachines");
    ASSERT_EQ(s.handles().size(), 2u);
    int bothWon = 0;
    for (size_t spin = 0; spin < std::size(spins); ++spin) {
        SCOPED_TRACE("spin " + std::to_string(spin));
        hud.clear();
        tapButton("spinButton");
        ASSERT_TRUE(spinning());
        ASSERT_TRUE(waitIdle());
        const auto& sets = s.lastWins();
        ASSERT_EQ(sets.size(), 2u) << "both sets were evaluated";
        EXPECT_EQ(sets[0].machineIndex, 1);
        EXPECT_EQ(sets[1].machineIndex, 2);
        double own[2] = {0, 0};
        for (int i = 0; i < 2; ++i)
            for (const auto& [line, amount] : sets[i].lineWinAmount)
                own[i] += amount;
        EXPECT_EQ(own[0], spins[spin].first);
        EXPECT_EQ(own[1], spins[spin].second);
        bothWon += own[0] > 0 && own[1] > 0;
        EXPECT_EQ(store().score(), spins[spin].balance);
        // The bet is shown once when taken and once when the single after-spin pass ends.
        EXPECT_EQ(hudSent("update", "score").size(), 2u);
    }
    EXPECT_EQ(bothWon, 1);
    EXPECT_EQ(store().machineStat("winningsPerMachine", "twoMachines"), 6500);
}

} // namespace
} // namespace vmtest
