/*
 * Joins the configured machines and the downloaded ones into one ordered list, then derives every
 * filtered view from it as pages of names. `filter` picks a source, drops stored or downloaded
 * names that have no place in the full list, and hands the rest to `cut`. Favourites and spin
 * counts are read from the store on each call, so a toggle shows up the next time a filter is
 * built, while the full list stays fixed once made.
 */
#include "game/lobby/themeFull/scriptMachineList.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/scene/Values.h"
#include "game/configs/configMain.h"
#include "game/core/value.h"
#include "game/store/storeTable.h"

namespace vm {

namespace {

// "dlcTable" is a record with a `machines` list, or the list itself; an entry is the machine's name or
// a record with its `id`.
std::vector<std::string> namesOf(const Value& table) {
    const Value& list = table.isList() ? table : table["machines"];
    std::vector<std::string> out;
    if (!list.isList()) return out;
    for (size_t i = 0; i < list.size(); ++i) {
        const Value& entry = list.at(i);
        // A record without an `id` falls back to its `name`; an entry that yields neither is
        // skipped.
        std::string name = entry.isString() ? entry.str() : entry["id"].asString(entry["name"].asString());
        if (!name.empty()) out.push_back(std::move(name));
    }
    return out;
}

// Returns the stored array itself, so edits land in the store's data. A missing or wrongly typed
// `stats` or `favoriteMachines` is replaced by an empty one, which makes this for writing only;
// `favorites` reads without creating anything.
nlohmann::ordered_json& favoritesRecord(StoreTable& store) {
    auto& stats = store.data()["stats"];
    if (!stats.is_object()) stats = nlohmann::ordered_json::object();
    auto& fav = stats["favoriteMachines"];
    if (!fav.is_array()) fav = nlohmann::ordered_json::array();
    return fav;
}

} // namespace

ScriptMachineList::ScriptMachineList(const ConfigMain& config, StoreTable& store, const eng::Values& vars)
    : m_config(config), m_store(store), m_vars(vars) {}

const std::vector<std::string>& ScriptMachineList::fullList() {
    // Built once: later changes to "dlcTable" or "invalidMachines" do not move any machine's
    // place, although `dlcList` and `checkIfValid` read them afresh.
    if (!m_full) {
        std::vector<std::string> full = m_config.lobbyMachines();
        // The position check runs against the list as it grows, so a name already configured, or
        // repeated in the table, is added once and keeps its first place.
        for (auto& name : dlcList())
            if (checkIfValid(name) && !findMachinePosition(name, full)) full.push_back(std::move(name));
        m_full = std::move(full);
    }
    return *m_full;
}

std::vector<std::string> ScriptMachineList::dlcList() const {
    const Value* table = m_vars.find<Value>("dlcTable");
    return table ? namesOf(*table) : std::vector<std::string>{};
}

std::vector<std::string> ScriptMachineList::favorites() const {
    std::vector<std::string> out;
    const auto& data = m_store.data();
    auto stats = data.find("stats");
    if (stats == data.end() || !stats->is_object()) return out;
    auto fav = stats->find("favoriteMachines");
    if (fav == stats->end() || !fav->is_array()) return out;
    for (const auto& v : *fav)
        if (v.is_string()) out.push_back(v.get<std::string>());
    return out;
}

std::optional<int> ScriptMachineList::findMachinePosition(const std::string& name,
                                                          const std::vector<std::string>& list) {
    auto it = std::find(list.begin(), list.end(), name);
    if (it == list.end()) return std::nullopt;
    return static_cast<int>(it - list.begin()) + 1;
}

std::optional<int> ScriptMachineList::getIndexNumber(const std::string& name) {
    return findMachinePosition(name, fullList());
}

bool ScriptMachineList::checkIfDLC(const std::string& name) const {
    return findMachinePosition(name, dlcList()).has_value();
}

bool ScriptMachineList::checkIfValid(const std::string& name) const {
    // The variable may be a record, where a truthy value under the name marks it unusable, or a
    // list, where being present is enough. Unset or of another kind, it rules nothing out.
    const Value* invalid = m_vars.find<Value>("invalidMachines");
    if (!invalid) return true;
    if (invalid->isRecord()) return !(*invalid)[name].truthy();
    if (invalid->isList())
        for (size_t i = 0; i < invalid->size(); ++i)
            if (invalid->at(i).str() == name) return false;
    return true;
}

bool ScriptMachineList::checkIfValid(const std::vector<std::string>& names) const {
    return std::all_of(names.begin(), names.end(), [this](const std::string& n) { return checkIfValid(n); });
}

bool ScriptMachineList::toggleFavorites(const std::string& name) {
    auto& fav = favoritesRecord(m_store);
    // The string test keeps entries of other types from matching; they stay in the array
    // untouched.
    auto it = std::find_if(fav.begin(), fav.end(), [&](const auto& v) { return v.is_string() && v == name; });
    bool added = it == fav.end();
    if (added)
        fav.push_back(name);
    else
        fav.erase(it);
    m_store.save();
    return added;
}

// Collects machines with a positive spin count and a place in the full list, then sorts them by
// count, highest first. The place is kept beside the count to settle ties: counts of 40, 90 and 40
// at places 1, 2 and 3 come out as places 2, 1, 3.
std::vector<std::string> ScriptMachineList::mostPlayed() {
    struct Count {
        std::string name;
        double spins;
        int place;
    };
    std::vector<Count> counts;
    const auto& data = m_store.data();
    auto stats = data.find("stats");
    if (stats != data.end() && stats->is_object()) {
        auto spins = stats->find("spinsPerMachine");
        if (spins != stats->end() && spins->is_object())
            for (auto it = spins->begin(); it != spins->end(); ++it) {
                if (!it.value().is_number() || it.value().get<double>() <= 0) continue;
                if (auto place = getIndexNumber(it.key()))
                    counts.push_back({it.key(), it.value().get<double>(), *place});
            }
    }
    // Equal counts keep the order of the full list, so the row does not shuffle between visits.
    std::sort(counts.begin(), counts.end(), [](const Count& a, const Count& b) {
        return a.spins != b.spins ? a.spins > b.spins : a.place < b.place;
    });
    std::vector<std::string> out;
    for (auto& c : counts)
        out.push_back(std::move(c.name));
    return out;
}

MachinePages ScriptMachineList::filter(std::string_view type) {
    std::vector<std::string> source;
    if (type == "newest") {
        source = fullList();
        // Later places count as newer, so downloaded machines, which close the full list, come
        // first here. `source` is a copy, so reversing it leaves the places alone.
        std::reverse(source.begin(), source.end());
    } else if (type == "favorites") {
        for (auto& name : favorites())
            if (getIndexNumber(name)) source.push_back(std::move(name));
    } else if (type == "mostplayed") {
        // Needs no place check here, as `mostPlayed` has already made it.
        source = mostPlayed();
    } else if (type == "dlc" && m_vars.has("dlcTable")) {
        for (auto& name : dlcList())
            if (getIndexNumber(name)) source.push_back(std::move(name));
    } else {
        source = fullList();
    }
    return cut(source);
}

MachinePages ScriptMachineList::cut(const std::vector<std::string>& names) const {
    // A page size below 1 is raised to 1; with 0 the loop below would never advance.
    const size_t per = static_cast<size_t>(std::max<int64_t>(1, m_config.machinesPerPage()));
    MachinePages pages;
    // Seven names at three per page give pages of 3, 3 and 1. An empty list gives no pages at all,
    // not one empty page, so callers must not assume a first page exists.
    for (size_t i = 0; i < names.size(); i += per)
        pages.emplace_back(names.begin() + i, names.begin() + std::min(names.size(), i + per));
    return pages;
}

} // namespace vm
