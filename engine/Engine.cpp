/*
 * Builds a backend and a set of services around one clock, then steps them in a fixed order once
 * per frame. The backend comes first, since it decides whether the clock is virtual and whether an
 * audio device is opened. Both run and advance are loops around frame, which takes in events and
 * HTTP answers, moves what depends on time, calls the listeners and then presents. Quitting only
 * sets a flag that these loops test between frames, so a frame in progress is finished.
 */
#include "engine/Engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <system_error>
#include <variant>

#include "engine/anim/Timers.h"
#include "engine/anim/Tweens.h"
#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/display/Assets.h"
#include "engine/display/Group.h"

#include "engine/display/Stage.h"
#include "engine/input/Input.h"
#include "engine/media/Mixer.h"
#include "engine/media/Particles.h"
#include "engine/platform/Backend.h"
#include "engine/scene/SceneManager.h"
#include "engine/services/Device.h"
#include "engine/services/Files.h"
#include "engine/services/Http.h"
#include "engine/ui/Alerts.h"

namespace eng {
namespace {

// A window that cannot be opened is replaced by the headless backend, so the result may be
// headless although the options did not ask for it.
std::unique_ptr<Backend> openBackend(const EngineOptions& o) {
    BackendOptions bo;
    bo.contentWidth = o.contentWidth;
    bo.contentHeight = o.contentHeight;
    bo.windowTitle = o.windowTitle;
    if (!o.headless) {
        if (auto window = makeWindowBackend(bo)) return window;
        Log::error("engine: no window could be opened; running headless");
    }
    return makeHeadlessBackend(bo);
}

// Hands the path back unchanged, even after a failure, so that it can sit inside Impl's
// initialiser list and make the folder before Assets receives it. An empty path is passed through
// without touching the disk.
std::filesystem::path prepareDocuments(const std::filesystem::path& dir) {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::create_directories(dir, ec);
    if (ec) Log::error("engine: cannot make the documents folder " + dir.string() + ": " + ec.message());
    return dir;
}

} // namespace

struct Engine::Impl {
    // An empty fn marks a removed listener. The function is shared so that frame can hold on to it
    // while it runs.
    struct FrameListener {
        FrameListenerId id;
        std::shared_ptr<std::function<void(double)>> fn;
    };

    // Members are built in the order of their declaration, not of this list: the backend before
    // the clock, assets, mixer and device that query it, and the clock before the random source
    // that may take its seed from it. A given seed of 0 counts as a seed, because the test asks
    // whether the optional is filled.
    Impl(const EngineOptions& o, std::unique_ptr<Backend> b)
        : backend(std::move(b)),
          clock(backend->isHeadless() ? Clock::Mode::Virtual : Clock::Mode::Real, o.clockUtc),
          random(o.seed ? *o.seed : static_cast<uint64_t>(clock.wallUtcSeconds())),
          stage(static_cast<float>(o.contentWidth), static_cast<float>(o.contentHeight)),
          assets(o.resources, prepareDocuments(o.documents), backend->renderDevice()), timers(clock),
          tweens(clock), scenes(stage, tweens, timers, clock), input(stage, clock), alerts(stage),
          mixer(backend->isHeadless() ? nullptr : openAudioDevice(Mixer::kChannels), &clock),
          particles(assets, clock, nullptr), // effects keep their own source: spins stay the same for a seed
          files(o.documents, o.resources),
          device(DeviceInfo{o.deviceId, o.platform, o.appName, o.appVersion, o.simulator},
                 backend->isHeadless()) {
        stage.setAssets(&assets);
    }

    // Destruction runs in reverse, so the backend goes last, after the assets that were given its
    // render device. Keep both orders in mind when moving a field.
    std::unique_ptr<Backend> backend;
    Clock clock;
    Random random;
    Stage stage;
    Assets assets;
    Timers timers;
    Tweens tweens;
    SceneManager scenes;
    Input input;
    Alerts alerts;
    Mixer mixer;
    Particles particles;
    Files files;
    Http http;
    Device device;

