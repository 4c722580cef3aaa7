#pragma once
// The messages of "levelListener", the level logic (ScriptLevel). Diamonds are the game's experience
// points; crediting them fills the HUD's level bar and, past the level's goal, raises the level.
//   init                    clears the level-up mark and the goal; shows the level (params
//                           progressBar: the level bar to fill, else the HUD's own)
//   update progress         params amount (default 0), onComplete: credit diamonds
//   update level            params levelAmount (default 0): raise the level by that much
//   update levelBeforeSpin  remember the level a spin starts at; forget a level-up mark
//   update restore          redraw level text and bar from the store (after an account restore)
//   read level              answers the stored level
//   read percentage         answers the progress through the level in percent
//   read goal               params level (default stored level + 1): answers the single step g(level)
//   check levelUp           params onComplete: the overlay when a level was reached, else onComplete now
//   check percentage        params onTrue, progressView: at 100 % or more sets the view to 1 and calls
//                           onTrue; otherwise sets the view to 0
// The qualifier travels in the event's `type`.
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "engine/display/DisplayObject.h"
#include "game/core/eventBus.h"
#include "game/core/value.h"

namespace vm::level {

inline constexpr const char* kListener = "levelListener";

inline constexpr const char* kInit = "init";
inline constexpr const char* kUpdate = "update";
inline constexpr const char* kRead = "read";
inline constexpr const char* kCheck = "check";

// The types of "update".
inline constexpr const char* kProgress = "progress";
inline constexpr const char* kLevel = "level";
inline constexpr const char* kLevelBeforeSpin = "levelBeforeSpin";
inline constexpr const char* kRestore = "restore";
// The types of "read" (kLevel too) and "check".
inline constexpr const char* kPercentage = "percentage";
inline constexpr const char* kGoal = "goal";
inline constexpr const char* kLevelUp = "levelUp";

inline Value send(EventBus& bus, const char* intent, const char* type, Value params = {}) {
    return bus.send(Event{kListener, intent, "", type, {}, std::move(params)});
}

// Whether the level logic is installed (without it nothing answers, and no onComplete runs).
inline bool listening(const EventBus& bus) { return bus.has(kListener); }

inline void init(EventBus& bus, eng::NodeRef progressBar = {}) {
    Value p = Value::record();
    if (progressBar) p.set("progressBar", Value(std::move(progressBar)));
    send(bus, kInit, "", std::move(p));
}
inline void creditDiamonds(EventBus& bus, int64_t amount, std::function<void()> onComplete = {}) {
    Value p = Value::record({{"amount", amount}});
    if (onComplete) p.set("onComplete", continuationValue(std::move(onComplete)));
    send(bus, kUpdate, kProgress, std::move(p));
}
inline void raiseLevel(EventBus& bus, int64_t levels) {
    send(bus, kUpdate, kLevel, Value::record({{"levelAmount", levels}}));
}
inline void levelBeforeSpin(EventBus& bus) { send(bus, kUpdate, kLevelBeforeSpin, Value::record()); }
inline void restore(EventBus& bus) { send(bus, kUpdate, kRestore); }

inline int64_t readLevel(EventBus& bus) { return send(bus, kRead, kLevel).asInt(); }
inline double readPercentage(EventBus& bus) { return send(bus, kRead, kPercentage).asNumber(); }
inline int64_t readGoal(EventBus& bus, std::optional<int64_t> level = {}) {
    Value p = Value::record();
    if (level) p.set("level", *level);
    return send(bus, kRead, kGoal, std::move(p)).asInt();
}

inline void checkLevelUp(EventBus& bus, std::function<void()> onComplete) {
    Value p = Value::record();
    if (onComplete) p.set("onComplete", continuationValue(std::move(onComplete)));
    send(bus, kCheck, kLevelUp, std::move(p));
}
inline void checkPercentage(EventBus& bus, eng::NodeRef progressView, std::function<void()> onTrue) {
    Value p = Value::record({{"progressView", Value(std::move(progressView))}});
    if (onTrue) p.set("onTrue", continuationValue(std::move(onTrue)));
    send(bus, kCheck, kPercentage, std::move(p));
}

} // namespace vm::level
