/*
 * Builds outlined text as a snapshot holding shifted copies in the outline colour with the fill
 * text above them. The constructor measures the fill first to size the canvas, adds the copies,
 * and inserts the fill last. Later changes go through update(), which keeps all these texts the
 * same and asks for a redraw.
 */
#include "game/toolkit/utilityStrokeText.h"

#include <algorithm>

#include "engine/core/Log.h"

namespace vm {
namespace {

eng::TextStyle styleOf(const StrokeTextOptions& o) {
    eng::TextStyle s;
    s.font = o.font;
    s.size = o.fontSize;
    s.align = o.align;
    // A negative width counts as 0, which means no wrapping.
    s.wrapWidth = std::max(0.f, o.width);
    return s;
}

int outlineWidth(int asked) {
    // Every extra unit of outline costs a ring of copies; past a few units it is no longer an outline.
    constexpr int kMost = 16;
    if (asked < 0 || asked > kMost) {
        eng::Log::warning("utilityStrokeText: outline width " + std::to_string(asked) + " taken as " +
                          std::to_string(std::clamp(asked, 0, kMost)));
        return std::clamp(asked, 0, kMost);
    }
    return asked;
}

// The canvas is measured on the fill text before anything is added to it.
float canvasSide(float drawn, float asked, int stroke) { return std::max(drawn, asked) + 2.f * stroke; }

} // namespace

StrokeText::StrokeText(const StrokeTextOptions& o)
    : eng::Snapshot(0, 0), m_text(o.text), m_strokeWidth(outlineWidth(o.strokeWidth)) {
    eng::TextStyle style = styleOf(o);
    auto fill = std::make_unique<eng::Text>(o.text, style);
    if (o.fillColor) {
        if (o.fillColor->gradient)
            fill->setFillGradient(*o.fillColor->gradient);
        else
            fill->setFillColor(o.fillColor->color);
    } else {
        fill->setFillColor(o.color);
    }
    // The outline needs room on both sides: a text 100 wide with an outline of 2 gets a canvas 104
    // wide, or 124 when a width of 120 was asked for.
    m_width = canvasSide(fill->width(), o.width, m_strokeWidth);
    m_height = canvasSide(fill->height(), o.height, m_strokeWidth);

    int w = m_strokeWidth;
    // The offsets fill a whole square, corners included, so a width of w makes (2w + 1) squared
    // minus 1 copies: 8 for 1, 24 for 2 and 1088 for 16. The unshifted place is left to the fill.
    for (int dx = -w; dx <= w; ++dx) {
        for (int dy = -w; dy <= w; ++dy) {
            if (dx == 0 && dy == 0) continue;
            auto& copy = group().add<eng::Text>(o.text, style);
            copy.setFillColor(o.strokeColor);
            copy.setPosition(static_cast<float>(dx), static_cast<float>(dy));
            m_strokes.push_back(&copy);
        }
    }
    // Inserted after the copies so that it is drawn over them. The group takes ownership, and
    // m_unstroked only points to the text.
    m_unstroked = static_cast<eng::Text*>(&group().insert(std::move(fill)));
    setPosition(o.x, o.y);
}

void StrokeText::update(const std::string& text) {
    m_unstroked->setText(text);
    for (eng::Text* copy : m_strokes)
        copy->setText(text);
    m_text = text;
    invalidate();
}

StrokeText& UtilityStrokeText::newText(eng::Group& parent, const StrokeTextOptions& options) {
    return parent.add<StrokeText>(options);
}

} // namespace vm
