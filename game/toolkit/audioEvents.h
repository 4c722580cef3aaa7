#pragma once
// The messages of "audioListener", the sound player's switch (UtilityAudio): the settings screen turns
// sound on and off with them. Turning it off only silences later plays.
#include "game/core/eventBus.h"

namespace vm::audio {

inline constexpr const char* kListener = "audioListener";

inline constexpr const char* kEnable = "enable";
inline constexpr const char* kDisable = "disable";

inline void enable(EventBus& bus) { bus.send(kListener, kEnable); }
inline void disable(EventBus& bus) { bus.send(kListener, kDisable); }

} // namespace vm::audio
