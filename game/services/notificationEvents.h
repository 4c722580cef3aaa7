#pragma once
// The messages of "notificationListener", the local reminders the platform shows while the game is
// closed. The qualifier travels in the event's `type`; "local" is the only one.
//   create local   schedules the reminder for the next power-up that becomes ready
//   destroy local  cancels every pending reminder
#include "game/core/eventBus.h"

namespace vm::notification {

inline constexpr const char* kListener = "notificationListener";

inline constexpr const char* kCreate = "create";
inline constexpr const char* kDestroy = "destroy";
inline constexpr const char* kLocal = "local";

inline void createLocal(EventBus& bus) { bus.send(Event{kListener, kCreate, "", kLocal, {}, {}}); }
inline void destroyLocal(EventBus& bus) { bus.send(Event{kListener, kDestroy, "", kLocal, {}, {}}); }

} // namespace vm::notification
