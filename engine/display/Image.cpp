#include "engine/display/Image.h"

#include <cmath>

#include "engine/display/Assets.h"
#include "engine/display/BaseDir.h"
#include "engine/display/DisplayContext.h"
#include "engine/display/RenderContext.h"

namespace eng {
namespace {

Color tinted(Color c, float alpha) { return {c.r, c.g, c.b, c.a * alpha}; }

} // namespace

Image::Image(std::string path, BaseDir base) : Image(std::move(path), 0, 0, base) {}

Image::Image(std::string path, float width, float height, BaseDir base)
    : DisplayObject(NodeKind::Image), m_path(std::move(path)), m_base(base), m_askedW(width),
      m_askedH(height) {
    loadPicture();
    m_width = width > 0 ? width : static_cast<float>(m_texture->width());
    m_height = height > 0 ? height : static_cast<float>(m_texture->height());
}

void Image::loadPicture() {
    if (Assets* a = m_context ? m_context->assets() : nullptr) {
        m_texture = a->image(m_path, m_base, m_askedW, m_askedH);
        m_loaded = true;
        return;
    }
    // No assets yet (made outside a stage's tree, or a bare tree in a test): the placeholder's size stands
    // in until the object is inserted where there are some.
    m_texture = makePlaceholderTexture(m_askedW > 0 ? static_cast<int>(std::lround(m_askedW)) : 64,
                                       m_askedH > 0 ? static_cast<int>(std::lround(m_askedH)) : 64);
}

void Image::enterContext(DisplayContext* context) {
    DisplayObject::enterContext(context);
    if (m_loaded || !context || !context->assets()) return;
    // A size taken from the placeholder becomes the picture's own; a size set since is kept.
    const float placeholderW = static_cast<float>(m_texture->width());
    const float placeholderH = static_cast<float>(m_texture->height());
    loadPicture();
    if (m_askedW <= 0 && m_width == placeholderW) m_width = static_cast<float>(m_texture->width());
    if (m_askedH <= 0 && m_height == placeholderH) m_height = static_cast<float>(m_texture->height());
}

void Image::setFillColor(Color tint) {
    m_tint = tint;
    markChanged();
}

bool Image::isPlaceholder() const { return !m_texture || m_texture->isPlaceholder(); }

std::optional<double> Image::getNumber(std::string_view prop) const { return DisplayObject::getNumber(prop); }

bool Image::setNumber(std::string_view prop, double value) { return DisplayObject::setNumber(prop, value); }

void Image::drawSelf(RenderContext& ctx, const Affine& toContent, float alpha) const {
    Box box = localBounds();
    if (isPlaceholder()) {
        ctx.drawPlaceholder(box, toContent, alpha * m_tint.a);
        return;
    }
    Color c = tinted(m_tint, alpha);
    ctx.drawTexture(m_texture.get(), box, toContent, c, c, m_blend);
}

} // namespace eng
