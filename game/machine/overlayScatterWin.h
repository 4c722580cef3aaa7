#pragma once
// overlayScatterWin: after a scatter win the player picks coins (free spins x bet x multiplier, credited
// at once) or the free spins themselves (handed to the machine scene, which opens the free-spins overlay
// in this one's place). Each choice answers one tap.
#include "engine/scene/Scene.h"

namespace vm {

class Game;

class OverlayScatterWin : public eng::Scene {
  public:
    static constexpr const char* kName = "overlayScatterWin";
    explicit OverlayScatterWin(Game& game) : m_game(game) {}
    void create(const eng::SceneEvent& e) override;

    double coins() const { return m_coins; }
    int freeSpins() const { return m_freeSpins; }

  private:
    void chooseCoins();
    void chooseSpins();
    Game& m_game;
    int m_freeSpins = 10;
    double m_coins = 0;
    bool m_coinsTaken = false;
    bool m_spinsTaken = false;
};

} // namespace vm
