/*
 * Draws a bar whose width stands for a percentage and slides it to each new value with a tween.
 * UtilityProgressView checks the options and creates the bar in its parent; setProgress() then
 * turns percent into a target width, and m_slide and m_target remember the slide in progress.
 */
#include "game/toolkit/utilityProgressView.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/display/Objects.h"

namespace vm {

ProgressView::ProgressView(eng::Tweens& tweens, const ProgressViewOptions& o)
    : m_tweens(tweens), m_id(o.id), m_maxWidth(std::max(0.f, o.width)) {
    if (o.color1 && o.color2) {
        auto& rect = add<eng::Rect>(0.f, o.height);
        rect.setFillGradient(eng::Gradient{*o.color1, *o.color2});
        m_bar = &rect;
    } else {
        // Made at the full size so the picture is read at the size it will mostly be drawn at.
        auto& image = add<eng::Image>(o.fileName, m_maxWidth, o.height);
        image.setWidth(0);
        m_bar = &image;
    }
    m_bar->setAnchor(0, 0.5f);
    m_bar->setPosition(0, 0);
    setPosition(o.x, o.y);
}

// m_slide keeps its value after a slide has ended, so the tweens are asked whether it is still
// running.
bool ProgressView::isSliding() const { return m_slide && m_tweens.isActive(m_slide); }

void ProgressView::setProgress(double percent) {
    // NaN fails both range tests below and would end up as the target width.
    if (std::isnan(percent)) {
        eng::Log::warning("utilityProgressView: " + (m_id.empty() ? std::string("bar") : m_id) +
                          " was given no number; the fill stays");
        return;
    }
    // The old slide is cancelled first so that it cannot go on changing the width. On a bar 200
    // wide sliding to 50 percent, a call with 75 jumps to 100 and then slides to 150.
    if (isSliding()) {
        m_tweens.cancel(m_slide);
        m_bar->setWidth(m_target);
    }
    m_slide = {};
    if (percent < 0)
        m_target = 0;
    else if (percent > 100)
        m_target = m_maxWidth;
    else
        m_target = static_cast<float>(percent * m_maxWidth / 100.0);
    eng::TweenOptions opts;
    opts.timeMs = kSlideMs;
    m_slide = m_tweens.to(*m_bar, {{"width", m_target}}, opts);
}

ProgressView* UtilityProgressView::newBar(eng::Group& parent, const ProgressViewOptions& o) {
    // The constructor takes the picture whenever either colour is missing, so a single colour
    // without a file name is turned down here.
    if (!(o.color1 && o.color2) && o.fileName.empty()) {
        eng::Log::warning("utilityProgressView: bar " + o.id + " needs two colours or a picture");
        return nullptr;
    }
    return &parent.add<ProgressView>(m_tweens, o);
}

} // namespace vm
