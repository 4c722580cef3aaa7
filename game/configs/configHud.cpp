/*
 * Builds the HUD bar's layout as one JSON record in the constructor and hands out its parts by
 * name. Callers receive references into that record, so a change made through one is seen by later
 * readers. Lookups of unknown names share a second record, which is emptied on each such lookup.
 */
#include "game/configs/configHud.h"

#include <nlohmann/json.hpp>

namespace vm {
using json = nlohmann::ordered_json;

ConfigHud::ConfigHud()
    : m_data(std::make_unique<json>(json::object())), m_scratch(std::make_unique<json>(json::object())) {
    json& d = *m_data;
    d["main"] = {{"width", 1280}, {"height", 62}, {"x", 0}, {"y", 0}, {"glowDuration", 500}};
    // A braced list becomes a JSON record only while each item is a pair starting with a string;
    // one item of another shape turns the whole group into an array. The records keep the order
    // written here, so moving an entry changes the order in which a loop meets it.
    d["img"] = {
        {"imgAvatarSymbol",
         {{"fileName", "hud/images/avatars/0.png"},
          {"width", 55},
          {"height", 55},
          {"x", 65},
          {"y", 31},
          {"action", "profile"},
          {"isIcon", true}}},
        {"imgOverlayUserName",
         {{"fileName", "hud/images/username-overlay.png"},
          {"width", 237},
          {"height", 49},
          {"x", 55},
          {"y", 31},
          {"anchorX", 0}}},
        {"imgScoreSymbol",
         {{"fileName", "hud/images/coin.png"},
          {"width", 55},
          {"height", 55},
          {"x", 400},
          {"y", 31},
          {"isIcon", true}}},
        {"imgOverlayScore",
         {{"fileName", "hud/images/credits-level-overlay.png"},
          {"width", 277},
          {"height", 49},
          {"x", 400},
          {"y", 31},
          {"anchorX", 0}}},
        {"imgLevelSymbol",
         {{"fileName", "hud/images/diamond.png"},
          {"width", 82},
          {"height", 59},
          {"x", 800},
          {"y", 31},
          {"isIcon", true}}},
        {"imgOverlayLevel",
         {{"fileName", "hud/images/credits-level-overlay.png"},
          {"width", 277},
          {"height", 49},
          {"x", 792},
          {"y", 31},
          {"anchorX", 0}}},
    };
    // Keys differ between entries: txtLevel has no width or height, and only txtUserName has an
    // action, so a reader must allow for absent keys.
    d["txt"] = {
        {"txtUserName",
         {{"text", "LOADING..."},
          {"fontSize", 35},
          {"width", 170},
          {"height", 35},
          {"align", "left"},
          {"x", 100},
          {"y", 29},
          {"action", "profile"}}},
        // The balance can grow past what its plate holds at full size: one line high, it is drawn smaller.
        {"txtScore",
         {{"text", "LOADING..."},
          {"fontSize", 35},
          {"width", 205},
          {"height", 35},
          {"align", "left"},
          {"x", 460},
          {"y", 31}}},
        {"txtLevel", {{"text", "LOADING..."}, {"fontSize", 35}, {"align", "center"}, {"x", 885}, {"y", 31}}},
    };
    d["btn"] = {
        {"btnHome",
         {{"defaultFile", "Home.png"},
          {"overFile", "Home-pushed.png"},
          {"width", 49},
          {"height", 49},
          {"x", 1113},
          {"y", 31},
          {"action", "home"}}},
        {"btnMenu",
         {{"defaultFile", "Menu.png"},
          {"overFile", "Menu-pushed.png"},
          {"width", 49},
          {"height", 49},
          {"x", 1180},
          {"y", 31},
          {"action", "menu"}}},
    };
    d["progressLevel"] = {{"fileName", "hud/images/progress-bar.png"},
                          {"width", 268},
                          {"height", 40},
                          {"x", 797},
                          {"y", 31},
                          {"id", "progressLevel"}};
}

// Defined here because the header only forward-declares the JSON type, and the unique_ptr members
// need the complete type to delete it.
ConfigHud::~ConfigHud() = default;

// References from two unknown names point to the same scratch record, and the next miss wipes
// whatever was written there.
json& ConfigHud::get(std::string_view name) {
    auto it = m_data->find(std::string(name));
    if (it != m_data->end()) return *it;
    *m_scratch = json::object();
    return *m_scratch;
}

} // namespace vm
