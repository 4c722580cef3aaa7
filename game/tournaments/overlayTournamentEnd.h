#pragma once
// overlayTournamentEnd: how a tournament ended. The place with its ordinal suffix, when the tournament
// ended and, for a prize, the coins counted up and paid into the player's coins when the overlay closes
// (COLLECT). Without a prize it shows CONTINUE and closes by itself 5 s after it appeared. This is the
// only place where tournament prizes are paid.
//
// Parameters: rank (the final place), totalWinnings (coins, 0 for none), endTime (text; absent: an empty
// line), grantId (the credit journal's entry of the prize; none: the prize is booked and paid on
// closing), onComplete (a callback, called once after the overlay has hidden), endedWhileClosed; read
// with sceneParams().
#include <cstdint>
#include <functional>
#include <string>

#include "engine/anim/Timers.h"
#include "engine/scene/Scene.h"
#include "game/core/callbacks.h"

namespace eng {
class Button;
}

namespace vm {

class Game;
class CoinCountUp;

class OverlayTournamentEnd : public eng::Scene {
  public:
    static constexpr const char* kName = "overlayTournamentEnd";
    static constexpr const char* kFolder = "slots/images/tournament/";
    static constexpr double kPlaceDelayMs = 500;
    static constexpr double kPlaceGrowMs = 100;
    static constexpr double kSelfCloseMs = 5000;
    static constexpr float kAboveCentre = 30;

    explicit OverlayTournamentEnd(Game& game);

    void create(const eng::SceneEvent& e) override;
    void show(const eng::SceneEvent& e) override;
    void hide(const eng::SceneEvent& e) override;
    void destroy(const eng::SceneEvent& e) override;

    // What the COLLECT or CONTINUE button does: closes the overlay through the wrapper (once).
    void close();

    bool prizeForm() const { return m_winnings > 0; }
    int64_t rank() const { return m_rank; }
    int64_t winnings() const { return m_winnings; }
    const std::string& placeText() const { return m_placeText; }
    CoinCountUp* countUp() const;
    eng::Button* button() const;
    bool closing() const { return m_closing; }
    bool finished() const { return m_finished; }

  private:
    // Pays the prize and calls onComplete, once, when the overlay has hidden.
    void finish();
    bool isOpenOverlay() const;

    Game& m_game;
    int64_t m_rank = 0;
    int64_t m_winnings = 0;
    std::string m_endTime;
    std::string m_grantId;
    std::string m_placeText;
    Completion m_onComplete;
    eng::NodeRef m_countUp, m_button, m_place;
    bool m_closing = false;
    bool m_finished = false;
};

} // namespace vm
