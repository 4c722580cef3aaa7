#pragma once
// The first scene of every run: the splash image, the HUD bar's creation, then a fixed queue of
// start-up steps (analytics and the last session's figures, a tapped notification, the first-run
// restore, the remote configuration and its merge, and in lobby mode the small reel images), then the
// machine named by loadCustom, or the lobby.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "engine/anim/Timers.h"
#include "engine/scene/Scene.h"
#include "game/core/value.h"

namespace vm {

class Game;

class SceneLoadScreen : public eng::Scene {
  public:
    static constexpr const char* kName = "sceneLoadScreen";
    static constexpr const char* kSplash = "Default-Landscape.png";
    static constexpr double kStartDelayMs = 100;
    static constexpr double kLeaveFadeMs = 200;

    explicit SceneLoadScreen(Game& game);

    void create(const eng::SceneEvent& e) override;
    void show(const eng::SceneEvent& e) override;
    void destroy(const eng::SceneEvent& e) override;

    // The queue: steps 1 to 5, and 6 in lobby mode. next() runs the following step, or leaves.
    void next();
    size_t stepNumber() const { return m_step; }

    // The steps, one by one (tests call them directly).
    void stepAnalytics();
    void stepNotification();
    void stepRestore();
    void stepRemoteConfig();
    void stepMerge();
    void stepSmallImages();
    void leave();

    // Makes the small reel images of one machine; false when the machine is marked invalid.
    bool makeSmallImages(const std::string& machineId, bool downloaded);

  private:
    void markInvalid(const std::string& machineId);

    Game& m_game;
    Value m_launchArgs;
    std::vector<std::function<void()>> m_steps;
    size_t m_step = 0;
    bool m_started = false;
    eng::TimerId m_timer;
};

} // namespace vm
