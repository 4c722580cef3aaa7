#pragma once
// What a stopped grid pays. The rule reads each pay line from its leftmost column: a run of one tag
// counts while it stays unbroken, wilds at the start of a line join the first other symbol after them,
// wilds after a matched symbol extend every run still unbroken, and the line pays the best of its
// tags' payouts (multiples of the bet).
//
// The rule only ever looks at the line's symbols one column at a time, so for one symbol list and one
// pay table it compiles into a small automaton: a state per distinct "what has been seen so far", a
// transition per symbol, and each state's line outcome. Evaluating a line is then one table step per
// column with no allocation, and the exact figures of slotmath walk the same automaton with
// probabilities instead of symbols.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "game/slots/machineConfig.h"

namespace vm {

// The outcome of one line: the payout of its best tag, that tag's run length and the tag's index in
// the evaluator's tag list (-1 when the line pays nothing).
struct LineOutcome {
    double amount = 0;
    int count = 0;
    int tag = -1;

    bool wins() const { return amount > 0; }
    bool operator==(const LineOutcome&) const = default;
};

struct LineWin {
    int line = 0;       // 1-based line number
    int iconsInRow = 0; // symbols in a row from column 1 that paid
    double amount = 0;  // the line's payout, a multiple of the bet
    int tag = -1;
};

// The evaluation record of one grid. Reused between calls: clear() keeps the capacity, so evaluating
// into the same record never allocates after the first grid.
struct PayoutResult {
    std::vector<LineWin> wins; // ascending line numbers
    double winAmount = 0;
    bool fiveOfKind = false;

    void clear() {
        wins.clear();
        winAmount = 0;
        fiveOfKind = false;
    }
    std::vector<int> winningPaylines() const;
    const LineWin* line(int lineNumber) const; // null when that line did not win
};

class PayoutEvaluator {
  public:
    // Compiles the pay table and pay lines for a symbol list and a grid of `gridCells` visible cells.
    // A line position outside the grid ends that line there (the configuration check reports it).
    PayoutEvaluator(const std::vector<SymbolConfig>& symbols, const PayTableConfig& table, int gridCells);

    int symbolCount() const { return m_symbolCount; }
    int gridCells() const { return m_gridCells; }
    int lineCount() const { return static_cast<int>(m_lineLength.size()); }
    const std::vector<std::string>& tagNames() const { return m_tagNames; }
    int tagIndex(std::string_view tag) const; // -1 when unknown

    // grid: one symbol id (1-based) per visible cell, column by column, top to bottom. An id of 0 or
    // above symbolCount() stands for an empty cell.
    void evaluate(std::span<const uint8_t> grid, PayoutResult& out) const;
    PayoutResult evaluate(std::span<const uint8_t> grid) const;
    // The win of the grid only; ids must be valid (1..symbolCount). The simulation's inner loop.
    double winAmount(const uint8_t* grid) const;
    // One line given as its symbol ids from column 1 on.
    LineOutcome evaluateLine(std::span<const uint8_t> ids) const;

    // The automaton, for exact calculations over symbol frequencies.
    bool compiled() const { return !m_next.empty(); }
    int stateCount() const { return static_cast<int>(m_outcome.size()); }
    int startState() const { return 0; }
    int next(int state, int id) const {
        return static_cast<int>(m_next[(state << m_shift) + clampId(id)] >> m_shift);
    }
    const LineOutcome& outcome(int state) const { return m_outcome[state]; }
    const std::vector<int>& linePositions(int line) const { return m_linePositions[line]; } // 0-based cells

    // The rule as written, step by step with a map of runs: the reference the automaton is checked
    // against, and the path used when a pathological table would need too many states.
    LineOutcome evaluateLineByRule(std::span<const uint8_t> ids) const;

  private:
    int clampId(int id) const { return id >= 1 && id <= m_symbolCount ? id : 0; }
    double tagPayout(int tag, int count) const;
    void build(int maxLength);
    uint32_t walk(int line, const uint8_t* grid) const; // the line's final state, premultiplied
    // Final states of every line into states[]; lines sharing their first cells share that work.
    void walkAll(const uint8_t* grid, uint32_t* states) const;
    template <int L, int J> void walkAllJoint(const uint8_t* grid, uint32_t* states) const;
    void buildJoint();

    int m_symbolCount = 0;
    int m_gridCells = 0;
    int m_width = 0; // at least symbolCount + 1: column 0 of the table is the empty cell
    int m_shift = 0; // log2 of m_width
    int m_wildTag = -1;
    std::vector<std::string> m_tagNames;
    std::vector<std::vector<double>> m_tagPayouts; // per tag
    std::vector<std::vector<int>> m_symbolTags;    // per id (index 0 = empty cell)

    std::vector<std::vector<int>> m_linePositions;
    std::vector<uint32_t> m_lineOffsets; // all lines' cells, m_maxLength apart
    std::vector<uint8_t> m_lineLength;
    int m_maxLength = 0;
    int m_uniformLength = 0;            // 3 or 5 when every line has that length, else 0
    std::vector<uint64_t> m_linePacked; // cells of each line, one byte per column
    // The state after the first m_jointCols symbols of a line, looked up at once; the distinct first
    // cells of the lines, and for each line its first-cells entry and the rest of its cells packed.
    int m_jointCols = 0;
    std::vector<uint32_t> m_joint;
    std::vector<uint16_t> m_prefixCells;
    std::vector<uint16_t> m_linePrefix;
    std::vector<uint64_t> m_lineRest;

    std::vector<uint32_t> m_next; // state x width -> next state x width
    std::vector<LineOutcome> m_outcome;
    std::vector<double> m_amount; // m_outcome[s].amount, packed for the simulation
};

} // namespace vm