    std::vector<FrameListener> listeners;
    // Goes up with each listener and is not reset, so an old handle cannot remove a newer
    // listener.
    uint64_t nextListener = 1;
    std::vector<PlatformEvent> events;
};

Engine::Engine(EngineOptions options) : m_options(std::move(options)) {
    // Built in the body because the header declares m_impl before m_options: in the initialiser
    // list it would read options that do not exist yet.
    m_impl = std::make_unique<Impl>(m_options, openBackend(m_options));
    // Records what was really opened, so headless() is right after a fallback too.
    m_options.headless = m_impl->backend->isHeadless();
    m_impl->input.setLaunchArgs(m_options.launchArgs);
    m_impl->input.setKeyboardListener([this](bool on) {
        if (on)
            m_impl->backend->startTextInput();
        else
            m_impl->backend->stopTextInput();
    });
    // The app asking to close behaves as the window's close: the exit event, then the loop ends.
    m_impl->device.setCloseHandler([this] {
        m_impl->input.systemEvent(kApplicationExit);
        requestQuit(0);
    });
}

Engine::~Engine() {
    // Scenes and stage objects may hold timers, tweens and sounds: drop them while the services live.
    if (m_impl) {
        m_impl->timers.cancelAll();
        m_impl->tweens.clear(); // no game callbacks while shutting down
        m_impl->stage.root().removeAll();
        // Objects just taken off the stage wait in the graveyard; emptying it here frees them
        // before Impl's fields are destroyed.
        m_impl->stage.context().collectGraveyard();
    }
}

Clock& Engine::clock() { return m_impl->clock; }
Random& Engine::random() { return m_impl->random; }
Assets& Engine::assets() { return m_impl->assets; }
Stage& Engine::stage() { return m_impl->stage; }
Timers& Engine::timers() { return m_impl->timers; }
Tweens& Engine::tweens() { return m_impl->tweens; }
SceneManager& Engine::scenes() { return m_impl->scenes; }
Input& Engine::input() { return m_impl->input; }
Alerts& Engine::alerts() { return m_impl->alerts; }
Mixer& Engine::audio() { return m_impl->mixer; }
Particles& Engine::particles() { return m_impl->particles; }
Files& Engine::files() { return m_impl->files; }
Http& Engine::http() { return m_impl->http; }
Device& Engine::device() { return m_impl->device; }

FrameListenerId Engine::addFrameListener(std::function<void(double nowMs)> fn) {
    FrameListenerId id{m_impl->nextListener++};
    m_impl->listeners.push_back({id, std::make_shared<std::function<void(double)>>(std::move(fn))});
    return id;
}

// Empties the slot instead of erasing it, so the indexes frame is walking stay put when a listener
// removes itself or another. An unknown handle changes nothing.
void Engine::removeFrameListener(FrameListenerId id) {
    for (auto& l : m_impl->listeners) {
        if (l.id == id) l.fn.reset(); // a frame in progress skips it; swept below
    }
}

void Engine::frame() {
    Impl& s = *m_impl;
    // Ticks first, so that input, timers and tweens below work with this frame's time.
    s.clock.tick();

    s.events.clear();
    s.backend->pollEvents(s.events);
    for (const auto& e : s.events) {
        s.input.handle(e);
        if (std::holds_alternative<AppQuit>(e)) requestQuit(0);
    }

    s.http.pump();
    s.input.update();
    s.timers.update();
    s.tweens.update();

    // Listeners added during this frame wait for the next one.
    size_t n = s.listeners.size();
    double now = s.clock.nowMs();
    // With three listeners, one added by the second lands at index 3 and n keeps it out. The size
    // is read again because a listener that itself runs a frame lets the sweep below shorten the
    // list.
    for (size_t i = 0; i < n && i < s.listeners.size(); ++i) {
        // This copy keeps the function alive if it removes itself while running, and is unaffected
        // if an added listener makes the vector move.
        auto fn = s.listeners[i].fn;
        if (fn) (*fn)(now);
    }
    std::erase_if(s.listeners, [](const Impl::FrameListener& l) { return !l.fn; });

    s.stage.context().updateSprites(now);
    s.particles.update();
    s.scenes.update();
    // Comes after the callbacks and scene changes, so an object they removed lives until they have
    // returned.
    s.stage.context().collectGraveyard();

    s.backend->present(s.stage);
    ++m_frames;
}

// Rounds to the nearest whole frame, but a positive time runs at least one: 2.4 frames' worth runs
// 2, 2.6 runs 3 and 0.1 runs 1. A quit ends it early.
void Engine::advance(double ms) {
    if (ms <= 0) return;
    long long n = std::llround(ms / kFrameMs);
    if (n < 1) n = 1;
    for (long long i = 0; i < n && !m_quit; ++i)
        frame();
}

int Engine::run() {
    while (!m_quit)
        frame();
    return m_exitStatus;
}

void Engine::requestQuit(int status) {
    // The first request decides the status: requestQuit(3) followed by requestQuit(0) still exits
    // with 3.
    if (!m_quit) m_exitStatus = status;
    m_quit = true;
}

void Engine::drawFrame() { m_impl->backend->drawFrame(m_impl->stage); }

bool Engine::saveScreenshot(const std::filesystem::path& file, float scale) {
    // A screenshot may be asked for between frames, so objects removed since the last one are
    // freed first.
    m_impl->stage.context().collectGraveyard();
    return m_impl->backend->renderStageToPng(m_impl->stage, file, scale);
}

bool Engine::saveObject(const DisplayObject& obj, const std::filesystem::path& file, float scale) {
    return m_impl->backend->renderObjectToPng(obj, file, scale);
}

} // namespace eng
