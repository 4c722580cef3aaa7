/*
 * Keeps the tournament record in a shape its users can rely on: the defaults are filled in and
 * saved at construction, and the tournaments entry is put right whenever it is handed out as
 * something other than an object.
 */
#include "game/store/storeTournament.h"

#include <nlohmann/json.hpp>

namespace vm {
using json = nlohmann::ordered_json;

namespace {
void fill(json& obj, const char* key, const json& value) {
    auto it = obj.find(key);
    // A stored false counts as absent, so "autoShow": false becomes 1, while a stored 0 is kept.
    if (it == obj.end() || (it->is_boolean() && !it->get<bool>())) obj[key] = value;
}
} // namespace

StoreTournament::StoreTournament(const UtilityLoadSave& io)
    : m_store(io, StoreOptions{kFileName, kModuleName, {}}) {
    applyDefaults(m_store.data());
    m_store.save();
}

void StoreTournament::applyDefaults(json& d) {
    if (!d.is_object()) d = json::object();
    fill(d, "version", 0);
    fill(d, "tournaments", json::object());
    fill(d, "autoShow", 1);
    if (!d["tournaments"].is_object()) d["tournaments"] = json::object();
}

json& StoreTournament::tournaments() {
    json& t = m_store.data()["tournaments"];
    if (!t.is_object()) t = json::object();
    return t;
}

void StoreTournament::reset(double rulesVersion) {
    // Copied out before the store is replaced, because the fresh one starts without the old
    // setting.
    json autoShowValue = m_store.data().contains("autoShow") ? m_store.data()["autoShow"] : json(1);
    Store fresh = m_store.empty();
    fresh.setNumber({"version"}, rulesVersion);
    fresh.set({"autoShow"}, autoShowValue);
    fresh.set({"tournaments"}, json::object());
    m_store = std::move(fresh);
}

} // namespace vm
