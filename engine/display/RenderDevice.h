#pragma once
// The drawing surface the display tree talks to. No platform type appears here: the device under
// engine/platform/sdl implements it for the window and for headless screenshots.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/Geometry.h"
#include "engine/display/DisplayObject.h"
#include "engine/display/Texture.h"

namespace eng {

enum class TextAlign;

// One corner of a triangle: position (before the draw call's transform), colour multiplied into the
// texture, and texture coordinates in 0..1 across the whole texture.
struct Vertex {
    Vec2 pos;
    Color color{1, 1, 1, 1};
    Vec2 uv;
};

// Pixels read back from a render target or loaded from a PNG: rows top to bottom, 4 bytes (R, G, B, A)
// per pixel, straight (not premultiplied) alpha.
struct PixelBuffer {
    struct Rgba {
        uint8_t r = 0, g = 0, b = 0, a = 0;
        friend bool operator==(const Rgba&, const Rgba&) = default;
    };
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    bool empty() const { return width <= 0 || height <= 0; }
    Rgba at(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return {};
        const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};

// What to lay out or render as text. Sizes are in pixels of the target.
struct TextRequest {
    std::filesystem::path fontFile;
    float pixelSize = 20;
    std::string text;
    TextAlign align{};
    float wrapWidth = 0; // 0: one line per "\n"-separated line, no wrapping
};

struct TextLayout {
    float width = 0;
    float height = 0;
    int lines = 0;
    bool ok = false; // false when the font could not be opened
};

class RenderDevice {
  public:
    virtual ~RenderDevice() = default;

    // Pictures. The size is known at once (nullptr when the file is missing or not a picture); the pixels
    // are decoded when the picture is first drawn.
    virtual TextureRef loadImage(const std::filesystem::path& file) = 0;
    // A texture from pixels in memory.
    virtual TextureRef makeTexture(const PixelBuffer& pixels) = 0;

    // Text. Layout needs only the font; rendering gives white glyphs on transparent pixels, coloured by the
    // vertex colours of the draw (solid or gradient fills cost nothing extra). Lines wrap at word
    // boundaries within wrapWidth and are aligned within the widest line.
    virtual TextLayout layoutText(const TextRequest& request) = 0;
    virtual TextureRef renderText(const TextRequest& request) = 0;

    // Render targets. setTarget(nullptr) draws to the device's output (the window, or the headless frame).
    virtual TextureRef createTarget(int width, int height) = 0;
    virtual void setTarget(const TextureRef& target) = 0;
    // Pixel size of the current target.
    virtual int targetWidth() const = 0;
    virtual int targetHeight() const = 0;
    virtual void clear(Color c) = 0;
    // Axis-aligned clip in pixels of the current target; nullopt draws everywhere.
    virtual void setClip(const std::optional<Box>& pixels) = 0;

    // Triangles (three indices each) under an affine transform to target pixels. tex may be null (plain
    // colours).
    virtual void drawTriangles(const Texture* tex, std::span<const Vertex> vertices,
                               std::span<const uint32_t> indices, const Affine& toPixels,
                               BlendMode blend) = 0;
    // A quad: `dst` in the caller's coordinates under toPixels, `src` a region of the texture in its pixels
    // (empty: the whole texture), colours of the top-left, top-right, bottom-right and bottom-left corners.
    // The device takes its fastest path for unrotated and uniformly coloured quads.
    virtual void drawQuad(const Texture* tex, const Box& src, const Box& dst, const Affine& toPixels,
                          const Color (&corners)[4], BlendMode blend) = 0;

    // Pixels of the current target.
    virtual PixelBuffer readPixels() = 0;
    // Call while `target` is current, after drawing into it: the texture to draw it with from then on.
    // Colour blended into a transparent target is premultiplied by its alpha; a device that cannot draw
    // premultiplied colour hands back a straight-alpha copy.
    virtual TextureRef resolveTarget(const TextureRef& target) { return target; }
    // Carries out every draw issued so far (renderers may queue them).
    virtual void flush() {}

    // Counters for benchmarks and tests: draw calls issued since the last reset.
    uint64_t drawCalls() const { return m_drawCalls; }
    void resetDrawCalls() { m_drawCalls = 0; }

  protected:
    uint64_t m_drawCalls = 0;
};

} // namespace eng
