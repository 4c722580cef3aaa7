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
#include <bit>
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

    // A quick test that rules out most lines before any is walked. Labels are the tags that pay, each
    // standing with the wilds; a line can pay only when, for some label, each of its first
    // filterColumns() cells shows a symbol of that label. The test is proved against the automaton
    // when the table is compiled (every state that could still pay is reached only through such
    // cells) and left off (filtered() false) when it does not hold or its tables would be too large.
    bool filtered() const { return m_filterCols > 0; }
    int filterColumns() const { return m_filterCols; }
    int filterWords() const { return m_filterWords; } // labels, padded to 4, 8 or 16
    // The distinct cells that lines read as their k-th cell (k < filterColumns()).
    const std::vector<uint16_t>& filterCells(int k) const { return m_filterCells[k]; }
    // For the i-th of those cells showing `id`: per label, the lines that read it there and go on.
    const uint64_t* filterMasks(int k, int i, int id) const {
        return &m_filterMasks[m_filterBase[k] + ((static_cast<size_t>(i) << m_shift) + clampId(id)) *
                                                    static_cast<size_t>(m_filterWords)];
    }
    // Lines too short for the test: always walked.
    uint64_t unfilteredLines() const { return m_unfiltered; }
    // Bit l set for every line l that may pay on the grid (ids valid, as for winAmount).
    uint64_t candidateLines(const uint8_t* grid) const;
    // The pays of the given lines summed in line order: the grid's win when they hold every line
    // that may pay.
    double amountOfLines(uint64_t lines, const uint8_t* grid) const {
        if (m_uniformLength == 5) return amountOfPackedLines<5>(lines, grid);
        if (m_uniformLength == 3) return amountOfPackedLines<3>(lines, grid);
        double total = 0;
        for (; lines; lines &= lines - 1)
            total += m_amount[walk(std::countr_zero(lines), grid) >> m_shift];
        return total;
    }

  private:
    int clampId(int id) const { return id >= 1 && id <= m_symbolCount ? id : 0; }
    double tagPayout(int tag, int count) const;
    void build(int maxLength);
    uint32_t walk(int line, const uint8_t* grid) const; // the line's final state, premultiplied
    // amountOfLines() for lines of L cells each, walked in place from their packed cells.
    template <int L> double amountOfPackedLines(uint64_t lines, const uint8_t* grid) const {
        const uint32_t* next = m_next.data();
        const double* amount = m_amount.data();
        const uint64_t* packed = m_linePacked.data();
        double total = 0;
        for (; lines; lines &= lines - 1) {
            const uint64_t cells = packed[std::countr_zero(lines)];
            uint32_t s = next[grid[cells & 0xff]];
            for (int k = 1; k < L; ++k)
                s = next[s + grid[(cells >> (8 * k)) & 0xff]];
            total += amount[s >> m_shift];
        }
        return total;
    }
    // Final states of every line into states[]; lines sharing their first cells share that work.
    void walkAll(const uint8_t* grid, uint32_t* states) const;
    template <int L, int J> void walkAllJoint(const uint8_t* grid, uint32_t* states) const;
    void buildJoint();
    void buildFilter();
    bool filterHolds(int cols, const std::vector<uint64_t>& labelBits,
                     const std::vector<uint8_t>& live) const;
    template <int W> uint64_t candidates(const uint8_t* grid) const;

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

    int m_filterCols = 0;
    int m_filterWords = 0;
    uint64_t m_unfiltered = 0;
    std::vector<std::vector<uint16_t>> m_filterCells;
    std::vector<size_t> m_filterBase;
    std::vector<uint64_t> m_filterMasks;
};

} // namespace vm
