/*
 * Declares, by section and key, what an override of the main configuration may contain. The
 * constructor fills the table from fixed bounds plus the lobby's machine list, and checkValue()
 * finds the entry and lets checkDeclared() judge the value.
 */
#include "game/configs/optionsMain.h"

#include <nlohmann/json.hpp>

#include "game/configs/configMain.h"

namespace vm {
using D = OptionDeclaration;

OptionsMain::OptionsMain(const ConfigMain& config) {
    // The machine list is taken once, here; a later change to the lobby's machines doesn't reach
    // this table.
    m_sections["main"] = {
        {"mode", D::oneOf({"single", "lobby"})},
        {"loadCustom", D::oneOf(config.lobbyMachines())},
        {"dlcEnabled", D::boolean()},
    };
    m_sections["lobby"] = {
        {"theme", D::oneOf({"themeFull"})},
        {"bonuses", D::listOf({"horizontalWheel", "verticalWheel"})},
        {"levelsPerMachine", D::number(1, 20)},
        {"machinesPerPage", D::number(2, 20)},
    };
    // Keys declared with numberRandom need a pair such as [3, 8]; a plain 5 is refused. The bounds
    // 1 to 1 leave 1 as the sole accepted surroundingRanks.
    m_sections["tournaments"] = {
        {"script", D::oneOf({"scriptTournamentA", "scriptTournamentB"})},
        {"machineOverwrite", D::boolean()},
        {"surroundingRanks", D::number(1, 1)},
        {"updateAIScoresEvery", D::number(5, 60)},
        {"numOfPlayers", D::numberRandom(1, 200)},
        {"tournamentTime", D::number(10, 3600)},
        {"spinsBeforeAvail", D::numberRandom(3, 20)},
        {"spinsAfterMissedAvail", D::numberRandom(3, 20)},
        {"initOptInWaitTime", D::numberRandom(10, 500)},
        {"afterEndOptInWaitTime", D::numberRandom(10, 10800)},
        {"winMultiplier", D::number(2, 100)},
    };
}

// Null means undeclared, which checkValue() turns into a refusal.
const OptionDeclaration* OptionsMain::find(std::string_view section, std::string_view key) const {
    auto s = m_sections.find(section);
    if (s == m_sections.end()) return nullptr;
    auto k = s->second.find(key);
    return k == s->second.end() ? nullptr : &k->second;
}

bool OptionsMain::checkValue(std::string_view section, std::string_view key,
                             const nlohmann::ordered_json& value) const {
    const OptionDeclaration* decl = find(section, key);
    return decl && checkDeclared(*decl, value);
}

} // namespace vm
