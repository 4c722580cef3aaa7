#pragma once
// Input events as display-object listeners and the game receive them.
#include <string>

#include "engine/core/Geometry.h"

namespace eng {

class DisplayObject;
class Input;

enum class TouchPhase { Began, Moved, Ended, Cancelled };

struct TouchEvent {
    TouchPhase phase = TouchPhase::Began;
    Vec2 pos;                        // content coordinates now
    Vec2 start;                      // where the touch began
    int id = 0;                      // finger
    double timeMs = 0;               // frame clock
    DisplayObject* target = nullptr; // the object whose listener runs
    Input* source = nullptr;         // the dispatcher: listeners call source->setFocus(...)
};

struct TapEvent {
    Vec2 pos;
    int numTaps = 1;
    DisplayObject* target = nullptr;
    Input* source = nullptr;
};

enum class KeyPhase { Down, Up };

struct KeyEvent {
    std::string keyName; // "back", "menu", "home", letters and digits
    KeyPhase phase = KeyPhase::Down;
};

// The lifecycle events the game listens to, named as the game names them.
inline constexpr const char* kApplicationStart = "applicationStart";
inline constexpr const char* kApplicationSuspend = "applicationSuspend";
inline constexpr const char* kApplicationResume = "applicationResume";
inline constexpr const char* kApplicationExit = "applicationExit";

struct SystemEvent {
    std::string type; // one of the four names above
};

} // namespace eng
