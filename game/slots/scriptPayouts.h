#pragma once
// The payout module: binds to the pay table and pay lines of the machine being played and evaluates
// stopped grids against them. The bonus machine keeps the binding of the machine it was entered
// from, so its symbols are paid by that machine's table.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/slots/machineLoader.h"
#include "game/slots/payoutEvaluator.h"

namespace vm {

struct PayTagEntry {
    std::string key; // tag name
    std::vector<double> values;
    std::optional<std::string> description;
};

struct PayTags {
    std::vector<PayTagEntry> special; // tags whose name holds "scatter" or "wild"
    std::vector<PayTagEntry> normal;
};

class ScriptPayouts {
  public:
    // Shows a developer warning (the game's "Warning" alert).
    using WarningSink = std::function<void(const std::string&)>;

    explicit ScriptPayouts(MachineLibrary& library, WarningSink showWarning = {});

    // Takes up the pay table of the machine the game names as current: a built-in theme, or the
    // downloaded machine when dlcMachine is set. Re-binding to the same machine keeps the tables.
    // False (and the old binding kept) when that machine cannot be read.
    bool bind(std::string_view machineName, bool dlcMachine = false);
    bool isBound() const { return m_machine != nullptr; }
    const std::string& machineName() const { return m_machineName; }
    const MachinePtr& machine() const { return m_machine; }
    // Changes with every new binding, so holders of a compiled evaluator know to fetch a new one.
    uint64_t generation() const { return m_generation; }

    // Lines as the machine scene builds them: per line, the ids of its cells from column 1 on.
    PayoutResult getPayout(const std::vector<SymbolConfig>& reels,
                           const std::vector<std::vector<int>>& lines) const;
    // A whole visible grid (ids column by column, top to bottom), read along the bound pay lines.
    PayoutResult getPayoutForGrid(const std::vector<SymbolConfig>& reels, const std::vector<int>& grid) const;
    // The compiled evaluation of these symbols against the bound table, for a grid of gridCells cells.
    // Shared and cached per binding; null when nothing is bound.
    std::shared_ptr<const PayoutEvaluator> evaluatorFor(const std::vector<SymbolConfig>& reels,
                                                        int gridCells) const;

    const std::vector<std::string>& getTagsFromID(const std::vector<SymbolConfig>& reels, int id) const;
    // Entry n is the payout for n in a row; empty for a tag without a row.
    std::vector<double> getTagPayoutsFromID(std::string_view tag) const;
    const std::vector<std::vector<int>>& getPaylines() const;
    const LayoutEntries& getPayTableConfig() const;
    PayTags getPayTags() const;

    // In debug builds, warns about every symbol tag whose payout list is empty; answers the warnings.
    std::vector<std::string> checkTags(const std::vector<SymbolConfig>& reels, bool isDebug) const;
    // Warns once when a pay line has more positions than a reel set's columns; answers the warning.
    std::optional<std::string> checkPayouts(const std::vector<ReelSetConfig>& machineSetup) const;

  private:
    MachineLibrary& m_library;
    WarningSink m_warn;
    MachinePtr m_machine;
    std::string m_machineName;
    bool m_dlc = false;
    uint64_t m_generation = 0;
    mutable std::map<std::string, std::shared_ptr<const PayoutEvaluator>> m_evaluators;
};

} // namespace vm
