/*
 * Holds a table of font names by screen area, filled once in the constructor; lookups that miss
 * log a warning and answer the system font, so callers receive a usable name.
 */
#include "game/configs/configFonts.h"

#include "engine/core/Log.h"

namespace vm {

ConfigFonts::ConfigFonts() {
    const std::vector<std::string> regularBold{"Montserrat-Regular", "Montserrat-Bold"};
    const std::vector<std::string> bold{"Montserrat-Bold"};
    m_areas = {
        {"hud", regularBold},
        {"lobby", regularBold},
        {"popups", regularBold},
        {"machine", {"Montserrat-Bold", "Oxygen Mono", "Droid Sans Mono"}},
        {"payTable", {"Montserrat-Bold", "Montserrat-Bold"}},
        {"horizontalBonus", bold},
        {"verticalBonus", bold},
        {"bonusWin", bold},
        {"scatterWin", bold},
        {"machineLocked", bold},
        {"userStats", bold},
    };
}

std::string ConfigFonts::get(std::string_view area, int index) const {
    auto it = m_areas.find(area);
    // The lower bound is tested before the subtraction, since index 0 would otherwise read in
    // front of the list. Index 2 of "hud" reads entry 1, "Montserrat-Bold".
    if (it != m_areas.end() && index >= 1 && static_cast<size_t>(index) <= it->second.size())
        return it->second[static_cast<size_t>(index) - 1];
    // The print log joins printed values with four spaces.
    eng::Log::warning("--Cannot Find Font:    " + std::string(area) + "    " + std::to_string(index));
    return kSystemFont;
}

std::vector<std::string> ConfigFonts::get(std::string_view area) const {
    auto it = m_areas.find(area);
    if (it != m_areas.end()) return it->second;
    eng::Log::warning("--Cannot Find Font:    " + std::string(area));
    return {kSystemFont};
}

} // namespace vm
