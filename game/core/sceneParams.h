#pragma once
// The parameters the game hands to a scene or an overlay: one vm::Value record. The engine's scene
// manager knows nothing of game types, so the record travels as the single entry "params" of its
// eng::Values; toSceneParams() packs it and sceneParams() unpacks it. A continuation in it is a Value
// callback (continuationValue() in eventBus.h makes one from a plain function; continuation() reads
// it back), so a scene has one callback type to read.
//
// sceneParams() also reads values a sender set one by one on the eng::Values itself: each becomes the
// record's entry of that name, a plain function a Value callback.
#include <string_view>

#include "engine/scene/Scene.h"
#include "engine/scene/Values.h"
#include "game/core/value.h"

namespace vm {

inline constexpr const char* kSceneParamsKey = "params";

eng::Values toSceneParams(Value record);

// The record a scene was given: always a record, empty when nothing was given.
Value sceneParams(const eng::Values& params);
Value sceneParams(const eng::SceneEvent& e);

} // namespace vm
