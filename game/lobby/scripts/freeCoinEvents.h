#pragma once
// The messages of "freeCoinListener", the lobby's free-coins meter (ScriptFreeCoins).
//   start    the count from the store (plus whole seconds since the meter was made), then ticking
//   pause    ticking stops (the lobby hides; the Collect button)
//   stop     the same as pause
//   reset    the count back to 0 and ticking again (once a payout has landed)
//   payout   the count flies into the HUD's coins and is paid when the last coin lands
#include "game/core/eventBus.h"

namespace vm::freeCoins {

inline constexpr const char* kListener = "freeCoinListener";

inline constexpr const char* kStart = "start";
inline constexpr const char* kPause = "pause";
inline constexpr const char* kStop = "stop";
inline constexpr const char* kReset = "reset";
inline constexpr const char* kPayout = "payout";

inline void send(EventBus& bus, const char* intent) { bus.send(kListener, intent); }
inline void start(EventBus& bus) { send(bus, kStart); }
inline void pause(EventBus& bus) { send(bus, kPause); }
inline void stop(EventBus& bus) { send(bus, kStop); }
inline void reset(EventBus& bus) { send(bus, kReset); }
inline void payout(EventBus& bus) { send(bus, kPayout); }

} // namespace vm::freeCoins
