#pragma once
// A clipped window onto a content group that the finger drags, with momentum after a fling.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "engine/core/Color.h"
#include "engine/display/Container.h"
#include "engine/display/Group.h"
#include "engine/input/Events.h"

namespace eng {

class Input;
class ScrollView;

struct ScrollViewOptions {
    float width = 320, height = 240; // the window; (x, y) of the view is its top-left corner
    bool horizontal = true;          // scroll axes
    bool vertical = false;
    float leftPadding = 0, rightPadding = 0, topPadding = 0, bottomPadding = 0;
    // Per-frame factor on the speed after a fling (at 60 frames a second); lower stops sooner.
    float friction = 0.972f;
    std::optional<Color> background{}; // none: no background of its own (the window still takes touches)
    bool locked = false;
    // Touches on the view (began, moved, ended, cancelled), after the view has moved its content.
    std::function<void(ScrollView&, const TouchEvent&)> listener{};
};

// Content positions are the content group's offset inside the window: with 50 of left padding the
// content rests at x = 50 when scrolled to its start, and at width - rightPadding - scrollWidth at its
// end. A drag past either end stretches at half speed and springs back when released.
class ScrollView : public Container {
  public:
    ScrollView(Input& input, ScrollViewOptions options);
    ~ScrollView() override;

    // Put the scrolling objects here; (0, 0) is the content's top-left corner.
    Group& content() { return *m_content; }
    Vec2 contentPosition() const;
    // Moves the content to that position (either axis may be left as it is) over timeMs (0: at once).
    // A touch or another scroll stops a move in progress; onComplete runs when it arrives.
    void scrollToPosition(std::optional<float> x, std::optional<float> y, double timeMs = 0,
                          std::function<void()> onComplete = {});
    // Scrolls to the rest position at that end.
    enum class Edge { Left, Right, Top, Bottom };
    void scrollToEdge(Edge edge, double timeMs = 0, std::function<void()> onComplete = {});

    // The scrolled extent: set explicitly, or the content's own width/height (also after setting 0).
    float scrollWidth() const;
    float scrollHeight() const;
    void setScrollWidth(float w) { m_scrollW = w; }
    void setScrollHeight(float h) { m_scrollH = h; }
    // The content's own size (right/bottom edge of its children).
    float contentWidth() const;
    float contentHeight() const;

    bool isLocked() const { return m_opts.locked; }
    void setIsLocked(bool locked) { m_opts.locked = locked; }
    // True while a drag, a fling, a spring-back or a timed scroll moves the content.
    bool isMoving() const;

    // A child's touch listener hands its touch to the view (the view continues it as its own drag).
    void takeFocus(const TouchEvent& e);

    const ScrollViewOptions& options() const { return m_opts; }

  private:
    bool onTouch(TouchEvent& e);
    void tick(double nowMs);
    void setContent(Vec2 p);
    float minX() const;
    float maxX() const;
    float minY() const;
    float maxY() const;
    Vec2 clampRest(Vec2 p) const;

    Input& m_input;
    ScrollViewOptions m_opts;
    Group* m_content = nullptr;
    NodeRef m_bg;
    uint64_t m_hook = 0;
    float m_scrollW = 0, m_scrollH = 0;

    // Drag.
    bool m_dragging = false;
    int m_touchId = -1;
    Vec2 m_touchStart, m_contentStart;
    bool m_moved = false;
    Vec2 m_lastPos;
    double m_lastMs = 0;
    struct Sample {
        double timeMs;
        Vec2 pos;
    };
    std::vector<Sample> m_samples; // the finger's recent path, for the fling speed
    Vec2 m_velocity;               // units per ms
    // Momentum and timed moves.
    bool m_flinging = false;
    bool m_springing = false;
    bool m_tweening = false;
    Vec2 m_tweenFrom, m_tweenTo;
    double m_tweenStart = 0, m_tweenTime = 0;
    std::function<void()> m_tweenDone;
    double m_lastTick = -1;
};

} // namespace eng
