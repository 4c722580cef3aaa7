#include "game/slots/slotMath.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

namespace vm {

std::vector<Strip> buildStrips(const std::vector<SymbolConfig>& reels, int columns) {
    std::vector<Strip> strips(std::max(columns, 0));
    for (size_t s = 0; s < reels.size(); ++s)
        for (int c = 0; c < columns && c < static_cast<int>(reels[s].reelStrips.size()); ++c)
            strips[c].insert(strips[c].end(), std::max(reels[s].reelStrips[c], 0), static_cast<int>(s) + 1);
    return strips;
}

void shuffleStrip(Strip& strip, eng::Random& random) {
    for (int64_t i = static_cast<int64_t>(strip.size()); i >= 2; --i) {
        int64_t j = random.upTo(i);
        std::swap(strip[i - 1], strip[j - 1]);
    }
}

std::vector<Strip> buildShuffledStrips(const std::vector<SymbolConfig>& reels, int columns,
                                       eng::Random& random) {
    auto strips = buildStrips(reels, columns);
    for (auto& s : strips)
        shuffleStrip(s, random);
    return strips;
}

SimReelSet::SimReelSet(const ReelSetConfig& config, const std::vector<Strip>& strips,
                       std::shared_ptr<const PayoutEvaluator> evaluator)
    : m_evaluator(std::move(evaluator)) {
    const auto& cols = config.regular.columns;
    // Ids the evaluation does not know stand as empty cells, as they do on a grid.
    const int maxId = m_evaluator ? m_evaluator->symbolCount() : 255;
    for (size_t c = 0; c < cols.size() && c < strips.size(); ++c) {
        const Strip& s = strips[c];
        int rows = cols[c].rows;
        int len = static_cast<int>(s.size());
        if (len == 0) break; // nothing to stop on: this column and the ones after it stay empty
        std::vector<uint8_t> ext;
        // Room for a window of rows and for the walk's rows + 2 look-ahead, wrapping as often as needed.
        for (int i = 0; i < len + rows + 2; ++i) {
            int id = s[i % len];
            ext.push_back(static_cast<uint8_t>(id >= 1 && id <= maxId ? id : 0));
        }
        m_strips.push_back(std::move(ext));
        m_rows.push_back(rows);
        m_length.push_back(len);
        m_firstCell.push_back(m_cells);
        m_cells += rows;
    }
}

void SimReelSet::fillGrid(const int* stops, uint8_t* grid) const {
    for (size_t c = 0; c < m_rows.size(); ++c) {
        const uint8_t* w = &m_strips[c][stops[c]];
        uint8_t* out = grid + m_firstCell[c];
        for (int r = 0; r < m_rows[c]; ++r)
            out[r] = w[r];
    }
}

double SimTotals::ciHalfWidth() const {
    if (spins < 2) return 0;
    double n = static_cast<double>(spins);
    double mean = totalPayout / n;
    double var = std::max(0.0, (sumSquares - n * mean * mean) / (n - 1));
    return 100.0 * 1.959963984540054 * std::sqrt(var / n);
}

namespace {
constexpr uint64_t kProgressStep = 1 << 14;

// Room for the grid of any of the sets: the cells it fills and every cell its evaluation reads (a reel
// set with fewer strips than columns leaves the rest empty).
std::vector<uint8_t> gridBuffer(const std::vector<const SimReelSet*>& sets) {
    size_t cells = 0;
    for (const SimReelSet* s : sets)
        cells = std::max({cells, static_cast<size_t>(s->cells()),
                          static_cast<size_t>(std::max(s->evaluator().gridCells(), 0))});
    return std::vector<uint8_t>(cells, 0);
}

std::vector<int> stopsBuffer(const std::vector<const SimReelSet*>& sets) {
    size_t cols = 0;
    for (const SimReelSet* s : sets)
        cols = std::max(cols, static_cast<size_t>(s->columns()));
    return std::vector<int>(cols, 0);
}
} // namespace

void advanceWalk(const std::vector<const SimReelSet*>& sets, std::vector<std::vector<int>>& positions,
                 uint64_t spins) {
    for (size_t s = 0; s < sets.size(); ++s)
        for (int c = 0; c < sets[s]->columns(); ++c) {
            uint64_t len = static_cast<uint64_t>(sets[s]->stripLength(c));
            uint64_t step = (static_cast<uint64_t>(sets[s]->rows(c)) + 2) % len;
            uint64_t adv = static_cast<uint64_t>((static_cast<unsigned __int128>(spins % len) * step) % len);
            positions[s][c] = static_cast<int>((positions[s][c] + adv) % len);
        }
}

SimTotals simulateWalk(const std::vector<const SimReelSet*>& sets, std::vector<std::vector<int>>& positions,
                       uint64_t spins, std::atomic<uint64_t>* progress) {
    SimTotals totals;
    std::vector<uint8_t> gridCells = gridBuffer(sets);
    std::vector<int> stopCells = stopsBuffer(sets);
    uint8_t* grid = gridCells.data();
    int* stops = stopCells.data();
    uint64_t reported = 0;
    for (uint64_t n = 0; n < spins; ++n) {
        double payout = 0;
        for (size_t s = 0; s < sets.size(); ++s) {
            const SimReelSet& set = *sets[s];
            auto& pos = positions[s];
            for (int c = 0; c < set.columns(); ++c) {
                stops[c] = pos[c];
                int p = pos[c] + set.rows(c) + 2;
                while (p >= set.stripLength(c))
                    p -= set.stripLength(c);
                pos[c] = p;
            }
            set.fillGrid(stops, grid);
            payout += set.evaluator().winAmount(grid);
        }
        totals.add(payout);
        if (progress && n - reported >= kProgressStep) {
            progress->fetch_add(n - reported, std::memory_order_relaxed);
            reported = n;
        }
    }
    if (progress) progress->fetch_add(spins - reported, std::memory_order_relaxed);
    return totals;
}

SimTotals simulateRandom(const std::vector<const SimReelSet*>& sets, eng::Random& random, uint64_t spins,
                         std::atomic<uint64_t>* progress) {
    SimTotals totals;
    std::vector<uint8_t> gridCells = gridBuffer(sets);
    std::vector<int> stopCells = stopsBuffer(sets);
    uint8_t* grid = gridCells.data();
    int* stops = stopCells.data();
    uint64_t reported = 0;
    for (uint64_t n = 0; n < spins; ++n) {
        double payout = 0;
        for (const SimReelSet* set : sets) {
            for (int c = 0; c < set->columns(); ++c)
                stops[c] = static_cast<int>(random.range(0, set->stripLength(c) - 1));
            set->fillGrid(stops, grid);
            payout += set->evaluator().winAmount(grid);
        }
        totals.add(payout);
        if (progress && n - reported >= kProgressStep) {
            progress->fetch_add(n - reported, std::memory_order_relaxed);
            reported = n;
        }
    }
    if (progress) progress->fetch_add(spins - reported, std::memory_order_relaxed);
    return totals;
}

ExactLinePays exactLinePays(const SimReelSet& set) {
    ExactLinePays out;
    const PayoutEvaluator& ev = set.evaluator();
    const int cols = set.columns();
    // Per-column symbol probabilities of one cell under uniform stops.
    std::vector<std::vector<double>> freq(cols, std::vector<double>(ev.symbolCount() + 1, 0.0));
    std::vector<int> columnOfCell;
    for (int c = 0; c < cols; ++c) {
        int len = set.stripLength(c);
        for (int i = 0; i < len; ++i)
            freq[c][*set.window(c, i)] += 1.0 / len;
        for (int r = 0; r < set.rows(c); ++r)
            columnOfCell.push_back(c);
    }
    std::map<std::pair<int, int>, LinePayShare> shares;
    const int states = ev.stateCount();
    for (int l = 0; l < ev.lineCount(); ++l) {
        // The cells of a line lie in different columns, so they are independent: carry the
        // probability of each state of the evaluation from column to column.
        std::vector<double> dist(states, 0.0), nextDist(states, 0.0);
        dist[ev.startState()] = 1.0;
        for (int cell : ev.linePositions(l)) {
            std::fill(nextDist.begin(), nextDist.end(), 0.0);
            const auto& f = freq[columnOfCell[cell]];
            for (int s = 0; s < states; ++s) {
                if (dist[s] == 0) continue;
                for (int id = 0; id <= ev.symbolCount(); ++id)
                    if (f[id] > 0) nextDist[ev.next(s, id)] += dist[s] * f[id];
            }
            std::swap(dist, nextDist);
        }
        for (int s = 0; s < states; ++s) {
            const LineOutcome& o = ev.outcome(s);
            if (dist[s] == 0 || !o.wins()) continue;
            auto& share = shares[{o.tag, o.count}];
            share.tag = o.tag;
            share.count = o.count;
            share.probability += dist[s];
            share.rtp += 100.0 * dist[s] * o.amount;
            out.rtp += 100.0 * dist[s] * o.amount;
        }
    }
    for (auto& [k, v] : shares)
        out.shares.push_back(v);
    return out;
}

double WinDistribution::winning() const {
    double n = 0;
    for (const auto& [amount, count] : counts)
        if (amount > 0) n += count;
    return n;
}

double WinDistribution::totalPayout() const {
    double t = 0;
    for (const auto& [amount, count] : counts)
        t += amount * count;
    return t;
}

WinDistribution enumerateStops(const SimReelSet& set, int threads, std::atomic<uint64_t>* progress) {
    const int cols = set.columns();
    WinDistribution out;
    if (cols == 0) return out;
    out.combinations = 1;
    for (int c = 0; c < cols; ++c)
        out.combinations *= set.stripLength(c);
    // Work items: the stops of the first two columns; each item runs every stop of the others.
    const int64_t outer = cols >= 2 ? int64_t(set.stripLength(0)) * set.stripLength(1) : set.stripLength(0);
    std::atomic<int64_t> nextItem{0};
    std::mutex merge;
    auto worker = [&] {
        std::unordered_map<double, uint64_t> local;
        uint64_t zero = 0;
        std::vector<uint8_t> gridCells = gridBuffer({&set});
        std::vector<int> stopCells = stopsBuffer({&set});
        uint8_t* grid = gridCells.data();
        int* stops = stopCells.data();
        for (int64_t item; (item = nextItem.fetch_add(1)) < outer;) {
            if (cols >= 2) {
                stops[0] = static_cast<int>(item / set.stripLength(1));
                stops[1] = static_cast<int>(item % set.stripLength(1));
            } else {
                stops[0] = static_cast<int>(item);
            }
            for (int c = 2; c < cols; ++c)
                stops[c] = 0;
            uint64_t done = 0;
            set.fillGrid(stops, grid);
            while (true) {
                double w = set.evaluator().winAmount(grid);
                if (w > 0)
                    ++local[w];
                else
                    ++zero;
                ++done;
                // Odometer over columns 2..cols-1, last column fastest.
                int c = cols - 1;
                for (; c >= 2; --c) {
                    if (++stops[c] < set.stripLength(c)) break;
                    stops[c] = 0;
                }
                if (c < 2) break;
                set.fillGrid(stops, grid);
            }
            if (progress) progress->fetch_add(done, std::memory_order_relaxed);
        }
        std::lock_guard<std::mutex> lock(merge);
        out.counts[0.0] += static_cast<double>(zero);
        for (const auto& [amount, count] : local)
            out.counts[amount] += static_cast<double>(count);
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < std::max(threads, 1); ++t)
        pool.emplace_back(worker);
    worker();
    for (auto& t : pool)
        t.join();
    return out;
}

WinDistribution combineDistributions(const std::vector<WinDistribution>& sets) {
    WinDistribution out;
    if (sets.empty()) return out;
    out = sets.front();
    for (size_t i = 1; i < sets.size(); ++i) {
        WinDistribution next;
        next.combinations = out.combinations * sets[i].combinations;
        for (const auto& [a, ca] : out.counts)
            for (const auto& [b, cb] : sets[i].counts)
                next.counts[a + b] += ca * cb;
        out = std::move(next);
    }
    return out;
}

} // namespace vm
