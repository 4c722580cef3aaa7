#pragma once
// What DisplayObject::draw receives: the device, the content -> pixel mapping of the current target,
// and the clip and target stacks. Objects pass their own -> content transform; the context adds the rest.
#include <optional>
#include <span>
#include <vector>

#include "engine/display/RenderDevice.h"

namespace eng {

class RenderContext {
  public:
    // contentToPixels maps content units to pixels of the device's current target (letterbox offset and
    // scale for the window, a plain scale for screenshots).
    RenderContext(RenderDevice& device, const Affine& contentToPixels);
    ~RenderContext();
    RenderContext(const RenderContext&) = delete;
    RenderContext& operator=(const RenderContext&) = delete;

    RenderDevice& device() { return m_device; }
    // Pixels per content unit of the current target (for crisp text and rounded corners).
    float pixelScale() const;
    const Affine& contentToPixels() const { return m_frames.back().contentToPixels; }
    Affine toPixels(const Affine& toContent) const { return contentToPixels() * toContent; }

    // Clipping to a box in an object's own coordinates (axis-aligned bounds on the target when rotated).
    // Nested clips intersect. clipIsEmpty() lets drawing skip work that cannot show.
    void pushClip(const Box& local, const Affine& toContent);
    void popClip();
    bool clipIsEmpty() const;

    // Drawing into a texture: until popTarget(), content units map through contentToPixels into target,
    // which is cleared to `clear` first. Clips of the outer target do not apply inside.
    void pushTarget(const TextureRef& target, const Affine& contentToPixels, Color clear = {0, 0, 0, 0});
    void popTarget();

    // A texture over `local` (an object's own box), tinted: solid when top == bottom, else a vertical
    // gradient. `src` is a region in texture pixels (empty: all of it).
    void drawTexture(const Texture* tex, const Box& local, const Affine& toContent, Color top, Color bottom,
                     BlendMode blend, const Box& src = {});
    // A plain rectangle, solid or vertical gradient.
    void fillRect(const Box& local, const Affine& toContent, Color top, Color bottom, BlendMode blend);
    // The magenta box that stands in for a missing picture.
    void drawPlaceholder(const Box& local, const Affine& toContent, float alpha);
    void drawTriangles(const Texture* tex, std::span<const Vertex> vertices,
                       std::span<const uint32_t> indices, const Affine& toContent, BlendMode blend);

    // Many textured quads at once (particles): each centred on `center` in the caller's coordinates,
    // `size` wide and high, turned by `rotation` degrees clockwise, tinted by `color`.
    struct Quad {
        Vec2 center;
        Vec2 size;
        float rotation = 0;
        Color color{1, 1, 1, 1};
    };
    void drawQuads(const Texture* tex, std::span<const Quad> quads, const Affine& toContent, BlendMode blend);

  private:
    struct Frame {
        TextureRef target;
        Affine contentToPixels;
        std::vector<std::optional<Box>> clips; // pixel boxes; empty vector: no clip
    };
    void applyClip();

    RenderDevice& m_device;
    std::vector<Frame> m_frames;
    std::vector<Vertex> m_vertexScratch;
    std::vector<uint32_t> m_indexScratch;
};

} // namespace eng
