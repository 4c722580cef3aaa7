/*
 * Works out what a grid of symbol ids wins on each payline. The constructor gives every tag a
 * number, flattens the paylines into cell offsets and has build() compile the counting rule into a
 * state table, where each step is one lookup by state and symbol id. evaluateLine, evaluate and
 * winAmount walk that table when it exists and otherwise fall back to evaluateLineByRule, which
 * applies the same rule column by column. The rule is therefore written twice, in
 * evaluateLineByRule and in build(), and a change to one must be made in the other or results will
 * depend on whether the table was compiled.
 */
#include "game/slots/PayoutEvaluator.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>

#include "engine/core/Log.h"

namespace vm {

namespace {

// Tables whose automaton would grow past this many states are evaluated by the rule directly.
constexpr size_t kMaxStates = 1u << 16;
// Also the size of the id buffer in evaluate(), so the constructor must never keep a longer line.
constexpr int kMaxLineLength = 64;

// When two tags of a line pay the same, the longer run is the line's best (more symbols light up),
// then the tag whose pay-table row comes first. Only payouts above 0 count as wins.
bool better(const LineOutcome& a, const LineOutcome& b) {
    // Amount comes first, so a shorter run that pays more beats a longer one that pays less.
    if (a.amount != b.amount) return a.amount > b.amount;
    if (a.count != b.count) return a.count > b.count;
    return a.tag >= 0 && (b.tag < 0 || a.tag < b.tag);
}

// The state of the rule after some columns of a line. Runs that can never grow again are folded into
// the best outcome they give, so that lines which differ only in dead runs share one state.
struct RuleState {
    int column = 0;  // columns seen
    // True while the columns seen so far form an unbroken run of wilds from the first column.
    bool onlyWilds = false;
    // Leading wilds that no other tag has claimed yet; the first ordinary tag to follow adds them
    // to its own run.
    int pendingWilds = 0;
    std::vector<std::pair<int, int>> counts;  // tag -> run length, sorted by tag
    // The best payout among runs that have already ended and been removed from counts.
    LineOutcome settled;

