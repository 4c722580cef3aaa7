#include "game/slots/slotMath.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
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

namespace {
// The simulations copy a window of up to this many rows as one word.
constexpr int kWindowCopy = 8;
} // namespace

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
        // Room for a window of rows and for the walk's rows + 2 look-ahead, wrapping as often as needed,
        // and for the simulations' whole-word copies of a window.
        for (int i = 0; i < len + rows + 2 + kWindowCopy; ++i) {
            int id = s[i % len];
            ext.push_back(static_cast<uint8_t>(id >= 1 && id <= maxId ? id : 0));
        }
        m_strips.push_back(std::move(ext));
        m_rows.push_back(rows);
        m_length.push_back(len);
        m_firstCell.push_back(m_cells);
        m_cells += rows;
    }
    buildStopTest();
}

namespace {
// Per-stop tables past this size would leave the caches anyway; such sets fill every grid instead.
constexpr size_t kMaxStopTestBytes = size_t(32) << 20;
} // namespace

void SimReelSet::buildStopTest() {
    if (!m_evaluator || !m_evaluator->filtered()) return;
    const PayoutEvaluator& ev = *m_evaluator;
    const int cols = ev.filterColumns(), words = ev.filterWords();
    if (cols > columns()) return;
    size_t bytes = 0;
    for (int k = 0; k < cols; ++k) {
        // The test's k-th cells must all lie in column k, so that one stop settles them.
        for (uint16_t cell : ev.filterCells(k))
            if (cell < m_firstCell[k] || cell >= m_firstCell[k] + m_rows[k]) return;
        bytes += static_cast<size_t>(m_length[k]) * words * sizeof(uint64_t);
    }
    if (bytes > kMaxStopTestBytes) return;
    std::vector<std::vector<uint64_t>> masks(cols);
    for (int k = 0; k < cols; ++k) {
        const auto& cells = ev.filterCells(k);
        masks[k].assign(static_cast<size_t>(m_length[k]) * words, 0);
        for (int stop = 0; stop < m_length[k]; ++stop) {
            uint64_t* out = &masks[k][static_cast<size_t>(stop) * words];
            for (size_t i = 0; i < cells.size(); ++i) {
                const uint64_t* m =
                    ev.filterMasks(k, static_cast<int>(i), m_strips[k][stop + cells[i] - m_firstCell[k]]);
                for (int w = 0; w < words; ++w)
                    out[w] |= m[w];
            }
        }
    }
    m_stopMasks = std::move(masks);
    m_stopWords = words;
    m_unfiltered = ev.unfilteredLines();
    m_stopTest = cols * 100 + words;
}

