#include <gtest/gtest.h>

#include <cmath>

#include "game/slots/slotMath.h"
#include "slotsFixture.h"

namespace vmtest {
namespace {

using namespace vm;

std::unique_ptr<SimReelSet> simSet(const MachineConfig& m, int set, eng::Random* shuffle) {
    int cols = static_cast<int>(m.machineSetup[set].regular.columns.size());
    auto strips = shuffle ? buildShuffledStrips(m.reels, cols, *shuffle) : buildStrips(m.reels, cols);
    auto ev = std::make_shared<const PayoutEvaluator>(m.reels, m.payouts, m.machineSetup[set].cellCount());
    return std::make_unique<SimReelSet>(m.machineSetup[set], strips, ev);
}

// The exact line-pay RTP from symbol frequencies equals the payout summed over every stop
// combination, whatever the strips' order; the order changes only how wins cluster on a spin.
TEST(SlotMath, ExactLinePaysMatchEnumeration) {
    for (const char* id : {"twoMachines", "vellamire"}) {
        auto m = builtIn(id);
        eng::Random shuffle(5);
        for (eng::Random* r : {static_cast<eng::Random*>(nullptr), &shuffle}) {
            auto set = simSet(*m, 0, r);
            ExactLinePays lines = exactLinePays(*set);
            WinDistribution d = enumerateStops(*set, 8);
            double combos = 1;
            for (int c = 0; c < set->columns(); ++c)
                combos *= set->stripLength(c);
            EXPECT_EQ(d.combinations, combos);
            double n = 0;
            for (const auto& [a, c] : d.counts)
                n += c;
            EXPECT_EQ(n, combos);
            EXPECT_NEAR(100.0 * d.totalPayout() / combos, lines.rtp, 1e-9) << id;
            double shares = 0;
            for (const auto& s : lines.shares)
                shares += s.rtp;
            EXPECT_NEAR(shares, lines.rtp, 1e-9);
        }
    }
}

TEST(SlotMath, TwoSetsCombineAsIndependentSpins) {
    auto m = builtIn("twoMachines");
    auto a = simSet(*m, 0, nullptr), b = simSet(*m, 1, nullptr);
    WinDistribution da = enumerateStops(*a, 4), db = enumerateStops(*b, 4);
    WinDistribution all = combineDistributions({da, db});
    EXPECT_EQ(all.combinations, da.combinations * db.combinations);
    double hitA = da.winning() / da.combinations, hitB = db.winning() / db.combinations;
    EXPECT_NEAR(all.winning() / all.combinations, 1 - (1 - hitA) * (1 - hitB), 1e-12);
    EXPECT_NEAR(all.totalPayout() / all.combinations,
                da.totalPayout() / da.combinations + db.totalPayout() / db.combinations, 1e-9);
}

TEST(SlotMath, WalkSplitsIntoStretches) {
    auto m = builtIn("vellamire");
    eng::Random r(3);
    auto set = simSet(*m, 0, &r);
    std::vector<const SimReelSet*> sets{set.get()};
    std::vector<std::vector<int>> whole{{4, 4, 4, 4, 4}}, first = whole, second = whole;
    SimTotals all = simulateWalk(sets, whole, 3000);
    SimTotals a = simulateWalk(sets, first, 1234);
    advanceWalk(sets, second, 1234);
    EXPECT_EQ(second, first);
    SimTotals b = simulateWalk(sets, second, 3000 - 1234);
    a.merge(b);
    EXPECT_EQ(a.spins, all.spins);
    EXPECT_EQ(a.winningSpins, all.winningSpins);
    EXPECT_EQ(a.totalPayout, all.totalPayout);
    EXPECT_EQ(second, whole);
}

// A reel set of `cols` columns of `rows` rows whose strips hold one symbol only, with two lines of
// three: across the first columns' top rows and through the grid's last cells.
struct UniformSet {
    ReelSetConfig config;
    std::vector<SymbolConfig> symbols{{{}, {"a"}}};
    PayTableConfig table;
    std::vector<Strip> strips;
    std::unique_ptr<SimReelSet> set;

    UniformSet(int cols, int rows, int stripLength) {
        config.regular.columns.assign(cols, ReelColumn{0, 0, 1, 1, rows});
        table.tags = {{"a", std::nullopt, {0, 0, 5}}};
        const int cells = cols * rows;
        table.paylines = {{1, rows + 1, 2 * rows + 1}, {cells - 2 * rows, cells - rows, cells}};
        strips.assign(cols, Strip(stripLength, 1));
        auto ev = std::make_shared<const PayoutEvaluator>(symbols, table, cells);
        set = std::make_unique<SimReelSet>(config, strips, ev);
    }
};

// Grids of more cells and columns than the common machines have are filled and read whole: every spin
// and every stop combination pays both lines.
TEST(SlotMath, LargeGridsAreReadWhole) {
    UniformSet wide(70, 4, 6); // 280 cells in 70 columns
    std::vector<const SimReelSet*> sets{wide.set.get()};
    std::vector<std::vector<int>> pos(1, std::vector<int>(70, 0));
    EXPECT_EQ(simulateWalk(sets, pos, 50).totalPayout, 50 * 10);
    eng::Random r(1);
    EXPECT_EQ(simulateRandom(sets, r, 50).totalPayout, 50 * 10);

    UniformSet tall(3, 100, 101); // 300 cells
    WinDistribution d = enumerateStops(*tall.set, 4);
    EXPECT_EQ(d.combinations, 101.0 * 101 * 101);
    EXPECT_EQ(d.counts[10.0], d.combinations);
    EXPECT_EQ(d.counts[0.0], 0);
}

} // namespace
} // namespace vmtest
