// One headless frame of a busy screen: 2,000 pictures moving and 500 live particles, with and without
// drawing them, and beside it the same picture blits issued straight to SDL's software renderer as the
// baseline of what drawing can cost.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/display/Assets.h"
#include "engine/display/Objects.h"
#include "engine/display/Stage.h"
#include "engine/media/Particles.h"
#include "engine/platform/Backend.h"

namespace {

namespace fs = std::filesystem;
using namespace eng;

// Number of different pictures; higher indices wrap around, so 2,000 images share these few files.
constexpr int kPictures = 8;
constexpr int kSide = 64;

// Pictures of symbol size with soft edges, written once into a temporary resource folder.
const fs::path& resourceDir() {
    // Runs once, on the first call. The process id in the name keeps benchmarks running at the
    // same time out of each other's folder.
    static fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("vm-bench-frame-" + std::to_string(::getpid()));
        fs::create_directories(d / "images");
        for (int i = 0; i < kPictures; ++i) {
            PixelBuffer px{kSide, kSide, {}};
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x) {
                    float dx = x - kSide / 2.f, dy = y - kSide / 2.f;
                    // Opacity falls linearly from 1 at the centre to 0 at a radius of 32 pixels: a
                    // pixel 16 away gets 0.5, stored as 127. The corners lie further out, about 45
                    // pixels, and the clamp holds them at 0.
                    float a = std::clamp(1.f - std::sqrt(dx * dx + dy * dy) / (kSide / 2.f), 0.f, 1.f);
                    // The colour varies with i, and the cast wraps red past 255: picture 0 has red
                    // 0 and green 255, picture 7 has red 280 - 256 = 24 and green 45.
                    px.rgba.insert(px.rgba.end(),
                                   {uint8_t(40 * i), uint8_t(255 - 30 * i), 200, uint8_t(255 * a)});
                }
            savePng(px, d / "images" / ("p" + std::to_string(i) + ".png"));
        }
        return d;
    }();
    return dir;
}

std::string picture(int i) { return "images/p" + std::to_string(i % kPictures) + ".png"; }

// Spreads the pictures by index and sways each 10 pixels to either side, with the index as phase.
// Picture 100 has its base at x = 40 + 3700 % 1200 = 140 and y = 40 + 5300 % 640 = 220. Both the
// engine scene and the SDL baseline take their positions from here, so a change affects the two
// alike.
Vec2 placeOf(int i, double t) {
    return {float(40 + (i * 37) % 1200 + 10 * std::sin(t * 0.002 + i)), float(40 + (i * 53) % 640)};
}

// The engine side of the comparison: a stage with n moving images in one layer and, if asked for,
// one emitter above them. The order of the members matters, because assets takes the backend's
// render device and particles takes assets and clock; they are built in that order and destroyed
// in reverse.
struct Scene {
    std::unique_ptr<Backend> backend = makeHeadlessBackend({});
    Assets assets{resourceDir(), resourceDir(), backend->renderDevice()};
    Stage stage{1280, 720};
    Clock clock{Clock::Mode::Virtual};
    Particles particles{assets, clock};
    std::vector<Image*> images;
    Emitter* emitter = nullptr;

    Scene(int n, int maxParticles) {
        stage.setAssets(&assets);
        auto& layer = stage.sceneLayer().add<Group>();
        for (int i = 0; i < n; ++i) {
            auto& img = layer.add<Image>(picture(i));
            images.push_back(&img);
        }
        // With 0 the emitter stays null, which gives the benchmarks their case without particles.
        if (maxParticles > 0) {
            // A fountain that keeps about maxParticles alive: 2 s lives, emitted at max / life per second.
            auto desc = EmitterDescription::parse(R"({
                "emitterType": 0, "maxParticles": )" +
                                                  std::to_string(maxParticles) + R"(,
                "particleLifespan": 2.0, "particleLifespanVariance": 0.0, "duration": -1,
                "angle": 90, "angleVariance": 40, "speed": 180, "speedVariance": 60,
                "gravityx": 0, "gravityy": -120, "sourcePositionVariancex": 300, "sourcePositionVariancey": 20,
                "startParticleSize": 24, "finishParticleSize": 8, "rotationStart": 0, "rotationEnd": 180,
                "startColorRed": 1, "startColorGreen": 0.85, "startColorBlue": 0.3, "startColorAlpha": 1,
                "finishColorRed": 0.6, "finishColorGreen": 0.2, "finishColorBlue": 0.9, "finishColorAlpha": 0,
                "blendFuncSource": 770, "blendFuncDestination": 1, "textureFileName": "images/p0.png"})");
            // The emitter also stays null when the description does not parse or create gives
            // nothing, so its users have to test it.
            if (desc) emitter = particles.create(layer, *desc);
            if (emitter) {
                emitter->setPosition(640, 600);
                emitter->start();
                for (int f = 0; f < 240; ++f)
                    update(); // reach the steady number of live particles
            }
        }
    }
    // What the frame loop does besides drawing: move things, advance sprites, free removed objects.
    void update() {
        // The clock moves first, so that the positions and the sprites of this frame use the new
        // time.
        clock.tick();
        double t = clock.nowMs();
        for (size_t i = 0; i < images.size(); ++i) {
            Vec2 p = placeOf(int(i), t);
            images[i]->setPosition(p.x, p.y);
        }
        stage.context().updateSprites(t);
        particles.update();
        backend->present(stage);
        // Runs last, when the frame's other steps are done with the objects that were removed.
        stage.context().collectGraveyard();
    }
};