    // Finds the tag's run or inserts one of length 0 in sorted place. INT32_MIN sorts before any
    // real length, so the search lands on the tag's own entry. An insertion can move the entries,
    // so a returned reference must not be kept across another call.
    int& count(int tag) {
        auto it = std::lower_bound(counts.begin(), counts.end(), std::make_pair(tag, INT32_MIN));
        if (it == counts.end() || it->first != tag) it = counts.insert(it, {tag, 0});
        return it->second;
    }
    int countOf(int tag) const {
        auto it = std::lower_bound(counts.begin(), counts.end(), std::make_pair(tag, INT32_MIN));
        return it != counts.end() && it->first == tag ? it->second : 0;
    }
    // The raw bytes of every field, used to recognise equal states. A new field that affects later
    // columns or the outcome must be added here, or different states would be merged. It relies on
    // counts being sorted, so that equal runs give equal bytes.
    std::string key() const {
        std::string k;
        auto put = [&](const void* p, size_t n) { k.append(static_cast<const char*>(p), n); };
        put(&column, sizeof column);
        put(&onlyWilds, sizeof onlyWilds);
        put(&pendingWilds, sizeof pendingWilds);
        for (const auto& c : counts) put(&c, sizeof c);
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
    for (const auto& w : wins) out.push_back(w.line);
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
    while (m_width < m_symbolCount + 1) m_width <<= 1, ++m_shift;
    // Tags: the pay table's rows in order, then tags that only symbols name (they pay nothing).
    for (const auto& row : table.tags) {
        // When a tag has several rows in the pay table the first one counts, and the later ones
        // take no number.
        if (tagIndex(row.tag) >= 0) continue;
        m_tagNames.push_back(row.tag);
        m_tagPayouts.push_back(row.payouts);
    }
    // Indexed by id, counted from 1; entry 0 stays without tags, so an empty cell extends no run.
    m_symbolTags.resize(m_symbolCount + 1);
    for (int id = 1; id <= m_symbolCount; ++id)
        for (const auto& tag : symbols[id - 1].tags) {
            int t = tagIndex(tag);
            if (t < 0) {
                t = static_cast<int>(m_tagNames.size());
                m_tagNames.push_back(tag);
                // An empty payout list keeps both tag vectors the same length and makes tagPayout
                // answer 0 for this tag.
                m_tagPayouts.emplace_back();
            }
            m_symbolTags[id].push_back(t);
        }
    // When nothing names "wild" this is -1, which equals no tag number, so the wild branches are
    // never taken.
    m_wildTag = tagIndex("wild");

    for (const auto& line : table.paylines) {
        std::vector<int> cells;
        for (int p : line) {
            // A position outside the grid ends the line there, and the cells before it are kept.
            // In a 15-cell grid, positions 1, 2, 99, 4 give the cells 0 and 1.
            if (p < 1 || p > gridCells || static_cast<int>(cells.size()) >= kMaxLineLength) break;
            cells.push_back(p - 1);
        }
        m_maxLength = std::max<int>(m_maxLength, static_cast<int>(cells.size()));
        // Lines that end up empty are kept too, since evaluate() derives the payline's number from
        // its index.
        m_linePositions.push_back(std::move(cells));
    }
    m_uniformLength = m_linePositions.empty() ? 0 : static_cast<int>(m_linePositions.front().size());
    for (const auto& cells : m_linePositions) {
        // Once lengths differ this becomes 0 and stays 0, which sends winAmount to its general
        // loop.
        if (static_cast<int>(cells.size()) != m_uniformLength) m_uniformLength = 0;
        m_lineLength.push_back(static_cast<uint8_t>(cells.size()));
    }
    // One row of m_maxLength offsets for each line; the unused tail of a shorter line is never
    // read because m_lineLength bounds the walk. The minimum of 1 leaves an element to take the
    // address of even when all lines are empty.
    m_lineOffsets.assign(m_linePositions.size() * std::max(m_maxLength, 1), 0);
    for (size_t l = 0; l < m_linePositions.size(); ++l)
        for (size_t k = 0; k < m_linePositions[l].size(); ++k)
            m_lineOffsets[l * m_maxLength + k] = static_cast<uint16_t>(m_linePositions[l][k]);
    build(m_maxLength);
}

int PayoutEvaluator::tagIndex(std::string_view tag) const {
    for (size_t i = 0; i < m_tagNames.size(); ++i)
        if (m_tagNames[i] == tag) return static_cast<int>(i);
    return -1;
}

// The list starts at a run of one. With payouts 0, 5, 20 a run of 3 pays 20, while runs of 0 or 4
// pay 0.
double PayoutEvaluator::tagPayout(int tag, int count) const {
    const auto& list = m_tagPayouts[tag];
    return count >= 1 && count <= static_cast<int>(list.size()) ? list[count - 1] : 0.0;
}

// A run must start at the first column and stay unbroken, with wilds standing in for any tag. For
// wild, wild, A, wild, A the wild run stops at 2, A takes both pending wilds and becomes 3, the
// next wild lifts it to 4 and the last A to 5. The winner is then the better of A at 5 and wild at
// 2, by their payouts.
LineOutcome PayoutEvaluator::evaluateLineByRule(std::span<const uint8_t> ids) const {
    std::map<int, int> counts;
    int pendingWilds = 0;
    bool onlyWilds = false;
    for (size_t k = 0; k < ids.size(); ++k) {
        const auto& tags = m_symbolTags[clampId(ids[k])];
        const int previous = static_cast<int>(k);  // the 1-based number of the column before this one
        for (int t : tags) {
            if (k == 0) {
                counts[t] = 1;
                if (t == m_wildTag) ++pendingWilds, onlyWilds = true;
            } else if (t == m_wildTag && onlyWilds) {
                ++counts[t];
                ++pendingWilds;
            } else if (t == m_wildTag) {
                // A wild after an ordinary symbol extends just the runs that reach the previous
                // column; shorter ones are already broken.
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
        // The test on counts[t] above creates entries of 0 for tags that never had a run; they are
        // passed over here.
        if (c <= 0) continue;
        LineOutcome o{tagPayout(tag, c), c, tag};
        if (o.amount > 0 && better(o, best)) best = o;
    }
    return best;
}

// Explores every state reachable from the empty line, giving each distinct one a number. The list
// grows while the loop runs over it, and the loop ends when no new state turns up. The member
// tables are filled only at the end, so giving up midway leaves none of them half built.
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
    // The empty line must be interned first: walks start at state 0.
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
        // No line is longer than maxLength, so a full-length state leads back to itself. This also
        // keeps the number of states finite.
        if (states[s].column >= maxLength) {
            for (int id = 0; id < m_width; ++id) next[s * m_width + id] = static_cast<uint32_t>(s);
            continue;
        }
        for (int id = 0; id < m_width; ++id) {
            // A copy, not a reference: intern() appends to states and may move its elements.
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
                    // Runs that reach the current column stay live. A shorter one leaves only its
                    // payout behind, and only if that beats what is already settled. While
                    // onlyWilds holds nothing is dropped, because the pending wilds may still pass
                    // to another tag.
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
    // Every state gets an outcome, not just the full-length ones, so a walk may stop after any
    // column and short lines need no padding.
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
    for (auto& n : next) n *= static_cast<uint32_t>(m_width);
    m_next = std::move(next);
}

LineOutcome PayoutEvaluator::evaluateLine(std::span<const uint8_t> ids) const {
    // Past m_maxLength the table only loops in place and would ignore the extra columns, so longer
    // input goes to the rule.
    if (!compiled() || static_cast<int>(ids.size()) > m_maxLength) return evaluateLineByRule(ids);
    uint32_t s = 0;
    for (uint8_t id : ids) s = m_next[s + clampId(id)];
    return m_outcome[s >> m_shift];
}

namespace {
template <int L>
inline uint32_t walkLine(const uint32_t* next, const uint16_t* off, const uint8_t* grid) {
    uint32_t s = 0;
    for (int k = 0; k < L; ++k) s = next[s + grid[off[k]]];
    return s;
}
} // namespace

// Clears out first, so one result object can be reused for many grids. A grid shorter than the
// configured cell count is read as if the rest were empty.
void PayoutEvaluator::evaluate(std::span<const uint8_t> grid, PayoutResult& out) const {
    out.clear();
    uint8_t cells[256];
    const int n = std::min<int>(m_gridCells, 256);
    // Clamping once here lets the walks below index the table without checking each id.
    for (int i = 0; i < n; ++i) cells[i] = i < static_cast<int>(grid.size()) ? static_cast<uint8_t>(clampId(grid[i])) : 0;
    const int lines = lineCount();
    for (int l = 0; l < lines; ++l) {
        LineOutcome o;
        if (compiled()) {
            uint32_t s = 0;
            const uint16_t* off = &m_lineOffsets[l * m_maxLength];
            for (int k = 0; k < m_lineLength[l]; ++k) s = m_next[s + cells[off[k]]];
            o = m_outcome[s >> m_shift];
        } else {
            uint8_t ids[kMaxLineLength];
            for (int k = 0; k < m_lineLength[l]; ++k) ids[k] = cells[m_lineOffsets[l * m_maxLength + k]];
            o = evaluateLineByRule({ids, m_lineLength[l]});
        }
        if (!o.wins()) continue;
        // Payline numbers count from 1, the numbering PayoutResult::line() searches by.
        out.wins.push_back({l + 1, o.count, o.amount, o.tag});
        out.winAmount += o.amount;
        if (o.count == 5) out.fiveOfKind = true;
    }
}

PayoutResult PayoutEvaluator::evaluate(std::span<const uint8_t> grid) const {
    PayoutResult r;
    evaluate(grid, r);
    return r;
}

// Gives only the total, without collecting wins. The compiled path reads the grid directly with no
// clamping, so the caller must supply a value for each configured cell and keep every id below
// m_width.
double PayoutEvaluator::winAmount(const uint8_t* grid) const {
    const int lines = lineCount();
    if (!compiled()) {
        PayoutResult r;
        evaluate({grid, static_cast<size_t>(m_gridCells)}, r);
        return r.winAmount;
    }
    const uint32_t* next = m_next.data();
    const uint16_t* off = m_lineOffsets.data();
    const double* amount = m_amount.data();
    const int sh = m_shift;
    double total = 0;
    switch (m_uniformLength) {
    case 3:
        // A uniform length equals m_maxLength, so the fixed stride matches the layout of
        // m_lineOffsets. The constant length also lets walkLine be compiled without a variable
        // loop bound.
        for (int l = 0; l < lines; ++l) total += amount[walkLine<3>(next, off + l * 3, grid) >> sh];
        return total;
    case 5:
        for (int l = 0; l < lines; ++l) total += amount[walkLine<5>(next, off + l * 5, grid) >> sh];
        return total;
    // Covers mixed lengths, where m_uniformLength is 0, and uniform lengths without a case of
    // their own.
    default:
        for (int l = 0; l < lines; ++l) {
            uint32_t s = 0;
            const uint16_t* o = off + l * m_maxLength;
            for (int k = 0; k < m_lineLength[l]; ++k) s = next[s + grid[o[k]]];
            total += amount[s >> sh];
        }
        return total;
    }
}

} // namespace vm
