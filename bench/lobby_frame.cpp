// The lobby while its three tiles spin their miniature reels under both particle layers: one frame's
// update of the real lobby on a headless game, and the drawing of that screen with SDL's software
// renderer beside the same blits issued straight to SDL.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Engine.h"
#include "engine/core/Clock.h"
#include "engine/display/Assets.h"
#include "engine/display/Objects.h"
#include "engine/display/Stage.h"
#include "engine/media/Particles.h"
#include "engine/scene/SceneManager.h"
#include "game/app/game.h"
#include "game/app/gameModules.h"
#include "game/configs/configMain.h"
#include "game/lobby/sceneLobby.h"
#include "game/lobby/themeFull/coreTheme.h"
#include "game/store/storeTable.h"

namespace {

namespace fs = std::filesystem;
using namespace eng;

const fs::path kResources = VELLAMIRE_RESOURCE_DIR;

// The whole game in lobby mode with three open machines, settled in the lobby with its particles at
// their steady number.
struct LobbyRig {
    EngineOptions options = [] {
        EngineOptions o;
        o.headless = true;
        o.resources = kResources;
        o.documents = fs::temp_directory_path() / ("vm-bench-lobby-" + std::to_string(::getpid()));
        o.seed = 1;
        o.clockUtc = 1767225600;
        return o;
    }();
    Engine engine{options};
    std::unique_ptr<vm::Game> game;
    vm::CoreTheme* theme = nullptr;

    LobbyRig() {
        vm::GameOptions go;
        go.console = [](std::string_view) {};
        go.errorConsole = [](std::string_view) {};
        go.serverBase = std::string();
        game = std::make_unique<vm::Game>(engine, go);
        vm::installGameModules(*game);
        auto& main = game->configMain().get("main");
        main["mode"] = "lobby";
        main.erase("loadCustom");
        game->configMain().get("lobby")["machines"] = {"vellamire", "twoMachines", "bonusMachine"};
        game->vars().set("isFirstRun", false);
        game->store().setLevel(30);
        game->store().setBonusTimer(game->appNow() + 10800);
        game->start();
        for (int f = 0; f < 60 * 10 && !ready(); ++f)
            engine.advance(kFrameMs);
        for (int f = 0; f < 60 * 5; ++f)
            engine.advance(kFrameMs); // the particles reach their steady number
    }
    ~LobbyRig() {
        game.reset();
        std::error_code ec;
        fs::remove_all(options.documents, ec);
    }
    bool ready() {
        auto* s = dynamic_cast<vm::SceneLobby*>(engine.scenes().scene(vm::SceneLobby::kName));
        theme = s ? s->theme() : nullptr;
        return theme && theme->tiles().size() == 3 && !engine.scenes().isChanging();
    }
    int liveParticles() {
        int n = 0;
        std::function<void(const DisplayObject&)> count = [&](const DisplayObject& d) {
            if (auto* e = dynamic_cast<const Emitter*>(&d)) n += e->liveParticles();
            if (auto* g = dynamic_cast<const Group*>(&d))
                for (int i = 0; i < g->numChildren(); ++i)
                    count(*g->child(i));
        };
        count(engine.stage().root());
        return n;
    }
};

LobbyRig& rig() {
    static LobbyRig r;
    return r;
}

void BM_LobbyUpdate(benchmark::State& state) {
    LobbyRig& r = rig();
    if (!r.theme) {
        state.SkipWithError("the lobby was not built");
        return;
    }
    for (auto _ : state)
        r.engine.advance(kFrameMs);
    state.counters["reelSets"] = double(r.theme->reelSets().size());
    state.counters["particles"] = double(r.liveParticles());
}
BENCHMARK(BM_LobbyUpdate)->Unit(benchmark::kMicrosecond);

void BM_LobbySoftwareDraw(benchmark::State& state) {
    LobbyRig& r = rig();
    if (!r.theme) {
        state.SkipWithError("the lobby was not built");
        return;
    }
    r.engine.drawFrame(); // the first draw decodes the pictures
    for (auto _ : state) {
        state.PauseTiming();
        r.engine.advance(kFrameMs);
        state.ResumeTiming();
        r.engine.drawFrame();
    }
    state.counters["particles"] = double(r.liveParticles());
}
BENCHMARK(BM_LobbySoftwareDraw)->Unit(benchmark::kMicrosecond);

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

void collect(const DisplayObject& o, float alpha, int clip, std::vector<Blit>& out,
             std::vector<SDL_Rect>& clips, const Assets& assets) {
    if (!o.isVisible() || o.alpha() <= 0) return;
    float a = alpha * o.alpha();
    if (auto* c = dynamic_cast<const Container*>(&o)) {
        Box b = c->contentBounds();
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
        bool add = e->description().blendDestination == 1;
        for (const Particle& p : e->particles()) {
            if (p.size <= 0) continue;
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
    if (auto* g = dynamic_cast<const Group*>(&o))
        for (int i = 0; i < g->numChildren(); ++i)
            collect(*g->child(i), a, clip, out, clips, assets);
}

void BM_LobbyBaselineSdl(benchmark::State& state) {
    LobbyRig& r = rig();
    if (!r.theme) {
        state.SkipWithError("the lobby was not built");
        return;
    }
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, 1280, 720, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* ren = SDL_CreateSoftwareRenderer(out);
    std::map<std::string, SDL_Texture*> textures;
    auto texture = [&](const Blit& b) -> SDL_Texture* {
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
        textures[key] = t;
        return t;
    };
    std::vector<Blit> blits;
    std::vector<SDL_Rect> clips;
    size_t perFrame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        r.engine.advance(kFrameMs);
        blits.clear();
        clips.clear();
        collect(r.engine.stage().root(), 1, -1, blits, clips, r.engine.assets());
        for (const Blit& b : blits)
            texture(b); // loaded once, outside the timing
        perFrame = blits.size();
        state.ResumeTiming();
        SDL_SetRenderDrawColor(ren, 0, 0, 0, 255);
        SDL_RenderClear(ren);
        int clip = -2;
        for (const Blit& b : blits) {
            SDL_Texture* t = texture(b);
            if (!t) continue;
            if (b.clip != clip) {
                SDL_RenderSetClipRect(ren, b.clip >= 0 ? &clips[b.clip] : nullptr);
                clip = b.clip;
            }
            SDL_SetTextureBlendMode(t, b.additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND);
            SDL_SetTextureColorMod(t, b.color.r, b.color.g, b.color.b);
            SDL_SetTextureAlphaMod(t, b.alpha);
            if (b.angle != 0)
                SDL_RenderCopyExF(ren, t, nullptr, &b.dst, b.angle, nullptr, SDL_FLIP_NONE);
            else
                SDL_RenderCopyF(ren, t, nullptr, &b.dst);
        }
        SDL_RenderFlush(ren);
    }
    state.counters["blitsPerFrame"] = double(perFrame);
    for (auto& [k, t] : textures)
        if (t) SDL_DestroyTexture(t);
    SDL_DestroyRenderer(ren);
    SDL_FreeSurface(out);
}
BENCHMARK(BM_LobbyBaselineSdl)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
