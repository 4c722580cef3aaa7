#pragma once
// A horizontal bar that fills from its left end by percent, sliding to each new fill in 100 ms; the
// HUD's level bar is one. The bar is a rectangle with a vertical gradient or a picture stretched to the
// fill, anchored at the middle of its left edge, inside a group placed at the bar's left end.
#include <optional>
#include <string>

#include "engine/anim/Tweens.h"
#include "engine/core/Color.h"
#include "engine/display/Group.h"

namespace vm {

struct ProgressViewOptions {
    float x = 0, y = 0; // left end, vertical centre
    float width = 0;    // a full bar
    float height = 0;
    std::string id;
    // Both colours make a gradient rectangle (color1 at the top) and win over a picture.
    std::optional<eng::Color> color1, color2;
    std::string fileName;
};

class ProgressView : public eng::Group {
  public:
    static constexpr double kSlideMs = 100;

    ProgressView(eng::Tweens& tweens, const ProgressViewOptions& options);

    const std::string& id() const { return m_id; }
    float maxWidth() const { return m_maxWidth; }
    // Below 0 empties the bar, above 100 fills it. A slide still running from an earlier call is cut
    // short: the bar jumps to where that one was going before the new slide starts.
    void setProgress(double percent);
    // Where the running (or last) slide goes.
    float targetWidth() const { return m_target; }
    bool isSliding() const;
    eng::DisplayObject& bar() const { return *m_bar; }

  private:
    eng::Tweens& m_tweens;
    std::string m_id;
    float m_maxWidth;
    eng::DisplayObject* m_bar = nullptr; // owned by this group
    eng::TweenId m_slide = {};
    float m_target = 0;
};

class UtilityProgressView {
  public:
    explicit UtilityProgressView(eng::Tweens& tweens) : m_tweens(tweens) {}
    // A new, empty bar on top of `parent`; nullptr (with a log line) when the options name neither
    // both colours nor a picture.
    ProgressView* newBar(eng::Group& parent, const ProgressViewOptions& options);

  private:
    eng::Tweens& m_tweens;
};

} // namespace vm
