/*
 * Caches a group of children as a texture and draws that texture, tinted, on each drawSelf. The
 * cache is refilled when there is no texture yet, after invalidate(), or when the pixel scale
 * changes; the cached state is mutable because this happens inside a const draw.
 */
#include "engine/display/Snapshot.h"

#include <cmath>

#include "engine/display/Group.h"
#include "engine/display/RenderContext.h"

namespace eng {

Snapshot::Snapshot(float width, float height)
    : DisplayObject(NodeKind::Snapshot), m_group(std::make_unique<Group>()) {
    m_width = std::max(0.f, width);
    m_height = std::max(0.f, height);
}

void Snapshot::enterContext(DisplayContext* context) {
    DisplayObject::enterContext(context);
    // The children drawn into the texture belong to the same stage as the snapshot.
    static_cast<DisplayObject&>(*m_group).enterContext(context);
}

void Snapshot::invalidate() {
    m_dirty = true;
    markChanged();
}

void Snapshot::setFillColor(Color tint) {
    m_tint = tint;
    markChanged();
}

void Snapshot::drawSelf(RenderContext& ctx, const Affine& toContent, float alpha) const {
    float scale = ctx.pixelScale();
    int pw = static_cast<int>(std::ceil(m_width * scale));
    int ph = static_cast<int>(std::ceil(m_height * scale));
    if (pw <= 0 || ph <= 0) return;
    // A different pixel density (a resized window) needs the texture again even without invalidate().
    bool rescaled = std::fabs(scale - m_textureScale) > 1e-3f;
    if (!m_texture || m_dirty || rescaled) {
        // The target is reused while its pixel size fits. If none can be created, m_dirty stays as
        // it was and the next draw tries again.
        if (!m_target || m_target->width() != pw || m_target->height() != ph)
            m_target = ctx.device().createTarget(pw, ph);
        if (!m_target) return;
        ctx.pushTarget(m_target,
                       Affine::scale(scale, scale) * Affine::translate(m_width * 0.5f, m_height * 0.5f));
        // Drawn at full alpha, because the snapshot's own alpha is applied once, when the texture
        // is drawn below.
        m_group->draw(ctx, m_group->localTransform(), 1.f);
        // Must come before popTarget(), while the target is still current.
        m_texture = ctx.device().resolveTarget(m_target);
        ctx.popTarget();
        m_dirty = false;
        m_textureScale = scale;
        ++m_redraws;
    }
    Color c{m_tint.r, m_tint.g, m_tint.b, m_tint.a * alpha};
    ctx.drawTexture(m_texture.get(), localBounds(), toContent, c, c, m_blend);
}

} // namespace eng
