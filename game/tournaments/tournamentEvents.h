#pragma once
// The messages of "tournamentListener", the tournament engine of the machine being played. Every
// onComplete handed in is called exactly once, also when the engine is off or has nothing to do; with
// no tournament module installed nothing answers and no onComplete runs (see listening()).
//   init         params cfgMachineFile (the machine, as Value::any holding a MachinePtr; a
//                std::shared_ptr<MachineConfig> or a const MachineConfig* is taken too), machineReels
//                (the list of the scene's reel-set handles whose strips the simulated spins use)
//   checkStatus  optional onComplete
//   spinReels    a spin starts
//   spinEntry    totalWon: answers the spin's tournament entry (a record, TournamentSpinEntry), or nil
//                when the spin does not count; asked when the spin's result is known, and kept in the
//                game store with the spin's win until "spinEnded" has counted it
//   spinEnded    totalWon (the spin's win in bet multiples, default 0), onComplete
//   destroy, enable, disable
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "game/core/eventBus.h"
#include "game/core/value.h"

namespace vm {
struct MachineConfig;
}

namespace vm::tournament {

inline constexpr const char* kListener = "tournamentListener";

inline constexpr const char* kInit = "init";
inline constexpr const char* kCheckStatus = "checkStatus";
inline constexpr const char* kSpinReels = "spinReels";
inline constexpr const char* kSpinEntry = "spinEntry";
inline constexpr const char* kSpinEnded = "spinEnded";
inline constexpr const char* kDestroy = "destroy";
inline constexpr const char* kEnable = "enable";
inline constexpr const char* kDisable = "disable";

inline Value send(EventBus& bus, const char* intent, Value params = {}) {
    return bus.send(Event{kListener, intent, "", "", {}, std::move(params)});
}
inline Value withCompletion(Value params, std::function<void()> onComplete) {
    if (onComplete) params.set("onComplete", continuationValue(std::move(onComplete)));
    return params;
}

inline bool listening(const EventBus& bus) { return bus.has(kListener); }

inline void init(EventBus& bus, std::shared_ptr<const MachineConfig> machine,
                 const std::vector<int>& reelHandles) {
    Value handles = Value::list();
    for (int h : reelHandles)
        handles.push(h);
    send(bus, kInit,
         Value::record({{"cfgMachineFile", Value::any(std::move(machine))}, {"machineReels", handles}}));
}
inline void checkStatus(EventBus& bus, std::function<void()> onComplete = {}) {
    send(bus, kCheckStatus, onComplete ? withCompletion(Value::record(), std::move(onComplete)) : Value());
}
inline void spinReels(EventBus& bus) { send(bus, kSpinReels); }
// Nil also when no tournament module listens.
inline Value spinEntry(EventBus& bus, double totalWon) {
    return send(bus, kSpinEntry, Value::record({{"totalWon", totalWon}}));
}
inline void spinEnded(EventBus& bus, double totalWon, std::function<void()> onComplete) {
    send(bus, kSpinEnded, withCompletion(Value::record({{"totalWon", totalWon}}), std::move(onComplete)));
}
inline void destroy(EventBus& bus) { send(bus, kDestroy); }
inline void enable(EventBus& bus) { send(bus, kEnable); }
inline void disable(EventBus& bus) { send(bus, kDisable); }

} // namespace vm::tournament