double SimReelSet::winAtByStopsAnyColumns(const int* stops, uint8_t* grid) const {
    uint64_t lines = 0;
    const int words = m_stopWords;
    for (int w = 0; w < words; ++w) {
        uint64_t all = ~uint64_t(0);
        for (size_t k = 0; k < m_stopMasks.size(); ++k)
            all &= m_stopMasks[k][static_cast<size_t>(stops[k]) * words + w];
        lines |= all;
    }
    lines |= m_unfiltered;
    if (!lines) return 0;
    fillGrid(stops, grid);
    return m_evaluator->amountOfLines(lines, grid);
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

template <int W, class Draw>
SimTotals SimReelSet::runAloneWith(uint64_t spins, Draw& draw, std::atomic<uint64_t>* progress) const {
    SimTotals totals;
    const uint64_t* first = m_stopMasks[0].data();
    const uint64_t* second = m_stopMasks[1].data();
    const uint64_t* third = m_stopMasks[2].data();
    const uint64_t unfiltered = m_unfiltered;
    const PayoutEvaluator& ev = *m_evaluator;
    // A column of up to kWindowCopy rows is copied as one word, the bytes past its rows overwritten by
    // the next column's (or falling in the room after the grid).
    std::vector<uint8_t> gridCells(std::max(m_cells, std::max(ev.gridCells(), 0)) + kWindowCopy, 0);
    // (Cells the evaluation reads past the set's own must stay empty.)
    bool wordCopies = ev.gridCells() <= m_cells;
    for (int r : m_rows)
        wordCopies = wordCopies && r <= kWindowCopy;
    std::vector<const uint8_t*> strip(columns());
    for (int c = 0; c < columns(); ++c)
        strip[c] = m_strips[c].data();
    // Spins go in blocks: first every spin's stops and test, without a branch, then only the spins
    // that may pay, in order. A spin that pays nothing adds nothing to the sums but its count.
    constexpr int kBlock = 64;
    const int cols = columns();
    std::vector<int> blockStops(static_cast<size_t>(kBlock) * cols, 0);
    uint64_t lines[kBlock];
    int which[kBlock];
    uint8_t* grid = gridCells.data();
    uint64_t reported = 0;
    for (uint64_t n = 0; n < spins;) {
        const int count = static_cast<int>(std::min<uint64_t>(kBlock, spins - n));
        int found = 0;
        draw(blockStops.data(), count);
        for (int i = 0; i < count; ++i) {
            const int* stops = &blockStops[static_cast<size_t>(i) * cols];
            const uint64_t* a = first + static_cast<size_t>(stops[0]) * W;
            const uint64_t* b = second + static_cast<size_t>(stops[1]) * W;
            const uint64_t* c = third + static_cast<size_t>(stops[2]) * W;
            uint64_t l = unfiltered;
            for (int w = 0; w < W; ++w)
                l |= a[w] & b[w] & c[w];
            lines[found] = l;
            which[found] = i;
            found += l != 0;
        }
        totals.spins += static_cast<uint64_t>(count - found);
        for (int j = 0; j < found; ++j) {
            const int* stops = &blockStops[static_cast<size_t>(which[j]) * cols];
            if (wordCopies) {
                for (int col = 0; col < cols; ++col)
                    std::memcpy(grid + m_firstCell[col], strip[col] + stops[col], kWindowCopy);
            } else {
                fillGrid(stops, grid);
            }
            totals.add(ev.amountOfLines(lines[j], grid));
        }
        n += static_cast<uint64_t>(count);
        if (progress && n - reported >= kProgressStep) {
            progress->fetch_add(n - reported, std::memory_order_relaxed);
            reported = n;
        }
    }
    if (progress) progress->fetch_add(spins - reported, std::memory_order_relaxed);
    return totals;
}

template <class Draw>
std::optional<SimTotals> SimReelSet::runAlone(uint64_t spins, Draw&& draw,
                                              std::atomic<uint64_t>* progress) const {
    switch (m_stopTest) {
    case 304:
        return runAloneWith<4>(spins, draw, progress);
    case 308:
        return runAloneWith<8>(spins, draw, progress);
    case 316:
        return runAloneWith<16>(spins, draw, progress);
    default:
        return std::nullopt;
    }
}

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

namespace {
// The walk's stops for `count` spins of C columns (C = 0: `cols` columns, known at run time only),
// the places kept in registers for the block.
template <int C>
void walkStops(int* places, const int* steps, const int* lengths, int* stops, int count, int cols = C) {
    constexpr int kRoom = C > 0 ? C : 1;
    if constexpr (C > 0) {
        int p[kRoom];
        for (int c = 0; c < C; ++c)
            p[c] = places[c];
        for (int i = 0; i < count; ++i, stops += C)
            for (int c = 0; c < C; ++c) {
                stops[c] = p[c];
                int next = p[c] + steps[c];
                while (next >= lengths[c])
                    next -= lengths[c];
                p[c] = next;
            }
        for (int c = 0; c < C; ++c)
            places[c] = p[c];
    } else {
        for (int i = 0; i < count; ++i, stops += cols)
            for (int c = 0; c < cols; ++c) {
                stops[c] = places[c];
                int next = places[c] + steps[c];
                while (next >= lengths[c])
                    next -= lengths[c];
                places[c] = next;
            }
    }
}
} // namespace

SimTotals simulateWalk(const std::vector<const SimReelSet*>& sets, std::vector<std::vector<int>>& positions,
                       uint64_t spins, std::atomic<uint64_t>* progress) {
    if (sets.size() == 1) {
        // One set: its places and steps in locals, the places written back when done.
        const SimReelSet& set = *sets[0];
        const int cols = set.columns();
        std::vector<int> pos(positions[0].begin(), positions[0].begin() + cols), step(cols), length(cols);
        for (int c = 0; c < cols; ++c) {
            step[c] = set.rows(c) + 2;
            length[c] = set.stripLength(c);
        }
        auto draw = [p = pos.data(), st = step.data(), len = length.data(), cols](int* stops, int count) {
            switch (cols) {
            case 3:
                return walkStops<3>(p, st, len, stops, count);
            case 4:
                return walkStops<4>(p, st, len, stops, count);
            case 5:
                return walkStops<5>(p, st, len, stops, count);
            case 6:
                return walkStops<6>(p, st, len, stops, count);
            default:
                return walkStops<0>(p, st, len, stops, count, cols);
            }
        };
        if (std::optional<SimTotals> t = set.runAlone(spins, draw, progress)) {
            std::copy(pos.begin(), pos.end(), positions[0].begin());
            return *t;
        }
    }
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
            payout += set.winAt(stops, grid);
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

namespace {
// Uniform stops for `count` spins of C columns (C = 0: `cols` columns, known at run time only). The
// generator works on a copy of its own for the block, so that its state stays in registers.
template <int C>
void drawStops(eng::Random& random, const eng::Random::Bound* bounds, int* stops, int count, int cols = C) {
    eng::Random r = random;
    if constexpr (C > 0) {
        for (int i = 0; i < count; ++i, stops += C)
#pragma GCC unroll 8
            for (int c = 0; c < C; ++c)
                stops[c] = static_cast<int>(r.below(bounds[c]));
    } else {
        for (int i = 0; i < count; ++i, stops += cols)
            for (int c = 0; c < cols; ++c)
                stops[c] = static_cast<int>(r.below(bounds[c]));
    }
    random = r;
}
} // namespace

SimTotals simulateRandom(const std::vector<const SimReelSet*>& sets, eng::Random& random, uint64_t spins,
                         std::atomic<uint64_t>* progress) {
    if (sets.size() == 1) {
        const SimReelSet& set = *sets[0];
        const int cols = set.columns();
        std::vector<eng::Random::Bound> bounds;
        for (int c = 0; c < cols; ++c)
            bounds.emplace_back(static_cast<uint64_t>(set.stripLength(c)));
        // The draws of a block of spins, spin by spin and column by column, as the loop below takes
        // them one at a time.
        auto draw = [&random, b = bounds.data(), cols](int* stops, int count) {
            switch (cols) {
            case 3:
                return drawStops<3>(random, b, stops, count);
            case 4:
                return drawStops<4>(random, b, stops, count);
            case 5:
                return drawStops<5>(random, b, stops, count);
            case 6:
                return drawStops<6>(random, b, stops, count);
            default:
                return drawStops<0>(random, b, stops, count, cols);
            }
        };
        if (std::optional<SimTotals> t = set.runAlone(spins, draw, progress)) return *t;
    }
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
            payout += set->winAt(stops, grid);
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

namespace {

// For each number r of symbols still to come on a line, every evaluation state mapped to the first
// state that pays the same as it after any r more symbols. Lines in states mapped alike are merged.
// A table too large to examine maps every state to itself.
std::vector<std::vector<uint32_t>> equivalentStates(const PayoutEvaluator& ev, int maxRemaining) {
    const int states = ev.stateCount();
    const int ids = ev.symbolCount() + 1;
    std::vector<uint32_t> self(states);
    for (int s = 0; s < states; ++s)
        self[s] = static_cast<uint32_t>(s);
    std::vector<std::vector<uint32_t>> rep(maxRemaining + 1, self);
    if (static_cast<int64_t>(states) * ids * (maxRemaining + 1) > (int64_t(1) << 26)) return rep;
    // Classes after no more symbols are the pays; after r symbols, the classes after r - 1 that each
    // next symbol leads to.
    std::vector<uint32_t> cls(states);
    std::map<double, uint32_t> byPay;
    for (int s = 0; s < states; ++s)
        cls[s] = byPay.emplace(ev.outcome(s).amount, static_cast<uint32_t>(s)).first->second;
    rep[0] = cls;
    std::vector<uint32_t> sig(static_cast<size_t>(ids) + 1);
    for (int r = 1; r <= maxRemaining; ++r) {
        std::map<std::vector<uint32_t>, uint32_t> bySig;
        std::vector<uint32_t> refined(states);
        for (int s = 0; s < states; ++s) {
            sig[0] = cls[s]; // states that differ now stay apart (the pay of a shorter line)
            for (int id = 0; id < ids; ++id)
                sig[id + 1] = cls[ev.next(s, id)];
            refined[s] = bySig.emplace(sig, static_cast<uint32_t>(s)).first->second;
        }
        cls = std::move(refined);
        rep[r] = cls;
    }
    return rep;
}

// The lines' states of one layer entry; a multiply-and-rotate hash, cheaper than the library's bytes hash.
struct StatesHash {
    size_t operator()(const std::u32string& k) const {
        uint64_t h = 0x9E3779B97F4A7C15ULL;
        for (char32_t v : k)
            h = (std::rotl(h, 23) ^ v) * 0xBF58476D1CE4E5B9ULL;
        return static_cast<size_t>(h ^ (h >> 31));
    }
};

// Win amount -> combinations: few distinct amounts, many additions, so an open table keyed by the bits.
class WinCounts {
  public:
    WinCounts() : m_slots(256) {}
    void add(double amount, double count) {
        if (amount == 0) amount = 0.0; // one key for both zeros
        uint64_t bits;
        std::memcpy(&bits, &amount, sizeof bits);
        size_t mask = m_slots.size() - 1;
        for (size_t i = (bits * 0x9E3779B97F4A7C15ULL) >> 40 & mask;; i = (i + 1) & mask) {
            Slot& s = m_slots[i];
            if (s.used && s.bits == bits) {
                s.count += count;
                return;
            }
            if (!s.used) {
                s = {bits, amount, count, true};
                if (++m_used * 2 > m_slots.size()) grow();
                return;
            }
        }
    }
    template <class F> void each(F&& f) const {
        for (const Slot& s : m_slots)
            if (s.used) f(s.amount, s.count);
    }

  private:
    struct Slot {
        uint64_t bits = 0;
        double amount = 0;
        double count = 0;
        bool used = false;
    };
    void grow() {
        std::vector<Slot> old = std::move(m_slots);
        m_slots.assign(old.size() * 2, Slot{});
        m_used = 0;
        for (const Slot& s : old)
            if (s.used) add(s.amount, s.count);
    }
    std::vector<Slot> m_slots;
    size_t m_used = 0;
};

} // namespace

WinDistribution distributeStops(const SimReelSet& set, int threads) {
    const PayoutEvaluator& ev = set.evaluator();
    const int cols = set.columns();
    const int lines = ev.lineCount();
    if (cols == 0 || !ev.compiled()) return enumerateStops(set, threads);
    // For each line and column, the row its cell lies in; every line must read its columns in order.
    std::vector<int> firstCell(cols + 1, 0);
    for (int c = 0; c < cols; ++c)
        firstCell[c + 1] = firstCell[c] + set.rows(c);
    std::vector<int> length(lines);
    std::vector<int> row(static_cast<size_t>(lines) * cols, 0);
    for (int l = 0; l < lines; ++l) {
        const auto& cells = ev.linePositions(l);
        length[l] = static_cast<int>(cells.size());
        if (length[l] > cols) return enumerateStops(set, threads);
        for (int k = 0; k < length[l]; ++k) {
            if (cells[k] < firstCell[k] || cells[k] >= firstCell[k + 1]) return enumerateStops(set, threads);
            row[static_cast<size_t>(l) * cols + k] = cells[k] - firstCell[k];
        }
    }
    int longest = 0;
    for (int n : length)
        longest = std::max(longest, n);
    const std::vector<std::vector<uint32_t>> canon = equivalentStates(ev, longest);

    WinDistribution out;
    out.combinations = 1;
    for (int c = 0; c < cols; ++c)
        out.combinations *= set.stripLength(c);

    // The distinct windows of each column with the number of stops showing each.
    auto windowsOf = [&](int c) {
        std::map<std::vector<uint8_t>, double> w;
        for (int stop = 0; stop < set.stripLength(c); ++stop) {
            const uint8_t* p = set.window(c, stop);
            w[std::vector<uint8_t>(p, p + set.rows(c))] += 1;
        }
        return std::vector<std::pair<std::vector<uint8_t>, double>>(w.begin(), w.end());
    };

    // Each layer: the distinct states of all lines after the columns so far, with their combinations.
    using Key = std::u32string; // one entry per line, hashed by the library
    std::vector<std::pair<Key, double>> layer;
    layer.emplace_back(Key(static_cast<size_t>(lines), static_cast<char32_t>(ev.startState())), 1.0);
    const int states = ev.stateCount();
    const int ids = ev.symbolCount() + 1;
    // Per symbols still to come, one look-up from (state, id) to the merged next state, and for the
    // last column to the pay it ends in.
    std::vector<std::vector<uint32_t>> step(longest);
    std::vector<std::vector<double>> pay(longest);
    auto tables = [&](int r) {
        if (!step[r].empty()) return;
        step[r].resize(static_cast<size_t>(states) * ids);
        pay[r].resize(static_cast<size_t>(states) * ids);
        for (int st = 0; st < states; ++st)
            for (int id = 0; id < ids; ++id) {
                uint32_t t = canon[r][ev.next(st, id)];
                step[r][size_t(st) * ids + id] = t;
                pay[r][size_t(st) * ids + id] = ev.outcome(static_cast<int>(t)).amount;
            }
    };
    const int workers = std::max(1, std::min(threads, 64));
    // When every pay is a whole number and no sum of all lines' pays can pass 2^53, a grid's win is
    // exact in any order of addition.
    bool wholePays = true;
    for (int st = 0; st < states; ++st) {
        const double a = ev.outcome(st).amount;
        wholePays = wholePays && a == std::floor(a) && std::fabs(a) * lines < 9.0e15;
    }
    out.counts[0.0] = 0;
    for (int c = 0; c < cols; ++c) {
        const auto windows = windowsOf(c);
        const bool last = c == cols - 1;
        // Each line's table for this column (null once the line has ended) and the row it reads.
        std::vector<const uint32_t*> lineStep(lines, nullptr);
        std::vector<const double*> linePay(lines, nullptr);
        std::vector<int> lineRow(lines, 0);
        for (int l = 0; l < lines; ++l) {
            if (c >= length[l]) continue;
            int r = length[l] - c - 1;
            tables(r);
            lineStep[l] = step[r].data();
            linePay[l] = pay[r].data();
            lineRow[l] = row[size_t(l) * cols + c];
        }
        std::vector<double> endPay(ev.stateCount());
        for (int st = 0; st < states; ++st)
            endPay[st] = ev.outcome(st).amount;
        const bool grouped = last && wholePays && ids < static_cast<int>(windows.size());
        // The layer is split in fixed stretches between the workers; counts are whole numbers, so
        // merging them in any order gives the same sums.
        std::vector<std::unordered_map<Key, double, StatesHash>> following(last ? 0 : workers);
        std::vector<WinCounts> localWins(last ? workers : 0);
        auto run = [&](int w) {
            const size_t from = layer.size() * w / workers, to = layer.size() * (w + 1) / workers;
            Key next(static_cast<size_t>(lines), U'\0');
            std::vector<double> rowPay(grouped ? size_t(set.rows(c)) * ids : 0);
            for (size_t e = from; e < to; ++e) {
                const Key& cur = layer[e].first;
                const double count = layer[e].second;
                if (last && grouped) {
                    // Whole-number pays add up the same in any order: the pays of the lines reading
                    // each row of the last column, summed per symbol once, serve every window.
                    std::fill(rowPay.begin(), rowPay.end(), 0.0);
                    double ended = 0;
                    for (int l = 0; l < lines; ++l) {
                        if (!linePay[l]) {
                            ended += endPay[cur[l]];
                            continue;
                        }
                        const double* p = linePay[l] + size_t(cur[l]) * ids;
                        double* r = &rowPay[size_t(lineRow[l]) * ids];
                        for (int id = 0; id < ids; ++id)
                            r[id] += p[id];
                    }
                    const int rows = set.rows(c);
                    for (const auto& [window, stops] : windows) {
                        double total = ended;
                        for (int k = 0; k < rows; ++k)
                            total += rowPay[size_t(k) * ids + window[k]];
                        localWins[w].add(total > 0 ? total : 0.0, count * stops);
                    }
                    continue;
                }
                for (const auto& [window, stops] : windows) {
                    if (!last) {
                        for (int l = 0; l < lines; ++l)
                            next[l] = lineStep[l]
                                          ? static_cast<char32_t>(
                                                lineStep[l][size_t(cur[l]) * ids + window[lineRow[l]]])
                                          : cur[l];
                        following[w][next] += count * stops;
                        continue;
                    }
                    // Summed line by line in line order, as a grid's win is.
                    double total = 0;
                    for (int l = 0; l < lines; ++l)
                        total += linePay[l] ? linePay[l][size_t(cur[l]) * ids + window[lineRow[l]]]
                                            : endPay[cur[l]];
                    localWins[w].add(total > 0 ? total : 0.0, count * stops);
                }
            }
        };
        std::vector<std::thread> pool;
        for (int w = 1; w < workers; ++w)
            pool.emplace_back(run, w);
        run(0);
        for (auto& t : pool)
            t.join();
        if (last) {
            for (const auto& local : localWins)
                local.each([&](double amount, double count) { out.counts[amount] += count; });
            break;
        }
        std::unordered_map<Key, double, StatesHash> merged = std::move(following[0]);
        for (int w = 1; w < workers; ++w)
            for (auto& [key, count] : following[w])
                merged[key] += count;
        layer.assign(std::make_move_iterator(merged.begin()), std::make_move_iterator(merged.end()));
    }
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
