#pragma once
// The downloaded-machine store, "dlctable.json": the machines fetched into the documents folder after
// installation and a record of the files fetched for them. Downloads are switched off, so nothing in
// play loads it; the debugger and the debug keys read the file when it exists.
#include <string>
#include <vector>

#include "game/store/store.h"

namespace vm {

class StoreDLC {
  public:
    static constexpr const char* kFileName = "dlctable.json";
    static constexpr const char* kModuleName = "storeDLC";

    explicit StoreDLC(const UtilityLoadSave& io);

    Store& store() { return m_store; }
    const Store& store() const { return m_store; }
    nlohmann::ordered_json& data() { return m_store.data(); }
    bool save() { return m_store.save(); }
    std::vector<std::string> machines() const;

    static void applyDefaults(nlohmann::ordered_json& data);

  private:
    Store m_store;
};

} // namespace vm
