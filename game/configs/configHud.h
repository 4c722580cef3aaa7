#pragma once
// Layout of the HUD bar in content units: the bar (`main`), its images (`img`), texts (`txt`),
// buttons (`btn`) and the level progress bar (`progressLevel`). Every element sits at half the bar's
// height (31) unless its record says otherwise.
#include <memory>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace vm {

class ConfigHud {
  public:
    ConfigHud();
    ~ConfigHud();
    ConfigHud(const ConfigHud&) = delete;
    ConfigHud& operator=(const ConfigHud&) = delete;

    // The record itself ("main", "img", "txt", "btn", "progressLevel"); an unknown name answers an
    // empty record that is not kept.
    nlohmann::ordered_json& get(std::string_view name);
    const nlohmann::ordered_json& all() const { return *m_data; }

  private:
    std::unique_ptr<nlohmann::ordered_json> m_data;
    std::unique_ptr<nlohmann::ordered_json> m_scratch;
};

} // namespace vm
