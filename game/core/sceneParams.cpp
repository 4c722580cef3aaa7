#include "game/core/sceneParams.h"

#include <any>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "engine/display/DisplayObject.h"
#include "game/core/eventBus.h"

namespace vm {

namespace {

// One entry set on the eng::Values directly, as a Value.
Value fromAny(const std::any& a) {
    if (const auto* v = std::any_cast<Value>(&a)) return *v;
    if (const auto* b = std::any_cast<bool>(&a)) return Value(*b);
    if (const auto* d = std::any_cast<double>(&a)) return Value(*d);
    if (const auto* f = std::any_cast<float>(&a)) return Value(static_cast<double>(*f));
    if (const auto* i = std::any_cast<int>(&a)) return Value(*i);
    if (const auto* l = std::any_cast<long>(&a)) return Value(*l);
    if (const auto* ll = std::any_cast<long long>(&a)) return Value(*ll);
    if (const auto* u = std::any_cast<unsigned>(&a)) return Value(*u);
    if (const auto* s = std::any_cast<std::string>(&a)) return Value(*s);
    if (const auto* n = std::any_cast<eng::NodeRef>(&a)) return Value(*n);
    if (const auto* fn = std::any_cast<std::function<void()>>(&a)) return continuationValue(*fn);
    if (const auto* cb = std::any_cast<Callback>(&a)) return *cb ? Value(*cb) : Value();
    return Value::any(a);
}

} // namespace

eng::Values toSceneParams(Value record) {
    eng::Values v;
    v.set(kSceneParamsKey, record.isRecord() ? std::move(record) : Value::record());
    return v;
}

Value sceneParams(const eng::Values& params) {
    const Value* packed = params.find<Value>(kSceneParamsKey);
    if (packed && packed->isRecord() && params.size() == 1) return *packed;
    Value record = Value::record();
    for (const auto& [name, value] : params.all())
        record.set(name, fromAny(value));
    return record;
}

Value sceneParams(const eng::SceneEvent& e) { return e.params ? sceneParams(*e.params) : Value::record(); }

} // namespace vm
