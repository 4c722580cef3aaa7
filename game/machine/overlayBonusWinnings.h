#pragma once
// overlayBonusWinnings: closes the bonus game. Coins spit from both sides while the bonus game's total
// counts up on its plate; five seconds after it appeared (also when the bonus game won nothing, which
// shows 0) the overlay fades out and the swap scene slides the player back to the machine the bonus
// game was entered from.
#include "engine/display/DisplayObject.h"
#include "engine/scene/Scene.h"

namespace vm {

class Game;
class CoinCountUp;

class OverlayBonusWinnings : public eng::Scene {
  public:
    static constexpr const char* kName = "overlayBonusWinnings";
    static constexpr const char* kPicture = "slots/images/overlay/bonusBG.png";
    static constexpr double kStayMs = 5000;
    explicit OverlayBonusWinnings(Game& game) : m_game(game) {}
    void create(const eng::SceneEvent& e) override;
    void show(const eng::SceneEvent& e) override;
    void hide(const eng::SceneEvent& e) override;
    void destroy(const eng::SceneEvent& e) override;

    CoinCountUp* countUp() const;
    // Back to the machine the bonus game was entered from.
    static void goBack(Game& game, eng::NodeRef background);

  private:
    Game& m_game;
    double m_winAmount = 0;
    eng::NodeRef m_count;
    eng::NodeRef m_returnBackground;
    bool m_leaving = false;
};

} // namespace vm
