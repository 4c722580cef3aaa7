#pragma once
// Plays a script of inputs against a running engine: one line after another, each carried out over as
// many frames as it needs (waits, holds and drags span frames). Works in the window (one step per frame,
// from a frame listener) and headless (runAll drives the frames itself).
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Engine.h"
#include "engine/core/Geometry.h"

namespace eng {

class Engine;

struct ScriptLine {
    int number = 0;                // 1-based line in the file
    std::string text;              // the line as written (trimmed)
    std::string verb;              // "tap", "wait-text", ...
    std::vector<std::string> args; // arguments; for tap-text, type and alert the rest of the line is one
};

class InputScript {
  public:
    enum class State { Idle, Running, Done, Failed };
    // The longest time a line may give (a wait, a hold, a drag, a wait for something to show): as long
    // as the headless run without a script may take. A longer one fails the load, naming its line.
    static constexpr double kMaxWaitMs = 120000;

    explicit InputScript(Engine& engine);
    ~InputScript();
    InputScript(const InputScript&) = delete;
    InputScript& operator=(const InputScript&) = delete;

    // Reads and checks a whole script. A line that cannot be understood fails the load with a message
    // naming it (error()); nothing runs then.
    bool load(const std::filesystem::path& file);
    bool parse(std::string_view text, std::string origin = "script");

    // Registers a frame listener that carries the script forward once per frame. At the end the engine
    // is asked to quit with exitStatus() when quitWhenDone() (the default), as `quit` does.
    void attach();
    // Headless: attach() and run frames until the script ends or the engine quits. Returns exitStatus().
    int runAll();
    // One step: what the frame listener does each frame. Returns the state after it.
    State step();

    void setQuitWhenDone(bool v) { m_quitWhenDone = v; }
    bool quitWhenDone() const { return m_quitWhenDone; }

    State state() const { return m_state; }
    bool finished() const { return m_state == State::Done || m_state == State::Failed; }
    // 0 when every line was carried out; 1 when a line failed or the script did not load.
    int exitStatus() const { return m_state == State::Failed ? 1 : 0; }
    // "script.txt:7: alert Nope: the open alert has no button "Nope" (its buttons: No, Yes)".
    const std::string& error() const { return m_error; }
    const std::vector<ScriptLine>& lines() const { return m_lines; }
    // Index of the line being carried out.
    size_t current() const { return m_pc; }

  private:
    bool parseLine(int number, std::string_view raw);
    void begin(const ScriptLine& line);
    bool advance(const ScriptLine& line); // true: the line is done
    void fail(const ScriptLine& line, const std::string& why);
    void finish(State s);
    double now() const;

    Engine& m_engine;
    std::string m_origin = "script";
    std::vector<ScriptLine> m_lines;
    size_t m_pc = 0;
    State m_state = State::Idle;
    std::string m_error;
    bool m_quitWhenDone = true;
    bool m_attached = false;
    FrameListenerId m_listener;

    // Progress of the line being carried out.
    bool m_begun = false;
    double m_t0 = 0, m_until = 0;
    int m_phase = 0;
    Vec2 m_from, m_to;
};

} // namespace eng
