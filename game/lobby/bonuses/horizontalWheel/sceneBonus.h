#pragma once
// The horizontal bonus wheel: a large prize wheel rising from the bottom of the screen, its 14 wedges
// worth their base value times the player's level, three of them with a free spin. 750 ms after it has
// appeared it spins: the speed ramps up to 8 degrees a frame, holds for a random 500 to 1,000 ms, ramps
// down to 1 and the wheel then comes to rest on the next wedge boundary, so that the pointer at the top
// always stands inside a wedge. The wedge under the pointer is won; with its free spin the total so far
// shows on a panel and the wheel spins again 6 s after the stop, else the bonus win takes the total.
//
// Free spins are cut back to one wedge, once per wheel: at once for a player holding more than 10,000
// coins, otherwise after the first free spin won (the wedge left is never the one just won). The wedge
// left keeps its free spin for good.
//
// The prize goes through the credit journal (BonusPrize): pending at each stop, paid as the wheel starts
// to hide (which showing the bonus win does).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/anim/Timers.h"
#include "engine/display/DisplayObject.h"
#include "engine/scene/Scene.h"
#include "game/core/callbacks.h"
#include "game/lobby/bonuses/bonusPrize.h"

namespace vm {
class Game;
}

namespace vm::horizontalWheel {

struct Wedge {
    int64_t base = 0;
    bool freeSpin = false;
};

// Where the wheel's pictures and sounds are, and its wedges in order, clockwise from the positive x axis.
struct WheelSetup {
    std::string folder = "lobby/bonuses/horizontalWheel/";
    std::vector<Wedge> wedges = defaultWedges();
    static std::vector<Wedge> defaultWedges();
};

class SceneBonus : public eng::Scene {
  public:
    static constexpr const char* kName = "horizontalWheel/sceneBonus";
    static constexpr const char* kWheelPicture = "images/wheel.png";
    static constexpr const char* kStarburst = "partWheelStarburst";
    static constexpr const char* kWinner = "partWheelWinner";
    static constexpr int kSpinChannel = 1, kCheerChannel = 2;

    static constexpr double kMaxSpinSpeed = 8, kRampUpSpeed = 0.5, kRampDownSpeed = 0.02;
    static constexpr double kStartSpeed = 0.1, kStopSpeed = 1;
    static constexpr int kMinSpinTimeMs = 500, kMaxSpinTimeMs = 1000;
    static constexpr double kSpinDelayMs = 750, kWinnerDelayMs = 150, kCheerMs = 1500;
    static constexpr double kPanelGoesMs = 4400, kSpinAgainMs = 6000, kBonusWinMs = 2500;
    static constexpr double kMarkerFadeMs = 1000, kBonusWinFadeMs = 400;
    static constexpr int kFreeSpinsKept = 1;
    static constexpr int64_t kRichPlayer = 10000;
    // The pointer at the top of the wheel, in the wheel's angles (clockwise from the positive x axis).
    static constexpr double kPointerAngle = 270;
    static constexpr float kCentreX = 640, kCentreY = 800, kWheelSize = 1280;
    static constexpr float kPointerSize = 70, kPointerTop = 110;
    static constexpr float kPayoutTextSize = 125;

    enum class SpinPhase { Idle, RampUp, FullSpeed, RampDown, Stopping };

    // Wedge i's (1-based) boundary angle on a wheel of `count` wedges: floor((i - 1) x 360 / count).
    static int boundaryAngle(int i, int count);
    // The wedge (1-based) under the pointer when the wheel is turned to `angle` (one of the boundary
    // angles, where the wheel comes to rest).
    static int wedgeAt(double angle, int count);
    // The letter size of a wedge's label of `chars` characters (40; 30 for 6, 28 for 7, smaller beyond).
    static float labelSize(size_t chars);

    explicit SceneBonus(Game& game, WheelSetup setup = {});
    void create(const eng::SceneEvent& e) override;
    void show(const eng::SceneEvent& e) override;
    void hide(const eng::SceneEvent& e) override;
    void destroy(const eng::SceneEvent& e) override;

    // Spins the wheel (nothing while it spins).
    void spin();

    // What the wheel shows and where it is (tests).
    bool built() const { return static_cast<bool>(m_wheel); }
    int wedgeCount() const { return static_cast<int>(m_wedges.size()); }
    int64_t value(int wedge) const { return m_wedges.at(wedge - 1).value; }
    bool carriesFreeSpin(int wedge) const { return m_wedges.at(wedge - 1).freeSpin; }
    int freeSpinsLeft() const;
    // The wedge's free-spin marker (null once it has faded away, or for a wedge that never had one).
    eng::DisplayObject* marker(int wedge) const { return m_wedges.at(wedge - 1).marker.get(); }
    eng::DisplayObject* wheel() const { return m_wheel.get(); }
    eng::DisplayObject* payoutText() const { return m_payoutText.get(); }
    double angle() const { return m_angle; }
    double speed() const { return m_speed; }
    SpinPhase phase() const { return m_phase; }
    bool spinning() const { return m_spinning; }
    int spinTimeMs() const { return m_spinTimeMs; }
    int lastWedge() const { return m_lastWedge; }
    bool freeSpinWon() const { return m_freeSpinWon; }
    int64_t total() const { return m_prize.total(); }
    const BonusPrize& prize() const { return m_prize; }
    // Sets the wheel's angle (before a spin: tests pick the outcome with it).
    void turnTo(double angle);

  private:
    struct WedgeState {
        int64_t value = 0;
        bool freeSpin = false;
        eng::NodeRef marker;
    };
    void build();
    void addLabel(eng::Group& wheel, int wedge, double middle, float radius);
    void step();
    void stopAt(double target);
    void afterStop(int wedge);
    void showPayout();
    void reduceFreeSpins(int keep, std::optional<int> startWith = std::nullopt);
    void takeFreeSpin(int wedge);
    void showBonusWin();
    void close();
    void releaseMedia();

    Game& m_game;
    WheelSetup m_setup;
    std::vector<WedgeState> m_wedges;
    BonusPrize m_prize;
    eng::NodeRef m_wheel, m_payoutPanel, m_payoutText;
    // The per-frame step goes with the view (destroy); should the scene go without it, at the end of
    // the run, the step still registered does nothing.
    eng::FrameListenerId m_frame = {};
    AliveToken m_alive;
    int m_spinTimeMs = kMinSpinTimeMs;
    double m_angle = 0, m_speed = 0;
    std::optional<double> m_target; // the boundary the stopping wheel rests on (360: the full turn)
    SpinPhase m_phase = SpinPhase::Idle;
    bool m_spinning = false, m_reduced = false, m_freeSpinWon = false, m_broken = false;
    bool m_mediaReleased = false;
    int m_lastWedge = 0;
    std::string m_parent;
};

} // namespace vm::horizontalWheel
