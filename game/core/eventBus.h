#pragma once
// The app-wide bus the modules talk through. A listener is registered under an event name
// ("hudListener", "machineListener", ...); sending runs it at once, on the sender's stack, and hands its
// answer back. An event whose name has no listener does nothing and answers nil.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "game/core/value.h"

namespace vm {

struct Event {
    std::string name;   // the listener
    std::string intent; // the operation
    std::string field;
    std::string type;
    Value value;
    Value params; // a record: further named arguments, `onComplete`, `parent`, ...
};

class EventBus {
  public:
    using Listener = std::function<Value(const Event&)>;

    // One listener per name; registering again replaces the earlier one.
    void listen(std::string name, Listener listener);
    void remove(std::string_view name);
    bool has(std::string_view name) const;

    Value send(const Event& event);
    Value send(std::string name, std::string intent, Value params = {});

  private:
    std::map<std::string, Listener, std::less<>> m_listeners;
};

// A continuation as the callback an event's params carry (nil for an empty one), and back: the
// function that calls a params callback (empty when the Value holds none).
inline Value continuationValue(std::function<void()> fn) {
    if (!fn) return {};
    return Value(Callback([fn = std::move(fn)](const Value&) {
        fn();
        return Value();
    }));
}
inline std::function<void()> continuation(const Value& fn) {
    if (!fn.isCallback()) return {};
    return [fn] { fn.call(); };
}

} // namespace vm
