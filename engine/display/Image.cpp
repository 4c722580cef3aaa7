#include <cmath>

#include "engine/display/Assets.h"
#include "engine/display/Objects.h"
#include "engine/display/RenderContext.h"

namespace eng {
namespace {

TextureRef loadPicture(const std::string& path, BaseDir base, float w, float h) {
    if (Assets* a = Assets::current()) return a->image(path, base, w, h);
    // No asset registry (a bare display tree in a test): the picture cannot be found.
    return makePlaceholderTexture(w > 0 ? static_cast<int>(std::lround(w)) : 64,
                                  h > 0 ? static_cast<int>(std::lround(h)) : 64);
}

Color tinted(Color c, float alpha) { return {c.r, c.g, c.b, c.a * alpha}; }

} // namespace

Image::Image(std::string path, BaseDir base)
    : DisplayObject(NodeKind::Image), m_path(std::move(path)), m_base(base) {
    m_texture = loadPicture(m_path, m_base, 0, 0);
    m_width = static_cast<float>(m_texture->width());
    m_height = static_cast<float>(m_texture->height());
}

Image::Image(std::string path, float width, float height, BaseDir base)
    : DisplayObject(NodeKind::Image), m_path(std::move(path)), m_base(base) {
    m_texture = loadPicture(m_path, m_base, width, height);
    m_width = width > 0 ? width : static_cast<float>(m_texture->width());
    m_height = height > 0 ? height : static_cast<float>(m_texture->height());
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
