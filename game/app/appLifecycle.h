#pragma once
// The resident part of the game's entry: it answers every lifecycle event of the platform (session
// length on suspend and exit, cancelling reminders at start, redrawing badges on resume) and the
// hardware back, menu and home keys (press twice within two seconds to leave).
#include <cstdint>
#include <string>

#include "engine/anim/Timers.h"
#include "engine/input/Input.h"

namespace vm {

class Game;

class AppLifecycle {
  public:
    static constexpr double kExitWindowMs = 2000;
    static constexpr const char* kExitHint = "Press click BACK again to exit";

    // Registers both handlers; `sessionStart` is the app clock at start-up (never reset).
    AppLifecycle(Game& game, int64_t sessionStart);
    ~AppLifecycle();
    AppLifecycle(const AppLifecycle&) = delete;
    AppLifecycle& operator=(const AppLifecycle&) = delete;

    int64_t sessionStart() const { return m_sessionStart; }
    bool exitArmed() const { return m_exitArmed; }

    void onSystemEvent(const std::string& type);
    // True when the key was handled (every release of back, menu or home).
    bool onKey(const eng::KeyEvent& e);
    void exitAction();

  private:
    void saveSessionLength();

    Game& m_game;
    int64_t m_sessionStart;
    bool m_exitArmed = false;
    eng::TimerId m_disarmTimer = {};
    eng::InputListenerId m_systemListener = 0;
    eng::InputListenerId m_keyListener = 0;
};

} // namespace vm
