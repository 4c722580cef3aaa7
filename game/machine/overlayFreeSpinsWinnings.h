#pragma once
// overlayFreeSpinsWinnings: closes a run of free spins. Coins spit from both sides while the run's total
// counts up on the winnings plate; five seconds after it appeared (at once for a run that won nothing)
// the overlay fades out and hands back to the machine.
#include <functional>

#include "engine/scene/Scene.h"
#include "game/core/callbacks.h"

namespace vm {

class Game;
class CoinCountUp;

// The winnings plate both winnings overlays show: coins spitting from both sides, the plate picture and
// the amount counting up on it. Answers the count-up.
eng::NodeRef buildWinningsPlate(Game& game, eng::Group& view, const char* picture, double amount);

class OverlayFreeSpinsWinnings : public eng::Scene {
  public:
    static constexpr const char* kName = "overlayFreeSpinsWinnings";
    static constexpr double kStayMs = 5000;
    explicit OverlayFreeSpinsWinnings(Game& game) : m_game(game) {}
    void create(const eng::SceneEvent& e) override;
    void show(const eng::SceneEvent& e) override;
    void hide(const eng::SceneEvent& e) override;
    void destroy(const eng::SceneEvent& e) override;

    CoinCountUp* countUp() const;

  private:
    void leave();
    Game& m_game;
    Completion m_onComplete;
    double m_winAmount = 0;
    eng::NodeRef m_count;
    bool m_leaving = false;
};

} // namespace vm
