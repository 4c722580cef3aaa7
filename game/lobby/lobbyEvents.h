#pragma once
// lobbyEvents: the lobby's bus listener, "lobbyListener", answered by the lobby scene (sceneLobby).
// The theme asks it for the statistics, the locked-machine notice and the way into a machine; the
// notices tell it when they have closed, so that its tiles take taps again; the bonus win overlay has
// it set the next bonus; the user selection hands the lobby to the chosen player; the debug key "b"
// forces a wheel.
#include <optional>
#include <string>

#include "game/core/eventBus.h"

namespace vm::lobby {

inline constexpr const char* kListener = "lobbyListener";

// The player was chosen (the user selection has closed, or any arrival): the theme's meter and strip
// are made again, the HUD refreshed and shown, then the bonus checked.
inline constexpr const char* kChangeUser = "changeUser";
// Shows one of the bonus wheels when the lobby bonus is due, or always with `forceBonus`.
inline constexpr const char* kCheckBonus = "checkBonus";
// A bonus has been paid: the count glows and the next bonus is three hours away.
inline constexpr const char* kUpdateBonus = "updateBonus";
// The statistics notice, for `machineName` (false: overall).
inline constexpr const char* kShowStats = "showStats";
// The locked-machine notice with the level that opens it, `levelToUnlock`.
inline constexpr const char* kMachineLocked = "machineLocked";
// Into the machine `machineName` (`isDLC`: a downloaded one).
inline constexpr const char* kGotoMachine = "gotoMachine";
// A notice of the lobby has closed.
inline constexpr const char* kOverlayClosed = "overlayClosed";

inline constexpr const char* kForceBonus = "forceBonus";
inline constexpr const char* kMachineName = "machineName";
inline constexpr const char* kIsDLC = "isDLC";
inline constexpr const char* kLevelToUnlock = "levelToUnlock";

inline void overlayClosed(EventBus& bus) { bus.send(kListener, kOverlayClosed); }
inline void changeUser(EventBus& bus) { bus.send(kListener, kChangeUser); }
inline void checkBonus(EventBus& bus, bool force = false) {
    Value p = Value::record();
    if (force) p.set(kForceBonus, true);
    bus.send(kListener, kCheckBonus, std::move(p));
}
inline void updateBonus(EventBus& bus) { bus.send(kListener, kUpdateBonus); }
inline void showStats(EventBus& bus, const std::optional<std::string>& machineName = {}) {
    Value p = Value::record();
    if (machineName) p.set(kMachineName, *machineName);
    bus.send(kListener, kShowStats, std::move(p));
}
inline void machineLocked(EventBus& bus, int64_t levelToUnlock) {
    bus.send(kListener, kMachineLocked, Value::record({{kLevelToUnlock, levelToUnlock}}));
}
inline void gotoMachine(EventBus& bus, const std::string& machineName, bool isDLC) {
    bus.send(kListener, kGotoMachine, Value::record({{kMachineName, machineName}, {kIsDLC, isDLC}}));
}

} // namespace vm::lobby
