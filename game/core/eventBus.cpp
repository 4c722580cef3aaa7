#include "game/core/eventBus.h"

namespace vm {

void EventBus::listen(std::string name, Listener listener) {
    if (!listener) {
        remove(name);
        return;
    }
    m_listeners[std::move(name)] = std::move(listener);
}

void EventBus::remove(std::string_view name) {
    auto it = m_listeners.find(name);
    if (it != m_listeners.end()) m_listeners.erase(it);
}

bool EventBus::has(std::string_view name) const { return m_listeners.find(name) != m_listeners.end(); }

Value EventBus::send(const Event& event) {
    auto it = m_listeners.find(event.name);
    if (it == m_listeners.end()) return {};
    // A copy, so a listener may remove or replace itself (a scene destroyed by its own event).
    Listener listener = it->second;
    return listener(event);
}

Value EventBus::send(std::string name, std::string intent, Value params) {
    Event e;
    e.name = std::move(name);
    e.intent = std::move(intent);
    e.params = std::move(params);
    return send(e);
}

} // namespace vm
