#pragma once
// Which HUD layout values the server could override. The bar's size, place and glow time have number
// bounds; image, text and button entries are declared with types that accept no value, and the remote
// `hud` section is not merged at all, so the HUD layout stays as built.
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "game/configs/optionDeclaration.h"

namespace vm {

class OptionsHud {
  public:
    OptionsHud();

    // `group` is "main", "img", "txt", "btn" or "progressLevel"; `key` a field of main, an element
    // name, or "fileName" of progressLevel.
    bool checkValue(std::string_view group, std::string_view key, const nlohmann::ordered_json& value) const;
    const OptionDeclaration* find(std::string_view group, std::string_view key) const;

  private:
    std::map<std::string, std::map<std::string, OptionDeclaration, std::less<>>, std::less<>> m_groups;
};

} // namespace vm
