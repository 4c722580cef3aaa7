#pragma once
// sceneBonusWin: the bonus wheel's prize multiplied by the player's run of days. The day panel shows
// days 1-5 (a run of up to five days) or 6-10 with their multipliers; the marker blinks over today, the
// multiplier flies from it to its row and the total grows and turns gold; then "Continue" comes. The
// extra (prize x multiplier - prize) is paid as the overlay opens; the wheel pays the prize itself.
// Continue fades the overlay out with the HUD still disabled, resumes the parent scene, and once the
// overlay has gone tells the lobby ("updateBonus"), which shows the coins and sets the next bonus, and
// enables the HUD again (unless another overlay is up by then).
//
// Params: winAmount (the prize), parent (the name of the scene to resume: a BonusParent; default the
// scene the overlay lies over), grantId (the journal entry of the extra, written when the wheel stopped;
// none: the extra is booked and paid at once). Amounts show as plain numbers, without separators.
#include <cstdint>
#include <string>

#include "engine/display/DisplayObject.h"
#include "engine/scene/Scene.h"

namespace vm {

class Game;

class SceneBonusWin : public eng::Scene {
  public:
    static constexpr const char* kName = "sceneBonusWin";
    static constexpr const char* kFolder = "lobby/themes/themeFull/images/consecutiveBonus/";
    static constexpr float kFontSize = 25;
    static constexpr float kDayPlaces[] = {410, 525, 640, 755, 870};
    static constexpr float kMarkerY = 250;
    static constexpr double kBlinkAtMs = 1500;

    explicit SceneBonusWin(Game& game) : m_game(game) {}
    void create(const eng::SceneEvent& e) override;
    void show(const eng::SceneEvent& e) override;
    void hide(const eng::SceneEvent& e) override;

    // What it shows (tests).
    int64_t winAmount() const { return m_winAmount; }
    int64_t multiplier() const { return m_multiplier; }
    int64_t totalAmount() const { return m_winAmount * m_multiplier; }
    // The first day of the panel (1 or 6) and the day the marker is on.
    int firstDay() const { return m_firstDay; }
    int markedDay() const { return m_markedDay; }
    eng::DisplayObject* marker() const { return m_marker.get(); }
    eng::DisplayObject* multiplierText() const { return m_multiplierText.get(); }
    eng::DisplayObject* totalText() const { return m_totalText.get(); }
    eng::DisplayObject* continueText() const { return m_continue.get(); }
    eng::DisplayObject* continuePlate() const { return m_continuePlate.get(); }

  private:
    void build();
    void animate();
    void payExtra();
    void onContinue();

    Game& m_game;
    int64_t m_winAmount = 0, m_multiplier = 1;
    int m_firstDay = 1, m_markedDay = 1;
    std::string m_parent, m_grantId;
    eng::NodeRef m_marker, m_multiplierText, m_totalText, m_continue, m_continuePlate;
    float m_multiplierRowX = 0, m_multiplierRowY = 0;
    bool m_built = false, m_extraPaid = false, m_continued = false, m_told = false;
};

} // namespace vm
