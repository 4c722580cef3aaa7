#pragma once
// payTableLayout: what the three help pages of a machine (rules, pay table, pay lines) draw, worked out
// from the machine's record and the bet without any display, so the pages only place what it gives.
//
// The layout values come from the machine's pay-table settings in one of two key sets. The game's own
// machines give rows (sections per row), contentWidth, sectionHeight, sectionPadding, rowPadding,
// iconWidth, rulesCopy and rulesFontSize. A machine with the other set (iconsPerRow, contentPadding,
// sectionWidth, sectionHeight, sectionPadding, rowPadding, iconWidth) is laid out on the same grid:
// iconsPerRow sections to a row, each sectionWidth wide, sectionPadding apart, the whole no wider than
// the page less contentPadding on each side (sections shrink to fit). A value missing from both sets
// takes the game machine's and is named in `notes`.
#include <optional>
#include <string>
#include <vector>

#include "game/slots/machineConfig.h"

namespace vm {

struct PayTableLayout {
    static constexpr double kPageWidth = 1000; // the pages' background

    int rows = 3; // sections to a row on the pay-table page
    double contentWidth = 900;
    double sectionHeight = 120;
    double sectionPadding = 20;
    double rowPadding = 15;
    double iconWidth = 100;
    std::string rulesCopy = "Default Text";
    double rulesFontSize = 30;

    double sectionWidth() const { return (contentWidth - sectionPadding * (rows - 1)) / rows; }

    // The layout of the machine; each value that had to be supplied adds a line to `notes`.
    static PayTableLayout of(const MachineConfig& machine, std::vector<std::string>* notes = nullptr);
};

// One tag's section: its symbols (ids, at most four), its description and its lines.
struct PaySection {
    std::string tag;
    std::vector<int> symbols;
    std::optional<std::string> description;
    std::vector<std::string> lines;
};

// The font size of the pay-table page's lines at a bet.
float payTableFontSize(double bet);
// The font size of the rules page's lines at a bet; below 50 it is the description's.
float rulesLineFontSize(double bet, float descriptionSize);
// The rules page's description size, by its length.
float descriptionFontSize(const std::string& description);

// "x<count>   <payout x bet>" for every count with a payout above 0, from 1 up; grouped with commas on
// the pay-table page, plain on the rules page.
std::vector<std::string> payoutLines(const std::vector<double>& payouts, double bet, bool grouped);

// The ids of the symbols that carry the tag, in the machine's order, at most four.
std::vector<int> symbolsWithTag(const MachineConfig& machine, const std::string& tag);

// True for the tags the rules page explains (their name holds "scatter" or "wild").
bool isSpecialTag(const std::string& tag);

// The pay-table page: a section per ordinary tag with a payout above 0, in pay-table order.
// Both pages leave out the rows of tags that none of the machine's own symbols carries: a table may
// price the symbols of the bonus machine, which pays by the table of the machine it was entered from,
// and the player of this machine never sees those symbols.
std::vector<PaySection> payTableSections(const MachineConfig& machine, double bet);
// The rules page: a section per special tag with a description or a payout above 0.
std::vector<PaySection> rulesSections(const MachineConfig& machine, double bet);

// The pay-lines page: the first reel set's grid and the pay lines drawn on it, two to a block.
struct PayLineGrid {
    std::vector<int> rowsPerColumn; // left to right
    int cells() const;
    // The column and row (0-based) of a 1-based position; none outside the grid.
    std::optional<std::pair<int, int>> cellOf(int position) const;
};
PayLineGrid payLineGrid(const MachineConfig& machine);

struct PayLineBlockPlace {
    int first; // 0-based index of the block's first line
    int row;   // 0-based row of blocks
    double x;  // left edge, relative to the set's left edge
};
// Places blocks of the given width and height left to right, `gap` apart; after a block, once the row's
// width has reached contentWidth - height, the next block starts a new row.
std::vector<PayLineBlockPlace> placePayLineBlocks(int lineCount, double blockWidth, double blockHeight,
                                                  double gap, double contentWidth);

} // namespace vm
