#pragma once
// Boots an engine headless for scene and end-to-end tests: a fresh temporary documents folder (removed
// afterwards), a fixed seed and wall clock, and helpers that act like a player in content coordinates.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/Engine.h"
#include "engine/core/Geometry.h"

namespace eng {

class DisplayObject;

// 2026-01-01 00:00:00 UTC: the default wall clock of a test run.
inline constexpr int64_t kHarnessClockUtc = 1767225600;
inline constexpr uint64_t kHarnessSeed = 1;

class Harness {
  public:
    // options.headless is forced on; an empty options.documents becomes a fresh temporary folder; seed and
    // clock default to kHarnessSeed and kHarnessClockUtc.
    explicit Harness(EngineOptions options = {});
    ~Harness();
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    Engine& engine() { return *m_engine; }
    const std::filesystem::path& documents() const { return m_documents; }
    // Keeps the documents folder after the test (for looking at what it wrote).
    void keepDocuments() { m_keep = true; }

    // Time: whole frames. advance(ms) runs ceil(ms / frame) frames.
    void frames(int n = 1);
    void advance(double ms);
    // Runs frames until pred() holds, at most `ms`; returns whether it held.
    bool waitUntil(const std::function<bool()>& pred, double ms);

    // A player's touches, in content coordinates. tap() presses, runs one frame, releases and runs one
    // more frame; drag() moves in a straight line over `ms`, one step per frame.
    void tap(Vec2 p);
    void tap(float x, float y) { tap(Vec2{x, y}); }
    void press(Vec2 p);
    void release(Vec2 p);
    void drag(Vec2 from, Vec2 to, double ms);
    // Presses and releases a key, one frame apart. Returns whether the release was handled.
    bool key(const std::string& name);
    // Types into the focused text field. Returns false when none has the keyboard.
    bool type(std::string_view utf8);

    // Finders (visible objects only, topmost first).
    DisplayObject* findByText(const std::string& text);
    DisplayObject* findByImage(const std::string& path);
    DisplayObject* findByName(const std::string& name);
    // Taps the centre of the object found; false when there is none.
    bool tapText(const std::string& text);
    bool tapImage(const std::string& path);

    bool screenshot(const std::filesystem::path& file, float scale = 1.0f);

    // Plays a script (text as in a script file); returns its exit status, 0 when every line ran.
    // `error` receives the failure message when given.
    int runScript(std::string_view script, std::string* error = nullptr);

  private:
    std::filesystem::path m_documents;
    bool m_ownsDocuments = false;
    bool m_keep = false;
    std::unique_ptr<Engine> m_engine;
};

} // namespace eng
