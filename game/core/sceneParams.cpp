/*
 * Packs the game's record under one key of the engine's Values and reads it back, with an empty
 * record wherever one is missing, so callers need no nil check.
 */
#include "game/core/sceneParams.h"

#include <utility>

namespace vm {

eng::Values toSceneParams(Value record) {
    eng::Values v;
    v.set(kSceneParamsKey, record.isRecord() ? std::move(record) : Value::record());
    return v;
}

Value sceneParams(const eng::Values& params) {
    const Value* packed = params.find<Value>(kSceneParamsKey);
    return packed && packed->isRecord() ? *packed : Value::record();
}

Value sceneParams(const eng::SceneEvent& e) { return e.params ? sceneParams(*e.params) : Value::record(); }

} // namespace vm
