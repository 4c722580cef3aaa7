/*
 * Loads the record, gives its two fields their defaults and saves it straight away, so merely
 * building a StoreDLC writes to disk.
 */
#include "game/store/storeDLC.h"

#include <nlohmann/json.hpp>

namespace vm {
using json = nlohmann::ordered_json;

StoreDLC::StoreDLC(const UtilityLoadSave& io) : m_store(io, StoreOptions{kFileName, kModuleName, {}}) {
    applyDefaults(m_store.data());
    m_store.save();
}

void StoreDLC::applyDefaults(json& d) {
    if (!d.is_object()) d = json::object();
    // contains() is asked first because operator[] would add a missing key as null, which does not
    // equal false and would stay.
    if (!d.contains("machines") || d["machines"] == false) d["machines"] = json::array();
    if (!d.contains("fileList") || d["fileList"] == false) d["fileList"] = json::object();
}

std::vector<std::string> StoreDLC::machines() const {
    std::vector<std::string> out;
    const json& d = m_store.data();
    auto it = d.find("machines");
    if (it == d.end() || !it->is_array()) return out;
    for (const auto& m : *it)
        if (m.is_string()) out.push_back(m.get<std::string>());
    return out;
}

} // namespace vm
