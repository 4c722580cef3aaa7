#pragma once
// Reading an overlay's continuation: callers hand it over as a plain function or as a bus callback value.
#include <functional>
#include <string_view>

#include "engine/scene/Values.h"
#include "game/core/value.h"

namespace vm {

inline std::function<void()> paramCallback(const eng::Values& params, std::string_view name) {
    if (auto fn = params.callback(name)) return fn;
    if (const Value* v = params.find<Value>(name); v && v->isCallback()) {
        Value cb = *v;
        return [cb] { cb.call(); };
    }
    if (const Callback* c = params.find<Callback>(name); c && *c) {
        Callback cb = *c;
        return [cb] { cb(Value()); };
    }
    return {};
}

} // namespace vm
