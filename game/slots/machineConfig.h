#pragma once
// The machine record: everything a theme folder's four configuration files say about one slot machine.
// Plain values only, so the reels, the evaluation, the tournaments and the tools can share one record
// without knowing about JSON or the display.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vm {

// One column of a reel set: its window on screen (top left corner, size) and how many symbols it shows.
struct ReelColumn {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    int rows = 0;
};

// The machine screen's reels ("regular") or the lobby tile's miniatures ("lobby").
struct ReelVariant {
    double speed = 0;          // content units per 1/60 s
    double bounceTime = 0;     // ms of each half of the stop bounce
    double bounceDistance = 0; // content units
    std::vector<ReelColumn> columns;
};

// One entry of machineSetup: a block of columns that spins and is evaluated on its own.
struct ReelSetConfig {
    bool showBGcolor = false;
    double spinLength = 0;
    double machineStartDelay = 0;
    double reelStartDelay = 0;
    double reelStopDelay = 0;
    ReelVariant regular;
    ReelVariant lobby;

    // Visible cells of the regular grid (the evaluated grid): the sum of the columns' rows.
    int cellCount() const;
};

// A symbol of the machine; its id is its 1-based position in MachineConfig::reels.
struct SymbolConfig {
    std::vector<int> reelStrips; // per column: how many times the symbol stands on that column's strip
    std::vector<std::string> tags;

    bool hasTag(std::string_view tag) const;
};

// A pay-table row: the tag, an optional description for the pay-table screen, and the payouts for
// 1, 2, 3, ... in a row as multiples of the bet.
struct TagRow {
    std::string tag;
    std::optional<std::string> description;
    std::vector<double> payouts;
};

// A layout value of the pay-table screen: a number or a text, kept in file order.
using LayoutValue = std::variant<double, std::string>;
using LayoutEntries = std::vector<std::pair<std::string, LayoutValue>>;

struct PayTableConfig {
    std::vector<TagRow> tags;
    std::vector<std::vector<int>> paylines; // 1-based grid positions, numbered column by column
    LayoutEntries config;                   // empty when the file has none

    const TagRow* row(std::string_view tag) const; // the first row of that tag
    std::optional<double> layoutNumber(std::string_view key) const;
    std::optional<std::string> layoutText(std::string_view key) const;
};

struct ButtonConfig {
    std::string id;
    double x = 0;
    double y = 0;
    std::string defaultImage;
    std::string overImage;
    std::string autoSpinImage; // empty when the button has none
    bool enabled = true;
};

struct TextFieldConfig {
    std::string name;
    double x = 0;
    double y = 0;
    double size = 0;
    std::string defaultText;
    std::vector<double> color; // red, green, blue (and alpha), 0 to 1
    std::string align;
    std::string font; // empty: the system font
    bool enabled = true;
};

struct MachineConfig {
    std::string id;
    double winningPaylineTime = 0;
    // Where the tournament panel sits for this machine, and any further entries (all numbers), in file order.
    std::optional<std::vector<std::pair<std::string, double>>> tournamentSetup;
    std::vector<ReelSetConfig> machineSetup;
    std::vector<SymbolConfig> reels;
    PayTableConfig payouts;
    std::vector<ButtonConfig> buttons;
    std::vector<TextFieldConfig> textFields; // in file order

    int symbolCount() const { return static_cast<int>(reels.size()); }
    // The symbol the game uses for sticky wilds: the last one tagged "wild", symbol 1 when none is.
    int wildSymbolId() const;
    const std::vector<std::string>& tagsOf(int id) const; // empty for an id outside the list
    std::optional<double> tournamentValue(std::string_view key) const;
};

using MachinePtr = std::shared_ptr<const MachineConfig>;

} // namespace vm
