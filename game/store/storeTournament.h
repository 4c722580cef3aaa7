#pragma once
// The tournament store, "tournamentstore.json": the tournament state of each machine, kept apart from
// the player's own data, with the version of the rules that wrote it.
#include <cstdint>

#include "game/store/store.h"

namespace vm {

class StoreTournament {
  public:
    static constexpr const char* kFileName = "tournamentstore.json";
    static constexpr const char* kModuleName = "storeTournament";

    // Loads the file, fills the missing defaults and saves at once.
    explicit StoreTournament(const UtilityLoadSave& io);

    Store& store() { return m_store; }
    const Store& store() const { return m_store; }
    nlohmann::ordered_json& data() { return m_store.data(); }
    const nlohmann::ordered_json& data() const { return m_store.data(); }
    bool save() { return m_store.save(); }
    bool remove() { return m_store.remove(); }

    double version() const { return m_store.number({"version"}, 0); }
    bool autoShow() const { return m_store.integer({"autoShow"}, 1) != 0; }
    void setAutoShow(bool on) { m_store.setInteger({"autoShow"}, on ? 1 : 0); }
    nlohmann::ordered_json& tournaments();

    // Starts afresh for the running rules' version: a new empty store with that version, the old
    // auto-show setting and no tournaments. Does not save.
    void reset(double rulesVersion);

    static void applyDefaults(nlohmann::ordered_json& data);

  private:
    Store m_store;
};

} // namespace vm
