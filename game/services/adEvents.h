#pragma once
// The messages of "adListener", the advertising module. Nothing of the game waits for an advert: a
// show or hide sent while no ad module is installed is lost.
//   show    params adType banner, inter (an interstitial) or video; company (a network key) optional;
//           onComplete (video) runs once the video has closed; the answer is true when it will
//   hide    params adType banner
//   status  params adType system, or company: answers the platform or the network's readiness
#include <string_view>
#include <utility>

#include "game/core/callbacks.h"
#include "game/core/eventBus.h"
#include "game/core/value.h"

namespace vm::ads {

inline constexpr const char* kListener = "adListener";

inline constexpr const char* kShow = "show";
inline constexpr const char* kHide = "hide";
inline constexpr const char* kStatus = "status";

// Ad types.
inline constexpr const char* kBanner = "banner";
inline constexpr const char* kInter = "inter";
inline constexpr const char* kVideo = "video";
inline constexpr const char* kSystem = "system";

inline Value send(EventBus& bus, const char* intent, Value params) {
    return bus.send(Event{kListener, intent, "", "", {}, std::move(params)});
}

inline void show(EventBus& bus, std::string_view adType) {
    send(bus, kShow, Value::record({{"adType", adType}}));
}
inline void hide(EventBus& bus, std::string_view adType) {
    send(bus, kHide, Value::record({{"adType", adType}}));
}
// A video, and `then` once it has closed: at once when no video is shown (no ad ready, the simulator, or
// no ad module to answer), so what the video pays for is never held back.
inline void showVideo(EventBus& bus, std::function<void()> then) {
    Completion done(std::move(then));
    const Value answer =
        send(bus, kShow,
             Value::record({{"adType", kVideo}, {"onComplete", continuationValue([done] { done(); })}}));
    if (!(answer.isBool() && answer.asBool())) done();
}

// The platform ("system") or a network's readiness (`company`); nil with no ad module.
inline Value status(EventBus& bus, std::string_view adType, std::string_view company = {}) {
    Value p = Value::record({{"adType", adType}});
    if (!company.empty()) p.set("company", company);
    return send(bus, kStatus, std::move(p));
}

} // namespace vm::ads
