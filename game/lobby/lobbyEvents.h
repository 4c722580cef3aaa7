#pragma once
// lobbyEvents: the lobby's bus listener, "lobbyListener". The lobby itself comes later; its notices
// already tell it when they have closed, so that its tiles take taps again.
#include "game/core/eventBus.h"

namespace vm::lobby {

inline constexpr const char* kListener = "lobbyListener";

// A notice of the lobby has closed.
inline constexpr const char* kOverlayClosed = "overlayClosed";

inline void overlayClosed(EventBus& bus) { bus.send(kListener, kOverlayClosed); }

} // namespace vm::lobby
