// The bet ladder's walk at its ends, from bets that are no step, and on short or empty ladders.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "game/machine/betLadder.h"

namespace vmtest {
namespace {

using namespace vm;

// Fourteen steps, so positions run from 1 to 14. The tests below name positions as well as bets,
// such as 4 for 25 and 9 for 1000, so a step put in or taken out shifts those numbers too.
const BetLadder kLadder({1, 5, 10, 25, 50, 100, 250, 500, 1000, 2000, 5000, 10000, 25000, 50000});

TEST(BetLadder, IndexIsTheOneBasedStepAndZeroOffTheLadder) {
    EXPECT_EQ(kLadder.indexOf(1), 1);
    EXPECT_EQ(kLadder.indexOf(25), 4);
    EXPECT_EQ(kLadder.indexOf(50000), 14);
    for (int64_t off : {0, 7, -5, 50001})
        EXPECT_EQ(kLadder.indexOf(off), 0) << off;
}

TEST(BetLadder, RaiseWrapsAtTheTopLowerStopsAtTheBottomOffTheLadderCountsAsTheFirstStep) {
    struct Case {
        int64_t from;
        std::optional<int64_t> raised, lowered;
    };
    // 7, 0 and 999999 are no steps and count as step 1, so raising gives 5 and lowering stays at
    // 1. 999999 does so as well, although it lies above the top.
    for (Case c : {Case{1, 5, 1}, Case{5, 10, 1}, Case{25000, 50000, 10000}, Case{50000, 1, 25000},
                   Case{7, 5, 1}, Case{0, 5, 1}, Case{999999, 5, 1}}) {
        SCOPED_TRACE(c.from);
        EXPECT_EQ(kLadder.raised(c.from), c.raised);
        EXPECT_EQ(kLadder.lowered(c.from), c.lowered);
    }
}

TEST(BetLadder, ABalanceBelowTheBetFallsToTheHighestStepItPaysButNotBelowTheFirst) {
    struct Case {
        int64_t balance, bet;
    };
    // 2500 lies between the steps 2000 and 5000 and falls to 2000. 5 pays exactly for the step 5,
    // so the comparison includes equality.
    for (Case c : {Case{7, 5}, Case{5, 5}, Case{4, 1}, Case{2500, 2000}, Case{99999999, 50000}})
        EXPECT_EQ(kLadder.affordable(c.balance), c.bet) << c.balance;
    const BetLadder high({10, 20});
    EXPECT_EQ(high.affordable(3), 10) << "the first step even when the balance pays none";
}

TEST(BetLadder, ShortAndEmptyLaddersNeitherCrashNorMoveTheBet) {
    const BetLadder one({25});
    // The only step is both top and bottom, so raising wraps onto itself.
    EXPECT_EQ(one.raised(25), 25);
    EXPECT_EQ(one.lowered(25), 25);
    EXPECT_EQ(one.raised(3), 25);
    EXPECT_EQ(one.at(9), std::nullopt);

    const BetLadder none;
    EXPECT_EQ(none.indexOf(5), 0);
    EXPECT_EQ(none.raised(5), std::nullopt);
    EXPECT_EQ(none.lowered(5), std::nullopt);
    EXPECT_EQ(none.affordable(3), 3) << "without steps the balance is the bet";
    EXPECT_EQ(none.at(1), std::nullopt);
}

TEST(BetLadder, PositionsCountFromOne) {
    EXPECT_EQ(kLadder.at(1), 1);
    EXPECT_EQ(kLadder.at(9), 1000);
    EXPECT_EQ(kLadder.at(14), 50000);
    // 0 is also what indexOf gives for a bet off the ladder, so passing that on to at yields no
    // bet.
    EXPECT_EQ(kLadder.at(0), std::nullopt);
    EXPECT_EQ(kLadder.at(15), std::nullopt);
}

} // namespace
} // namespace vmtest
