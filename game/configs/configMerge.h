#pragma once
// The merge of the remote configuration over configMain, at start-up. Each key of a merged section
// maps to a plain value for every device or to a record by version letter {"A": ..., "B": ...}; a
// value replaces the built-in setting in place only when its declaration accepts it.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace vm {

class ConfigMain;
class OptionsMain;

struct MergeDecision {
    std::string section;
    std::string key;
    std::string candidate;  // the value weighed, as JSON text
    bool byVersion = false; // taken from the entry for the device's version letter
    bool applied = false;
};

struct MergeReport {
    std::string versionKey;
    std::vector<MergeDecision> decisions;
    std::vector<std::string> sectionsLeftOut; // present in the remote record but never merged (hud, ads, ...)
    size_t appliedCount() const;
    const MergeDecision* find(std::string_view section, std::string_view key) const;
};

// The sections of the remote record that are merged into configMain.
inline constexpr const char* kMergedSections[] = {"main", "lobby", "machine", "tournaments", "analytics"};

// Merges `configs` (the `configs` record of the server's answer) into `config`. Nothing is logged for
// single values; the report says what was applied and what was refused.
MergeReport mergeRemoteConfigs(ConfigMain& config, const OptionsMain& options,
                               const nlohmann::ordered_json& configs, std::string_view versionKey);

// The start-up step: when the stored server answer `machineConfigs` has a `configs` record, takes
// `forceVersion` when set or else the device's key, logs "SPLIT TO VERSION: " and the key, and merges.
// Nothing when there is no such record.
std::optional<MergeReport> applyStoredRemoteConfig(ConfigMain& config, const OptionsMain& options,
                                                   const nlohmann::ordered_json& machineConfigs,
                                                   const std::optional<std::string>& forceVersion,
                                                   std::string_view deviceVersionKey);

// A local override (the command line's --config-override), merged exactly as a stored remote answer
// is: `jsonText` has the shape of a `configs` record, and a {"A": ..., "B": ...} value gives the entry
// for `versionKey`. Text that is not a JSON record logs "--config-override is not a JSON record ..."
// and merges nothing (answers nothing); a refused value or a section never merged logs a warning.
std::optional<MergeReport> applyConfigOverride(ConfigMain& config, const OptionsMain& options,
                                               std::string_view jsonText, std::string_view versionKey);

} // namespace vm
