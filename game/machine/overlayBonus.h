#pragma once
// overlayBonus: announces the bonus game. The announcement shows for two seconds above the machine
// being left; then the overlay goes and the swap scene slides the bonus machine in, with the free
// spins it is to play (10, or what a bonus game cut short by an exit had left).
#include "engine/scene/Scene.h"
#include "game/core/value.h"

namespace vm {

class Game;

class OverlayBonus : public eng::Scene {
  public:
    static constexpr const char* kName = "overlayBonus";
    static constexpr const char* kPicture = "slots/images/overlay/bonusOverlay.png";
    static constexpr double kShowMs = 2000;
    static constexpr int kFreeSpins = 10;
    explicit OverlayBonus(Game& game) : m_game(game) {}
    void create(const eng::SceneEvent& e) override;

  private:
    Game& m_game;
};

} // namespace vm
