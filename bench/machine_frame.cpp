// The machine screen while its reels spin: one frame's update with the real scene on a headless game, and
// the drawing of the same screen with SDL's software renderer beside the same blits issued straight to
// SDL (the background, the five reel windows with their symbols, the bottom bar, the texts and the 150
// particles of the machine's emitter).
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/directBlits.h"
#include "engine/Engine.h"
#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/display/Assets.h"
#include "engine/display/Objects.h"
#include "engine/display/Stage.h"
#include "engine/input/Input.h"
#include "engine/media/Particles.h"
#include "engine/platform/Backend.h"
#include "engine/scene/SceneManager.h"
#include "game/app/game.h"
#include "game/hud/hudEvents.h"
#include "game/hud/installHud.h"
#include "game/hud/scenes/overlayLevelUp.h"
#include "game/machine/installMachine.h"
#include "game/machine/sceneMachine.h"
#include "game/slots/machineLoader.h"
#include "game/slots/scriptPayouts.h"
#include "game/slots/scriptReels.h"
#include "game/slots/view/reelSetView.h"
#include "game/store/storeTable.h"

namespace {

namespace fs = std::filesystem;
using namespace eng;

const fs::path kResources = VELLAMIRE_RESOURCE_DIR;

bool reelsTurning(vm::Game& game, vm::SceneMachine& scene) {
    auto* reels = game.find<vm::ScriptReels>();
    for (int h : scene.handles())
        if (const vm::ReelSetModel* set = reels ? reels->returnReelTable(h) : nullptr;
            set && set->reelsSpinning)
            return true;
    return false;
}

// The real scene on a headless game with the HUD, spinning at bet 1 with plenty of coins.
struct SceneRig {
    EngineOptions options = [] {
        EngineOptions o;
        o.headless = true;
        o.resources = kResources;
        o.documents = fs::temp_directory_path() / ("vm-bench-scene-" + std::to_string(::getpid()));
        o.seed = 1;
        o.clockUtc = 1767225600;
        return o;
    }();
    Engine engine{options};
    std::unique_ptr<vm::Game> game;
    vm::SceneMachine* scene = nullptr;
    int64_t spins = 0;

    SceneRig() {
        vm::GameOptions go;
        go.console = [](std::string_view) {};
        go.errorConsole = [](std::string_view) {};
        game = std::make_unique<vm::Game>(engine, go);
        vm::installHud(*game);
        vm::installMachine(*game);
        vm::hud::create(game->bus());
        game->store().setScore(1000000000);
        game->store().setBetAmount(1);
        vm::SceneChangeOptions to;
        to.params.set("machineName", "vellamire");
        game->gotoScene(vm::SceneMachine::kName, std::move(to));
        engine.advance(200);
        scene = dynamic_cast<vm::SceneMachine*>(engine.scenes().scene(vm::SceneMachine::kName));
        if (scene) vm::hud::show(game->bus());
    }
    ~SceneRig() {
        game.reset();
        std::error_code ec;
        fs::remove_all(options.documents, ec);
    }
    void frame() { engine.advance(kFrameMs); }
    // Runs untimed frames until the reels turn again (tapping spin whenever the machine is idle, and
    // Collect on a level-up overlay, which waits for it). False, with the benchmark skipped, when the
    // reels have not turned within a bounded number of frames: the rig is stuck, not the code slow.
    bool untilTurning(benchmark::State& state) {
        if (reelsTurning(*game, *scene)) return true;
        state.PauseTiming();
        constexpr int kMaxFrames = 60 * 60 * 5; // five minutes of game time
        int n = 0;
        for (; n < kMaxFrames && !reelsTurning(*game, *scene); ++n) {
            if (game->currentOverlay() == vm::OverlayLevelUp::kName) {
                collectLevelUp();
            } else if (game->currentOverlay().empty() && !game->vars().flag("areReelsSpinning")) {
                scene->handleButton("spinButton", TouchPhase::Ended, true);
                ++spins;
            }
            frame();
        }
        state.ResumeTiming();
        if (n < kMaxFrames) return true;
        state.SkipWithError(
            ("the reels did not turn again; overlay open: '" + game->currentOverlay() + "'").c_str());
        return false;
    }
    void collectLevelUp() {
        auto* o = dynamic_cast<vm::OverlayLevelUp*>(engine.scenes().overlayScene());
        if (!o || !o->collectButton() || !o->collectButton()->isVisible()) return;
        Box c = o->collectButton()->contentBounds();
        Vec2 at{c.x + c.w / 2, c.y + c.h / 2};
        engine.input().touchDown(at);
        frame();
        engine.input().touchUp(at);
    }
    int liveParticles() const {
        Emitter* machine = nullptr;
        std::function<void(DisplayObject&)> find = [&](DisplayObject& d) {
            if (auto* e = dynamic_cast<Emitter*>(&d)) machine = machine ? machine : e;
            if (auto* g = dynamic_cast<Group*>(&d))
                for (int i = 0; i < g->numChildren(); ++i)
                    find(*g->child(i));
        };
        find(scene->view());
        return machine ? machine->liveParticles() : 0;
    }
};

// Frames are timed only while the reels turn; the payout and the pause before the next spin run untimed.
void BM_MachineSceneUpdate(benchmark::State& state) {
    SceneRig rig;
    if (!rig.scene) {
        state.SkipWithError("machine scene not built");
        return;
    }
    for (auto _ : state) {
        if (!rig.untilTurning(state)) break;
        rig.frame();
    }
    state.counters["spins"] = double(rig.spins);
    state.counters["particles"] = double(rig.liveParticles());
}
BENCHMARK(BM_MachineSceneUpdate)->Unit(benchmark::kMicrosecond);

// The same running scene drawn by the engine itself with SDL's software renderer, every frame.
void BM_MachineSceneUpdateAndDraw(benchmark::State& state) {
    SceneRig rig;
    if (!rig.scene) {
        state.SkipWithError("machine scene not built");
        return;
    }
    rig.engine.drawFrame(); // the first draw decodes the pictures
    for (auto _ : state) {
        if (!rig.untilTurning(state)) break;
        rig.frame();
        rig.engine.drawFrame();
    }
    state.counters["particles"] = double(rig.liveParticles());
}
BENCHMARK(BM_MachineSceneUpdateAndDraw)->Unit(benchmark::kMicrosecond);

// The machine screen's display, built on a bare stage so the frames can be drawn: the same pictures,
// reel windows and particles the scene shows, driven by the same reel model and view.
struct MachineScreen {
    std::unique_ptr<Backend> backend = makeHeadlessBackend({});
    fs::path docs = fs::temp_directory_path() / ("vm-bench-machine-" + std::to_string(::getpid()));
    Assets assets{kResources, (fs::create_directories(docs), docs), backend->renderDevice()};
    Stage stage{1280, 720};
    Clock clock{Clock::Mode::Virtual};
    Random random{1};
    Particles particles{assets, clock, &random};
    vm::MachineLibrary library{kResources / "slots" / "themes"};
    vm::ScriptPayouts payouts{library};
    vm::ScriptReels reels{random, payouts, [this] { return clock.nowMs(); }};
    std::unique_ptr<vm::ReelSetView> view;
    Emitter* emitter = nullptr;
    int handle = 0;

