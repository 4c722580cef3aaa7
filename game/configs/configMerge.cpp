/*
 * Lays remote or command-line settings over the built-in configuration, one key at a time. Both
 * entry points check the shape of their input, settle the version letter and then run the same
 * merge, which asks the options table about each value before writing it. The merge records
 * accepted and refused values alike in a report, from which the command-line path writes its log.
 * Overrides take effect in the configuration object itself, so they must be applied before the
 * settings are read.
 */
#include "game/configs/configMerge.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "game/configs/configMain.h"
#include "game/configs/optionsMain.h"

namespace vm {
using json = nlohmann::ordered_json;

size_t MergeReport::appliedCount() const {
    return static_cast<size_t>(
        std::count_if(decisions.begin(), decisions.end(), [](auto& d) { return d.applied; }));
}

// The pointer refers into `decisions`, so it is valid only while the report lives and that list is
// unchanged.
const MergeDecision* MergeReport::find(std::string_view section, std::string_view key) const {
    for (const auto& d : decisions)
        if (d.section == section && d.key == key) return &d;
    return nullptr;
}

MergeReport mergeRemoteConfigs(ConfigMain& config, const OptionsMain& options, const json& configs,
                               std::string_view versionKey) {
    MergeReport report;
    report.versionKey = std::string(versionKey);
    if (!configs.is_object()) {
        eng::Log::warning("remote configuration: configs is not a record; nothing merged");
        return report;
    }
    // Only the presence of "version" counts; the letter used comes from `versionKey`, not from the
    // value stored there.
    const bool versioned = configs.contains("version");
    const std::string letter(versionKey);
    for (const auto& [name, section] : configs.items()) {
        bool merged = std::any_of(std::begin(kMergedSections), std::end(kMergedSections),
                                  [&key = name](const char* s) { return key == s; });
        if (!merged) {
            // Only records are reported as left out; a plain value such as the version text is
            // passed over silently.
            if (section.is_object()) report.sectionsLeftOut.push_back(name);
            continue;
        }
        if (!section.is_object()) {
            eng::Log::warning("remote configuration: section " + name + " is not a record; ignored");
            continue;
        }
        json& target = config.get(name);
        for (const auto& [key, value] : section.items()) {
            MergeDecision d;
            d.section = name;
            d.key = key;
            const json* candidate = &value;
            // With the letter "B", {"A": 5, "B": 10} yields 10. A record lacking the letter is
            // taken whole as the value. contains() must come first, because indexing a const
            // record by a missing key is undefined.
            if (versioned && value.is_object() && value.contains(letter)) {
                candidate = &value[letter];
                d.byVersion = true;
            }
            // Written before the check so that refused values show up in the report too. The
            // replace handler keeps dump() from throwing on text that is not valid UTF-8.
            d.candidate = candidate->dump(-1, ' ', false, json::error_handler_t::replace);
            // An accepted value replaces the old one completely: arrays and nested records are not
            // combined. A refused one leaves the target untouched.
            if (options.checkValue(name, key, *candidate)) {
                target[key] = *candidate;
                d.applied = true;
            }
            report.decisions.push_back(std::move(d));
        }
    }
    return report;
}

std::optional<MergeReport> applyStoredRemoteConfig(ConfigMain& config, const OptionsMain& options,
                                                   const json& machineConfigs,
                                                   const std::optional<std::string>& forceVersion,
                                                   std::string_view deviceVersionKey) {
    if (!machineConfigs.is_object()) return std::nullopt;
    auto it = machineConfigs.find("configs");
    // No result means there was nothing stored to merge; a report without applied decisions means
    // the merge ran but changed nothing.
    if (it == machineConfigs.end() || !it->is_object()) return std::nullopt;
    // A forced version wins over the device's own letter, but an empty one counts as not given.
    std::string key = forceVersion && !forceVersion->empty() ? *forceVersion : std::string(deviceVersionKey);
    eng::Log::info("SPLIT TO VERSION: " + key);
    return mergeRemoteConfigs(config, options, *it, key);
}

std::optional<MergeReport> applyConfigOverride(ConfigMain& config, const OptionsMain& options,
                                               std::string_view jsonText, std::string_view versionKey) {
    // The last argument turns exceptions off, so bad text comes back as a discarded value, tested
    // below before anything else is done with it.
    json configs = json::parse(jsonText.begin(), jsonText.end(), nullptr, false);
    if (configs.is_discarded() || !configs.is_object()) {
        eng::Log::warning(
            std::string("--config-override is not a JSON record (") +
            (configs.is_discarded() ? "it does not parse" : "it is a " + std::string(configs.type_name())) +
            "); the game starts without it");
        return std::nullopt;
    }
    // As the server client stores an answer: the version letter the values by version are read for.
    configs["version"] = std::string(versionKey);
    // The version entry has to be set before this call, or values given by letter would be taken
    // as whole records.
    MergeReport report = mergeRemoteConfigs(config, options, configs, versionKey);
    // Walks the input again instead of using sectionsLeftOut, which lacks unmerged entries that
    // are not records.
    for (const auto& [name, section] : configs.items()) {
        if (name == "version") continue;
        const bool merged = std::any_of(std::begin(kMergedSections), std::end(kMergedSections),
                                        [&key = name](const char* s) { return key == s; });
        if (!merged)
            eng::Log::warning("--config-override: section " + name + " is never overridden; ignored");
    }
    for (const auto& d : report.decisions) {
        if (d.applied)
            eng::Log::info("--config-override: " + d.section + "." + d.key + " = " + d.candidate);
        else
            eng::Log::warning("--config-override: " + d.section + "." + d.key + " = " + d.candidate +
                              " refused; the built-in value stays");
    }
    return report;
}

} // namespace vm
