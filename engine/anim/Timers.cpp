#include "engine/anim/Timers.h"

#include <algorithm>

#include "engine/core/Clock.h"
#include "engine/core/Log.h"

namespace eng {
namespace {
// Frame times are sums of 1000/60; a timer due at 1000 ms must fire on frame 60, not 61.
constexpr double kSlackMs = 1e-6;
} // namespace

Timers::Timers(const Clock& clock) : m_clock(clock) {}

TimerId Timers::start(double delayMs, Callback fn, int iterations, NodeRef owner) {
    if (!fn) {
        Log::warning("timer started without a function; ignored");
        return {};
    }
    if (!(delayMs >= 0)) delayMs = 0; // negative or NaN
    Timer t;
    t.id = TimerId{m_nextId++};
    t.periodMs = delayMs;
    t.dueMs = m_clock.nowMs() + delayMs;
    t.iterations = iterations > 0 ? iterations : 0;
    t.hasOwner = static_cast<bool>(owner);
    t.owner = owner;
    t.startedInUpdate = m_inUpdate ? m_updateSerial : 0;
    t.fn = std::move(fn);
    m_timers.push_back(std::move(t));
    return m_timers.back().id;
}

TimerId Timers::start(double delayMs, std::function<void()> fn, int iterations, NodeRef owner) {
    if (!fn) return start(delayMs, Callback{}, iterations, owner);
    return start(delayMs, Callback([f = std::move(fn)](const TimerEvent&) { f(); }), iterations, owner);
}

Timers::Timer* Timers::find(TimerId id) {
    auto it = std::lower_bound(m_timers.begin(), m_timers.end(), id,
                               [](const Timer& t, TimerId v) { return t.id < v; });
    return (it != m_timers.end() && it->id == id && it->fn) ? &*it : nullptr;
}

const Timers::Timer* Timers::find(TimerId id) const { return const_cast<Timers*>(this)->find(id); }

bool Timers::cancel(TimerId id) {
    Timer* t = find(id);
    if (!t) return false;
    t->fn = nullptr; // swept at the end of update(); a dead entry never fires
    if (!m_inUpdate) std::erase_if(m_timers, [](const Timer& x) { return !x.fn; });
    return true;
}

bool Timers::pause(TimerId id) {
    Timer* t = find(id);
    if (!t || t->paused) return false;
    t->paused = true;
    t->remainingMs = std::max(0.0, t->dueMs - m_clock.nowMs());
    return true;
}

bool Timers::resume(TimerId id) {
    Timer* t = find(id);
    if (!t || !t->paused) return false;
    t->paused = false;
    t->dueMs = m_clock.nowMs() + t->remainingMs;
    // Resumed from a callback, it waits for the next update like a new timer.
    if (m_inUpdate) t->startedInUpdate = m_updateSerial;
    return true;
}

bool Timers::isActive(TimerId id) const { return find(id) != nullptr; }

bool Timers::isPaused(TimerId id) const {
    const Timer* t = find(id);
    return t && t->paused;
}

void Timers::cancelAll() {
    for (auto& t : m_timers)
        t.fn = nullptr;
    if (!m_inUpdate) m_timers.clear();
}

int Timers::cancelOwner(const DisplayObject& owner) {
    int n = 0;
    for (auto& t : m_timers)
        if (t.fn && t.hasOwner && t.owner.get() == &owner) {
            t.fn = nullptr;
            ++n;
        }
    if (!m_inUpdate) std::erase_if(m_timers, [](const Timer& x) { return !x.fn; });
    return n;
}

int Timers::size() const {
    return static_cast<int>(
        std::count_if(m_timers.begin(), m_timers.end(), [](const Timer& t) { return bool(t.fn); }));
}

void Timers::update() {
    if (m_inUpdate) return; // a callback that runs the frame loop again must not re-enter
    m_inUpdate = true;
    ++m_updateSerial;
    const double now = m_clock.nowMs();

    // What is due now, in due-time then start order. Timers started by the callbacks below are not in it.
    struct Due {
        double dueMs;
        TimerId id;
    };
    std::vector<Due> due;
    for (auto& t : m_timers) {
        if (!t.fn) continue;
        if (t.hasOwner && !t.owner) {
            t.fn = nullptr;
            continue;
        }
        if (t.paused) continue;
        if (t.dueMs <= now + kSlackMs) due.push_back({t.dueMs, t.id});
    }
    std::sort(due.begin(), due.end(), [](const Due& a, const Due& b) {
        return a.dueMs != b.dueMs ? a.dueMs < b.dueMs : a.id < b.id;
    });

    for (const Due& d : due) {
        Timer* t = find(d.id);
        // Cancelled, paused or re-armed by an earlier callback of this update.
        if (!t || t->paused || t->startedInUpdate == m_updateSerial || t->dueMs > now + kSlackMs) continue;
        if (t->hasOwner && !t->owner) {
            t->fn = nullptr;
            continue;
        }
        TimerEvent ev{t->id, ++t->fired, now};
        const bool last = t->iterations > 0 && t->fired >= t->iterations;
        Callback fn = last ? std::move(t->fn) : t->fn;
        if (last) {
            t->fn = nullptr;
        } else {
            t->dueMs += t->periodMs;
            // Further behind than a whole period (a period shorter than a frame, a long stall): fire once
            // per update and count the period from now.
            if (t->dueMs <= now + kSlackMs) t->dueMs = now + t->periodMs;
        }
        fn(ev); // may start, cancel or pause timers: `t` is not used after this
    }

    std::erase_if(m_timers, [](const Timer& x) { return !x.fn; });
    m_inUpdate = false;
}

} // namespace eng
