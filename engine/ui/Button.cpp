/*
 * Draws a push button and turns one finger's touch into press and release callbacks. Both looks
 * are built up front as children, and showPressed flips which one is visible along with the
 * label's colour. onTouch drives everything: Began sets m_tracking, and the later phases are
 * refused unless it is still set. Whoever ends a press early, be it setEnabled or the hand-over to
 * a scroll view, therefore clears that flag so that the rest of the touch is ignored.
 */
#include "engine/ui/Button.h"

#include <cmath>

#include "engine/display/Image.h"
#include "engine/display/Rect.h"
#include "engine/display/Text.h"
#include "engine/input/Input.h"
#include "engine/ui/ScrollView.h"

namespace eng {
namespace {
constexpr float kShapeW = 120, kShapeH = 40;
const Color kDarken{0.7f, 0.7f, 0.7f, 1};

// Walks up the parents, so with nested scroll views the innermost one is found. Null means the
// button sits in none and a moving finger stays with it.
ScrollView* enclosingScrollView(const DisplayObject& obj) {
    for (Group* p = obj.parent(); p; p = p->parent())
        if (auto* sv = dynamic_cast<ScrollView*>(p)) return sv;
    return nullptr;
}

void paint(Rect& r, const Paint& p) {
    if (p.gradient)
        r.setFillGradient(*p.gradient);
    else
        r.setFillColor(p.color);
}
} // namespace

Button::Button(ButtonOptions options) : m_opts(std::move(options)) {
    if (!m_opts.defaultFile.empty()) {
        auto make = [&](const std::string& path) -> Image& {
            // A picture is resized only when both sizes are given; one alone is ignored. Shapes
            // below fall back side by side instead: width 200 with height 0 gives 200 x 40.
            if (m_opts.width > 0 && m_opts.height > 0)
                return add<Image>(path, m_opts.width, m_opts.height, m_opts.baseDir);
            return add<Image>(path, m_opts.baseDir);
        };
        Image& def = make(m_opts.defaultFile);
        Image& over = make(m_opts.overFile.empty() ? m_opts.defaultFile : m_opts.overFile);
        if (m_opts.overFile.empty()) over.setFillColor(kDarken);
        m_default = def.ref();
        m_over = over.ref();
    } else {
        float w = m_opts.width > 0 ? m_opts.width : kShapeW;
        float h = m_opts.height > 0 ? m_opts.height : kShapeH;
        for (int i = 0; i < 2; ++i) {
            auto& r = add<Rect>(w, h, m_opts.cornerRadius);
            paint(r, i == 0 ? m_opts.fillDefault : m_opts.fillOver);
            if (m_opts.strokeWidth > 0) {
                r.setStrokeColor(m_opts.strokeColor);
                r.setStrokeWidth(m_opts.strokeWidth);
            }
            (i == 0 ? m_default : m_over) = r.ref();
        }
    }
    if (auto* o = m_over.get()) o->setVisible(false);
    if (!m_opts.label.empty()) {
        auto& t = add<Text>(m_opts.label, m_opts.labelStyle);
        t.setFillColor(m_opts.labelColorDefault);
        m_label = t.ref();
    }
    addTouchListener([this](TouchEvent& e) { return onTouch(e); });
    // The press is the button's own: a tap on it does not also reach tap listeners below.
    addTapListener([this](TapEvent&) { return m_opts.enabled; });
}

// Disabling in the middle of a press drops it silently: the remaining phases return false, so
// neither onRelease nor a Cancelled onEvent follows.
void Button::setEnabled(bool on) {
    m_opts.enabled = on;
    if (!on) {
        m_tracking = false;
        showPressed(false);
    }
}

// An existing label is kept even when the text becomes empty, so labelObject stays non-null. A new
// one is made only for non-empty text, in the colour that fits the current look, since this may
// run during a press.
void Button::setLabel(std::string text) {
    m_opts.label = std::move(text);
    if (auto* t = m_label.as<Text>()) {
        t->setText(m_opts.label);
    } else if (!m_opts.label.empty()) {
        auto& nt = add<Text>(m_opts.label, m_opts.labelStyle);
        nt.setFillColor(m_pressed ? m_opts.labelColorOver : m_opts.labelColorDefault);
        m_label = nt.ref();
    }
}

void Button::showPressed(bool on) {
    m_pressed = on;
    if (auto* d = m_default.get()) d->setVisible(!on);
    if (auto* o = m_over.get()) o->setVisible(on);
    if (auto* t = m_label.as<Text>()) t->setFillColor(on ? m_opts.labelColorOver : m_opts.labelColorDefault);
}

bool Button::inside(Vec2 p) const {
    // Whichever look shows has the same box; test the default one even while it is hidden.
    const DisplayObject* d = m_default.get();
    if (!d) return false;
    Box b = d->localBounds();
    return b.contains(d->contentToLocal(p));
}

bool Button::onTouch(TouchEvent& e) {
    NodeRef self = ref();
    auto emit = [&](const std::function<void(Button&, const TouchEvent&)>& fn, const TouchEvent& ev) {
        if (fn && self) fn(*this, ev);
    };
    switch (e.phase) {
    case TouchPhase::Began:
        if (!m_opts.enabled) return false;
        if (e.source) e.source->setFocus(this, e.id);
        m_tracking = true;
        showPressed(true);
        emit(m_opts.onEvent, e);
        emit(m_opts.onPress, e);
        return true;
    case TouchPhase::Moved: {
        if (!m_tracking) return false;
        if (ScrollView* sv = enclosingScrollView(*this); sv && !sv->isLocked()) {
            float dx = std::fabs(e.pos.x - e.start.x), dy = std::fabs(e.pos.y - e.start.y);
            // Only movement along an axis the view scrolls counts. In a vertical list a finger
            // sliding sideways stays with the button.
            bool along =
                (sv->options().horizontal && dx > kTapSlop) || (sv->options().vertical && dy > kTapSlop);
            if (along) {
                // The finger is scrolling, not pressing: give the touch to the scroll view.
                m_tracking = false;
                showPressed(false);
                TouchEvent c = e;
                c.phase = TouchPhase::Cancelled;
                emit(m_opts.onEvent, c);
                sv->takeFocus(e);
                return true;
            }
        }
        // Sliding off only changes the look. Tracking goes on, so sliding back shows the button
        // pressed again and lifting there still counts as a release.
        showPressed(inside(e.pos));
        emit(m_opts.onEvent, e);
        return true;
    }
    case TouchPhase::Ended: {
        if (!m_tracking) return false;
        m_tracking = false;
        // Tested at the lifting point itself, not taken from the last move. onEvent hears of the
        // end first, then onRelease if the finger was over the button.
        bool over = inside(e.pos);
        showPressed(false);
        emit(m_opts.onEvent, e);
        if (over) emit(m_opts.onRelease, e);
        return true;
    }
    case TouchPhase::Cancelled:
        if (!m_tracking) return false;
        m_tracking = false;
        showPressed(false);
        emit(m_opts.onEvent, e);
        return true;
    }
    return false;
}

} // namespace eng
