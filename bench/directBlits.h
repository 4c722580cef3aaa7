/*
 * Flattens a display tree into a list of rectangles, then times the drawing of that list with
 * SDL's render calls. collect fills two vectors together: the blits in painting order, and the
 * clip rectangles they refer to by index, so both have to be cleared and refilled as a pair.
 * runDirectBlits owns the target surface, the renderer and a texture cache for one benchmark run.
 * In each iteration the scene step, the flattening and the picture loading happen with the timer
 * paused, which leaves the clear, the cache lookups, the state changes, the copies and the flush
 * in the measured time.
 */
#pragma once
// The frame benchmarks' yardstick: what one frame of the stage puts on screen, as plain blits issued
// straight to SDL's software renderer (no display list, no batching), so that the engine's own draw of
// the same screen can be read as a ratio of it.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/display/Assets.h"
#include "engine/display/Objects.h"
#include "engine/media/Particles.h"

namespace benchblits {

using namespace eng;

// What one frame puts on screen, as plain blits.
struct Blit {
    std::string file; // picture, or "" for a text-sized box
    SDL_FRect dst;
    Uint8 alpha = 255;
    SDL_Color color{255, 255, 255, 255};
    double angle = 0;
    bool additive = false;
    int clip = -1; // index into the frame's clip rectangles
};

// Walks depth first and appends an object's own blits before those of its children, so the order
// of `out` is the painting order. `alpha` is the product of the ancestors' alphas, and `clip` is
// the index in force at the parent, or -1 for none.
inline void collect(const DisplayObject& o, float alpha, int clip, std::vector<Blit>& out,
                    std::vector<SDL_Rect>& clips, const Assets& assets) {
    // Returning here drops the whole subtree, since children are reached only through their
    // parent's call.
    if (!o.isVisible() || o.alpha() <= 0) return;
    float a = alpha * o.alpha();
    if (auto* c = dynamic_cast<const Container*>(&o)) {
        Box b = c->contentBounds();
        // The new index applies to the blits pushed below and to the descendants. `clip` is a
        // by-value parameter, so siblings keep the caller's index.
        clips.push_back(SDL_Rect{int(b.x), int(b.y), int(b.w), int(b.h)});
        clip = int(clips.size()) - 1;
    }
    if (auto* img = dynamic_cast<const Image*>(&o)) {
        Box b = img->contentBounds();
        out.push_back({assets.resolve(img->sourcePath(), img->baseDir()).string(),
                       {b.x, b.y, b.w, b.h},
                       Uint8(a * 255),
                       {255, 255, 255, 255},
                       0,
                       false,
                       clip});
    } else if (auto* t = dynamic_cast<const Text*>(&o)) {
        Box b = t->contentBounds();
        out.push_back({"", {b.x, b.y, b.w, b.h}, Uint8(a * 255), {255, 255, 255, 255}, 0, false, clip});
    } else if (auto* e = dynamic_cast<const Emitter*>(&o)) {
        std::string tex = assets.resolve(e->description().textureFileName, BaseDir::Resource).string();
        // A blend destination of 1 is drawn additively; other values get ordinary alpha blending.
        bool add = e->description().blendDestination == 1;
        for (const Particle& p : e->particles()) {
            if (p.size <= 0) continue;
            // The particle's position is its centre, so half the size is taken off: a 24 pixel
            // particle at x = 100 covers 88 to 112.
            Vec2 at = e->localToContent(e->positionInOwn(p));
            out.push_back({tex,
                           {at.x - p.size / 2, at.y - p.size / 2, p.size, p.size},
                           Uint8(p.color.a * a * 255),
                           {Uint8(p.color.r * 255), Uint8(p.color.g * 255), Uint8(p.color.b * 255), 255},
                           p.rotation,
                           add,
                           clip});
        }
    }
    // Not part of the else chain above, so an object matched there that is also a Group still has
    // its children visited.
    if (auto* g = dynamic_cast<const Group*>(&o))
        for (int i = 0; i < g->numChildren(); ++i)
            collect(*g->child(i), a, clip, out, clips, assets);
}

// Runs the benchmark loop: each iteration advances the screen by one frame (`advance`, not timed),
// collects what `root` shows (not timed) and then blits it straight to SDL (timed).
inline void runDirectBlits(benchmark::State& state, const std::function<void()>& advance,
                           const std::function<const DisplayObject&()>& root, const Assets& assets) {
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, 1280, 720, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* ren = SDL_CreateSoftwareRenderer(out);
    std::map<std::string, SDL_Texture*> textures;
    auto texture = [&](const Blit& b) -> SDL_Texture* {
        // Boxes share a texture by whole-pixel size: 120.4 x 30.2 and 120.9 x 30.7 both become
        // "box120x30", and the copy stretches it to the exact rectangle.
        std::string key = b.file.empty()
                              ? "box" + std::to_string(int(b.dst.w)) + "x" + std::to_string(int(b.dst.h))
                              : b.file;
        auto it = textures.find(key);
        if (it != textures.end()) return it->second;
        SDL_Surface* src = b.file.empty() ? SDL_CreateRGBSurfaceWithFormat(0, std::max(1, int(b.dst.w)),
                                                                           std::max(1, int(b.dst.h)), 32,
                                                                           SDL_PIXELFORMAT_ARGB8888)
                                          : IMG_Load(b.file.c_str());
        SDL_Texture* t = nullptr;
        if (src) {
            if (b.file.empty()) SDL_FillRect(src, nullptr, 0x80ffffff);
            SDL_Surface* c = SDL_ConvertSurfaceFormat(src, SDL_PIXELFORMAT_ARGB8888, 0);
            t = SDL_CreateTextureFromSurface(ren, c ? c : src);
            if (c) SDL_FreeSurface(c);
            SDL_FreeSurface(src);
        }
        // A failed load is stored as null too, so the file is not tried again in each frame and
        // the drawing loop skips its blits.
        textures[key] = t;
        return t;
    };
    std::vector<Blit> blits;
    std::vector<SDL_Rect> clips;
    size_t perFrame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        advance();
        blits.clear();
        clips.clear();
        collect(root(), 1, -1, blits, clips, assets);
        for (const Blit& b : blits)
            texture(b); // loaded once, outside the timing
        perFrame = blits.size();
        state.ResumeTiming();
        SDL_SetRenderDrawColor(ren, 0, 0, 0, 255);
        SDL_RenderClear(ren);
        // No blit carries -2, so the first one drawn sets its clip and replaces whatever the
        // previous iteration left on the renderer.
        int clip = -2;
        for (const Blit& b : blits) {
            SDL_Texture* t = texture(b);
            if (!t) continue;
            if (b.clip != clip) {
                SDL_RenderSetClipRect(ren, b.clip >= 0 ? &clips[b.clip] : nullptr);
                clip = b.clip;
            }
            // Blend mode and colour are kept on the texture, which many blits share, so they are
            // set again for each one.
            SDL_SetTextureBlendMode(t, b.additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND);
            SDL_SetTextureColorMod(t, b.color.r, b.color.g, b.color.b);
            SDL_SetTextureAlphaMod(t, b.alpha);
            if (b.angle != 0)
                SDL_RenderCopyExF(ren, t, nullptr, &b.dst, b.angle, nullptr, SDL_FLIP_NONE);
            else
                SDL_RenderCopyF(ren, t, nullptr, &b.dst);
        }
        // SDL may queue render commands; flushing makes the software renderer do the work before
        // the iteration's time ends.
        SDL_RenderFlush(ren);
    }
    state.counters["blitsPerFrame"] = double(perFrame);
    // Textures go before their renderer, and the renderer before the surface it draws into.
    for (auto& [k, t] : textures)
        if (t) SDL_DestroyTexture(t);
    SDL_DestroyRenderer(ren);
    SDL_FreeSurface(out);
}

} // namespace benchblits
