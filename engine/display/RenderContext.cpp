/*
 * Turns drawing in an object's own coordinates into device calls in target pixels. Each entry of
 * m_frames holds a target, its content-to-pixel mapping and its own clip stack, and the last entry
 * governs transforms, clipping and drawing. The first one, made by the constructor, is not popped
 * by popTarget(), so m_frames.back() stays valid. Pushes and pops must pair up, since a leftover
 * clip or target would affect whatever is drawn next.
 */
#include "engine/display/RenderContext.h"

#include <cmath>

namespace eng {
namespace {

// Rounds the two edges, not the position and size. A box at x 0.4 that is 10.2 wide spans 0.4 to
// 10.6 and becomes 0 to 11; a neighbour starting at 10.6 also starts at 11.
Box pixelBounds(const Box& local, const Affine& t) {
    Box b = t.boundsOf(local);
    // Whole pixels: the device clips on pixel boundaries, and rounding keeps neighbouring clips seamless.
    float x0 = std::round(b.x), y0 = std::round(b.y);
    float x1 = std::round(b.x + b.w), y1 = std::round(b.y + b.h);
    return {x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0)};
}

} // namespace

RenderContext::RenderContext(RenderDevice& device, const Affine& contentToPixels) : m_device(device) {
    m_frames.push_back({nullptr, contentToPixels, {}});
}

RenderContext::~RenderContext() {
    // Leave the device as we found it: drawing to its output, unclipped.
    while (m_frames.size() > 1)
        popTarget();
    m_device.setClip(std::nullopt);
}

// The square root of the area scale, so rotation does not change it: a scale of 2 on both axes has
// determinant 4 and gives 2.
float RenderContext::pixelScale() const {
    const Affine& t = contentToPixels();
    return std::sqrt(std::fabs(t.a * t.d - t.b * t.c));
}

void RenderContext::applyClip() {
    auto& clips = m_frames.back().clips;
    m_device.setClip(clips.empty() ? std::nullopt : clips.back());
}

void RenderContext::pushClip(const Box& local, const Affine& toContent) {
    Box px = pixelBounds(local, toPixels(toContent));
    auto& clips = m_frames.back().clips;
    // Each entry is already cut down by the ones under it, so the last one alone is the full clip
    // and popping it brings back the outer clip.
    if (!clips.empty() && clips.back()) px = clips.back()->intersect(px);
    clips.push_back(px);
    applyClip();
}

void RenderContext::popClip() {
    auto& clips = m_frames.back().clips;
    if (!clips.empty()) clips.pop_back();
    applyClip();
}

bool RenderContext::clipIsEmpty() const {
    auto& clips = m_frames.back().clips;
    return !clips.empty() && clips.back() && clips.back()->empty();
}

void RenderContext::pushTarget(const TextureRef& target, const Affine& contentToPixels, Color clear) {
    // The new frame starts without clips. The device's clip is lifted as well, because it was
    // given in pixels of the outer target.
    m_frames.push_back({target, contentToPixels, {}});
    m_device.setTarget(target);
    m_device.setClip(std::nullopt);
    m_device.clear(clear);
}

void RenderContext::popTarget() {
    if (m_frames.size() <= 1) return;
    // Pop first: the target and clip to restore belong to the frame that is then last.
    m_frames.pop_back();
    m_device.setTarget(m_frames.back().target);
    applyClip();
}

void RenderContext::drawTexture(const Texture* tex, const Box& local, const Affine& toContent, Color top,
                                Color bottom, BlendMode blend, const Box& src) {
    if (clipIsEmpty() || (top.a <= 0.f && bottom.a <= 0.f)) return;
    const Color corners[4] = {top, top, bottom, bottom};
    m_device.drawQuad(tex, src, local, toPixels(toContent), corners, blend);
}

void RenderContext::fillRect(const Box& local, const Affine& toContent, Color top, Color bottom,
                             BlendMode blend) {
    drawTexture(nullptr, local, toContent, top, bottom, blend);
}

void RenderContext::drawPlaceholder(const Box& local, const Affine& toContent, float alpha) {
    Color magenta{1, 0, 1, alpha};
    fillRect(local, toContent, magenta, magenta, BlendMode::Normal);
}

void RenderContext::drawTriangles(const Texture* tex, std::span<const Vertex> vertices,
                                  std::span<const uint32_t> indices, const Affine& toContent,
                                  BlendMode blend) {
    if (clipIsEmpty() || vertices.empty() || indices.size() < 3) return;
    m_device.drawTriangles(tex, vertices, indices, toPixels(toContent), blend);
}

void RenderContext::drawQuads(const Texture* tex, std::span<const Quad> quads, const Affine& toContent,
                              BlendMode blend) {
    if (clipIsEmpty() || quads.empty()) return;
    m_vertexScratch.clear();
    m_indexScratch.clear();
    m_vertexScratch.reserve(quads.size() * 4);
    m_indexScratch.reserve(quads.size() * 6);
    for (const Quad& q : quads) {
        if (q.color.a <= 0.f) continue;
        float r = q.rotation * 3.14159265358979f / 180.f;
        float cs = std::cos(r), sn = std::sin(r);
        float hx = q.size.x * 0.5f, hy = q.size.y * 0.5f;
        auto corner = [&](float lx, float ly, float u, float v) {
            Vec2 p{q.center.x + lx * cs - ly * sn, q.center.y + lx * sn + ly * cs};
            m_vertexScratch.push_back({p, q.color, {u, v}});
        };
        // Taken from the vertex count, not from the quad's place in the list, because transparent
        // quads are skipped. The second quad kept has base 4 and indices 4, 5, 6, 4, 6, 7.
        auto base = static_cast<uint32_t>(m_vertexScratch.size());
        corner(-hx, -hy, 0, 0);
        corner(hx, -hy, 1, 0);
        corner(hx, hy, 1, 1);
        corner(-hx, hy, 0, 1);
        for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u})
            m_indexScratch.push_back(base + i);
    }
    if (m_indexScratch.empty()) return;
    m_device.drawTriangles(tex, m_vertexScratch, m_indexScratch, toPixels(toContent), blend);
}

} // namespace eng
