#pragma once
// lobbyEvents: the lobby's bus listener, "lobbyListener". The lobby's notices tell it when they have
// closed, so that its tiles take taps again; the bonus win tells it the bonus has been taken, so that it
// shows the new coins and sets the next bonus 3 hours ahead.
#include "game/core/eventBus.h"

namespace vm::lobby {

inline constexpr const char* kListener = "lobbyListener";

// A notice of the lobby has closed.
inline constexpr const char* kOverlayClosed = "overlayClosed";
// The bonus win has closed: refresh the coins with a glow and set the next bonus.
inline constexpr const char* kUpdateBonus = "updateBonus";

inline void overlayClosed(EventBus& bus) { bus.send(kListener, kOverlayClosed); }
inline void updateBonus(EventBus& bus) { bus.send(kListener, kUpdateBonus); }

// The player was chosen (the user selection has closed): the lobby refreshes everything for them.
inline constexpr const char* kChangeUser = "changeUser";

inline void changeUser(EventBus& bus) { bus.send(kListener, kChangeUser); }

} // namespace vm::lobby
