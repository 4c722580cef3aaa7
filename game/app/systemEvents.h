#pragma once
// "onSystemEvent": the app's lifecycle events passed on to whoever listens (the lobby). The intent is
// the lifecycle event's type (eng::kApplicationStart, ... in engine/input/Events.h).
#include <string>
#include <utility>

#include "game/core/eventBus.h"

namespace vm::systemEvent {

inline constexpr const char* kListener = "onSystemEvent";

inline void forward(EventBus& bus, std::string type) { bus.send(kListener, std::move(type)); }

} // namespace vm::systemEvent
