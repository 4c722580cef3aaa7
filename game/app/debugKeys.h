#pragma once
// Keys for development: while debug mode is on, key releases trigger features directly (a screenshot,
// the store dumps, the machine's bonus features, the level-up overlay). The first key after debug mode
// is found off removes the handler for good. Keys are never reported as handled.
#include <string>

#include "engine/input/Input.h"

namespace vm {

class Game;

class DebugKeys {
  public:
    explicit DebugKeys(Game& game);
    ~DebugKeys();
    DebugKeys(const DebugKeys&) = delete;
    DebugKeys& operator=(const DebugKeys&) = delete;

    bool active() const { return m_listener != 0; }
    // Runs the action of one key (a release); unknown keys do nothing.
    void onKey(const std::string& key);

  private:
    bool handle(const eng::KeyEvent& e);
    void screenshotEffect();
    void dumpStore(const char* fileName, const char* title);
    bool sceneIs(const char* name, const std::string& key);

    Game& m_game;
    eng::InputListenerId m_listener = 0;
    int m_captures = 0;
};

} // namespace vm
