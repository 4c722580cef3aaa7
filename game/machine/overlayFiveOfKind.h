#pragma once
// overlayFiveOfKind: the two halves of a "5 OF A KIND" banner bounce in from both sides, hold, and fly
// out to the right; the overlay then hides (the HUD stays disabled) and calls its continuation once.
#include <functional>

#include "engine/scene/Scene.h"
#include "game/core/callbacks.h"

namespace vm {

class Game;

class OverlayFiveOfKind : public eng::Scene {
  public:
    static constexpr const char* kName = "overlayFiveOfKind";
    explicit OverlayFiveOfKind(Game& game) : m_game(game) {}
    void create(const eng::SceneEvent& e) override;
    void show(const eng::SceneEvent& e) override;
    void hide(const eng::SceneEvent& e) override;

  private:
    void leave();
    Game& m_game;
    Completion m_onComplete;
    eng::NodeRef m_five, m_ofAKind;
    bool m_hiding = false;
};

} // namespace vm
