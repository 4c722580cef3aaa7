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

#include "bench/directBlits.h"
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

// The build has to define this macro as a string with the path of the resource folder.
const fs::path kResources = VELLAMIRE_RESOURCE_DIR;

// The whole game in lobby mode with three open machines, settled in the lobby with its particles at
// their steady number.
struct LobbyRig {
    // Declared before `engine`, which is built from it, and kept as a member because the
    // destructor needs the documents path again.
    EngineOptions options = [] {
        EngineOptions o;
        o.headless = true;
        o.resources = kResources;
        o.documents = fs::temp_directory_path() / ("vm-bench-lobby-" + std::to_string(::getpid()));
        // A fixed seed and a fixed start time give each run the same starting conditions.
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
        // The configuration, the variables and the store are all set before start(), so the game
        // comes up with these values.
        auto& main = game->configMain().get("main");
        main["mode"] = "lobby";
        main.erase("loadCustom");
        // The number of names has to agree with the tile count that ready() waits for.
        game->configMain().get("lobby")["machines"] = {"vellamire", "twoMachines", "bonusMachine"};
        game->vars().set("isFirstRun", false);
        game->store().setLevel(30);
        game->store().setBonusTimer(game->appNow() + 10800);
        game->start();
        // Waits at most 600 frames. If the lobby is not ready by then the rig is still returned,
        // and the benchmarks test `theme` before using it.
        for (int f = 0; f < 60 * 10 && !ready(); ++f)
            engine.advance(kFrameMs);
        for (int f = 0; f < 60 * 5; ++f)
            engine.advance(kFrameMs); // the particles reach their steady number
    }
    // The game goes first, while the engine it was built on still exists and before its documents
    // folder is deleted. The error code overload keeps a failed removal from throwing out of the
    // destructor.
    ~LobbyRig() {
        game.reset();
        std::error_code ec;
        fs::remove_all(options.documents, ec);
    }
    // Besides answering, this refreshes `theme`: null while the scene is not there, but possibly
    // set while the answer is still false because tiles are missing or a scene change is running.
    bool ready() {
        auto* s = dynamic_cast<vm::SceneLobby*>(engine.scenes().scene(vm::SceneLobby::kName));
        theme = s ? s->theme() : nullptr;
        return theme && theme->tiles().size() == 3 && !engine.scenes().isChanging();
    }
    // Sums over the whole stage, so the emitters of both particle layers count, wherever they hang
    // in the tree.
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

// One rig for all the benchmarks here, built on the first call since starting the game is slow
// work. Its state carries over, so each benchmark continues from the frame where the last one
// stopped.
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
    // Times the complete engine step, without drawing.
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
        // The update runs with the timer paused, so this measures drawing alone, yet each frame
        // shows a changed screen.
        state.PauseTiming();
        r.engine.advance(kFrameMs);
        state.ResumeTiming();
        r.engine.drawFrame();
    }
    state.counters["particles"] = double(r.liveParticles());
}
BENCHMARK(BM_LobbySoftwareDraw)->Unit(benchmark::kMicrosecond);

void BM_LobbyBaselineSdl(benchmark::State& state) {
    LobbyRig& r = rig();
    if (!r.theme) {
        state.SkipWithError("the lobby was not built");
        return;
    }
    // Steps the same rig by the same frame time as BM_LobbySoftwareDraw, so the two results can be
    // set against each other. The root is fetched anew for each frame.
    benchblits::runDirectBlits(
        state, [&] { r.engine.advance(kFrameMs); },
        [&]() -> const DisplayObject& { return r.engine.stage().root(); }, r.engine.assets());
}
BENCHMARK(BM_LobbyBaselineSdl)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
