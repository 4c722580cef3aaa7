/*
 * Keeps a text with its style and measures and renders it only when asked. Setters that change the
 * shape mark the layout dirty; the size getters and drawing go through relayout(), which measures
 * again and drops the old texture. Drawing then renders a new texture if there is none or the
 * pixel scale has changed. The cached state is mutable because all this happens inside const
 * calls.
 */
#include "engine/display/Text.h"

#include <cmath>

#include "engine/display/Assets.h"
#include "engine/display/DisplayContext.h"
#include "engine/display/RenderContext.h"

namespace eng {

Text::Text(std::string text, TextStyle style)
    : DisplayObject(NodeKind::Text), m_text(std::move(text)), m_style(std::move(style)) {}

Assets* Text::assets() const { return m_context ? m_context->assets() : nullptr; }

void Text::enterContext(DisplayContext* context) {
    DisplayObject::enterContext(context);
    // Laid out again with the new context's fonts (a text made outside a stage had a rough box).
    m_dirty = true;
}

void Text::setText(std::string t) {
    // Setting the same text again keeps both layout and texture, so a label may be refreshed often
    // at little cost.
    if (t == m_text) return;
    m_text = std::move(t);
    m_dirty = true;
    markChanged();
}

void Text::setFont(std::string font) {
    m_style.font = std::move(font);
    m_dirty = true;
    markChanged();
}

void Text::setFontSize(float size) {
    // A size of 0 or -5 becomes 1 here; the constructor takes its style as given.
    m_style.size = std::max(1.f, size);
    m_dirty = true;
    markChanged();
}

void Text::setAlign(TextAlign a) {
    m_style.align = a;
    m_dirty = true;
    markChanged();
}

void Text::setWrapWidth(float w) {
    m_style.wrapWidth = std::max(0.f, w);
    m_dirty = true;
    markChanged();
}

// The fill is no part of the render request: drawSelf passes it along when it draws the texture,
// so a new colour needs no new layout.
void Text::setFillColor(Color c) {
    m_fill = Paint::solid(c);
    markChanged();
}

void Text::setFillGradient(Gradient g) {
    m_fill = Paint{g.top, g};
    markChanged();
}

void Text::relayout() const {
    if (!m_dirty) return;
    m_dirty = false;
    m_texture.reset(); // the rendered lines are stale too
    Assets* assets = this->assets();
    // Without wrapping, 10 bytes at size 20 give a box 0.55 * 20 * 10 = 110 wide and 24 high. The
    // flag is already cleared, so this box stands until a setter or a new context marks the text
    // dirty.
    if (!assets) {
        // No fonts at hand: a rough box so that layouts still have a size.
        m_layoutW = m_style.wrapWidth > 0 ? m_style.wrapWidth : 0.55f * m_style.size * m_text.size();
        m_layoutH = 1.2f * m_style.size;
        return;
    }
    TextRequest req;
    req.fontFile = assets->fontFile(m_style.font);
    req.pixelSize = m_style.size;
    req.text = m_text;
    req.align = m_style.align;
    req.wrapWidth = m_style.wrapWidth;
    TextLayout layout = assets->device().layoutText(req);
    // A wrapped text keeps the whole wrap width as its box, even when its lines are shorter.
    m_layoutW = m_style.wrapWidth > 0 ? m_style.wrapWidth : layout.width;
    m_layoutH = layout.height;
}

float Text::width() const {
    relayout();
    return m_layoutW;
}

float Text::height() const {
    relayout();
    return m_layoutH;
}

std::optional<double> Text::getNumber(std::string_view prop) const {
    if (prop == "size") return m_style.size;
    return DisplayObject::getNumber(prop);
}

bool Text::setNumber(std::string_view prop, double value) {
    if (prop == "size") {
        setFontSize(static_cast<float>(value));
        return true;
    }
    return DisplayObject::setNumber(prop, value);
}

void Text::drawSelf(RenderContext& ctx, const Affine& toContent, float alpha) const {
    // Must run before the texture is looked at: this is what drops one rendered for an older text
    // or style.
    relayout();
    Assets* assets = this->assets();
    if (!assets || m_text.empty() || ctx.clipIsEmpty()) return;
    // Rendered at the target's pixel density so text stays sharp in a scaled window or screenshot.
    float scale = ctx.pixelScale();
    if (scale <= 0.f) return;
    if (!m_texture || std::fabs(m_textureScale - scale) > 1e-3f) {
        TextRequest req;
        req.fontFile = assets->fontFile(m_style.font);
        // Size and wrap width grow by the same factor, so the proportions of the layout are kept:
        // at scale 2, size 20 and wrap width 300 are asked for as 40 and 600.
        req.pixelSize = m_style.size * scale;
        req.text = m_text;
        req.align = m_style.align;
        req.wrapWidth = m_style.wrapWidth * scale;
        m_texture = ctx.device().renderText(req);
        m_textureScale = scale;
    }
    if (!m_texture) return;
    Box box = localBounds();
    // Pixels go back to content units: a texture 240 pixels wide at scale 2 covers 120 units.
    Box dst{box.x, box.y, m_texture->width() / scale, m_texture->height() / scale};
    Color top = m_fill.gradient ? m_fill.gradient->top : m_fill.color;
    Color bottom = m_fill.gradient ? m_fill.gradient->bottom : m_fill.color;
    top.a *= alpha;
    bottom.a *= alpha;
    ctx.drawTexture(m_texture.get(), dst, toContent, top, bottom, m_blend);
}

} // namespace eng
