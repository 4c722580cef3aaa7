#pragma once
// Font names per screen area; a screen picks a font by its 1-based index in its area's list.
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vm {

class ConfigFonts {
  public:
    // The platform's default font, answered for any font that is not listed.
    static constexpr const char* kSystemFont = "native.systemFont";

    ConfigFonts();

    // The font at `index` (1-based) of `area`; an unknown area or index logs
    // "--Cannot Find Font:" with both and answers the system font.
    std::string get(std::string_view area, int index) const;
    // The area's whole list; an unknown area logs the miss and answers a list of the system font.
    std::vector<std::string> get(std::string_view area) const;

    const std::map<std::string, std::vector<std::string>, std::less<>>& areas() const { return m_areas; }

  private:
    std::map<std::string, std::vector<std::string>, std::less<>> m_areas;
};

} // namespace vm
