#pragma once
// The vertical bonus wheel: a column of 13 prize strips of different heights that scrolls down behind a
// window, past two pointers and the reading line between them, beside the host. The strips circulate in
// a fixed order; the column slows from 18 units a frame to 2, then counts 5 to 10 strips over the line,
// and the last one counted wins: it is moved to the line's centre and, 2 s later, the bonus win takes
// its value (not multiplied by the level). The motion is scaled by the time between frames, so the
// column keeps its pace at any frame rate.
//
// The prize goes through the credit journal (BonusPrize): pending when the strip wins, paid once the
// wheel has gone (which showing the bonus win does).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/display/DisplayObject.h"
#include "engine/scene/Scene.h"
#include "game/core/callbacks.h"
#include "game/lobby/bonuses/bonusPrize.h"

namespace vm {
class Game;
}

namespace vm::verticalWheel {

class SceneBonus : public eng::Scene {
  public:
    static constexpr const char* kName = "verticalWheel/sceneBonus";
    static constexpr const char* kFolder = "lobby/bonuses/verticalWheel/";

    static constexpr float kPanelX = 640, kPanelY = 63, kPanelW = 640, kPanelH = 657;
    static constexpr float kWindowW = 600;
    static constexpr float kLine = kPanelH / 2; // the reading line, from the window's top
    static constexpr float kHostX = -163, kHostY = 60;
    static constexpr float kCornerRadius = 10;

    static constexpr double kSpeed = 18, kMinSpeed = 2;
    static constexpr int kDuration = 400, kDurationToSlow = 500;
    static constexpr int kMinPasses = 5, kMaxPasses = 10;
    static constexpr double kFrameMs = 1000.0 / 60;
    static constexpr double kMoveDelayMs = 500, kBonusWinMs = 2000, kBonusWinFadeMs = 400;

    struct Strip {
        int64_t value = 0;
        float height = 0;
    };
    // The strips from top to bottom.
    static const std::vector<Strip>& strips();
    // Their heights together.
    static float stackHeight();

    explicit SceneBonus(Game& game);
    void create(const eng::SceneEvent& e) override;
    void show(const eng::SceneEvent& e) override;
    void hide(const eng::SceneEvent& e) override;
    void destroy(const eng::SceneEvent& e) override;

    // The view (panel, window, strips, pointers, host), the spin's start values, and one frame's step.
    void createWheel(eng::Group& view);
    void setupSpin();
    void spinLooper(double nowMs);

    // Where things are (tests). Tops are in the window's coordinates.
    float stripTop(size_t i) const { return m_tops.at(i); }
    eng::DisplayObject* stripView(size_t i) const { return m_views.at(i).get(); }
    // The strip that alone crosses the reading line, if one does.
    std::optional<size_t> stripOnLine() const;
    std::optional<size_t> winner() const { return m_winner; }
    double speed() const { return m_speed; }
    int framesLeft() const { return m_framesLeft; }
    int passesWanted() const { return m_passesWanted; }
    int passesCounted() const { return m_passesCounted; }
    bool moving() const { return m_canMove && static_cast<bool>(m_frame); }
    const BonusPrize& prize() const { return m_prize; }

  private:
    void moveAll(float dy);
    void place(size_t i);
    void win(size_t i);
    void showBonusWin();
    void stopLooper();

    Game& m_game;
    BonusPrize m_prize;
    std::vector<float> m_tops;
    std::vector<eng::NodeRef> m_views;
    // The per-frame step goes with the view (destroy); should the scene go without it, at the end of
    // the run, the step still registered does nothing.
    eng::FrameListenerId m_frame = {};
    AliveToken m_alive;
    double m_lastMs = -1;
    bool m_canMove = false;
    double m_speed = kSpeed, m_slowDown = kSpeed / kDurationToSlow;
    int m_framesLeft = kDuration, m_passesWanted = kMinPasses, m_passesCounted = 0;
    std::optional<size_t> m_lastCounted, m_winner;
    std::string m_parent;
    bool m_paid = false;
};

} // namespace vm::verticalWheel
