#pragma once
// The parameters the game hands to a scene or an overlay: one vm::Value record. The engine's scene
// manager knows nothing of game types, so the record travels as the single entry "params" of its
// eng::Values; toSceneParams() packs it (Game::gotoScene and Game::showOverlay do) and sceneParams()
// unpacks it. A continuation in it is a Value callback (continuationValue() in eventBus.h makes one
// from a plain function; continuation() reads it back), so a scene has one callback type to read.
#include "engine/scene/Scene.h"
#include "engine/scene/Values.h"
#include "game/core/value.h"

namespace vm {

inline constexpr const char* kSceneParamsKey = "params";

// A non-record packs as an empty record.
eng::Values toSceneParams(Value record);

// The record a scene was given: always a record, empty when nothing was packed. Entries set on the
// engine's record by other means are not read.
Value sceneParams(const eng::Values& params);
Value sceneParams(const eng::SceneEvent& e);

} // namespace vm
