#pragma once
// freeCoinEvents: the free-coins meter's bus listener, "freeCoinListener". The lobby's theme starts the
// meter when it makes it and pauses it when the lobby hides.
#include "game/core/eventBus.h"

namespace vm::freeCoins {

inline constexpr const char* kListener = "freeCoinListener";

inline constexpr const char* kStart = "start";
inline constexpr const char* kPause = "pause";
inline constexpr const char* kStop = "stop";
inline constexpr const char* kReset = "reset";
inline constexpr const char* kPayout = "payout";

inline void start(EventBus& bus) { bus.send(kListener, kStart); }
inline void pause(EventBus& bus) { bus.send(kListener, kPause); }

} // namespace vm::freeCoins
