#pragma once
// Shared helpers of the slot engine tests: the built-in themes and grids written as tag names.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/slots/machineLoader.h"

namespace vmtest {

inline std::filesystem::path themesRoot() {
    return std::filesystem::path(VELLAMIRE_SOURCE_DIR) / "assets" / "slots" / "themes";
}

inline vm::MachinePtr builtIn(const std::string& id) {
    vm::MachineLoad load = vm::loadMachineFolder(themesRoot() / id);
    EXPECT_TRUE(load.ok()) << load.errorText();
    return load.machine;
}

// The id of the first symbol carrying that tag.
inline int idOf(const vm::MachineConfig& m, const std::string& tag) {
    for (int i = 1; i <= m.symbolCount(); ++i)
        if (m.reels[i - 1].hasTag(tag)) return i;
    ADD_FAILURE() << "no symbol tagged " << tag << " in " << m.id;
    return 0;
}

inline std::vector<uint8_t> idsOf(const vm::MachineConfig& m, const std::vector<std::string>& tags) {
    std::vector<uint8_t> ids;
    for (const auto& t : tags)
        ids.push_back(static_cast<uint8_t>(idOf(m, t)));
    return ids;
}

} // namespace vmtest
