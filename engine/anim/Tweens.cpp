/*
 * Animates numbers by easing each channel from a start to an end value on the frame clock. The
 * creating calls build a Tween and pass it to add(), which stamps the clock time and appends it.
 * Each update() then derives the elapsed time, reads start values through begin(), writes through
 * apply() and finally runs the completion callbacks. Cancelling only marks an entry dead, and
 * sweep() erases such entries once no update is running, because callbacks may change the list
 * while update() walks it.
 */
#include "engine/anim/Tweens.h"

#include <algorithm>

#include "engine/core/Clock.h"
#include "engine/core/Log.h"

namespace eng {
namespace {
// Rounding could leave frame 30 a hair under 500 ms, so without this slack a 500 ms tween might
// end a frame late.
constexpr double kSlackMs = 1e-6; // frame times are sums of 1000/60
} // namespace

Tweens::Tweens(const Clock& clock) : m_clock(clock) {}

TweenId Tweens::to(DisplayObject& target, std::vector<TweenProp> props, TweenOptions opts) {
    // Unknown properties are skipped one by one; the tween is still added with the rest, even with
    // no channel left, so its callbacks keep their timing.
    Tween t;
    t.hasTarget = true;
    t.target = target.ref();
    for (auto& p : props) {
        if (!target.getNumber(p.name)) {
            Log::warning("tween of unknown property \"" + p.name + "\" ignored");
            continue;
        }
        // The start of 0 is a placeholder that begin() replaces once the delay is over.
        t.channels.push_back({std::move(p.name), 0, p.value});
    }
    t.opts = std::move(opts);
    return add(std::move(t));
}

TweenId Tweens::from(DisplayObject& target, std::vector<TweenProp> props, TweenOptions opts) {
    Tween t;
    t.hasTarget = true;
    t.target = target.ref();
    t.isFrom = true;
    for (auto& p : props) {
        auto now = target.getNumber(p.name);
        if (!now) {
            Log::warning("tween of unknown property \"" + p.name + "\" ignored");
            continue;
        }
        // The current value must be read before this write, since it becomes the end. With x at
        // 100 and a given value of 20, the object jumps to 20 now, even with a delay, and moves
        // back to 100.
        target.setNumber(p.name, p.value);
        t.channels.push_back({std::move(p.name), p.value, *now});
    }
    t.opts = std::move(opts);
    return add(std::move(t));
}

TweenId Tweens::to(NumberAccess access, double value, TweenOptions opts, NodeRef owner) {
    if (!access.get || !access.set) {
        Log::warning("tween of a number without getter or setter ignored");
        return {};
    }
    Tween t;
    t.custom = true;
    t.hasTarget = static_cast<bool>(owner);
    t.target = owner;
    t.access = std::move(access);
    t.channels.push_back({{}, 0, value});
    t.opts = std::move(opts);
    return add(std::move(t));
}

TweenId Tweens::from(NumberAccess access, double value, TweenOptions opts, NodeRef owner) {
    if (!access.get || !access.set) {
        Log::warning("tween of a number without getter or setter ignored");
        return {};
    }
    Tween t;
    t.custom = true;
    t.isFrom = true;
    t.hasTarget = static_cast<bool>(owner);
    t.target = owner;
    t.access = std::move(access);
    t.channels.push_back({{}, value, t.access.get()});
    t.access.set(value);
    t.opts = std::move(opts);
    return add(std::move(t));
}

// Ids grow and entries are appended, which keeps m_tweens sorted by id; find() depends on that
// order.
TweenId Tweens::add(Tween t) {
    t.id = TweenId{m_nextId++};
    t.createdMs = m_clock.nowMs();
    if (!t.opts.easing) t.opts.easing = ease::linear;
    // The negated comparison also turns NaN into 0.
    if (!(t.opts.delayMs > 0)) t.opts.delayMs = 0;
    if (!(t.opts.timeMs > 0)) t.opts.timeMs = 0;
    if (t.opts.timeMs == 0 && t.opts.delayMs == 0) {
        // At once: the end values now, the callbacks at the next update (the caller has no handle yet).
        if (!t.isFrom) begin(t);
        t.started = true;
        apply(t, 1, true);
        // With done set, update() skips the movement and only has the callbacks left to run.
        t.done = true;
    }
    m_tweens.push_back(std::move(t));
    return m_tweens.back().id;
}

bool Tweens::begin(Tween& t) {
    t.started = true;
    if (t.isFrom) return true;
    for (auto& c : t.channels) {
        if (t.custom) {
            c.start = t.access.get();
        } else if (DisplayObject* obj = t.target.get()) {
            // If the property can't be read any more, start equals end and the channel simply
            // holds its end value.
            c.start = obj->getNumber(c.prop).value_or(c.end);
        }
    }
    return true;
}

void Tweens::apply(Tween& t, double eased, bool final) {
    DisplayObject* obj = t.custom ? nullptr : t.target.get();
    if (!t.custom && !obj) return;
    for (const auto& c : t.channels) {
        // The last step writes the end itself, so rounding leaves no residue. Before that, start
        // 100, end 300 and eased 0.25 give 150; an eased value outside 0..1 overshoots on purpose.
        const double v = final ? c.end : c.start + (c.end - c.start) * eased;
        if (t.custom)
            t.access.set(v);
        else
            obj->setNumber(c.prop, v);
    }
}

Tweens::Tween* Tweens::find(TweenId id) {
    auto it = std::lower_bound(m_tweens.begin(), m_tweens.end(), id,
                               [](const Tween& t, TweenId v) { return t.id < v; });
    // Dead entries can stay in the vector until the update ends, so they count as not found.
    return (it != m_tweens.end() && it->id == id && !it->dead) ? &*it : nullptr;
}

// An empty reference alone is not enough: a custom tween made without an owner has one too and
// must keep running.
bool Tweens::targetGone(const Tween& t) const { return t.hasTarget && !t.target; }

bool Tweens::matches(const Tween& t, const DisplayObject& target) const {
    return !t.dead && t.hasTarget && t.target.get() == &target;
}

void Tweens::sweep() {
    // Erasing during an update would shift the indexes update() is walking; it sweeps by itself at
    // the end.
    if (!m_inUpdate) std::erase_if(m_tweens, [](const Tween& t) { return t.dead; });
}

// Marks the entry dead before calling out, so onCancel can't cancel the same tween again. The
// callback is moved out and runs last because it may grow or shrink m_tweens, after which `t` may
// no longer refer to this entry.
void Tweens::kill(Tween& t) {
    t.dead = true;
    auto cb = std::move(t.opts.onCancel);
    t.opts = {};
    if (cb) cb();
}

bool Tweens::cancel(TweenId id) {
    Tween* t = find(id);
    if (!t) return false;
    kill(*t);
    sweep();
    return true;
}

int Tweens::cancelTarget(const DisplayObject& target) {
    // onCancel may make or cancel tweens: collect the ids first.
    std::vector<TweenId> ids;
    for (const auto& t : m_tweens)
        if (matches(t, target)) ids.push_back(t.id);
    int n = 0;
    for (TweenId id : ids)
        if (Tween* t = find(id)) {
            kill(*t);
            ++n;
        }
    sweep();
    return n;
}

void Tweens::cancelAll() {
    // Tweens made by an onCancel are not in this list and survive the call.
    std::vector<TweenId> ids;
    for (const auto& t : m_tweens)
        if (!t.dead) ids.push_back(t.id);
    for (TweenId id : ids)
        if (Tween* t = find(id)) kill(*t);
    sweep();
}

void Tweens::clear() {
    for (auto& t : m_tweens) {
        t.dead = true;
        t.opts = {};
    }
    sweep();
}

bool Tweens::pause(TweenId id) {
    Tween* t = find(id);
    if (!t || t->paused) return false;
    t->paused = true;
    t->pausedAtMs = m_clock.nowMs();
    return true;
}

bool Tweens::resume(TweenId id) {
    Tween* t = find(id);
    if (!t || !t->paused) return false;
    t->paused = false;
    // update() subtracts this total from the elapsed time. Paused at 200 ms and resumed at 350, a
    // tween made at 0 has 150 added and stands at 250 when the clock reads 400.
    t->pausedTotalMs += m_clock.nowMs() - t->pausedAtMs;
    return true;
}

int Tweens::pauseTarget(const DisplayObject& target) {
    int n = 0;
    // pause() runs no callback, so the list can be walked directly, unlike in cancelTarget().
    for (auto& t : m_tweens)
        if (matches(t, target) && pause(t.id)) ++n;
    return n;
}

int Tweens::resumeTarget(const DisplayObject& target) {
    int n = 0;
    for (auto& t : m_tweens)
        if (matches(t, target) && resume(t.id)) ++n;
    return n;
}

void Tweens::pauseAll() {
    for (auto& t : m_tweens)
        if (!t.dead) pause(t.id);
}

void Tweens::resumeAll() {
    for (auto& t : m_tweens)
        if (!t.dead) resume(t.id);
}

bool Tweens::isActive(TweenId id) const { return const_cast<Tweens*>(this)->find(id) != nullptr; }

bool Tweens::isPaused(TweenId id) const {
    const Tween* t = const_cast<Tweens*>(this)->find(id);
    return t && t->paused;
}

int Tweens::size() const {
    return static_cast<int>(
        std::count_if(m_tweens.begin(), m_tweens.end(), [](const Tween& t) { return !t.dead; }));
}

void Tweens::update() {
    // A callback that calls update() again returns here.
    if (m_inUpdate) return;
    m_inUpdate = true;
    const double now = m_clock.nowMs();
    // Callbacks may add tweens (they wait for the next update) and cancel any; the vector may grow, so
    // entries are reached by index and never held across a callback.
    const size_t count = m_tweens.size();
    for (size_t i = 0; i < count; ++i) {
        if (m_tweens[i].dead) continue;
        if (targetGone(m_tweens[i])) {
            m_tweens[i].dead = true; // silently: the target is gone
            m_tweens[i].opts = {};
            continue;
        }
        if (m_tweens[i].paused) continue;

        if (!m_tweens[i].done) {
            Tween& t = m_tweens[i];
            // Made at 1000 with a 200 ms delay and 100 ms of pauses, a tween has 100 ms elapsed at
            // 1400; with timeMs 500 that is p = 0.2.
            const double elapsed = now - t.createdMs - t.pausedTotalMs - t.opts.delayMs;
            if (elapsed < -kSlackMs) continue; // still waiting
            if (!t.started) {
                begin(t);
                t.startNotified = true;
                // Called through a copy, since the callback may move the entry by adding tweens,
                // or clear its options by cancelling it.
                if (auto cb = t.opts.onStart) {
                    cb();
                    if (m_tweens[i].dead || targetGone(m_tweens[i])) continue;
                }
            }
            // Fetched anew because onStart may have reallocated the vector.
            Tween& u = m_tweens[i];
            const bool end = u.opts.timeMs <= 0 || elapsed >= u.opts.timeMs - kSlackMs;
            // The slack lets a tween start with a slightly negative elapsed time, hence the clamp
            // to 0.
            const double p = end ? 1.0 : std::max(0.0, elapsed / u.opts.timeMs);
            apply(u, end ? 1.0 : u.opts.easing(p), end);
            if (!end) continue;
            u.done = true;
        }

        Tween& t = m_tweens[i];
        // Only a tween finished inside add() still has its onStart pending here.
        auto onStart = t.startNotified ? std::function<void()>{} : std::move(t.opts.onStart);
        auto onComplete = std::move(t.opts.onComplete);
        // Dead before its callbacks run, so cancelling its own handle from onComplete returns
        // false and calls no onCancel.
        t.dead = true;
        t.opts = {};
        if (onStart) onStart();
        if (onComplete) onComplete();
    }
    // Must be reset before sweep(), which does nothing while the flag is set.
    m_inUpdate = false;
    sweep();
}

} // namespace eng
