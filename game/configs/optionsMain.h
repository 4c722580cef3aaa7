#pragma once
// Which settings of configMain the game server may override, and the values it may give them.
// Sections without declarations (machine, analytics) and undeclared keys are never overridden.
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "game/configs/optionDeclaration.h"

namespace vm {

class ConfigMain;

class OptionsMain {
  public:
    // `loadCustom` accepts the machine ids of the lobby section as they are now.
    explicit OptionsMain(const ConfigMain& config);

    // True when the value is acceptable for that key; false also for an undeclared section or key.
    bool checkValue(std::string_view section, std::string_view key,
                    const nlohmann::ordered_json& value) const;
    const OptionDeclaration* find(std::string_view section, std::string_view key) const;

  private:
    std::map<std::string, std::map<std::string, OptionDeclaration, std::less<>>, std::less<>> m_sections;
};

} // namespace vm
