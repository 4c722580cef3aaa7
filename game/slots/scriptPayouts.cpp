/*
 * Answers payout questions for the machine last bound: what given lines or a whole grid win, which
 * pay lines and tag payouts apply, and whether they fit the symbols and reels. Until bind()
 * succeeds, the queries that need a pay table return empty results. Evaluators are compiled on
 * first use and cached by grid size and tags; binding another machine empties that cache, because
 * the old pay table is compiled into them.
 */
#include "game/slots/scriptPayouts.h"

#include "engine/core/Log.h"

namespace vm {

namespace {
// Static storage lets the getters return a reference even when nothing is bound; a local fallback
// would dangle.
const std::vector<std::vector<int>> kNoLines;
const LayoutEntries kNoLayout;
const std::vector<std::string> kNoTags;

// Evaluators are shared by symbol lists with the same tags; the key spells the tags out.
std::string symbolKey(const std::vector<SymbolConfig>& reels, int gridCells) {
    // With 15 cells and symbols tagged {a, b} and {c}, the key is 15, a bar, a, b, another bar,
    // then c, with the separator byte after each tag. That byte keeps {ab} apart from {a, b}. The
    // pay table is not in the key, so the cache must be emptied whenever the table changes.
    std::string key = std::to_string(gridCells);
    for (const auto& s : reels) {
        key += '|';
        for (const auto& t : s.tags)
            key += t + '\x1f';
    }
    return key;
}
} // namespace

ScriptPayouts::ScriptPayouts(MachineLibrary& library, WarningSink showWarning)
    : m_library(library), m_warn(std::move(showWarning)) {}

bool ScriptPayouts::bind(std::string_view machineName, bool dlcMachine) {
    if (m_machine && machineName == m_machineName && dlcMachine == m_dlc) return true;
    // The lookup runs before any member changes, so a failure leaves the previous machine, cache
    // and generation intact.
    MachinePtr machine = m_library.get(machineName, dlcMachine);
    if (!machine) {
        eng::Log::error("Payouts: no pay table for machine '" + std::string(machineName) + "'");
        return false;
    }
    m_machine = std::move(machine);
    m_machineName = std::string(machineName);
    m_dlc = dlcMachine;
    // Callers still holding an evaluator keep it alive through their shared_ptr, but it goes on
    // paying by the old table.
    m_evaluators.clear();
    ++m_generation;
    return true;
}

std::shared_ptr<const PayoutEvaluator> ScriptPayouts::evaluatorFor(const std::vector<SymbolConfig>& reels,
                                                                   int gridCells) const {
    if (!m_machine) return nullptr;
    std::string key = symbolKey(reels, gridCells);
    auto it = m_evaluators.find(key);
    if (it != m_evaluators.end()) return it->second;
    auto ev = std::make_shared<const PayoutEvaluator>(reels, m_machine->payouts, gridCells);
    m_evaluators.emplace(std::move(key), ev);
    return ev;
}

PayoutResult ScriptPayouts::getPayout(const std::vector<SymbolConfig>& reels,
                                      const std::vector<std::vector<int>>& lines) const {
    PayoutResult out;
    // Any grid size serves: only the lines' length matters to a line given by its ids.
    auto ev = evaluatorFor(reels, 256);
    if (!ev) return out;
    std::vector<uint8_t> ids;
    for (size_t l = 0; l < lines.size(); ++l) {
        ids.clear();
        // Cast straight to a byte, id 300 would become 44, a different symbol; as 0 it counts as
        // an empty cell.
        for (int id : lines[l])
            ids.push_back(static_cast<uint8_t>(id >= 1 && id <= 255 ? id : 0));
        LineOutcome o = ev->evaluateLine(ids);
        if (!o.wins()) continue;
        out.wins.push_back({static_cast<int>(l) + 1, o.count, o.amount, o.tag});
        out.winAmount += o.amount;
        if (o.count == 5) out.fiveOfKind = true;
    }
    return out;
}

PayoutResult ScriptPayouts::getPayoutForGrid(const std::vector<SymbolConfig>& reels,
                                             const std::vector<int>& grid) const {
    PayoutResult out;
    auto ev = evaluatorFor(reels, static_cast<int>(grid.size()));
    if (!ev) return out;
    std::vector<uint8_t> cells;
    for (int id : grid)
        cells.push_back(static_cast<uint8_t>(id >= 1 && id <= 255 ? id : 0));
    ev->evaluate(cells, out);
    return out;
}

const std::vector<std::string>& ScriptPayouts::getTagsFromID(const std::vector<SymbolConfig>& reels,
                                                             int id) const {
    if (id < 1 || id > static_cast<int>(reels.size())) return kNoTags;
    // The reference points into the caller's list and is valid only while that list stays
    // unchanged.
    return reels[id - 1].tags;
}

std::vector<double> ScriptPayouts::getTagPayoutsFromID(std::string_view tag) const {
    if (!m_machine) return {};
    const TagRow* row = m_machine->payouts.row(tag);
    return row ? row->payouts : std::vector<double>{};
}

const std::vector<std::vector<int>>& ScriptPayouts::getPaylines() const {
    return m_machine ? m_machine->payouts.paylines : kNoLines;
}

const LayoutEntries& ScriptPayouts::getPayTableConfig() const {
    return m_machine ? m_machine->payouts.config : kNoLayout;
}

PayTags ScriptPayouts::getPayTags() const {
    PayTags out;
    if (!m_machine) return out;
    for (const auto& row : m_machine->payouts.tags) {
        PayTagEntry e{row.tag, row.payouts, row.description};
        // This is a case-sensitive substring match: "wildfire" counts as special, "Wild" as
        // normal.
        bool special =
            row.tag.find("scatter") != std::string::npos || row.tag.find("wild") != std::string::npos;
        (special ? out.special : out.normal).push_back(std::move(e));
    }
    return out;
}

std::vector<std::string> ScriptPayouts::checkTags(const std::vector<SymbolConfig>& reels,
                                                  bool isDebug) const {
    std::vector<std::string> shown;
    if (!isDebug || !m_machine) return shown;
    for (const auto& sym : reels)
        for (const auto& tag : sym.tags) {
            // A missing row and a row with an empty list look the same here. A tag carried by two
            // symbols is reported twice.
            if (!getTagPayoutsFromID(tag).empty()) continue;
            std::string text =
                "tag '" + tag + "' has no values set in /slots/themes/" + m_machineName + "/configPayouts";
            if (m_warn) m_warn(text);
            shown.push_back(std::move(text));
        }
    return shown;
}

std::optional<std::string> ScriptPayouts::checkPayouts(const std::vector<ReelSetConfig>& machineSetup) const {
    if (!m_machine) return std::nullopt;
    // The first misfit ends the check, for example a line of six positions against five regular
    // columns. Shorter lines pass.
    for (const auto& set : machineSetup)
        for (const auto& line : m_machine->payouts.paylines)
            if (line.size() > set.regular.columns.size()) {
                std::string text =
                    "Payout error in this machine. Paylines have more columns then the machine. Fix "
                    "/slots/themes/" +
                    m_machineName + "/configPayouts in the getPaylines() function";
                if (m_warn) m_warn(text);
                return text;
            }
    return std::nullopt;
}

} // namespace vm