// Call it after the loop: it reports the number alive at that moment, not an average, and 0
// without an emitter.
void liveCounter(benchmark::State& state, const Scene& s) {
    state.counters["particles"] = s.emitter ? double(s.emitter->liveParticles()) : 0.0;
}

// The first argument is the number of pictures, the second the particle limit. Building the scene,
// with its 240 settling frames, happens before the loop and is not timed.
void BM_FrameUpdateOnly(benchmark::State& state) {
    Scene s(int(state.range(0)), int(state.range(1)));
    for (auto _ : state)
        s.update();
    state.counters["draws"] = double(s.backend->renderDevice().drawCalls());
    liveCounter(state, s);
}
BENCHMARK(BM_FrameUpdateOnly)->Args({2000, 0})->Args({2000, 500})->Unit(benchmark::kMillisecond);

// Times update and drawing together; the difference from BM_FrameUpdateOnly with the same
// arguments is the share of the drawing.
void BM_FrameWithSoftwareDrawing(benchmark::State& state) {
    Scene s(int(state.range(0)), int(state.range(1)));
    s.backend->drawFrame(s.stage); // first draw decodes the pictures
    // Takes the warm-up draw out of the count, so the total covers the timed frames alone.
    s.backend->renderDevice().resetDrawCalls();
    for (auto _ : state) {
        s.update();
        s.backend->drawFrame(s.stage);
    }
    // kAvgIterations divides the total by the number of iterations: 300 calls over 100 iterations
    // are reported as 3.
    state.counters["drawsPerFrame"] =
        benchmark::Counter(double(s.backend->renderDevice().drawCalls()), benchmark::Counter::kAvgIterations);
    liveCounter(state, s);
}
BENCHMARK(BM_FrameWithSoftwareDrawing)->Args({2000, 0})->Args({2000, 500})->Unit(benchmark::kMillisecond);

// The same pictures at the same places, straight to SDL: no display tree, no engine.
void BM_BaselineSdlBlits(benchmark::State& state) {
    // This baseline draws no particles, so its counterpart is the engine run with arguments 2000
    // and 0.
    const int n = int(state.range(0));
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, 1280, 720, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(out);
    std::vector<SDL_Texture*> tex;
    for (int i = 0; i < kPictures; ++i) {
        SDL_Surface* s = IMG_Load((resourceDir() / picture(i)).string().c_str());
        SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
        // The texture gets its own copy of the pixels, which is why both surfaces can be freed
        // right after.
        tex.push_back(SDL_CreateTextureFromSurface(r, c));
        SDL_SetTextureBlendMode(tex.back(), SDL_BLENDMODE_BLEND);
        SDL_FreeSurface(c);
        SDL_FreeSurface(s);
    }
    double t = 0;
    for (auto _ : state) {
        // Advances by one frame per iteration, so the pictures move here as well.
        t += kFrameMs;
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
        for (int i = 0; i < n; ++i) {
            Vec2 p = placeOf(i, t);
            // placeOf gives the centre of the picture: x = 140 makes a rectangle from 108 to 172.
            SDL_FRect dst{p.x - kSide / 2.f, p.y - kSide / 2.f, float(kSide), float(kSide)};
            SDL_Texture* tx = tex[i % kPictures];
            SDL_SetTextureColorMod(tx, 255, 255, 255);
            SDL_SetTextureAlphaMod(tx, 255);
            SDL_RenderCopyF(r, tx, nullptr, &dst);
        }
        // Keeps queued copies from slipping out of the measured iteration.
        SDL_RenderFlush(r);
    }
    for (auto* x : tex)
        SDL_DestroyTexture(x);
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(out);
}
BENCHMARK(BM_BaselineSdlBlits)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
