#include "game/slots/payoutEvaluator.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>

#include "engine/core/Log.h"

namespace vm {

namespace {

// Tables whose automaton would grow past this many states are evaluated by the rule directly.
constexpr size_t kMaxStates = 1u << 16;
constexpr int kMaxLineLength = 64;

// When two tags of a line pay the same, the longer run is the line's best (more symbols light up),
// then the tag whose pay-table row comes first. Only payouts above 0 count as wins.
bool better(const LineOutcome& a, const LineOutcome& b) {
    if (a.amount != b.amount) return a.amount > b.amount;
    if (a.count != b.count) return a.count > b.count;
    return a.tag >= 0 && (b.tag < 0 || a.tag < b.tag);
}

// The state of the rule after some columns of a line. Runs that can never grow again are folded into
// the best outcome they give, so that lines which differ only in dead runs share one state.
struct RuleState {
    int column = 0; // columns seen
    bool onlyWilds = false;
    int pendingWilds = 0;
    std::vector<std::pair<int, int>> counts; // tag -> run length, sorted by tag
    LineOutcome settled;

    int& count(int tag) {
        auto it = std::lower_bound(counts.begin(), counts.end(), std::make_pair(tag, INT32_MIN));
        if (it == counts.end() || it->first != tag) it = counts.insert(it, {tag, 0});
        return it->second;
    }
    int countOf(int tag) const {
        auto it = std::lower_bound(counts.begin(), counts.end(), std::make_pair(tag, INT32_MIN));
        return it != counts.end() && it->first == tag ? it->second : 0;
    }
    std::string key() const {
        std::string k;
        auto put = [&](const void* p, size_t n) { k.append(static_cast<const char*>(p), n); };
        put(&column, sizeof column);
        put(&onlyWilds, sizeof onlyWilds);
        put(&pendingWilds, sizeof pendingWilds);
        for (const auto& c : counts)
            put(&c, sizeof c);
        put(&settled.amount, sizeof settled.amount);
        put(&settled.count, sizeof settled.count);
        put(&settled.tag, sizeof settled.tag);
        return k;
    }
};

} // namespace

std::vector<int> PayoutResult::winningPaylines() const {
    std::vector<int> out;
    out.reserve(wins.size());
    for (const auto& w : wins)
        out.push_back(w.line);
    return out;
}

const LineWin* PayoutResult::line(int lineNumber) const {
    for (const auto& w : wins)
        if (w.line == lineNumber) return &w;
    return nullptr;
}

PayoutEvaluator::PayoutEvaluator(const std::vector<SymbolConfig>& symbols, const PayTableConfig& table,
                                 int gridCells)
    : m_symbolCount(std::min<int>(static_cast<int>(symbols.size()), 255)), m_gridCells(gridCells) {
    // Rows of the transition table are a power of two wide so a state number is a shift away from its
    // row; ids between symbolCount and the width read as empty cells.
    m_width = 1;
    while (m_width < m_symbolCount + 1)
        m_width <<= 1, ++m_shift;
    // Tags: the pay table's rows in order, then tags that only symbols name (they pay nothing).
    for (const auto& row : table.tags) {
        if (tagIndex(row.tag) >= 0) continue;
        m_tagNames.push_back(row.tag);
        m_tagPayouts.push_back(row.payouts);
    }
    m_symbolTags.resize(m_symbolCount + 1);
    for (int id = 1; id <= m_symbolCount; ++id)
        for (const auto& tag : symbols[id - 1].tags) {
            int t = tagIndex(tag);
            if (t < 0) {
                t = static_cast<int>(m_tagNames.size());
                m_tagNames.push_back(tag);
                m_tagPayouts.emplace_back();
            }
            m_symbolTags[id].push_back(t);
        }
    m_wildTag = tagIndex("wild");

    for (const auto& line : table.paylines) {
        std::vector<int> cells;
        for (int p : line) {
            if (p < 1 || p > gridCells || static_cast<int>(cells.size()) >= kMaxLineLength) break;
            cells.push_back(p - 1);
        }
        m_maxLength = std::max<int>(m_maxLength, static_cast<int>(cells.size()));
        m_linePositions.push_back(std::move(cells));
    }
    m_uniformLength = m_linePositions.empty() ? 0 : static_cast<int>(m_linePositions.front().size());
    for (const auto& cells : m_linePositions) {
        if (static_cast<int>(cells.size()) != m_uniformLength) m_uniformLength = 0;
        m_lineLength.push_back(static_cast<uint8_t>(cells.size()));
    }
    m_lineOffsets.assign(m_linePositions.size() * std::max(m_maxLength, 1), 0);
    for (size_t l = 0; l < m_linePositions.size(); ++l)
        for (size_t k = 0; k < m_linePositions[l].size(); ++k)
            m_lineOffsets[l * m_maxLength + k] = static_cast<uint32_t>(m_linePositions[l][k]);
    // Packed cells serve the lengths the walks are unrolled for (3 and 5) on grids of up to 256 cells.
    if (m_uniformLength != 3 && m_uniformLength != 5) m_uniformLength = 0;
    m_linePacked.assign(m_linePositions.size(), 0);
    for (size_t l = 0; l < m_linePositions.size(); ++l)
        for (size_t k = 0; k < m_linePositions[l].size() && k < 8; ++k)
            m_linePacked[l] |= static_cast<uint64_t>(m_linePositions[l][k] & 0xff) << (8 * k);
    if (gridCells > 256) m_uniformLength = 0;
    build(m_maxLength);
    buildJoint();
    buildFilter();
}

namespace {
constexpr int kFilterMaxCols = 3;
constexpr size_t kFilterMaxBytes = size_t(1) << 20;
// The proof visits (state, labels) pairs times symbols; a table that needs more steps goes without.
constexpr size_t kFilterMaxSteps = size_t(1) << 22;
} // namespace

bool PayoutEvaluator::filterHolds(int cols, const std::vector<uint64_t>& labelBits,
                                  const std::vector<uint8_t>& live) const {
    // Every (state, labels still shown by all cells so far) after `cols` symbols: a state that can
    // still pay must keep some label.
    // A pair is the state number above 16 bits of labels; the start state shows every label.
    std::vector<uint64_t> level{0xffff}, following;
    std::unordered_map<uint64_t, char> seen;
    size_t steps = 0;
    for (int k = 0; k < cols; ++k) {
        seen.clear();
        following.clear();
        for (uint64_t pair : level) {
            steps += static_cast<size_t>(m_symbolCount) + 1;
            if (steps > kFilterMaxSteps) return false;
            const uint32_t st = static_cast<uint32_t>(pair >> 16);
            const uint64_t labels = pair & 0xffff;
            for (int id = 0; id <= m_symbolCount; ++id) {
                const uint64_t to =
                    static_cast<uint64_t>(next(static_cast<int>(st), id)) << 16 | (labels & labelBits[id]);
                if (seen.emplace(to, 0).second) following.push_back(to);
            }
        }
        std::swap(level, following);
    }
    for (uint64_t pair : level)
        if ((pair & 0xffff) == 0 && live[pair >> 16]) return false;
    return true;
}

void PayoutEvaluator::buildFilter() {
    const int lines = lineCount();
    if (!compiled() || lines == 0 || lines > 64 || m_maxLength == 0) return;
    // The labels: every tag that pays something somewhere.
    std::vector<int> labelTags;
    for (size_t t = 0; t < m_tagNames.size(); ++t)
        for (double p : m_tagPayouts[t])
            if (p > 0) {
                labelTags.push_back(static_cast<int>(t));
                break;
            }
    if (labelTags.size() > 16) return;
    const int words = labelTags.size() <= 4 ? 4 : labelTags.size() <= 8 ? 8 : 16;
    // A symbol without tags (an empty cell) lets wilds at the start of a line run on past it, so it
    // stands with every label.
    std::vector<uint64_t> labelBits(m_width, 0);
    for (int id = 0; id < m_width; ++id) {
        if (m_symbolTags[clampId(id)].empty()) labelBits[id] = (uint64_t(1) << labelTags.size()) - 1;
        for (int t : m_symbolTags[clampId(id)])
            for (size_t l = 0; l < labelTags.size(); ++l)
                if (t == labelTags[l] || t == m_wildTag) labelBits[id] |= uint64_t(1) << l;
    }
    // Which states can still reach a pay. States come in the order they were found, column by
    // column, so every state a symbol leads to (other than itself, once a line is done) comes later.
    const int states = stateCount();
    std::vector<uint8_t> live(states, 0);
    for (int s = states - 1; s >= 0; --s) {
        bool l = m_amount[s] > 0;
        for (int id = 0; !l && id <= m_symbolCount; ++id) {
            const int t = next(s, id);
            l = t != s && live[t];
        }
        live[s] = l;
    }
    for (int cols = std::min(kFilterMaxCols, m_maxLength); cols >= 1; --cols) {
        if (!filterHolds(cols, labelBits, live)) continue;
        std::vector<std::vector<uint16_t>> cells(cols);
        std::vector<size_t> base(cols, 0);
        uint64_t unfiltered = 0;
        size_t total = 0;
        for (int k = 0; k < cols; ++k) {
            for (int l = 0; l < lines; ++l) {
                const auto& pos = m_linePositions[l];
                if (static_cast<int>(pos.size()) < cols) continue;
                if (std::find(cells[k].begin(), cells[k].end(), pos[k]) == cells[k].end())
                    cells[k].push_back(static_cast<uint16_t>(pos[k]));
            }
            base[k] = total;
            total += cells[k].size() * static_cast<size_t>(m_width) * static_cast<size_t>(words);
        }
        if (total * sizeof(uint64_t) > kFilterMaxBytes) return;
        std::vector<uint64_t> masks(total, 0);
        for (int l = 0; l < lines; ++l) {
            const auto& pos = m_linePositions[l];
            if (static_cast<int>(pos.size()) < cols) {
                unfiltered |= uint64_t(1) << l;
                continue;
            }
            for (int k = 0; k < cols; ++k) {
                const size_t i = std::find(cells[k].begin(), cells[k].end(), pos[k]) - cells[k].begin();
                for (int id = 0; id < m_width; ++id)
                    for (size_t lab = 0; lab < labelTags.size(); ++lab)
                        if (labelBits[id] >> lab & 1)
                            masks[base[k] + ((i << m_shift) + id) * words + lab] |= uint64_t(1) << l;
            }
        }
        m_filterCols = cols;
        m_filterWords = words;
        m_unfiltered = unfiltered;
        m_filterCells = std::move(cells);
        m_filterBase = std::move(base);
        m_filterMasks = std::move(masks);
        return;
    }
}

namespace {
// Two words of line masks, so the labels' masks are combined a register pair at a time.
using MaskPair = uint64_t __attribute__((vector_size(16)));
} // namespace

template <int W> uint64_t PayoutEvaluator::candidates(const uint8_t* grid) const {
    constexpr int P = W / 2;
    MaskPair all[P];
    for (int p = 0; p < P; ++p)
        all[p] = ~MaskPair{};
    for (int k = 0; k < m_filterCols; ++k) {
        MaskPair shown[P] = {};
        const auto& cells = m_filterCells[k];
        const uint64_t* base = m_filterMasks.data() + m_filterBase[k];
        const size_t n = cells.size();
        for (size_t i = 0; i < n; ++i) {
            const uint64_t* m = base + ((i << m_shift) + grid[cells[i]]) * W;
#pragma GCC unroll 8
            for (int p = 0; p < P; ++p) {
                MaskPair v;
                std::memcpy(&v, m + 2 * p, sizeof v);
                shown[p] |= v;
            }
        }
#pragma GCC unroll 8
        for (int p = 0; p < P; ++p)
            all[p] &= shown[p];
    }
    MaskPair any = all[0];
    for (int p = 1; p < P; ++p)
        any |= all[p];
    return m_unfiltered | any[0] | any[1];
}

uint64_t PayoutEvaluator::candidateLines(const uint8_t* grid) const {
    switch (m_filterWords) {
    case 4:
        return candidates<4>(grid);
    case 8:
        return candidates<8>(grid);
    case 16:
        return candidates<16>(grid);
    default:
        return lineCount() >= 64 ? ~uint64_t(0) : (uint64_t(1) << lineCount()) - 1;
    }
}

void PayoutEvaluator::buildJoint() {
    if (!compiled() || m_uniformLength == 0 || lineCount() > 1024) return;
    // At most 4096 entries (16 KB), so the table stays in the first-level cache beside the rest.
    int j = m_width <= 16 ? 3 : m_width <= 64 ? 2 : 0;
    j = std::min(j, m_uniformLength);
    if (j < 2) return;
    m_jointCols = j;
    const size_t entries = size_t(1) << (m_shift * j);
    m_joint.resize(entries);
    for (size_t idx = 0; idx < entries; ++idx) {
        uint32_t st = 0;
        for (int k = j - 1; k >= 0; --k)
            st = m_next[st + ((idx >> (m_shift * k)) & (m_width - 1))];
        m_joint[idx] = st;
    }
    std::map<std::vector<int>, int> prefixes;
    for (const auto& cells : m_linePositions) {
        std::vector<int> head(cells.begin(), cells.begin() + j);
        auto [it, added] = prefixes.emplace(head, static_cast<int>(prefixes.size()));
        if (added)
            for (int c : head)
                m_prefixCells.push_back(static_cast<uint16_t>(c));
        m_linePrefix.push_back(static_cast<uint16_t>(it->second));
        uint64_t rest = 0;
        for (int k = j; k < static_cast<int>(cells.size()); ++k)
            rest |= static_cast<uint64_t>(cells[k] & 0xff) << (8 * (k - j));
        m_lineRest.push_back(rest);
    }
}

int PayoutEvaluator::tagIndex(std::string_view tag) const {
    for (size_t i = 0; i < m_tagNames.size(); ++i)
        if (m_tagNames[i] == tag) return static_cast<int>(i);
    return -1;
}

double PayoutEvaluator::tagPayout(int tag, int count) const {
    const auto& list = m_tagPayouts[tag];
    return count >= 1 && count <= static_cast<int>(list.size()) ? list[count - 1] : 0.0;
}

LineOutcome PayoutEvaluator::evaluateLineByRule(std::span<const uint8_t> ids) const {
    std::map<int, int> counts;
    int pendingWilds = 0;
    bool onlyWilds = false;
    for (size_t k = 0; k < ids.size(); ++k) {
        const auto& tags = m_symbolTags[clampId(ids[k])];
        const int previous = static_cast<int>(k); // the 1-based number of the column before this one
        for (int t : tags) {
            if (k == 0) {
                counts[t] = 1;
                if (t == m_wildTag) ++pendingWilds, onlyWilds = true;
            } else if (t == m_wildTag && onlyWilds) {
                ++counts[t];
                ++pendingWilds;
            } else if (t == m_wildTag) {
                for (auto& [tag, c] : counts)
                    if (c == previous) ++c;
            } else if (onlyWilds || counts[t] + pendingWilds == previous) {
                counts[t] += pendingWilds + 1;
                pendingWilds = 0;
                onlyWilds = false;
            }
        }
    }
    LineOutcome best;
    for (const auto& [tag, c] : counts) {
        if (c <= 0) continue;
        LineOutcome o{tagPayout(tag, c), c, tag};
        if (o.amount > 0 && better(o, best)) best = o;
    }
    return best;
}

void PayoutEvaluator::build(int maxLength) {
    std::unordered_map<std::string, int> index;
    std::vector<RuleState> states;
    auto intern = [&](RuleState&& s) -> int {
        auto key = s.key();
        auto it = index.find(key);
        if (it != index.end()) return it->second;
        int id = static_cast<int>(states.size());
        index.emplace(std::move(key), id);
        states.push_back(std::move(s));
        return id;
    };
    intern(RuleState{});
    std::vector<uint32_t> next;
    for (size_t s = 0; s < states.size(); ++s) {
        if (states.size() > kMaxStates) {
            eng::Log::warning("Payouts: the pay table needs too many evaluation states; evaluating by rule");
            m_next.clear();
            m_outcome.clear();
            return;
        }
        next.resize((s + 1) * m_width, 0);
        if (states[s].column >= maxLength) {
            for (int id = 0; id < m_width; ++id)
                next[s * m_width + id] = static_cast<uint32_t>(s);
            continue;
        }
        for (int id = 0; id < m_width; ++id) {
            RuleState n = states[s];
            const int previous = n.column;
            for (int t : m_symbolTags[clampId(id)]) {
                if (previous == 0) {
                    n.count(t) = 1;
                    if (t == m_wildTag) ++n.pendingWilds, n.onlyWilds = true;
                } else if (t == m_wildTag && n.onlyWilds) {
                    ++n.count(t);
                    ++n.pendingWilds;
                } else if (t == m_wildTag) {
                    for (auto& [tag, c] : n.counts)
                        if (c == previous) ++c;
                } else if (n.onlyWilds || n.countOf(t) + n.pendingWilds == previous) {
                    n.count(t) += n.pendingWilds + 1;
                    n.pendingWilds = 0;
                    n.onlyWilds = false;
                }
            }
            n.column = previous + 1;
            // Once no wild is pending, a run shorter than the columns seen can never grow again.
            if (!n.onlyWilds) {
                std::vector<std::pair<int, int>> live;
                for (const auto& [tag, c] : n.counts) {
                    if (c >= n.column) {
                        live.push_back({tag, c});
                        continue;
                    }
                    LineOutcome o{tagPayout(tag, c), c, tag};
                    if (o.amount > 0 && better(o, n.settled)) n.settled = o;
                }
                n.counts = std::move(live);
            }
            next[s * m_width + id] = static_cast<uint32_t>(intern(std::move(n)));
        }
    }
    m_outcome.resize(states.size());
    m_amount.resize(states.size());
    for (size_t s = 0; s < states.size(); ++s) {
        LineOutcome best = states[s].settled;
        for (const auto& [tag, c] : states[s].counts) {
            if (c <= 0) continue;
            LineOutcome o{tagPayout(tag, c), c, tag};
            if (o.amount > 0 && better(o, best)) best = o;
        }
        m_outcome[s] = best;
        m_amount[s] = best.amount;
    }
    // Store targets premultiplied by the width: one add per column when walking.
    for (auto& n : next)
        n *= static_cast<uint32_t>(m_width);
    m_next = std::move(next);
}

LineOutcome PayoutEvaluator::evaluateLine(std::span<const uint8_t> ids) const {
    if (!compiled() || static_cast<int>(ids.size()) > m_maxLength) return evaluateLineByRule(ids);
    uint32_t s = 0;
    for (uint8_t id : ids)
        s = m_next[s + clampId(id)];
    return m_outcome[s >> m_shift];
}

namespace {
// A line's cells packed one byte each into a word: one load per line instead of one per cell.
template <int L> inline uint32_t walkPacked(const uint32_t* next, uint64_t cells, const uint8_t* grid) {
    uint32_t s = next[grid[cells & 0xff]];
    for (int k = 1; k < L; ++k)
        s = next[s + grid[(cells >> (8 * k)) & 0xff]];
    return s;
}
constexpr int kMaxFastLines = 1024;
} // namespace

uint32_t PayoutEvaluator::walk(int line, const uint8_t* grid) const {
    const uint32_t* next = m_next.data();
    switch (m_uniformLength) {
    case 3:
        return walkPacked<3>(next, m_linePacked[line], grid);
    case 5:
        return walkPacked<5>(next, m_linePacked[line], grid);
    default: {
        uint32_t s = 0;
        const uint32_t* o = &m_lineOffsets[line * m_maxLength];
        for (int k = 0; k < m_lineLength[line]; ++k)
            s = next[s + grid[o[k]]];
        return s;
    }
    }
}

template <int L, int J> void PayoutEvaluator::walkAllJoint(const uint8_t* grid, uint32_t* states) const {
    uint32_t head[kMaxFastLines];
    const int prefixes = static_cast<int>(m_prefixCells.size()) / J;
    const uint16_t* pc = m_prefixCells.data();
    const int sh = m_shift;
    for (int u = 0; u < prefixes; ++u) {
        uint32_t idx = 0;
        for (int k = 0; k < J; ++k)
            idx = (idx << sh) | grid[pc[u * J + k]];
        head[u] = m_joint[idx];
    }
    const uint32_t* next = m_next.data();
    const int lines = lineCount();
    for (int l = 0; l < lines; ++l) {
        uint32_t s = head[m_linePrefix[l]];
        const uint64_t rest = m_lineRest[l];
        for (int k = 0; k < L - J; ++k)
            s = next[s + grid[(rest >> (8 * k)) & 0xff]];
        states[l] = s;
    }
}

void PayoutEvaluator::walkAll(const uint8_t* grid, uint32_t* states) const {
    switch (m_uniformLength * 10 + m_jointCols) {
    case 33:
        return walkAllJoint<3, 3>(grid, states);
    case 32:
        return walkAllJoint<3, 2>(grid, states);
    case 53:
        return walkAllJoint<5, 3>(grid, states);
    case 52:
        return walkAllJoint<5, 2>(grid, states);
    default:
        for (int l = 0; l < lineCount(); ++l)
            states[l] = walk(l, grid);
    }
}

void PayoutEvaluator::evaluate(std::span<const uint8_t> grid, PayoutResult& out) const {
    out.clear();
    // Ids outside the symbol list, and cells past the end of a short grid, read as empty cells.
    uint8_t small[256];
    std::vector<uint8_t> large; // only for grids past the usual size that need cleaning
    const uint8_t* g = grid.data();
    const int n = std::max(m_gridCells, 0);
    bool clean = static_cast<int>(grid.size()) >= n;
    for (int i = 0; clean && i < n; ++i)
        clean = grid[i] <= m_symbolCount;
    if (!clean) {
        uint8_t* cells = small;
        if (n > 256) {
            large.resize(n);
            cells = large.data();
        }
        for (int i = 0; i < n; ++i)
            cells[i] = i < static_cast<int>(grid.size()) ? static_cast<uint8_t>(clampId(grid[i])) : 0;
        g = cells;
    }
    const int lines = lineCount();
    if (filtered()) {
        // Lines the quick test rules out pay nothing; the others are walked in line order.
        for (uint64_t c = candidateLines(g); c; c &= c - 1) {
            const int l = std::countr_zero(c);
            const LineOutcome& o = m_outcome[walk(l, g) >> m_shift];
            if (!(o.amount > 0)) continue;
            out.wins.push_back({l + 1, o.count, o.amount, o.tag});
            out.winAmount += o.amount;
            out.fiveOfKind |= o.count == 5;
        }
        return;
    }
    if (!compiled() || lines > kMaxFastLines) {
        for (int l = 0; l < lines; ++l) {
            LineOutcome o;
            if (compiled()) {
                o = m_outcome[walk(l, g) >> m_shift];
            } else {
                uint8_t ids[kMaxLineLength];
                for (int k = 0; k < m_lineLength[l]; ++k)
                    ids[k] = g[m_lineOffsets[l * m_maxLength + k]];
                o = evaluateLineByRule({ids, m_lineLength[l]});
            }
            if (!o.wins()) continue;
            out.wins.push_back({l + 1, o.count, o.amount, o.tag});
            out.winAmount += o.amount;
            if (o.count == 5) out.fiveOfKind = true;
        }
        return;
    }
    // All lines first (independent chains the processor overlaps), then the few that won.
    uint32_t states[kMaxFastLines];
    walkAll(g, states);
    for (int l = 0; l < lines; ++l) {
        const LineOutcome& o = m_outcome[states[l] >> m_shift];
        if (!(o.amount > 0)) continue;
        out.wins.push_back({l + 1, o.count, o.amount, o.tag});
        out.winAmount += o.amount;
        out.fiveOfKind |= o.count == 5;
    }
}

PayoutResult PayoutEvaluator::evaluate(std::span<const uint8_t> grid) const {
    PayoutResult r;
    evaluate(grid, r);
    return r;
}

double PayoutEvaluator::winAmount(const uint8_t* grid) const {
    if (filtered()) return amountOfLines(candidateLines(grid), grid);
    const int lines = lineCount();
    if (!compiled()) {
        PayoutResult r;
        evaluate({grid, static_cast<size_t>(m_gridCells)}, r);
        return r.winAmount;
    }
    if (lines <= kMaxFastLines) {
        uint32_t states[kMaxFastLines];
        walkAll(grid, states);
        const double* amount = m_amount.data();
        double total = 0;
        for (int l = 0; l < lines; ++l)
            total += amount[states[l] >> m_shift];
        return total;
    }
    double total = 0;
    for (int l = 0; l < lines; ++l)
        total += m_amount[walk(l, grid) >> m_shift];
    return total;
}

} // namespace vm
