/*
 * Takes a number through three stages: a delay timer starts a fade, the fade's end starts a
 * repeating ticker, and each tick adds a step until the target is reached. Step and type size are
 * worked out afresh on each tick, and the last one cancels the ticker before reporting the end.
 */
#include "game/machine/coinCountUp.h"

#include "engine/anim/Tweens.h"
#include "game/app/utilities.h"

namespace vm {

CoinCountUp::CoinCountUp(eng::Timers& timers, eng::Tweens& tweens, double target, eng::TextStyle style)
    : eng::Text("0", style), m_timers(timers), m_target(target < 0 ? 0 : target), m_base(style.size) {
    setAlpha(0);
    eng::NodeRef self = ref();
    m_timers.after(
        kAppearDelayMs,
        [this, self, &tweens] {
            if (!self) return;
            eng::TweenOptions fade;
            fade.timeMs = kFadeMs;
            fade.onComplete = [this, self] {
                if (!self || m_finished) return;
                m_ticker = m_timers.every(
                    kTickMs,
                    [this, self](const eng::TimerEvent&) {
                        if (self) tick();
                    },
                    0, self);
            };
            tweens.to(*this, {{"alpha", 1}}, fade);
        },
        self);
}

// The ticker belongs to this number and goes with it.
CoinCountUp::~CoinCountUp() = default;

double CoinCountUp::stepFor(double remaining) {
    static constexpr double kAbove[] = {1e10, 1e9, 1e8, 1e7, 1e6, 1e5, 1e4, 5000, 1000, 500, 100, 50};
    // The comparison is strict, so a step from this table never uses up the whole remainder: 120
    // counts as 100, 10, 10, while exactly 100 counts as 50 and then five tens.
    for (double a : kAbove)
        if (remaining > a) return a;
    if (remaining >= 10) return 10;
    if (remaining >= 1) return 1;
    return 0;
}

float CoinCountUp::sizeFor(double shown, float base) {
    if (shown >= 1e8) return base / 2;
    if (shown >= 1e7) return base / 1.7f;
    if (shown >= 1e6) return base / 1.5f;
    if (shown >= 1e5) return base / 1.3f;
    if (shown >= 1e4) return base / 1.2f;
    return base;
}

void CoinCountUp::tick() {
    // A fraction below 1 left to count has no step of its own; it is shown at once.
    double step = stepFor(m_target - m_shown);
    m_shown = step > 0 ? m_shown + step : m_target;
    setFontSize(sizeFor(m_shown, m_base));
    if (m_shown >= m_target) {
        m_shown = m_target;
        m_finished = true;
        m_timers.cancel(m_ticker);
        m_ticker = {};
        setText(number_format(m_target, 0));
        // Held in a local, the callback survives even if it removes this number, and nothing
        // touches the object afterwards. A target of 0 also gets here, on the first tick.
        if (auto done = std::move(m_onFinished)) done();
        return;
    }
    setText(number_format(m_shown, 0));
}

} // namespace vm
