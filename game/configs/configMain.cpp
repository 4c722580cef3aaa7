/*
 * Fills a JSON record with the built-in settings, which stay editable through the non-const
 * section access. The typed readers go through the const access and fetch their value anew on each
 * call, so a changed setting shows at the next read. A few small helpers do the type checks for
 * them, turning a missing or mistyped value into a default, an empty list or false.
 */
#include "game/configs/configMain.h"

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "game/configs/configFonts.h"

namespace vm {
using json = nlohmann::ordered_json;

// `fonts` is only read during construction: the lobby's font list is copied into the record, so
// the reference need not outlive this call.
ConfigMain::ConfigMain(const ConfigFonts& fonts)
    : m_data(std::make_unique<json>(json::object())), m_scratch(std::make_unique<json>(json::object())) {
    json& d = *m_data;
    d["main"] = {
        {"mode", "single"},
        {"loadCustom", "vellamire"},
        {"dlcEnabled", false},
    };
    d["lobby"] = {
        {"theme", "themeFull"},
        {"bonuses", {"horizontalWheel", "verticalWheel"}},
        {"machines", {"vellamire", "twoMachines", "vampireMachine"}},
        {"levelsPerMachine", 10},
        {"machinesPerPage", 5},
        {"font", fonts.get("lobby")},
    };
    d["machine"] = {
        {"betAmounts", {1, 5, 10, 25, 50, 100, 250, 500, 1000, 2000, 5000, 10000, 25000, 50000}},
    };
    // Two-number arrays here are low and high bounds for tournamentRange(); the single numbers
    // suit tournamentNumber(), which would answer its default for an array.
    d["tournaments"] = {
        {"script", "scriptTournamentA"},
        {"machineOverwrite", true},
        {"surroundingRanks", 1},
        {"updateAIScoresEvery", 15},
        {"numOfPlayers", {150, 200}},
        {"tournamentTime", 300},
        {"spinsBeforeAvail", {3, 5}},
        {"spinsAfterMissedAvail", {10, 20}},
        {"initOptInWaitTime", {50, 120}},
        {"afterEndOptInWaitTime", {180, 300}},
        {"winMultiplier", 10},
    };
    d["analytics"] = {
        {"trackInSimulator", false},
    };
}

// The JSON type is complete only in this file, and deleting the unique_ptr members requires that.
ConfigMain::~ConfigMain() = default;

bool ConfigMain::hasSection(std::string_view section) const { return m_data->contains(std::string(section)); }

// ordered_json stores its entries in a vector, so adding a new top-level section could move the
// others and leave held references dangling. Changing keys inside a section does not move the
// section itself.
json& ConfigMain::get(std::string_view section) {
    auto it = m_data->find(std::string(section));
    if (it != m_data->end()) return *it;
    eng::Log::warning("configMain: no section " + std::string(section));
    *m_scratch = json::object();
    return *m_scratch;
}

// A miss here is silent, unlike in the non-const overload, and answers one shared constant record.
const json& ConfigMain::get(std::string_view section) const {
    auto it = m_data->find(std::string(section));
    if (it != m_data->end()) return *it;
    static const json empty = json::object();
    return empty;
}

namespace {
// The pointer refers into the section itself and must not be kept across a change to it. A section
// that is no longer a record counts as having no keys.
const json* member(const json& section, std::string_view key) {
    if (!section.is_object()) return nullptr;
    auto it = section.find(std::string(key));
    return it == section.end() ? nullptr : &*it;
}
std::string textOf(const json& section, std::string_view key, std::string_view def) {
    const json* v = member(section, key);
    return v && v->is_string() ? v->get<std::string>() : std::string(def);
}
// Reads through double, so 15.9 becomes 15 and whole numbers beyond 2^53 may lose their last
// digits. Booleans and numeric strings are not numbers here and give the default.
int64_t intOf(const json& section, std::string_view key, int64_t def) {
    const json* v = member(section, key);
    return v && v->is_number() ? static_cast<int64_t>(v->get<double>()) : def;
}
// Items that are not strings are skipped one by one, so ["a", 5, "b"] gives "a" and "b" instead of
// failing as a whole.
std::vector<std::string> textsOf(const json& section, std::string_view key) {
    std::vector<std::string> out;
    const json* v = member(section, key);
    if (v && v->is_array())
        for (const auto& item : *v)
            if (item.is_string()) out.push_back(item.get<std::string>());
    return out;
}
} // namespace

std::string ConfigMain::mode() const { return textOf(get("main"), "mode", "single"); }

// An empty string counts as unset, so an override can switch the built-in machine off by setting
// "".
std::optional<std::string> ConfigMain::loadCustom() const {
    const json* v = member(get("main"), "loadCustom");
    if (!v || !v->is_string() || v->get<std::string>().empty()) return std::nullopt;
    return v->get<std::string>();
}

bool ConfigMain::dlcEnabled() const {
    const json* v = member(get("main"), "dlcEnabled");
    return v && v->is_boolean() && v->get<bool>();
}

std::vector<std::string> ConfigMain::lobbyMachines() const { return textsOf(get("lobby"), "machines"); }
std::vector<std::string> ConfigMain::lobbyBonuses() const { return textsOf(get("lobby"), "bonuses"); }
std::string ConfigMain::lobbyTheme() const { return textOf(get("lobby"), "theme", "themeFull"); }
int64_t ConfigMain::levelsPerMachine() const { return intOf(get("lobby"), "levelsPerMachine", 10); }
int64_t ConfigMain::machinesPerPage() const { return intOf(get("lobby"), "machinesPerPage", 5); }

// Keeps the stored order and drops items that are not numbers; the list is empty when the setting
// is missing or not an array.
std::vector<int64_t> ConfigMain::betAmounts() const {
    std::vector<int64_t> out;
    const json* v = member(get("machine"), "betAmounts");
    if (v && v->is_array())
        for (const auto& item : *v)
            if (item.is_number()) out.push_back(static_cast<int64_t>(item.get<double>()));
    return out;
}

std::string ConfigMain::tournamentScript() const {
    return textOf(get("tournaments"), "script", "scriptTournamentA");
}

bool ConfigMain::tournamentMachineOverwrite() const {
    const json* v = member(get("tournaments"), "machineOverwrite");
    return v && v->is_boolean() && v->get<bool>();
}

int64_t ConfigMain::tournamentNumber(std::string_view key, int64_t def) const {
    return intOf(get("tournaments"), key, def);
}

// A pair is returned in stored order without checking that low comes first: "spinsBeforeAvail"
// gives {3, 5}. A single number n stands for the fixed range {n, n}, and anything else, such as an
// array of three, gives {0, 0}.
std::pair<int64_t, int64_t> ConfigMain::tournamentRange(std::string_view key) const {
    const json* v = member(get("tournaments"), key);
    if (v && v->is_array() && v->size() == 2 && (*v)[0].is_number() && (*v)[1].is_number())
        return {static_cast<int64_t>((*v)[0].get<double>()), static_cast<int64_t>((*v)[1].get<double>())};
    if (v && v->is_number()) {
        auto n = static_cast<int64_t>(v->get<double>());
        return {n, n};
    }
    return {0, 0};
}

bool ConfigMain::trackInSimulator() const {
    const json* v = member(get("analytics"), "trackInSimulator");
    return v && v->is_boolean() && v->get<bool>();
}

} // namespace vm
