#pragma once
// The game's main settings, by section: main, lobby, machine, tournaments, analytics. The values are
// JSON data so the remote overrides merge into the same records every reader holds: get() hands out
// the section itself, and a reader sees an override applied before its read.
//
// The analytics service's keys are deployment settings (DeploymentSettings), not part of this table,
// so that printing or listing the configuration can never show them.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace vm {

class ConfigFonts;

class ConfigMain {
  public:
    static constexpr const char* kSections[] = {"main", "lobby", "machine", "tournaments", "analytics"};

    explicit ConfigMain(const ConfigFonts& fonts);
    ~ConfigMain();
    ConfigMain(const ConfigMain&) = delete;
    ConfigMain& operator=(const ConfigMain&) = delete;

    // The section record itself. An unknown section logs and answers an empty record that is not kept.
    nlohmann::ordered_json& get(std::string_view section);
    const nlohmann::ordered_json& get(std::string_view section) const;
    bool hasSection(std::string_view section) const;
    const nlohmann::ordered_json& all() const { return *m_data; }

    // Typed reads of the settings the game uses; a value of the wrong type gives the default.
    std::string mode() const;                      // "single" or "lobby"
    std::optional<std::string> loadCustom() const; // machine opened after start-up
    bool dlcEnabled() const;
    std::vector<std::string> lobbyMachines() const;
    std::vector<std::string> lobbyBonuses() const;
    std::string lobbyTheme() const;
    int64_t levelsPerMachine() const;
    int64_t machinesPerPage() const;
    std::vector<int64_t> betAmounts() const;
    std::string tournamentScript() const;
    bool tournamentMachineOverwrite() const;
    int64_t tournamentNumber(std::string_view key, int64_t def = 0) const;
    // A [low, high] range of the tournaments section.
    std::pair<int64_t, int64_t> tournamentRange(std::string_view key) const;
    bool trackInSimulator() const;

  private:
    std::unique_ptr<nlohmann::ordered_json> m_data;
    std::unique_ptr<nlohmann::ordered_json> m_scratch;
};

} // namespace vm
