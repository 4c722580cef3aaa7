#pragma once
// machineEvents: the machine scene's bus listener, "machineListener". Its name, its intents and the
// messages other modules (the overlays, the debug keys, the level logic) send it. The scene itself calls
// its own methods; the bus is for everyone else.
#include <cstdint>
#include <functional>
#include <string>

#include "game/core/eventBus.h"

namespace vm::machine {

inline constexpr const char* kListener = "machineListener";

// The after-spin sequence goes on from the step it stands at.
inline constexpr const char* kSpinEnded = "spinEnded";
// The spin's win is paid out (five of a kind, the count-up, free spins from scatters).
inline constexpr const char* kRunPayout = "runPayout";
// The five-of-a-kind banner; params.onComplete when it has gone.
inline constexpr const char* kFiveOfKind = "fiveOfKind";
// Free spins granted: value is their number; params.onComplete when the overlay has gone.
inline constexpr const char* kFreeSpins = "freeSpins";
// The bonus game of three scatters; answers whether it took over.
inline constexpr const char* kScatterBonus = "scatterBonus";
// The scatter-win card: params.spinValue (free spins) and params.rtp.
inline constexpr const char* kScatterWin = "scatterWin";
// Maybe places sticky wilds on the reels.
inline constexpr const char* kWildBonus = "wildBonus";
// A power-up chosen from the bonuses menu: params.id (else field, else type) and value (else
// params.value), minutes of a power-up or a number of free spins.
inline constexpr const char* kBonusItem = "bonusItem";
// The power-up badges are drawn again from the store.
inline constexpr const char* kStartTimers = "startTimers";
inline constexpr const char* kDisableAutoSpin = "disableAutoSpin";
inline constexpr const char* kDisableButtons = "disableButtons";
inline constexpr const char* kEnableButtons = "enableButtons";
// A pending local notification opens what it points at while the machine is idle.
inline constexpr const char* kNotification = "notification";
// The reel sets' odds report (debug).
inline constexpr const char* kOdds = "odds";
// A spin counter on the screen and spins that follow one another (debug).
inline constexpr const char* kDemoMode = "demoMode";

// An event to the machine with no arguments.
inline Event event(const char* intent) { return Event{kListener, intent, "", "", {}, Value::record()}; }

// Free spins granted, with what runs once their overlay has gone.
inline Event freeSpins(int granted, std::function<void()> onComplete = {}) {
    Event e = event(kFreeSpins);
    e.value = granted;
    if (onComplete) e.params.set("onComplete", continuationValue(std::move(onComplete)));
    return e;
}

// A power-up taken in the bonuses menu: its id, its value (minutes of effect or free spins) and the lock
// it took, in seconds.
inline Event bonusItem(const std::string& id, double value, int64_t replenishSeconds) {
    Event e = event(kBonusItem);
    e.params.set("id", id);
    e.params.set("value", value);
    e.params.set("replenishTime", replenishSeconds);
    return e;
}

} // namespace vm::machine
