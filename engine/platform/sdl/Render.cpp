/*
 * Draws a stage or a single object through an SdlDevice and hands back its pixels, and moves
 * pixels to and from encoded images. Both pixel functions keep one order: check the size, make
 * sure a renderer exists, create a target, draw into it, and read it back while it is still bound.
 * A step that fails ends the work with an empty buffer or false.
 */
#include "engine/platform/sdl/Render.h"

#include <SDL_image.h>

#include <cmath>
#include <cstring>
#include <system_error>

#include "engine/core/Log.h"
#include "engine/display/RenderContext.h"
#include "engine/display/Stage.h"
#include "engine/platform/Backend.h"
#include "engine/platform/sdl/SdlDevice.h"

namespace eng {
namespace {

constexpr int kMaxSide = 16384;

bool sizeFor(float w, float h, float scale, int& pw, int& ph) {
    // Written as a negation so that NaN is refused along with zero and negative scales.
    if (!(scale > 0.f) || !std::isfinite(scale)) {
        Log::warning("screenshot: scale must be a positive number");
        return false;
    }
    // Rounds up to keep a partly covered pixel, but takes off a thousandth first so that float
    // noise adds none: 100.0004 gives 100, while 100.5 gives 101.
    pw = static_cast<int>(std::ceil(w * scale - 1e-3f));
    ph = static_cast<int>(std::ceil(h * scale - 1e-3f));
    if (pw <= 0 || ph <= 0 || pw > kMaxSide || ph > kMaxSide) {
        Log::warning("screenshot: nothing to draw at that size (" + std::to_string(pw) + " x " +
                     std::to_string(ph) + " pixels)");
        return false;
    }
    return true;
}

} // namespace

void drawStage(SdlDevice& device, const Stage& stage, const Box& vp) {
    device.setTarget(nullptr);
    device.setClip(std::nullopt);
    device.clear(Color{0, 0, 0, 1});
    // One factor, taken from the width, serves both axes, so the viewport must have the stage's
    // aspect ratio.
    float s = vp.w / stage.contentWidth();
    {
        RenderContext ctx(device, Affine::translate(vp.x, vp.y) * Affine::scale(s, s));
        // The bars around the content stay black (no clip needed when there are none).
        bool bars = vp.x > 0 || vp.y > 0 || vp.w < device.targetWidth() || vp.h < device.targetHeight();
        if (bars) ctx.pushClip(Box{0, 0, stage.contentWidth(), stage.contentHeight()}, Affine{});
        stage.draw(ctx);
        if (bars) ctx.popClip();
    }
    device.flush();
}

PixelBuffer renderStagePixels(SdlDevice& device, const Stage& stage, float scale) {
    int pw = 0, ph = 0;
    if (!sizeFor(stage.contentWidth(), stage.contentHeight(), scale, pw, ph)) return {};
    if (!device.ensureRenderer()) return {};
    TextureRef target = device.createTarget(pw, ph);
    if (!target) return {};
    PixelBuffer out;
    {
        RenderContext ctx(device, Affine::scale(scale, scale));
        ctx.pushTarget(target, Affine::scale(scale, scale), Color{0, 0, 0, 1});
        stage.draw(ctx);
        // Has to come before popTarget, because readPixels reads whichever target is bound.
        out = device.readPixels();
        ctx.popTarget();
    }
    return out;
}

PixelBuffer renderObjectPixels(SdlDevice& device, const DisplayObject& obj, float scale) {
    Box b = obj.contentBounds();
    int pw = 0, ph = 0;
    if (!sizeFor(b.w, b.h, scale, pw, ph)) return {};
    if (!device.ensureRenderer()) return {};
    TextureRef target = device.createTarget(pw, ph);
    if (!target) return {};
    PixelBuffer out;
    {
        // Moves the corner of the bounds to the origin, then scales: with b.x 50 and scale 2, x 60
        // lands on pixel 20.
        Affine toPx = Affine::scale(scale, scale) * Affine::translate(-b.x, -b.y);
        RenderContext ctx(device, toPx);
        ctx.pushTarget(target, toPx, Color{0, 0, 0, 0});
        // The object as it looks on screen, without what its parents' alpha does to it.
        obj.draw(ctx, obj.contentTransform(), 1.f);
        out = device.readPixels();
        ctx.popTarget();
    }
    unpremultiplyPixels(out); // PNG files want straight alpha
    return out;
}

bool savePng(const PixelBuffer& px, const std::filesystem::path& file) {
    if (px.empty()) return false;
    // Errors land in ec instead of being thrown; a folder that could not be made shows up as a
    // failed write below.
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    // The surface borrows the buffer's memory, so px must outlive it, and freeing the surface
    // leaves the pixels alone.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(px.rgba.data()), px.width,
                                                        px.height, 32, px.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!s) return false;
    bool ok = IMG_SavePNG(s, file.string().c_str()) == 0;
    if (!ok) Log::warning("screenshot: cannot write " + file.string() + ": " + IMG_GetError());
    SDL_FreeSurface(s);
    return ok;
}

namespace {

// Takes ownership of s and frees it. Null gives an empty buffer, which is how a failed load
// reaches the callers.
PixelBuffer toPixels(SDL_Surface* s) {
    PixelBuffer out;
    if (!s) return out;
    SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(s);
    if (!c) return out;
    out.width = c->w;
    out.height = c->h;
    out.rgba.resize(size_t(c->w) * c->h * 4);
    // Copied row by row because a surface's pitch may exceed width * 4, while the buffer's rows
    // are packed.
    for (int y = 0; y < c->h; ++y)
        std::memcpy(&out.rgba[size_t(y) * c->w * 4], static_cast<uint8_t*>(c->pixels) + y * c->pitch,
                    size_t(c->w) * 4);
    SDL_FreeSurface(c);
    return out;
}

} // namespace

PixelBuffer loadPng(const std::filesystem::path& file) { return toPixels(IMG_Load(file.string().c_str())); }

PixelBuffer decodeImage(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > static_cast<size_t>(INT32_MAX)) return {};
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!rw) return {};
    // The 1 makes IMG_Load_RW close rw itself, also when decoding fails.
    return toPixels(IMG_Load_RW(rw, 1));
}

} // namespace eng
