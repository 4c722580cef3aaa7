#pragma once
// overlayWelcomeScreen: greets a new player (single-machine mode, first run). A second after it
// appears the player's starting coins count up on the welcome panel and a Collect button comes; Collect,
// or ten seconds, closes it, and the first-run free spins (25) are granted as it goes, once per session,
// through the machine's own free-spin grant, so they are saved, resumable and bet-locked as any run.
// Until then the grant is kept in the store as a run of the machine, so an exit with the welcome on
// screen still leaves the player their free spins.
#include "engine/display/DisplayObject.h"
#include "engine/scene/Scene.h"

namespace vm {

class Game;
class CoinCountUp;

class OverlayWelcomeScreen : public eng::Scene {
  public:
    static constexpr const char* kName = "overlayWelcomeScreen";
    static constexpr const char* kPicture = "lobby/images/overlay/welcomeBonusBG.png";
    static constexpr int kFreeSpins = 25;
    // The counter's type shrinks from this size as the coins grow (CoinCountUp::sizeFor).
    static constexpr float kBaseSize = 75;
    static constexpr double kLimitMs = 10000;
    explicit OverlayWelcomeScreen(Game& game) : m_game(game) {}
    void create(const eng::SceneEvent& e) override;
    void show(const eng::SceneEvent& e) override;
    void hide(const eng::SceneEvent& e) override;

    CoinCountUp* counter() const;
    eng::DisplayObject* collectButton() const { return m_collect.get(); }

  private:
    bool freeSpinsDue() const;
    void close(bool keepHudDisabled);
    Game& m_game;
    eng::NodeRef m_counter, m_collect;
    bool m_closing = false;
};

} // namespace vm
