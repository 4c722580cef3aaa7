#pragma once
// What a backend reports each frame, already in content coordinates. A std::variant of small structs.
#include <string>
#include <variant>

#include "engine/core/Geometry.h"

namespace eng {

struct PointerDown {
    Vec2 pos;
    int id = 0;
};
struct PointerMove {
    Vec2 pos;
    int id = 0;
};
struct PointerUp {
    Vec2 pos;
    int id = 0;
};
// Key names: "back" (Escape, Backspace, Android back), "menu", "home", "a".."z", "0".."9", "enter", ...
struct KeyDown {
    std::string name;
};
struct KeyUp {
    std::string name;
};
struct TextInput {
    std::string utf8;
};
// The window was minimised or lost focus / came back / was closed.
struct AppSuspend {};
struct AppResume {};
struct AppQuit {};

using PlatformEvent = std::variant<PointerDown, PointerMove, PointerUp, KeyDown, KeyUp, TextInput, AppSuspend,
                                   AppResume, AppQuit>;

} // namespace eng
