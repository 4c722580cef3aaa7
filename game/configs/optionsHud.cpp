/*
 * Holds a two-level table, group then key, of declarations for the HUD layout, filled once by the
 * constructor. checkValue() looks the declaration up through find() and leaves the verdict to
 * checkDeclared(); a name missing at either level is refused.
 */
#include "game/configs/optionsHud.h"

#include <nlohmann/json.hpp>

namespace vm {
using D = OptionDeclaration;

OptionsHud::OptionsHud() {
    // Each field is checked alone, without regard to the others. Sizes start at 1 and positions at
    // 0, so a width of 0 is refused but an x of 0 passes.
    m_groups["main"] = {
        {"glowDuration", D::number(10, 500)},
        {"width", D::number(1, 1280)},
        {"height", D::number(1, 62)},
        {"x", D::number(0, 1280)},
        {"y", D::number(0, 62)},
    };
    m_groups["img"] = {
        {"imgAvatarSymbol", D::of(D::Type::Image)}, {"imgOverlayUserName", D::of(D::Type::Image)},
        {"imgScoreSymbol", D::of(D::Type::Image)},  {"imgOverlayScore", D::of(D::Type::Image)},
        {"imgLevelSymbol", D::of(D::Type::Image)},  {"imgOverlayLevel", D::of(D::Type::Image)},
    };
    m_groups["txt"] = {
        {"txtUserName", D::of(D::Type::Text)},
        {"txtScore", D::of(D::Type::Text)},
        {"txtLevel", D::of(D::Type::Text)},
    };
    m_groups["btn"] = {
        {"btnHome", D::of(D::Type::Button)},
        {"btnMenu", D::of(D::Type::Button)},
    };
    m_groups["progressLevel"] = {{"fileName", D::of(D::Type::Image)}};
}

// The pointer leads into m_groups, so it must not outlive this object.
const OptionDeclaration* OptionsHud::find(std::string_view group, std::string_view key) const {
    auto g = m_groups.find(group);
    if (g == m_groups.end()) return nullptr;
    auto k = g->second.find(key);
    return k == g->second.end() ? nullptr : &k->second;
}

bool OptionsHud::checkValue(std::string_view group, std::string_view key,
                            const nlohmann::ordered_json& value) const {
    const OptionDeclaration* decl = find(group, key);
    return decl && checkDeclared(*decl, value);
}

} // namespace vm
