#pragma once
// The messages of "hudListener", the bar across the top of the screen (CoreHud). Senders use the
// helpers; the bar's own table dispatches on the constants.
//   create                 builds the bar (hidden) and starts the level logic (levelEvents.h init)
//   update score           a ScoreUpdate (glow, an interim number) or a CoinsFlight into the count;
//                          without either the stored coins are shown
//   update level           diamonds earned (doubled while double diamonds run), credited at once or
//                          after a LevelFlight into the level bar
//   update profile         avatar picture and user name from the store
//   update all             score, level (a credit of 0 that redraws the bar) and profile
//   show / hide            at once, no slide
//   enable / disable       the bar's controls answer taps or swallow them
//   showOverlay / hideOverlay  the dimming layer behind an overlay's view (params parent)
//   destroy                removes the bar
//   read score             answers the text the coin count shows
//   status                 answers whether the controls are disabled
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "engine/display/DisplayObject.h"
#include "game/core/eventBus.h"
#include "game/core/value.h"

namespace vm::hud {

inline constexpr const char* kListener = "hudListener";

inline constexpr const char* kCreate = "create";
inline constexpr const char* kUpdate = "update";
inline constexpr const char* kShow = "show";
inline constexpr const char* kHide = "hide";
inline constexpr const char* kEnable = "enable";
inline constexpr const char* kDisable = "disable";
inline constexpr const char* kShowOverlay = "showOverlay";
inline constexpr const char* kHideOverlay = "hideOverlay";
inline constexpr const char* kDestroy = "destroy";
inline constexpr const char* kRead = "read";
inline constexpr const char* kStatus = "status";

// The fields of "update" (and of "read": score).
inline constexpr const char* kScore = "score";
inline constexpr const char* kLevel = "level";
inline constexpr const char* kProfile = "profile";
inline constexpr const char* kAll = "all";

// "update" "score" without a flight: the count shows `number` when given, else the stored coins.
struct ScoreUpdate {
    std::optional<double> number;
    bool glow = false;
};

// "update" "score" with coins flying from (xOrigin, yOrigin) into the count.
struct CoinsFlight {
    float xOrigin = 0, yOrigin = 0;
    int64_t number = 0;   // coins that fly
    double timeMs = 1000; // the whole flight
    // Optional: the count to show after each coin lands, from the running one.
    std::function<double(double running)> perNumber;
    std::function<void()> onComplete;
    bool glow = false;
};

// "update" "level" with `number` diamonds flying up out of a strip of `parent` and into the level bar;
// they are credited when the last one lands.
struct LevelFlight {
    eng::NodeRef parent;
    float xOrigin = 0, xWidth = 0, yOrigin = 0;
    int64_t number = 0;
    double delayMs = 0;   // between two diamonds
    double upSpeedMs = 0; // the rise
    double upPauseMs = 0; // the pause on top
    double speedMs = 0;   // the flight to the bar
};

inline Value send(EventBus& bus, const char* intent, const char* field = "", Value params = {}) {
    return bus.send(Event{kListener, intent, field, "", {}, std::move(params)});
}

inline void create(EventBus& bus) { send(bus, kCreate); }
inline void show(EventBus& bus) { send(bus, kShow); }
inline void hide(EventBus& bus) { send(bus, kHide); }
inline void enable(EventBus& bus) { send(bus, kEnable); }
inline void disable(EventBus& bus) { send(bus, kDisable); }
inline void destroy(EventBus& bus) { send(bus, kDestroy); }
inline void showOverlay(EventBus& bus, eng::NodeRef parent) {
    send(bus, kShowOverlay, "", Value::record({{"parent", Value(std::move(parent))}}));
}
inline void hideOverlay(EventBus& bus, eng::NodeRef parent) {
    send(bus, kHideOverlay, "", Value::record({{"parent", Value(std::move(parent))}}));
}

inline void updateScore(EventBus& bus, const ScoreUpdate& u = {}) {
    Value p = Value::record();
    if (u.number) p.set("number", *u.number);
    if (u.glow) p.set("glow", true);
    send(bus, kUpdate, kScore, std::move(p));
}
inline void flyCoins(EventBus& bus, CoinsFlight f) {
    Value p = Value::record({{"animate", true},
                             {"xOrigin", f.xOrigin},
                             {"yOrigin", f.yOrigin},
                             {"number", f.number},
                             {"time", f.timeMs}});
    if (f.perNumber)
        p.set("perNumber", Value(Callback([per = std::move(f.perNumber)](const Value& running) {
                  return Value(per(running.asNumber()));
              })));
    if (f.onComplete) p.set("onComplete", continuationValue(std::move(f.onComplete)));
    if (f.glow) p.set("glow", true);
    send(bus, kUpdate, kScore, std::move(p));
}
// Credits diamonds to the level at once.
inline void updateLevel(EventBus& bus, int64_t number) {
    send(bus, kUpdate, kLevel, Value::record({{"number", number}}));
}
inline void flyLevel(EventBus& bus, const LevelFlight& f) {
    send(bus, kUpdate, kLevel,
         Value::record({{"animate", true},
                        {"parent", Value(f.parent)},
                        {"xOrigin", f.xOrigin},
                        {"xWidth", f.xWidth},
                        {"yOrigin", f.yOrigin},
                        {"number", f.number},
                        {"delay", f.delayMs},
                        {"upPause", f.upPauseMs},
                        {"upSpeed", f.upSpeedMs},
                        {"speed", f.speedMs}}));
}
inline void updateProfile(EventBus& bus) { send(bus, kUpdate, kProfile); }
inline void updateAll(EventBus& bus) { send(bus, kUpdate, kAll); }

// The text the coin count shows ("" without a bar).
inline std::string readScore(EventBus& bus) { return send(bus, kRead, kScore).asString(); }
// Whether the bar's controls swallow taps.
inline bool disabled(EventBus& bus) { return send(bus, kStatus).asBool(); }

} // namespace vm::hud
