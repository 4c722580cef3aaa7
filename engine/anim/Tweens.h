#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/anim/Easing.h"
#include "engine/core/StrongId.h"
#include "engine/display/DisplayObject.h"

namespace eng {

class Clock;

// Handle of a tween; a null one never names one.
using TweenId = StrongId<struct TweenTag>;

// One numeric property by the name DisplayObject::setNumber() knows ("x", "alpha", "xScale", ...).
struct TweenProp {
    std::string name;
    double value;
};

// A number reached through a getter and a setter, for values that are not display properties (a counter
// shown as text, a sound volume).
struct NumberAccess {
    std::function<double()> get;
    std::function<void(double)> set;
};

struct TweenOptions {
    double timeMs = 500; // 0 or less: the end values are applied at once
    double delayMs = 0;  // before the tween starts moving
    Easing easing = ease::linear;
    std::function<void()> onStart = {};    // when the delay is over and the start values are read
    std::function<void()> onComplete = {}; // after the end values are set
    std::function<void()> onCancel = {};   // when cancelled by handle, by target or all at once
};

// Tweens of numbers on the frame clock. A "to" tween reads its start values when it starts (after the
// delay) and moves to the given values; a "from" tween sets the given values at once and moves back to the
// values the object had. Tweens update in the order they were made, so of two tweens of the same property
// the later one wins. A tween whose target (or owner) was removed stops silently: no callback runs and the
// freed object is never touched. A tween with no time and no delay sets its end values inside the call;
// its onStart and onComplete run in the next update().
class Tweens {
  public:
    explicit Tweens(const Clock& clock);
    Tweens(const Tweens&) = delete;
    Tweens& operator=(const Tweens&) = delete;

    TweenId to(DisplayObject& target, std::vector<TweenProp> props, TweenOptions opts = {});
    TweenId from(DisplayObject& target, std::vector<TweenProp> props, TweenOptions opts = {});
    // Custom numbers; with an owner the tween stops silently once the owner is removed. cancelTarget(owner)
    // cancels these too.
    TweenId to(NumberAccess access, double value, TweenOptions opts = {}, NodeRef owner = {});
    TweenId from(NumberAccess access, double value, TweenOptions opts = {}, NodeRef owner = {});

    // Each returns false (or 0) when nothing live matched.
    bool cancel(TweenId id);
    int cancelTarget(const DisplayObject& target);
    void cancelAll();
    // Drops every tween without calling anything (shutting down: the callbacks' owners may be gone).
    void clear();
    // A paused tween holds still, delay included, and goes on from where it was on resume().
    bool pause(TweenId id);
    bool resume(TweenId id);
    int pauseTarget(const DisplayObject& target);
    int resumeTarget(const DisplayObject& target);
    void pauseAll();
    void resumeAll();
    bool isActive(TweenId id) const;
    bool isPaused(TweenId id) const;
    int size() const;

    // Moves every running tween to the clock's time. The frame loop calls it once per frame.
    void update();

  private:
    struct Channel {
        std::string prop; // empty for a custom number
        double start = 0;
        double end = 0;
    };
    struct Tween {
        TweenId id;
        bool hasTarget = false; // target (display) or owner (custom) given
        NodeRef target;
        bool custom = false;
        NumberAccess access;
        std::vector<Channel> channels;
        bool isFrom = false;
        double createdMs = 0;
        double pausedTotalMs = 0;
        bool paused = false;
        double pausedAtMs = 0;
        bool started = false;
        bool startNotified = false;
        bool done = false; // end values set; onComplete pending
        bool dead = false; // finished or cancelled; swept after the update
        TweenOptions opts;
    };
    TweenId add(Tween t);
    bool begin(Tween& t);
    void apply(Tween& t, double eased, bool final);
    void kill(Tween& t);
    void sweep();
    Tween* find(TweenId id);
    bool targetGone(const Tween& t) const;
    bool matches(const Tween& t, const DisplayObject& target) const;

    const Clock& m_clock;
    std::vector<Tween> m_tweens;
    uint64_t m_nextId = 1;
    bool m_inUpdate = false;
};

} // namespace eng
