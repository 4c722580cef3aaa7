/*
 * Moves a content group inside a fixed window, by finger, by momentum or by timed scroll. onTouch
 * places the content directly during a drag and, on release, chooses between a fling and a
 * spring-back; tick then carries that motion on, frame by frame. A timed scroll takes precedence
 * in tick, followed by the fling and then the spring. A new drag clears all three, so the finger
 * takes over from wherever the content is. The rest range from minX/minY to maxX/maxY decides
 * where motion ends.
 */
#include "engine/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Clock.h"
#include "engine/display/Rect.h"
#include "engine/input/Input.h"

namespace eng {
namespace {
constexpr double kVelocityWindowMs = 100; // the fling speed is the finger's speed over its last 100 ms
constexpr float kMinFlingSpeed = 0.05f;   // units per ms; slower releases just stop
constexpr float kRestSpeed = 0.01f;
constexpr float kSpringPerFrame = 0.72f; // share of the overshoot left after each frame of spring-back

float lerp(float a, float b, float t) { return a + (b - a) * t; }
float easeOutQuad(float t) { return 1 - (1 - t) * (1 - t); }
} // namespace

ScrollView::ScrollView(Input& input, ScrollViewOptions options)
    : Container(options.width, options.height), m_input(input), m_opts(std::move(options)) {
    setAnchor(0, 0);
    if (m_opts.background) {
        auto& bg = add<Rect>(m_opts.width, m_opts.height);
        bg.setAnchor(0, 0);
        bg.setFillColor(*m_opts.background);
        m_bg = bg.ref();
    }
    // A plain pointer that the methods here use without a check, so the content group has to stay
    // a child of the view for the view's whole life.
    m_content = &add<Group>();
    m_content->setPosition(m_opts.leftPadding, m_opts.topPadding);
    // A Container is hit anywhere inside its box, so the window takes touches on its empty parts too.
    addTouchListener([this](TouchEvent& e) { return onTouch(e); });
    m_hook = m_input.addFrameHook(ref(), [this](double now) { tick(now); });
}

// The frame hook dies with this object's handle; the input may already be gone when the stage is freed.
ScrollView::~ScrollView() = default;

Vec2 ScrollView::contentPosition() const { return {m_content->x(), m_content->y()}; }

// Measured from the content's origin to its right edge, not as the box's width: children spanning
// 20 to 300 give 300, and anything left of 0 adds nothing.
float ScrollView::contentWidth() const {
    Box b = m_content->localBounds();
    return b.empty() ? 0.f : std::max(0.f, b.x + b.w);
}

float ScrollView::contentHeight() const {
    Box b = m_content->localBounds();
    return b.empty() ? 0.f : std::max(0.f, b.y + b.h);
}

float ScrollView::scrollWidth() const { return m_scrollW > 0 ? m_scrollW : contentWidth(); }
float ScrollView::scrollHeight() const { return m_scrollH > 0 ? m_scrollH : contentHeight(); }

float ScrollView::maxX() const { return m_opts.leftPadding; }
// Offsets run backwards: the end of the content is the smallest x. A 320 wide window over 800 of
// content without padding ranges from -480 to 0. For content that fits, the min makes both limits
// equal, so nothing scrolls and std::clamp gets the ordered bounds it requires.
float ScrollView::minX() const {
    return std::min(maxX(), m_opts.width - m_opts.rightPadding - scrollWidth());
}
float ScrollView::maxY() const { return m_opts.topPadding; }
float ScrollView::minY() const {
    return std::min(maxY(), m_opts.height - m_opts.bottomPadding - scrollHeight());
}

// An axis that does not scroll is left as it is, so a timed scroll that moved it does not count as
// an overshoot to spring back from.
Vec2 ScrollView::clampRest(Vec2 p) const {
    if (m_opts.horizontal) p.x = std::clamp(p.x, minX(), maxX());
    if (m_opts.vertical) p.y = std::clamp(p.y, minY(), maxY());
    return p;
}

bool ScrollView::isMoving() const { return m_dragging || m_flinging || m_springing || m_tweening; }

void ScrollView::setContent(Vec2 p) {
    if (!m_opts.horizontal) p.x = m_content->x();
    if (!m_opts.vertical) p.y = m_content->y();
    m_content->setPosition(p.x, p.y);
}

// The target is not clamped to the rest range. A move that is stopped or replaced never runs its
// onComplete, as only arrival in tick calls it.
void ScrollView::scrollToPosition(std::optional<float> x, std::optional<float> y, double timeMs,
                                  std::function<void()> onComplete) {
    m_flinging = m_springing = false;
    Vec2 now = contentPosition();
    // A timed scroll moves on the axes asked for, even one the finger cannot scroll.
    Vec2 to{x.value_or(now.x), y.value_or(now.y)};
    if (timeMs <= 0) {
        m_tweening = false;
        m_content->setPosition(to.x, to.y);
        if (onComplete) onComplete();
        return;
    }
    m_tweening = true;
    m_tweenFrom = now;
    m_tweenTo = to;
    m_tweenStart = m_input.nowMs();
    m_tweenTime = timeMs;
    m_tweenDone = std::move(onComplete);
}

// The target is worked out now, from the present content size; content added during a timed scroll
// does not shift it.
void ScrollView::scrollToEdge(Edge edge, double timeMs, std::function<void()> onComplete) {
    switch (edge) {
    case Edge::Left:
        scrollToPosition(maxX(), std::nullopt, timeMs, std::move(onComplete));
        break;
    case Edge::Right:
        scrollToPosition(minX(), std::nullopt, timeMs, std::move(onComplete));
        break;
    case Edge::Top:
        scrollToPosition(std::nullopt, maxY(), timeMs, std::move(onComplete));
        break;
    case Edge::Bottom:
        scrollToPosition(std::nullopt, minY(), timeMs, std::move(onComplete));
        break;
    }
}

// Replays the touch from its start: the listener gets a Began at e.start, then the current
// position goes through onTouch as a Moved. A finger that went down at x 100 and is handed over at
// 130 shifts the content by 30 at once, within the range. A locked view leaves the touch where it
// was.
void ScrollView::takeFocus(const TouchEvent& e) {
    if (m_opts.locked) return;
    if (e.source) e.source->setFocus(this, e.id);
    // Continue as if the view had had the touch from its start: the content catches up with the finger.
    TouchEvent began = e;
    began.phase = TouchPhase::Began;
    began.pos = e.start;
    m_flinging = m_springing = m_tweening = false;
    m_dragging = true;
    m_touchId = e.id;
    m_touchStart = e.start;
    m_contentStart = contentPosition();
    m_moved = false;
    m_lastPos = e.start;
    m_lastMs = e.timeMs;
    m_velocity = {};
    m_samples.clear();
    m_samples.push_back({e.timeMs, e.start});
    if (m_opts.listener) m_opts.listener(*this, began);
    TouchEvent moved = e;
    moved.phase = TouchPhase::Moved;
    onTouch(moved);
}

bool ScrollView::onTouch(TouchEvent& e) {
    NodeRef self = ref();
    auto tell = [&] {
        if (m_opts.listener && self) m_opts.listener(*this, e);
    };
    switch (e.phase) {
    case TouchPhase::Began:
        // A locked view still reports the touch to its listener but starts no drag and returns
        // false.
        if (m_opts.locked) {
            tell();
            return false;
        }
        if (e.source) e.source->setFocus(this, e.id);
        m_flinging = m_springing = false;
        m_tweening = false; // a finger stops a timed scroll where it is
        m_dragging = true;
        m_touchId = e.id;
        m_touchStart = e.pos;
        m_contentStart = contentPosition();
        m_moved = false;
        m_samples.clear();
        m_samples.push_back({e.timeMs, e.pos});
        tell();
        return true;
    case TouchPhase::Moved: {
        if (!m_dragging || e.id != m_touchId) return false;
        // The offset is taken from the touch's start, not from the last move, so the halving past
        // an end does not build up. With maxX at 0, a finger that would bring the content to 40
        // brings it to 20.
        Vec2 d = e.pos - m_touchStart;
        if (std::hypot(d.x, d.y) > kTapSlop) m_moved = true;
        Vec2 p = m_contentStart + d;
        // Past an end the content follows the finger at half speed.
        if (p.x > maxX()) p.x = maxX() + (p.x - maxX()) / 2;
        if (p.x < minX()) p.x = minX() - (minX() - p.x) / 2;
        if (p.y > maxY()) p.y = maxY() + (p.y - maxY()) / 2;
        if (p.y < minY()) p.y = minY() - (minY() - p.y) / 2;
        setContent(p);
        m_samples.push_back({e.timeMs, e.pos});
        // Drops samples older than the window but keeps two, so a slow finger still leaves a
        // distance to measure. With samples at 0, 50 and 120 ms, the one at 0 goes.
        while (m_samples.size() > 2 && e.timeMs - m_samples.front().timeMs > kVelocityWindowMs)
            m_samples.erase(m_samples.begin());
        tell();
        return true;
    }
    case TouchPhase::Ended:
    case TouchPhase::Cancelled: {
        if (!m_dragging || e.id != m_touchId) return false;
        m_dragging = false;
        m_velocity = {};
        // A cancelled touch keeps zero speed and so cannot fling, though it may still spring back.
        // On a normal end, 200 to 120 over 80 ms gives -1 unit per ms.
        if (e.phase == TouchPhase::Ended && !m_samples.empty()) {
            const Sample& first = m_samples.front();
            double dt = e.timeMs - first.timeMs;
            // A finger that rested before lifting throws nothing.
            bool fresh = e.timeMs - m_samples.back().timeMs <= kVelocityWindowMs;
            if (dt > 0 && fresh) {
                m_velocity = {static_cast<float>((e.pos.x - first.pos.x) / dt),
                              static_cast<float>((e.pos.y - first.pos.y) / dt)};
                if (!m_opts.horizontal) m_velocity.x = 0;
                if (!m_opts.vertical) m_velocity.y = 0;
            }
        }
        Vec2 now = contentPosition();
        // Overshoot wins over speed: content released past an end springs back however fast the
        // finger was.
        if (!(clampRest(now) == now))
            m_springing = true;
        else if (std::hypot(m_velocity.x, m_velocity.y) >= kMinFlingSpeed)
            m_flinging = true;
        // Makes the next tick count its time from the release.
        m_lastTick = m_input.nowMs();
        tell();
        return true;
    }
    }
    return false;
}

void ScrollView::tick(double nowMs) {
    // The first tick has no predecessor and counts as one frame.
    double dtMs = m_lastTick < 0 ? kFrameMs : nowMs - m_lastTick;
    m_lastTick = nowMs;
    if (dtMs <= 0) return;
    // Decay is raised to this power so that speed does not depend on the frame rate: a tick of two
    // frames applies 0.972 twice, about 0.945.
    double frames = dtMs / kFrameMs;

    if (m_tweening) {
        double t = m_tweenTime > 0 ? (nowMs - m_tweenStart) / m_tweenTime : 1;
        if (t >= 1) {
            m_tweening = false;
            m_content->setPosition(m_tweenTo.x, m_tweenTo.y);
            // The flag is cleared and the callback moved out before it runs, so it can start
            // another timed scroll without that one being overwritten.
            if (auto done = std::move(m_tweenDone)) done();
        } else {
            // Fast at first, then slowing: at half the time the content has covered three quarters
            // of the way.
            float k = easeOutQuad(static_cast<float>(t));
            m_content->setPosition(lerp(m_tweenFrom.x, m_tweenTo.x, k), lerp(m_tweenFrom.y, m_tweenTo.y, k));
        }
        return;
    }
    if (m_flinging) {
        Vec2 p = contentPosition() + m_velocity * static_cast<float>(dtMs);
        float decay = static_cast<float>(std::pow(m_opts.friction, frames));
        m_velocity = m_velocity * decay;
        Vec2 rest = clampRest(p);
        // Reaching an end on either axis stops the fling on both.
        if (!(rest == p)) {
            // Hit an end: stop there.
            setContent(rest);
            m_flinging = false;
        } else {
            setContent(p);
            if (std::hypot(m_velocity.x, m_velocity.y) < kRestSpeed) m_flinging = false;
        }
        return;
    }
    if (m_springing) {
        Vec2 p = contentPosition();
        Vec2 rest = clampRest(p);
        float keep = static_cast<float>(std::pow(kSpringPerFrame, frames));
        Vec2 next = rest + (p - rest) * keep;
        // Each frame keeps 72% of the overshoot, 100 becoming 72 and then 51.84, which alone would
        // never quite arrive. Snapping within half a unit ends it, here after 17 frames, and lets
        // isMoving turn false.
        if (std::fabs(next.x - rest.x) < 0.5f && std::fabs(next.y - rest.y) < 0.5f) {
            next = rest;
            m_springing = false;
        }
        setContent(next);
    }
}

} // namespace eng
