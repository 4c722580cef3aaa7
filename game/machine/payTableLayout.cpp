/*
 * Turns a machine's pay-table record and a bet into the numbers and strings the help pages draw,
 * without touching the display. PayTableLayout::of settles the grid from either key set;
 * payTableSections and rulesSections split the tag rows between two pages by isSpecialTag and take
 * their text from payoutLines. For the pay-lines page, PayLineGrid maps positions to cells and
 * placePayLineBlocks sets out the blocks. Nothing is kept between calls.
 */
#include "game/machine/payTableLayout.h"

#include <algorithm>
#include <cmath>

#include "game/core/numberFormat.h"

namespace vm {

namespace {
struct Step {
    double from;
    float size;
};

// The first step the bet reaches wins, so a table must run from the highest bound down; in the
// other order a large bet would stop at the lowest step. A bet under each bound takes `below`.
float sizeFor(double bet, const Step* steps, size_t count, float below) {
    for (size_t i = 0; i < count; ++i)
        if (bet >= steps[i].from) return steps[i].size;
    return below;
}

std::string plainNumber(double n) {
    // Whole coins as digits; a fraction of a coin (a bet multiple below 1) keeps its decimals.
    if (std::isfinite(n) && std::floor(n) == n && std::fabs(n) < 1e15)
        return std::to_string(static_cast<long long>(n));
    return numberText(n);
}
} // namespace

PayTableLayout PayTableLayout::of(const MachineConfig& machine, std::vector<std::string>* notes) {
    const PayTableConfig& c = machine.payouts;
    PayTableLayout l;
    auto note = [&](const std::string& text) {
        if (notes) notes->push_back(text);
    };
    // A zero or negative value counts as missing: `into` keeps the default it came in with, and
    // that default is noted.
    auto number = [&](const char* key, double& into) {
        if (auto v = c.layoutNumber(key); v && *v > 0)
            into = *v;
        else
            note(std::string(key) + " is missing; " + numberText(into) + " is used");
    };
    // With no key of either set the first branch runs on defaults. The other branch is reached
    // only when iconsPerRow has a value, which is why it can dereference it untested.
    if (c.layoutNumber("rows") || c.layoutNumber("contentWidth") || !c.layoutNumber("iconsPerRow")) {
        double rows = l.rows;
        number("rows", rows);
        l.rows = std::max(1, static_cast<int>(rows));
        number("contentWidth", l.contentWidth);
    } else {
        // The other key set: sections of a fixed width, as many to a row as it says.
        l.rows = std::max(1, static_cast<int>(*c.layoutNumber("iconsPerRow")));
        double sectionWidth = 300, padding = 35;
        number("sectionWidth", sectionWidth);
        if (auto v = c.layoutNumber("contentPadding"); v && *v >= 0) padding = *v;
        double pad = c.layoutNumber("sectionPadding").value_or(l.sectionPadding);
        // Three sections of 300 with gaps of 20 want 3 * 300 + 2 * 20 = 940, but a padding of 35
        // leaves 1000 - 70 = 930, so sectionWidth() later gives (930 - 40) / 3, about 296.7.
        double wanted = l.rows * sectionWidth + (l.rows - 1) * pad;
        l.contentWidth = std::min(wanted, kPageWidth - 2 * padding);
    }
    number("sectionHeight", l.sectionHeight);
    // Zero is a valid gap, so the two paddings bypass number(), which would reject it.
    if (auto v = c.layoutNumber("sectionPadding"); v && *v >= 0)
        l.sectionPadding = *v;
    else
        note("sectionPadding is missing; " + numberText(l.sectionPadding) + " is used");
    if (auto v = c.layoutNumber("rowPadding"); v && *v >= 0)
        l.rowPadding = *v;
    else
        note("rowPadding is missing; " + numberText(l.rowPadding) + " is used");
    number("iconWidth", l.iconWidth);
    if (auto t = c.layoutText("rulesCopy"); t && !t->empty()) l.rulesCopy = *t;
    if (auto v = c.layoutNumber("rulesFontSize"); v && *v > 0) l.rulesFontSize = *v;
    return l;
}

float payTableFontSize(double bet) {
    static constexpr Step kSteps[] = {{50000, 16}, {25000, 17}, {10000, 18}, {5000, 20},
                                      {1000, 21},  {500, 22},   {250, 23},   {100, 24},
                                      {50, 25},    {25, 26},    {10, 27}};
    // A bet of 600 falls through to the 500 step and gets 22; a bet below 10 gets 30.
    return sizeFor(bet, kSteps, std::size(kSteps), 30);
}

float rulesLineFontSize(double bet, float descriptionSize) {
    static constexpr Step kSteps[] = {{50000, 18}, {25000, 20}, {10000, 19}, {5000, 20}, {500, 22}, {50, 25}};
    return sizeFor(bet, kSteps, std::size(kSteps), descriptionSize);
}

float descriptionFontSize(const std::string& d) {
    // size() counts bytes, so UTF-8 text with accents reaches a limit sooner. Exactly 70 still
    // gets 25, and exactly 50 gets 30.
    if (d.size() > 70) return 20;
    if (d.size() > 50) return 25;
    return 30;
}

std::vector<std::string> payoutLines(const std::vector<double>& payouts, double bet, bool grouped) {
    std::vector<std::string> out;
    for (size_t i = 0; i < payouts.size(); ++i) {
        // The negated test also drops a NaN payout, which `<= 0` would let through.
        if (!(payouts[i] > 0)) continue;
        const double coins = payouts[i] * bet;
        // The index is the symbol count less one: payouts {0, 0, 5} at a bet of 100 give the
        // single line "x3   500".
        out.push_back("x" + std::to_string(i + 1) + "   " +
                      (grouped ? comma_value(coins) : plainNumber(coins)));
    }
    return out;
}

std::vector<int> symbolsWithTag(const MachineConfig& machine, const std::string& tag) {
    std::vector<int> out;
    // Ids start at 1 and index reels from 0. The limit of four matches the four corners
    // PayTablePage::drawSymbols can fill.
    for (int id = 1; id <= machine.symbolCount() && out.size() < 4; ++id)
        if (machine.reels[id - 1].hasTag(tag)) out.push_back(id);
    return out;
}

bool isSpecialTag(const std::string& tag) {
    return tag.find("scatter") != std::string::npos || tag.find("wild") != std::string::npos;
}

std::vector<PaySection> payTableSections(const MachineConfig& machine, double bet) {
    std::vector<PaySection> out;
    for (const TagRow& row : machine.payouts.tags) {
        if (isSpecialTag(row.tag)) continue;
        std::vector<int> symbols = symbolsWithTag(machine, row.tag);
        std::vector<std::string> lines = payoutLines(row.payouts, bet, true);
        if (lines.empty() || symbols.empty()) continue;
        out.push_back({row.tag, std::move(symbols), row.description, std::move(lines)});
    }
    return out;
}

std::vector<PaySection> rulesSections(const MachineConfig& machine, double bet) {
    std::vector<PaySection> out;
    for (const TagRow& row : machine.payouts.tags) {
        if (!isSpecialTag(row.tag)) continue;
        std::vector<int> symbols = symbolsWithTag(machine, row.tag);
        std::vector<std::string> lines = payoutLines(row.payouts, bet, false);
        const bool described = row.description && !row.description->empty();
        if ((lines.empty() && !described) || symbols.empty()) continue;
        // An empty description is handed on as none, so the page has a single case to test for.
        out.push_back(
            {row.tag, std::move(symbols), described ? row.description : std::nullopt, std::move(lines)});
    }
    return out;
}

int PayLineGrid::cells() const {
    int n = 0;
    for (int r : rowsPerColumn)
        n += r;
    return n;
}

std::optional<std::pair<int, int>> PayLineGrid::cellOf(int position) const {
    if (position < 1) return std::nullopt;
    int p = position - 1;
    for (size_t c = 0; c < rowsPerColumn.size(); ++c) {
        // With three columns of 3 rows, position 5 starts as p = 4, loses 3 for the first column
        // and ends as column 1, row 1. Position 10 runs past the last column and gives none.
        if (p < rowsPerColumn[c]) return std::make_pair(static_cast<int>(c), p);
        p -= rowsPerColumn[c];
    }
    return std::nullopt;
}

PayLineGrid payLineGrid(const MachineConfig& machine) {
    PayLineGrid g;
    if (machine.machineSetup.empty()) return g;
    // A negative row count becomes 0, so that column holds no cell and cellOf passes over it.
    for (const ReelColumn& c : machine.machineSetup.front().regular.columns)
        g.rowsPerColumn.push_back(std::max(0, c.rows));
    return g;
}

std::vector<PayLineBlockPlace> placePayLineBlocks(int lineCount, double blockWidth, double blockHeight,
                                                  double gap, double contentWidth) {
    std::vector<PayLineBlockPlace> out;
    int row = 0;
    double x = 0;
    for (int first = 0; first < lineCount; first += 2) {
        out.push_back({first, row, x});
        const double rowWidth = x + blockWidth;
        // For blocks of 200 by 100 with a gap of 20 in a width of 900 the bound is 800: the row
        // reaches 200, 420, 640, then 860, so the fifth block starts a new row at x = 0.
        if (rowWidth >= contentWidth - blockHeight) {
            ++row;
            x = 0;
        } else {
            x = rowWidth + gap;
        }
    }
    return out;
}

} // namespace vm
