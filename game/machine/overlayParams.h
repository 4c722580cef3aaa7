#pragma once
// Reading an overlay's continuation: forwards to the game's one reader of scene parameters.
#include <functional>
#include <string_view>

#include "engine/scene/Values.h"
#include "game/core/eventBus.h"
#include "game/core/sceneParams.h"

namespace vm {

inline std::function<void()> paramCallback(const eng::Values& params, std::string_view name) {
    return continuation(sceneParams(params)[name]);
}

} // namespace vm
