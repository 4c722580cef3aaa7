#pragma once
// Reel strips and the machine math that runs on them without any display: building and shuffling
// strips as the reels do, the return-to-player simulations, and the exact figures for uniform stops.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/Random.h"
#include "game/slots/machineConfig.h"
#include "game/slots/payoutEvaluator.h"

namespace vm {

using Strip = std::vector<int>; // symbol ids (1-based), one entry per strip place

// The strips of a reel set's columns before any shuffle: for each symbol in list order, its id
// appended to column c as many times as its count for c.
std::vector<Strip> buildStrips(const std::vector<SymbolConfig>& reels, int columns);
// The reels' one shuffle of a strip: for i from its length down to 2, swap entry i with a random
// entry from 1 to i. Keeps the strip's multiset of ids.
void shuffleStrip(Strip& strip, eng::Random& random);
// Every column's strip, built and shuffled in column order, as a new reel set does it.
std::vector<Strip> buildShuffledStrips(const std::vector<SymbolConfig>& reels, int columns,
                                       eng::Random& random);

// Running totals of a simulation; spins are paid in multiples of the bet.
struct SimTotals {
    uint64_t spins = 0;
    uint64_t winningSpins = 0;
    double totalPayout = 0;
    double sumSquares = 0; // of each spin's payout, for the confidence interval

    void add(double payout) {
        ++spins;
        if (payout > 0) ++winningSpins;
        totalPayout += payout;
        sumSquares += payout * payout;
    }
    void merge(const SimTotals& o) {
        spins += o.spins;
        winningSpins += o.winningSpins;
        totalPayout += o.totalPayout;
        sumSquares += o.sumSquares;
    }
    double rtp() const { return spins ? 100.0 * totalPayout / static_cast<double>(spins) : 0.0; }
    double hitFrequency() const {
        return spins ? static_cast<double>(winningSpins) / static_cast<double>(spins) : 0.0;
    }
    // Half the width of the 95 % confidence interval of rtp(), in percent.
    double ciHalfWidth() const;
};

// One reel set prepared for fast spins: compact strips (with their first entries repeated after the
// end so that a window never wraps) and the compiled evaluation.
class SimReelSet {
  public:
    SimReelSet(const ReelSetConfig& config, const std::vector<Strip>& strips,
               std::shared_ptr<const PayoutEvaluator> evaluator);

    int columns() const { return static_cast<int>(m_rows.size()); }
    int rows(int column) const { return m_rows[column]; }
    int stripLength(int column) const { return m_length[column]; }
    int cells() const { return m_cells; }
    const PayoutEvaluator& evaluator() const { return *m_evaluator; }
    // The visible ids of column c when its window starts at strip place `stop` (0-based).
    const uint8_t* window(int column, int stop) const { return &m_strips[column][stop]; }
    // Writes the grid for the given stops (one per column) into grid (cells() entries).
    void fillGrid(const int* stops, uint8_t* grid) const;
    // The win of the grid at the given stops; grid is scratch room for it (the larger of cells()
    // and the evaluation's grid). Most stops are settled by the quick test read per stop, without
    // filling the grid.
    double winAt(const int* stops, uint8_t* grid) const {
        switch (m_stopTest) {
        case 304:
            return winAtByStops<3, 4>(stops, grid);
        case 308:
            return winAtByStops<3, 8>(stops, grid);
        case 316:
            return winAtByStops<3, 16>(stops, grid);
        default:
            if (m_stopTest) return winAtByStopsAnyColumns(stops, grid);
            fillGrid(stops, grid);
            return m_evaluator->winAmount(grid);
        }
    }
    bool testsByStops() const { return m_stopTest != 0; }

    // The simulations' loop for a machine of this set alone, with the per-stop test over three
    // columns: `draw(stops, count)` fills the stops of the next count spins, spin after spin. Empty when
    // the set has no such test.
    template <class Draw>
    std::optional<SimTotals> runAlone(uint64_t spins, Draw&& draw, std::atomic<uint64_t>* progress) const;

