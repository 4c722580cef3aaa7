#pragma once
// The coin count-up: a number that appears a second after it is made, fades in, and then counts from 0
// to its target digit by digit, one step every 75 ms, shrinking its type as the value grows. The
// winnings overlays, the tournament end and the welcome overlay show their coins with it.
#include <functional>

#include "engine/anim/Timers.h"
#include "engine/display/Objects.h"

namespace eng {
class Tweens;
}

namespace vm {

class CoinCountUp : public eng::Text {
  public:
    static constexpr double kAppearDelayMs = 1000;
    static constexpr double kFadeMs = 500;
    static constexpr double kTickMs = 75;

    CoinCountUp(eng::Timers& timers, eng::Tweens& tweens, double target, eng::TextStyle style);
    ~CoinCountUp() override;

    double target() const { return m_target; }
    double shown() const { return m_shown; }
    bool finished() const { return m_finished; }
    float baseSize() const { return m_base; }
    // Called once, when the number has reached its target.
    void setOnFinished(std::function<void()> fn) { m_onFinished = std::move(fn); }

    // What one tick adds when `remaining` is still to count (0 when nothing is left).
    static double stepFor(double remaining);
    // The type size for a shown value.
    static float sizeFor(double shown, float baseSize);

  private:
    void tick();
    eng::Timers& m_timers;
    double m_target;
    double m_shown = 0;
    float m_base;
    bool m_finished = false;
    eng::TimerId m_ticker = {};
    std::function<void()> m_onFinished;
};

} // namespace vm
