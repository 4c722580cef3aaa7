#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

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

// The simulations' bounded draw with its threshold worked out ahead gives the very numbers of the
// game's range(0, span - 1), redraws included: spans from 1 to the loader's strip length, and spans
// just above 2^63, where nearly half the draws are redrawn.
TEST(SlotMath, BoundedDrawsFollowTheGamesRange) {
    const uint64_t half = uint64_t(1) << 63;
    for (uint64_t span : {uint64_t(1), uint64_t(2), uint64_t(3), uint64_t(30), uint64_t(99'999),
                          uint64_t(100'000), half - 1, half + 1, half + 12345, ~uint64_t(0)}) {
        for (uint64_t seed : {uint64_t(0), ~uint64_t(0)}) {
            eng::Random fixed(seed), game(seed);
            const eng::Random::Bound bound(span);
            // range(lo, lo + span - 1) from the lowest lo, so that every span fits its bounds.
            const uint64_t lo = uint64_t(1) << 63;
            const auto low = static_cast<int64_t>(lo), high = static_cast<int64_t>(lo + span - 1);
            for (int i = 0; i < 4000; ++i)
                ASSERT_EQ(fixed.below(bound), static_cast<uint64_t>(game.range(low, high)) - lo)
                    << "span " << span << " seed " << seed << " draw " << i;
            EXPECT_EQ(fixed.nextU64(), game.nextU64()) << "span " << span;
        }
    }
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
    for (const WinDistribution& d : {enumerateStops(*tall.set, 4), distributeStops(*tall.set, 2)}) {
        EXPECT_EQ(d.combinations, 101.0 * 101 * 101);
        EXPECT_EQ(d.counts.at(10.0), d.combinations);
        EXPECT_EQ(d.counts.at(0.0), 0);
    }
}

// The column-by-column distribution gives the brute force's every figure, bit for bit: on the
// built-in sets, unshuffled and shuffled, at any worker count.
TEST(SlotMath, DistributionByColumnsMatchesBruteForce) {
    struct Case {
        const char* id;
        int set;
        uint64_t shuffleSeed; // 0: unshuffled
    };
    for (const Case& k : std::initializer_list<Case>{{"vellamire", 0, 0},
                                                     {"vellamire", 0, 5},
                                                     {"bonusMachine", 0, 11},
                                                     {"twoMachines", 0, 3},
                                                     {"twoMachines", 1, 0}}) {
        eng::Random r(k.shuffleSeed);
        auto m = builtIn(k.id);
        auto set = simSet(*m, k.set, k.shuffleSeed ? &r : nullptr);
        WinDistribution brute = enumerateStops(*set, 4);
        for (int threads : {1, 3}) {
            WinDistribution fast = distributeStops(*set, threads);
            EXPECT_EQ(fast.combinations, brute.combinations) << k.id << " " << k.shuffleSeed;
            EXPECT_EQ(fast.counts, brute.counts) << k.id << " " << k.shuffleSeed << " threads " << threads;
        }
    }
}

// Pays that are not whole numbers, lines of different lengths and a line that reads its cells out of
// column order (which only the brute force can follow): each grid's win is summed exactly as the
// evaluation sums it, so the amounts agree to the last bit.
TEST(SlotMath, DistributionByColumnsFollowsAnyLineLayout) {
    ReelSetConfig config;
    config.regular.columns.assign(4, ReelColumn{0, 0, 1, 1, 2});
    std::vector<SymbolConfig> symbols{{{}, {"a"}}, {{}, {"b"}}, {{}, {"wild"}}};
    PayTableConfig table;
    table.tags = {{"a", std::nullopt, {0.1, 0.3, 0.7, 1.1}},
                  {"b", std::nullopt, {0, 0.2, 0.6}},
                  {"wild", std::nullopt, {0, 0, 0.9, 3.3}}};
    eng::Random r(9);
    std::vector<Strip> strips;
    for (int c = 0; c < 4; ++c) {
        Strip s;
        for (int i = 0; i < 7 + c; ++i)
            s.push_back(static_cast<int>(r.range(1, 3)));
        strips.push_back(s);
    }
    for (auto lines : {std::vector<std::vector<int>>{{1, 3, 5, 7}, {2, 4, 6, 8}, {1, 4, 5}, {2, 3}},
                       std::vector<std::vector<int>>{{1, 3, 5, 7}, {3, 1, 5, 7}}}) {
        table.paylines = lines;
        auto ev = std::make_shared<const PayoutEvaluator>(symbols, table, 8);
        SimReelSet set(config, strips, ev);
        WinDistribution brute = enumerateStops(set, 1), fast = distributeStops(set, 2);
        EXPECT_EQ(fast.counts, brute.counts);
        EXPECT_GT(brute.counts.size(), 3u);
    }
}

// The loader's limits: 256 symbols (ids past 255 stand as empty cells everywhere) and strips of
// 100,000 entries. The distribution counts 10^15 combinations exactly and returns the exact line-pay
// figure; the simulations run from seed 0 and from the largest seed.
TEST(SlotMath, LargestMachinesRunTheFastPaths) {
    const int symbolsInSet = 256, length = 100'000;
    ReelSetConfig config;
    config.regular.columns.assign(3, ReelColumn{0, 0, 1, 1, 1});
    std::vector<SymbolConfig> symbols;
    PayTableConfig table;
    for (int i = 0; i < symbolsInSet; ++i) {
        std::string tag = "s" + std::to_string(i + 1);
        symbols.push_back({{}, {tag}});
        table.tags.push_back({tag, std::nullopt, {0, 1, 2}});
    }
    table.paylines = {{1, 2, 3}};
    eng::Random shuffle(2);
    std::vector<Strip> strips(3);
    for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < length; ++i)
            strips[c].push_back(i % symbolsInSet + 1);
        shuffleStrip(strips[c], shuffle);
    }
    auto ev = std::make_shared<const PayoutEvaluator>(symbols, table, 3);
    SimReelSet set(config, strips, ev);
    WinDistribution d = distributeStops(set, 2);
    EXPECT_EQ(d.combinations, 1e15);
    double n = 0;
    for (const auto& [amount, count] : d.counts)
        n += count;
    EXPECT_EQ(n, 1e15);
    EXPECT_NEAR(100.0 * d.totalPayout() / d.combinations, exactLinePays(set).rtp, 1e-9);
    EXPECT_GT(d.counts.at(2.0), 0);

    std::vector<const SimReelSet*> sets{&set};
    for (uint64_t seed : {uint64_t(0), std::numeric_limits<uint64_t>::max()}) {
        eng::Random r(seed), again(seed);
        SimTotals a = simulateRandom(sets, r, 20000), b = simulateRandom(sets, again, 20000);
        EXPECT_EQ(a.spins, 20000u);
        EXPECT_GT(a.winningSpins, 0u);
        EXPECT_EQ(a.totalPayout, b.totalPayout);
    }
}

// A grid's win by the rule applied line by line, summed in line order.
double ruleWin(const PayoutEvaluator& ev, const std::vector<uint8_t>& grid) {
    double total = 0;
    for (int l = 0; l < ev.lineCount(); ++l) {
        std::vector<uint8_t> ids;
        for (int cell : ev.linePositions(l))
            ids.push_back(grid[cell]);
        total += ev.evaluateLineByRule(ids).amount;
    }
    return total;
}

// A reel set at the loader's limits: 256 cells (16 columns of 16 rows), strips of 100,000 entries and
// 64 lines of 16 cells, with wilds and a symbol that pays nothing.
std::unique_ptr<SimReelSet> largestSet() {
    ReelSetConfig config;
    config.regular.columns.assign(16, ReelColumn{0, 0, 1, 1, 16});
    std::vector<SymbolConfig> symbols{
        {{}, {"a"}}, {{}, {"b"}}, {{}, {"c"}}, {{}, {"wild"}}, {{}, {"scatter"}}};
    PayTableConfig table;
    for (const char* tag : {"a", "b", "c"})
        table.tags.push_back({tag, std::nullopt, {0, 0, 1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024}});
    std::mt19937 rng(3);
    for (int l = 0; l < 64; ++l) {
        std::vector<int> line;
        for (int c = 0; c < 16; ++c)
            line.push_back(c * 16 + static_cast<int>(rng() % 16) + 1);
        table.paylines.push_back(line);
    }
    eng::Random shuffle(4);
    std::vector<Strip> strips(16);
    for (auto& strip : strips) {
        for (int i = 0; i < 100'000; ++i)
            strip.push_back(i % 100 < 40 ? 1 + i % 3 : i % 100 < 45 ? 4 : 5);
        shuffleStrip(strip, shuffle);
    }
    auto ev = std::make_shared<const PayoutEvaluator>(symbols, table, 256);
    return std::make_unique<SimReelSet>(config, strips, ev);
}

// The simulations settle most spins from their stops alone, before any grid is filled: every win
// equals the rule's on the filled grid, and so do the simulations' totals, for the built-in sets and
// the largest set, from seed 0 and from the largest seed.
TEST(SlotMath, SpinsSettledByStopsMatchTheRule) {
    struct Case {
        const char* id; // null: the largest set
        int set;
        int spins;
    };
    for (const Case& k : std::initializer_list<Case>{{"vellamire", 0, 20000},
                                                     {"bonusMachine", 0, 20000},
                                                     {"twoMachines", 0, 20000},
                                                     {"twoMachines", 1, 20000},
                                                     {nullptr, 0, 1500}}) {
        eng::Random order(5);
        std::unique_ptr<SimReelSet> set = k.id ? simSet(*builtIn(k.id), k.set, &order) : largestSet();
        if (!k.id || std::string(k.id) == "vellamire") {
            EXPECT_TRUE(set->testsByStops()) << (k.id ? k.id : "largest");
        }
        std::vector<uint8_t> grid(std::max(set->cells(), set->evaluator().gridCells()), 0), scratch = grid;
        std::vector<int> stops(set->columns());
        std::vector<const SimReelSet*> sets{set.get()};
        for (uint64_t seed : {uint64_t(0), std::numeric_limits<uint64_t>::max()}) {
            // The simulations' own loops against spins drawn and judged one by one: the random draws
            // in the same order, and the walk from places of its own.
            eng::Random r(seed), again(seed);
            std::vector<std::vector<int>> walked(1, std::vector<int>(set->columns()));
            for (int c = 0; c < set->columns(); ++c)
                walked[0][c] = static_cast<int>(seed % static_cast<uint64_t>(set->stripLength(c)));
            std::vector<int> place = walked[0];
            SimTotals random, walk;
            for (int n = 0; n < k.spins; ++n) {
                for (int c = 0; c < set->columns(); ++c)
                    stops[c] = static_cast<int>(r.range(0, set->stripLength(c) - 1));
                set->fillGrid(stops.data(), grid.data());
                const double expected = ruleWin(set->evaluator(), grid);
                ASSERT_EQ(set->winAt(stops.data(), scratch.data()), expected)
                    << (k.id ? k.id : "largest") << " seed " << seed << " spin " << n;
                random.add(expected);
                set->fillGrid(place.data(), grid.data());
                walk.add(ruleWin(set->evaluator(), grid));
                for (int c = 0; c < set->columns(); ++c)
                    place[c] = (place[c] + set->rows(c) + 2) % set->stripLength(c);
            }
            SimTotals simulated = simulateRandom(sets, again, static_cast<uint64_t>(k.spins));
            EXPECT_EQ(simulated.totalPayout, random.totalPayout) << (k.id ? k.id : "largest") << " " << seed;
            EXPECT_EQ(simulated.winningSpins, random.winningSpins);
            EXPECT_EQ(again.nextU64(), r.nextU64()) << "the simulation drew more or fewer numbers";
            EXPECT_GT(random.winningSpins, 0u);
            simulated = simulateWalk(sets, walked, static_cast<uint64_t>(k.spins));
            EXPECT_EQ(simulated.totalPayout, walk.totalPayout) << (k.id ? k.id : "largest") << " " << seed;
            EXPECT_EQ(simulated.winningSpins, walk.winningSpins);
            EXPECT_EQ(walked[0], place);
        }
    }
}

} // namespace
} // namespace vmtest