  private:
    template <int W, class Draw>
    SimTotals runAloneWith(uint64_t spins, Draw& draw, std::atomic<uint64_t>* progress) const;
    void buildStopTest();
    template <int K, int W> double winAtByStops(const int* stops, uint8_t* grid) const {
        static_assert(K == 3);
        const uint64_t* a = m_stopMasks[0].data() + static_cast<size_t>(stops[0]) * W;
        const uint64_t* b = m_stopMasks[1].data() + static_cast<size_t>(stops[1]) * W;
        const uint64_t* c = m_stopMasks[2].data() + static_cast<size_t>(stops[2]) * W;
        uint64_t lines = m_unfiltered;
        for (int w = 0; w < W; ++w)
            lines |= a[w] & b[w] & c[w];
        if (!lines) return 0;
        fillGrid(stops, grid);
        return m_evaluator->amountOfLines(lines, grid);
    }
    double winAtByStopsAnyColumns(const int* stops, uint8_t* grid) const;

    std::vector<std::vector<uint8_t>> m_strips;
    std::vector<int> m_rows;
    std::vector<int> m_length;
    std::vector<int> m_firstCell;
    int m_cells = 0;
    std::shared_ptr<const PayoutEvaluator> m_evaluator;
    // The evaluation's quick test worked out for every stop of the columns it reads (one column per
    // line cell it tests): per column, per stop, per label, the lines that may still pay.
    int m_stopTest = 0; // columns x 100 + words (0: grids are filled and evaluated whole)
    int m_stopWords = 0;
    uint64_t m_unfiltered = 0;
    std::vector<std::vector<uint64_t>> m_stopMasks;
};

// The reels' own simulation: each spin takes, from every column's running strip place, the next
// rows + 2 entries and keeps the first rows as the visible symbols. positions[set][column] are the
// 0-based places of the next entries and are advanced. A spin's payout is the sum over the sets.
SimTotals simulateWalk(const std::vector<const SimReelSet*>& sets, std::vector<std::vector<int>>& positions,
                       uint64_t spins, std::atomic<uint64_t>* progress = nullptr);
// Where the walk stands after `spins` spins from the given places (for splitting a walk between threads).
void advanceWalk(const std::vector<const SimReelSet*>& sets, std::vector<std::vector<int>>& positions,
                 uint64_t spins);
// Independent uniform stops per column and spin.
SimTotals simulateRandom(const std::vector<const SimReelSet*>& sets, eng::Random& random, uint64_t spins,
                         std::atomic<uint64_t>* progress = nullptr);

// The exact line pays of one reel set for uniform stops: each line's expectation follows from the
// per-column symbol frequencies alone.
struct LinePayShare {
    int tag = -1;
    int count = 0;
    double probability = 0; // of this outcome on one line, summed over the lines
    double rtp = 0;         // percent of the bet it returns
};
struct ExactLinePays {
    double rtp = 0;                   // percent
    std::vector<LinePayShare> shares; // by tag then count
};
ExactLinePays exactLinePays(const SimReelSet& set);

// Every stop combination of one reel set: how many combinations pay each win amount.
struct WinDistribution {
    double combinations = 0;
    std::map<double, double> counts; // win amount (bet multiples) -> combinations; 0 included
    double winning() const;
    double totalPayout() const;
};
WinDistribution enumerateStops(const SimReelSet& set, int threads, std::atomic<uint64_t>* progress = nullptr);
// The same distribution without visiting every combination: column by column, the stops of a column
// that show the same window are taken together, and combinations that leave every line in the same
// state (lines that can no longer change their pay counting as one state per pay) are merged.
// Gives the very figures of enumerateStops. Needs each line's k-th cell in column k; for any other
// layout it enumerates. Counts are exact up to 2^53 combinations per win amount.
WinDistribution distributeStops(const SimReelSet& set, int threads = 1);
// The distribution of the sum of independent sets' wins (each entry a probability weight).
WinDistribution combineDistributions(const std::vector<WinDistribution>& sets);

} // namespace vm
