/*
 * Builds a plate with a title, a subtitle and a remaining time, then counts that time down once a
 * second and takes itself off the display when it runs out. The constructor sets everything up: it
 * sizes the plate from the measured texts and starts the timer, whose callback rewrites the time.
 */
#include "game/machine/countdownBadge.h"

#include "engine/anim/Timers.h"
#include "game/app/utilities.h"

namespace vm {

namespace {
const eng::Color kGold{1.f, 0.8f, 0.25f, 1};
const eng::Color kCream{1.f, 0.97f, 0.82f, 1};
} // namespace

CountdownBadge::CountdownBadge(eng::Timers& timers, const std::string& title, const std::string& subtitle,
                               int64_t seconds, int fontSize)
    : m_timers(timers), m_left(seconds < 0 ? 0 : seconds) {
    CountdownFontSizes sizes = countdownFontSizes(fontSize);
    // Added before the texts so that it lies behind them; this size is provisional until they have
    // been measured.
    auto& plate = add<eng::Rect>(10.f, 10.f, 15.f);
    auto& titleText =
        add<eng::Text>(title, eng::TextStyle{"native.systemFont", static_cast<float>(sizes.title)});
    auto& sub =
        add<eng::Text>(subtitle, eng::TextStyle{"native.systemFont", static_cast<float>(sizes.subtitle)});
    auto& time = add<eng::Text>(countdownText(m_left),
                                eng::TextStyle{"native.systemFontBold", static_cast<float>(sizes.time)});
    m_time = &time;
    for (eng::Text* t : {&titleText, &sub})
        t->setFillGradient(eng::Gradient{kCream, kGold});
    time.setFillColor(kCream);

    // Title and subtitle are centred on the subtitle's width; the time stands 5 units right of it.
    titleText.setAnchor(0.5f, 0.f);
    sub.setAnchor(0.5f, 0.f);
    time.setAnchor(0.f, 0.5f);
    const float subW = sub.width();
    titleText.setPosition(subW / 2, 0);
    sub.setPosition(subW / 2, titleText.height() - 4);
    time.setPosition(subW + 5, sub.y() + sub.height() / 2);
    // With a subtitle 100 wide and a time 60 wide, the time spans 105 to 165 and the plate, 180
    // wide from -10, ends at 170.
    const float plateW = subW + time.width() + 20;
    const float plateH = titleText.height() + sub.height() - 8;
    plate.setSize(plateW, plateH);
    plate.setAnchor(0.f, 0.f);
    plate.setPosition(-10, 0);
    plate.setFillGradient(eng::Gradient{eng::Color{0.18f, 0.18f, 0.18f, 1}, eng::Color{0, 0, 0, 1}});
    plate.setStrokeGradient(eng::Gradient{kCream, kGold});
    plate.setStrokeWidth(1);

    eng::NodeRef self = ref();
    m_timer = m_timers.every(
        1000,
        [this, self](const eng::TimerEvent&) {
            if (!self) return;
            // A start of 3 shows 3, 2, 1 and goes on the third tick; a start of 0 stays up until
            // the first.
            if (--m_left <= 0) {
                m_left = 0;
                // The timer is cancelled before the removal, which may destroy the badge and its
                // members.
                m_timers.cancel(m_timer);
                m_timer = {};
                removeSelf();
                return;
            }
            m_time->setText(countdownText(m_left));
        },
        0, self);
}

// The countdown's timer belongs to the badge and goes with it.
CountdownBadge::~CountdownBadge() = default;

} // namespace vm
