#pragma once
// House-ad pictures and records for the lobby's tests: a picture drawn by the game's own renderer and
// saved where the lobby reads it, and promoted-app records as the surveys file gives them.
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/Engine.h"
#include "engine/display/Objects.h"
#include "engine/display/Stage.h"

namespace vmtest {

// A card-like picture (a violet plate with a title) saved as a PNG at `file`.
inline bool drawHouseAdPicture(eng::Engine& engine, const std::filesystem::path& file, float w, float h,
                               const std::string& title) {
    std::filesystem::create_directories(file.parent_path());
    auto& group = engine.stage().root().add<eng::Group>();
    auto& plate = group.add<eng::Rect>(w, h, 12);
    plate.setAnchor(0, 0);
    plate.setFillGradient({eng::Color::rgb255(124, 58, 237), eng::Color::rgb255(49, 16, 99)});
    plate.setStrokeColor(eng::Color::rgb255(250, 204, 21));
    plate.setStrokeWidth(4);
    auto& text =
        group.add<eng::Text>(title, eng::TextStyle{"Montserrat-Bold", h / 5, eng::TextAlign::Center});
    text.setFillColor(eng::Color::rgb255(250, 204, 21));
    text.setPosition(w / 2, h / 2);
    bool ok = engine.saveObject(group, file);
    group.removeSelf();
    return ok;
}

inline nlohmann::ordered_json promotedApp(const std::string& android, const std::string& ios,
                                          const std::string& thumbNail, const std::string& fullMachine) {
    return {{"packageIds", {{"android", android}, {"ios", ios}}},
            {"thumbNail", thumbNail},
            {"fullMachine", fullMachine}};
}

} // namespace vmtest
