#pragma once
// lobbyEvents: the lobby's bus listener, "lobbyListener". The lobby itself comes later; its notices
// already tell it when they have closed, so that its tiles take taps again.
#include "game/core/eventBus.h"

namespace vm::lobby {

inline constexpr const char* kListener = "lobbyListener";

// A notice of the lobby has closed.
inline constexpr const char* kOverlayClosed = "overlayClosed";

inline void overlayClosed(EventBus& bus) { bus.send(kListener, kOverlayClosed); }

// The player was chosen (the user selection has closed): the lobby refreshes everything for them.
inline constexpr const char* kChangeUser = "changeUser";

inline void changeUser(EventBus& bus) { bus.send(kListener, kChangeUser); }

} // namespace vm::lobby