    MachineScreen() {
        stage.setAssets(&assets);
        payouts.bind("vellamire");
        vm::MachinePtr machine = library.get("vellamire");
        Group& layer = stage.sceneLayer().add<Group>();
        layer.add<Image>("slots/themes/vellamire/images/bg.png").setPosition(640, 360);
        vm::ReelSetOptions ro;
        ro.machine = machine;
        handle = reels.setupReels(ro);
        Group& reelGroup = layer.add<Group>();
        vm::ReelSetViewOptions vo;
        vo.handle = handle;
        vo.imageFolder = "slots/themes/vellamire/images/reels/";
        vo.prewarmSymbols = machine ? machine->symbolCount() : 0;
        view = std::make_unique<vm::ReelSetView>(reels, reelGroup, vo);
        layer.add<Image>("slots/images/bottomBar/bg.png").setPosition(640, 575);
        if (machine)
            for (const auto& b : machine->buttons)
                layer.add<Image>("slots/images/bottomBar/" + b.defaultImage)
                    .setPosition(float(b.x), float(b.y));
        for (auto [text, x] : {std::pair{"5", 689.f}, std::pair{"1,250", 900.f}})
            layer.add<Text>(text, TextStyle{"native.systemFont", 30, TextAlign::Center}).setPosition(x, 595);
        emitter = particles.create(layer, "slots/images/particles/machine.json");
        if (emitter) {
            emitter->setPosition(640, 720);
            emitter->start();
        }
        // A bar of HUD pictures across the top.
        Group& hud = stage.root().add<Group>();
        for (auto [path, x] :
             {std::pair{"hud/images/username-overlay.png", 200.f}, std::pair{"hud/images/coin.png", 470.f},
              std::pair{"hud/images/progress-bar.png", 880.f}, std::pair{"hud/images/diamond.png", 760.f}})
            hud.add<Image>(path).setPosition(x, 31);
        for (int f = 0; f < 300; ++f)
            update(); // particles reach their steady number
    }
    ~MachineScreen() {
        view.reset();
        std::error_code ec;
        fs::remove_all(docs, ec);
    }
    void update() {
        clock.tick();
        if (!reels.returnReelTable(handle)->spinInProgress) reels.spin(handle);
        reels.update();
        view->sync(clock.nowMs());
        particles.update();
        stage.context().collectGraveyard();
    }
};

MachineScreen& screen() {
    static MachineScreen s;
    return s;
}

void BM_MachineScreenSoftwareDraw(benchmark::State& state) {
    MachineScreen& s = screen();
    s.backend->drawFrame(s.stage); // the first draw decodes the pictures
    for (auto _ : state) {
        state.PauseTiming();
        s.update();
        state.ResumeTiming();
        s.backend->drawFrame(s.stage);
    }
    state.counters["particles"] = s.emitter ? double(s.emitter->liveParticles()) : 0.0;
}
BENCHMARK(BM_MachineScreenSoftwareDraw)->Unit(benchmark::kMicrosecond);

void BM_MachineScreenBaselineSdl(benchmark::State& state) {
    MachineScreen& s = screen();
    benchblits::runDirectBlits(
        state, [&] { s.update(); }, [&]() -> const DisplayObject& { return s.stage.root(); }, s.assets);
}
BENCHMARK(BM_MachineScreenBaselineSdl)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
