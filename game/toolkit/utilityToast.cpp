/*
 * Shows short messages that slide in from an edge of the screen and out again. show() builds the
 * group, starts the slide in and arms two ways out: a timer that calls destroy() for the slide
 * back, and a tap that calls trueDestroy() for removal at once. Toasts are not listed anywhere;
 * timer, tap and tween each hold a node reference and test it, so whichever comes first wins and
 * the others do nothing.
 */
#include "game/toolkit/utilityToast.h"

#include <algorithm>

#include "engine/Engine.h"
#include "engine/anim/Timers.h"
#include "engine/anim/Tweens.h"
#include "engine/display/Objects.h"
#include "engine/display/Stage.h"
#include "engine/input/Events.h"

namespace vm {

namespace {
// Other is kept apart from Down because the two uses differ: show() turns it into Down, while
// destroy() removes the toast without a slide.
enum class Direction { Down, Left, Right, Other };
Direction directionOf(std::string_view d) {
    if (d == "down") return Direction::Down;
    if (d == "left") return Direction::Left;
    if (d == "right") return Direction::Right;
    return Direction::Other;
}
} // namespace

// Either function may be empty, since show() tests both before calling them. The timer and tap
// callbacks made in show() use this object, so it has to outlive the toasts on screen.
UtilityToast::UtilityToast(eng::Engine& engine, std::function<bool()> isDebug,
                           std::function<void(const std::string&)> print)
    : m_engine(engine), m_isDebug(std::move(isDebug)), m_print(std::move(print)) {}

// Taking the larger side gives the same size in portrait and landscape: 1920 by 1080 and 1080 by
// 1920 both give 38.4.
float UtilityToast::fontSize() const {
    const eng::Stage& stage = m_engine.stage();
    return 0.02f * std::max(stage.contentWidth(), stage.contentHeight());
}

eng::NodeRef UtilityToast::show(const std::string& text, double durationMs, std::string_view direction,
                                std::function<void()> onTap) {
    if (m_isDebug && m_isDebug() && m_print) m_print("~~~~~TOAST~~~~~    " + text);
    eng::Stage& stage = m_engine.stage();
    const float W = stage.contentWidth();

    auto& group = stage.topLayer().add<eng::Group>();
    group.setName("toast");
    // The text sits at the group's origin, so the group is anchored at its centre.
    eng::TextStyle style;
    style.size = fontSize();
    style.align = eng::TextAlign::Center;
    style.wrapWidth = W / 2;
    // Made in the group so it is measured with the stage's fonts; the background goes under it.
    auto& label = group.add<eng::Text>(text, style);
    label.setName("text");
    label.setFillColor({1, 1, 1, 1});
    // Leaves a margin of 20 units left and right of the text and 9 above and below it.
    float w = label.width() + 40, h = label.height() + 18;
    auto& background = group.add<eng::Rect>(w, h);
    background.toBack();
    background.setName("background");
    background.setFillColor({0.25f, 0.25f, 0.25f, 1});
    background.setStrokeColor({0.12f, 0.12f, 0.12f, 1});
    background.setStrokeWidth(2);

    eng::NodeRef ref = group.ref();
    // The timer reads the direction long after this call, when the characters behind the view may
    // be gone, so it gets its own string. An unknown direction is corrected in that string too;
    // otherwise destroy() would skip the slide out.
    std::string dir(direction);
    Direction d = directionOf(direction);
    if (d == Direction::Other) {
        d = Direction::Down;
        dir = "down";
    }
    eng::TweenOptions slide;
    slide.timeMs = kSlideMs;
    switch (d) {
    case Direction::Left:
        // Starts just outside the right edge and ends flush with it: with W 1000 and w 200 the
        // centre goes from 1102, where the left side is at 1002, to 900.
        group.setPosition(W + w / 2 + 2, 50);
        m_engine.tweens().to(group, {{"x", W - w / 2}}, slide);
        break;
    case Direction::Right:
        group.setPosition(-w / 2 - 2, 75);
        m_engine.tweens().to(group, {{"x", w / 2}}, slide);
        break;
    default:
        group.setPosition(W / 2, -h);
        // It hangs from the top: its top edge 2 units above the screen's.
        m_engine.tweens().to(group, {{"y", h / 2 - 2}}, slide);
        break;
    }

    // The slide in is added to the time, so a duration of 2000 starts the slide out after 2250 ms.
    if (durationMs > 0)
        m_engine.timers().after(
            durationMs + kSlideMs, [this, ref, dir] { destroy(ref, dir); }, ref);

    // Held by a shared pointer so that copies of the listener share one action and it can be used
    // up only once.
    auto tapAction = std::make_shared<std::function<void()>>(std::move(onTap));
    background.addTapListener([this, ref, tapAction](eng::TapEvent&) {
        if (!ref) return true;
        // The action is taken out before it runs, so a second tap finds none. It may remove the
        // toast itself, which trueDestroy() tolerates.
        auto action = std::move(*tapAction);
        *tapAction = {};
        if (action) action();
        trueDestroy(ref);
        return true;
    });
    // A touch on the toast goes no further either.
    background.addTouchListener([](eng::TouchEvent&) { return true; });
    return ref;
}

void UtilityToast::destroy(const eng::NodeRef& toast, std::string_view direction) {
    eng::DisplayObject* obj = toast.get();
    if (!obj) return;
    const float W = m_engine.stage().contentWidth();
    float w = obj->width(), h = obj->height();
    eng::TweenOptions slide;
    slide.timeMs = kSlideMs;
    eng::NodeRef ref = toast;
    slide.onComplete = [ref] {
        if (auto* o = ref.get()) o->removeSelf();
    };
    // A slide in that is still running would pull on the same coordinate as the slide out.
    m_engine.tweens().cancelTarget(*obj);
    switch (directionOf(direction)) {
    case Direction::Down:
        // Ends with the centre a full height above the screen: a toast 60 high stops at -60, its
        // lower edge at -30.
        m_engine.tweens().to(*obj, {{"y", -h}}, slide);
        break;
    case Direction::Left:
        m_engine.tweens().to(*obj, {{"x", W + w / 2}}, slide);
        break;
    case Direction::Right:
        m_engine.tweens().to(*obj, {{"x", -w / 2}}, slide);
        break;
    case Direction::Other:
        obj->removeSelf();
        break;
    }
}

void UtilityToast::trueDestroy(const eng::NodeRef& toast) {
    if (auto* obj = toast.get()) obj->removeSelf();
}

} // namespace vm
