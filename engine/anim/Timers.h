#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/StrongId.h"
#include "engine/display/DisplayObject.h"

namespace eng {

class Clock;

// Handle of a timer; a null one never names one.
using TimerId = StrongId<struct TimerTag>;

struct TimerEvent {
    TimerId id;
    int count = 1;     // how many times this timer has fired, this time included (1 on the first)
    double timeMs = 0; // the frame clock when it fired
};

// One-shot and repeating timers on the frame clock. A timer fires in the first update() at or after its
// due time, at most once per update; a repeating timer is due again one period after its previous due
// time, so it does not drift. Timers due in the same update fire in due-time order, then in the order they
// were started. A timer started from a callback never fires in the update that started it; one cancelled
// from a callback no longer fires. A timer with an owner is dropped silently once the owner is removed.
class Timers {
  public:
    using Callback = std::function<void(const TimerEvent&)>;

    explicit Timers(const Clock& clock);
    Timers(const Timers&) = delete;
    Timers& operator=(const Timers&) = delete;

    // Fires `fn` after delayMs, `iterations` times one delay apart (0 or less: for ever).
    TimerId start(double delayMs, Callback fn, int iterations = 1, NodeRef owner = {});
    TimerId start(double delayMs, std::function<void()> fn, int iterations = 1, NodeRef owner = {});
    // Shorthands for the two common forms.
    TimerId after(double delayMs, std::function<void()> fn, NodeRef owner = {}) {
        return start(delayMs, std::move(fn), 1, owner);
    }
    TimerId every(double periodMs, Callback fn, int iterations = 0, NodeRef owner = {}) {
        return start(periodMs, std::move(fn), iterations, owner);
    }

    // Each returns false when the id names no live timer (already done, cancelled, or never made).
    bool cancel(TimerId id);
    // A paused timer keeps the time it had left and counts it down again from resume().
    bool pause(TimerId id);
    bool resume(TimerId id);
    bool isActive(TimerId id) const; // live, paused or not
    bool isPaused(TimerId id) const;
    void cancelAll();
    // Cancels every timer whose owner is `owner`.
    int cancelOwner(const DisplayObject& owner);
    int size() const;

    // Fires what is due. The frame loop calls it once per frame after the clock ticked.
    void update();

  private:
    struct Timer {
        TimerId id;
        double dueMs;
        double periodMs;
        int iterations; // 0: for ever
        int fired = 0;
        bool paused = false;
        double remainingMs = 0; // while paused
        bool hasOwner = false;
        NodeRef owner;
        uint64_t startedInUpdate = 0;
        Callback fn;
    };
    Timer* find(TimerId id);
    const Timer* find(TimerId id) const;

    const Clock& m_clock;
    std::vector<Timer> m_timers; // in start order (ids grow)
    uint64_t m_nextId = 1;
    uint64_t m_updateSerial = 0; // bumped at the start of every update()
    bool m_inUpdate = false;
};

} // namespace eng
