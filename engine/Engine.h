#pragma once
// The engine facade: owns the backend, the clock, the random source, the stage and every service, and
// runs the frame loop. Game code gets everything through it; nothing here knows about the game.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/StrongId.h"

namespace eng {

class Clock;
class Random;
class Assets;
class Stage;
class DisplayObject;
class Timers;
class Tweens;
class SceneManager;
class Input;
class Alerts;
class Mixer;
class Particles;
class Files;
class Http;
class Device;
class Backend;

struct EngineOptions {
    bool headless = false;
    std::filesystem::path resources; // read-only resource folder
    std::filesystem::path documents; // the player's documents folder (made when missing)
    std::optional<uint64_t> seed;    // default: the wall clock's whole seconds
    std::optional<int64_t> clockUtc; // start the wall clock at this UTC instant
    int contentWidth = 1280;
    int contentHeight = 720;
    std::string windowTitle = "Vellamire";
    std::vector<std::string> launchArgs;
    // What the device reports about itself (the game's --device-id, --platform and --simulator).
    std::string deviceId;
    std::string platform = "android";
    std::string appName = "Vellamire";
    std::string appVersion = "0.1.0";
    bool simulator = false;
};

// Handle of a per-frame listener; a null one never names one.
using FrameListenerId = StrongId<struct FrameListenerTag>;

class Engine {
  public:
    explicit Engine(EngineOptions options);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    const EngineOptions& options() const { return m_options; }
    bool headless() const { return m_options.headless; }

    Clock& clock();
    Random& random();
    Assets& assets();
    Stage& stage();
    Timers& timers();
    Tweens& tweens();
    SceneManager& scenes();
    Input& input();
    Alerts& alerts();
    Mixer& audio();
    Particles& particles();
    Files& files();
    Http& http();
    Device& device();

    // Per-frame listeners get the frame clock in ms. Adding or removing during a frame takes effect
    // at the next frame.
    FrameListenerId addFrameListener(std::function<void(double nowMs)> fn);
    void removeFrameListener(FrameListenerId id);

    // Runs one frame: platform events and input, HTTP answers, timers, tweens, frame listeners,
    // sprites and particles, queued scene changes, freeing removed objects, then drawing when the window
    // shows and something changed (headless: never; screenshots render on demand).
    void frame();
    // Headless / virtual clock: runs whole frames until `ms` of frame time have passed.
    void advance(double ms);
    // Window: runs frames until quit is asked. Returns the exit status.
    int run();
    void requestQuit(int status = 0);
    bool quitRequested() const { return m_quit; }
    int exitStatus() const { return m_exitStatus; }

    // Draws the stage once through the backend (headless: into its offscreen surface) without
    // presenting it; benchmarks time the scene's own drawing with it.
    void drawFrame();
    // Renders the whole screen (content size x scale pixels) or one object into a PNG file.
    bool saveScreenshot(const std::filesystem::path& file, float scale = 1.0f);
    bool saveObject(const DisplayObject& obj, const std::filesystem::path& file, float scale = 1.0f);

    uint64_t frameCount() const { return m_frames; }

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    EngineOptions m_options;
    bool m_quit = false;
    int m_exitStatus = 0;
    uint64_t m_frames = 0;
};

} // namespace eng
