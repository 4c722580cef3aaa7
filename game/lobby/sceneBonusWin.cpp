/*
 * Shows a wheel's prize multiplied by the player's run of days, pays what the multiplier adds and
 * returns to the scene that opened it. create() reads the parameters and the stored run, then
 * builds everything with the animated parts unseen. show() pays first and animates afterwards, so
 * the money does not depend on the animation being watched. Continue appears at the end of the
 * animation; it hides the overlay and resumes the parent, and hide() then reports the bonus to the
 * lobby. The flags for paid, continued and told are not cleared in create(), so each win needs a
 * new scene object.
 */
#include "game/lobby/sceneBonusWin.h"

#include <algorithm>

#include "engine/Engine.h"
#include "engine/anim/Timers.h"
#include "engine/anim/Tweens.h"
#include "engine/core/Log.h"
#include "engine/display/Objects.h"
#include "engine/display/Stage.h"
#include "engine/input/Events.h"
#include "engine/scene/SceneManager.h"
#include "game/app/game.h"
#include "game/configs/configFonts.h"
#include "game/core/sceneParams.h"
#include "game/hud/hudEvents.h"
#include "game/lobby/bonuses/bonusPrize.h"
#include "game/lobby/lobbyEvents.h"
#include "game/lobby/scripts/scriptConsecutiveDays.h"
#include "game/store/storeTable.h"

namespace vm {

namespace {

const eng::Color kWhite{1, 1, 1, 1};
const eng::Color kGold{1, 0.8f, 0.2f, 1};
// Opaque: the lobby's tiles behind would show through the rows.
const eng::Color kPanel{0.16f, 0.07f, 0.27f, 1};
const eng::Color kPanelEdge{0.96f, 0.75f, 0.25f, 1};

// The day panel's places sit a little below its middle, under its title: they line up with the marker.
constexpr float kPanelY = SceneBonusWin::kMarkerY - 17;
// The 17 added to each offset undoes the 17 taken from the marker's height in kPanelY, so the
// labels sit 24 above and 22 below the marker's centre.
constexpr float kDayLabelDY = -24 + 17, kDayMultiplierDY = 22 + 17;
constexpr float kRowsX = 420, kValuesX = 850, kCoinX = 880;
// The rows sit close under the day panel and "Continue" under them, so that all of it stays above the
// lobby's promotion strip along the bottom edge (whose cards would show around the button).
constexpr float kRowY[] = {395, 445, 495};
constexpr float kRowsPad = 80;
// The button spans 544 to 600, between the rows' plate, which ends at 535, and the promotion
// strip, which starts at 613.
constexpr float kContinueY = 572;
constexpr float kContinueW = 220, kContinueH = 56;
constexpr double kMarkerIn = 500, kMarkerOut = 600, kFlightMs = 800, kTotalMs = 1000;

} // namespace

void SceneBonusWin::create(const eng::SceneEvent& e) {
    const Value p = sceneParams(e);
    // A prize no wheel can give (below nothing, beyond any grant) is shown and multiplied as the nearest
    // one that it can.
    m_winAmount = std::clamp<int64_t>(p["winAmount"].asInt(0), 0, CreditJournal::kMaxAmount);
    // The parent is kept by name and looked up again in onContinue(), so no pointer to it has to
    // stay valid meanwhile. Without the parameter, the scene that opened the overlay is used.
    m_parent = p["parent"].asString(e.parent ? e.parent->name() : std::string());
    m_grantId = p["grantId"].asString();
    const int64_t run = storedRunOfDays(m_game.store());
    m_multiplier = ScriptConsecutiveDays::multiplierFor(run);
    // The panel shows days 1 to 5 or 6 to 10. A run of 7 shows the second set with day 7 marked; a
    // run of 12 is marked on day 10, and a run of 0 on day 1. The multiplier above is taken from
    // the run itself, not from the marked day.
    m_firstDay = run > 5 ? 6 : 1;
    m_markedDay = static_cast<int>(std::clamp<int64_t>(run, 1, 10));
    build();
}

void SceneBonusWin::build() {
    eng::Group& view = this->view();
    const float cw = m_game.engine().stage().contentWidth();
    const std::string font = m_game.configFonts().get("bonusWin", 1);
    auto text = [&](const std::string& s, float x, float y, eng::TextAlign align) -> eng::Text& {
        auto& t = view.add<eng::Text>(s, eng::TextStyle{font, kFontSize, align, 0});
        t.setFillColor(kWhite);
        // The anchor follows the alignment, so x is the text's left edge for the row names and its
        // right edge for the values, which keeps numbers of different length lined up.
        if (align == eng::TextAlign::Left) t.setAnchorX(0);
        if (align == eng::TextAlign::Right) t.setAnchorX(1);
        t.setPosition(x, y);
        return t;
    };

    view.add<eng::Image>(std::string(kFolder) + "bg.png").setPosition(cw / 2, kPanelY);
    for (int i = 0; i < 5; ++i) {
        const int day = m_firstDay + i;
        const float x = kDayPlaces[i];
        text("Day " + std::to_string(day) + (day == 10 ? "+" : ""), x, kPanelY + kDayLabelDY,
             eng::TextAlign::Center);
        text("x" + std::to_string(ScriptConsecutiveDays::multiplierFor(day)), x, kPanelY + kDayMultiplierDY,
             eng::TextAlign::Center);
    }
    auto& marker = view.add<eng::Image>(std::string(kFolder) + "today.png");
    // Day 7 gives (7 - 1) % 5 = 1, the second place, which is where day 7 stands when the panel
    // starts at 6.
    marker.setPosition(kDayPlaces[(m_markedDay - 1) % 5], kMarkerY);
    marker.setAlpha(0);
    m_marker = marker.ref();

    // The plate is 550 wide and 180 high, centred on the middle row, so it runs from 355 to 535
    // and leaves 40 above the first row's centre and below the last one's.
    auto& rows = view.add<eng::Rect>(kValuesX - kRowsX + 120, kRowY[2] - kRowY[0] + kRowsPad, 18);
    rows.setPosition(cw / 2, kRowY[1]);
    rows.setFillColor(kPanel);
    rows.setStrokeColor(kPanelEdge);
    rows.setStrokeWidth(3);
    text("Spin Total", kRowsX, kRowY[0], eng::TextAlign::Left);
    text(std::to_string(m_winAmount), kValuesX, kRowY[0], eng::TextAlign::Right);
    text("Multiplier", kRowsX, kRowY[1], eng::TextAlign::Left);
    text("Total", kRowsX, kRowY[2], eng::TextAlign::Left);
    auto& coin = view.add<eng::Image>("hud/images/coin.png", 30.f, 30.f);
    coin.setPosition(kCoinX, kRowY[2]);

    // The multiplier waits on today's marker and the total waits unseen, until the animation.
    eng::Text& multiplier =
        text("x" + std::to_string(m_multiplier), kValuesX, kRowY[1], eng::TextAlign::Right);
    // The row's place is kept before the text is moved onto the marker, as animate() needs it for
    // the end of the flight.
    m_multiplierRowX = kValuesX;
    m_multiplierRowY = kRowY[1];
    multiplier.setPosition(marker.x(), marker.y());
    multiplier.setAlpha(0);
    m_multiplierText = multiplier.ref();
    eng::Text& total = text(std::to_string(totalAmount()), kValuesX, kRowY[2], eng::TextAlign::Right);
    total.setAlpha(0);
    m_totalText = total.ref();

    // "Continue" comes at the bottom, on a plate of its own, which reads as the button it is and takes
    // the tap all over.
    auto& plate = view.add<eng::Rect>(kContinueW, kContinueH, kContinueH / 2);
    plate.setPosition(cw / 2, kContinueY);
    plate.setFillColor(kPanel);
    plate.setStrokeColor(kPanelEdge);
    plate.setStrokeWidth(3);
    plate.setVisible(false);
    eng::Text& go = text("Continue", cw / 2, kContinueY, eng::TextAlign::Center);
    go.setVisible(false);
    // Both objects listen because the label lies over the plate; onContinue() acts once, whichever
    // of them is tapped.
    for (eng::DisplayObject* o :
         {static_cast<eng::DisplayObject*>(&plate), static_cast<eng::DisplayObject*>(&go)})
        o->addTapListener([this](eng::TapEvent&) {
            onContinue();
            return true;
        });
    m_continue = go.ref();
    m_continuePlate = plate.ref();
    // Set last, so that show() neither pays nor animates before the whole view is there.
    m_built = true;
}

void SceneBonusWin::show(const eng::SceneEvent& e) {
    if (e.phase != eng::Phase::Will || !m_built) return;
    payExtra();
    animate();
}

void SceneBonusWin::payExtra() {
    // Guards against a second payment if the scene is shown again.
    if (m_extraPaid) return;
    m_extraPaid = true;
    CreditJournal& journal = m_game.store().journal();
    // Only the part above the wheel's own amount is credited here: a win of 500 with a total of
    // 1500 leaves 1000.
    const int64_t extra = totalAmount() - m_winAmount;
    std::optional<int64_t> paid;
    // A grant named by the caller is applied under its own id, in place of the credit worked out
    // here. Without one, a multiplier that adds nothing leads to no credit at all.
    if (!m_grantId.empty())
        paid = journal.apply(m_grantId);
    else if (extra > 0)
        paid = journal.credit(grant::kBonusWin, extra,
                              journal.uniqueId(std::string(grant::kBonusWin) + ":" +
                                               std::to_string(m_game.store().bonusTimer())));
    // When nothing was credited, or the journal returned no amount, the log shows 0.
    m_game.print({"BONUS WIN: " + std::to_string(m_winAmount) + " x" + std::to_string(m_multiplier) +
                  ", extra paid " + std::to_string(paid.value_or(0))});
}

void SceneBonusWin::animate() {
    eng::Tweens& tweens = m_game.engine().tweens();
    eng::Timers& timers = m_game.engine().timers();
    eng::NodeRef owner = view().ref();
    auto* marker = m_marker.get();
    if (!marker) return;
    eng::NodeRef markerRef = m_marker;
    // Runs once the marker has settled: the multiplier flies to its row at double size while the
    // total fades in, and both then shrink back. The multiplier takes 1600 ms and the total 2000
    // ms, so the total settles last and brings up Continue.
    auto fly = [this, &tweens] {
        if (auto* m = m_multiplierText.get()) {
            eng::NodeRef ref = m_multiplierText;
            tweens.to(*m,
                      {{"x", m_multiplierRowX},
                       {"y", m_multiplierRowY},
                       {"alpha", 1},
                       {"xScale", 2},
                       {"yScale", 2}},
                      {.timeMs = kFlightMs, .onComplete = [&tweens, ref] {
                           // The callbacks that follow hold handles and not the scene, and check
                           // them, because the texts may be removed while a tween runs.
                           if (auto* o = ref.get())
                               tweens.to(*o, {{"xScale", 1}, {"yScale", 1}}, {.timeMs = kFlightMs});
                       }});
        }
        if (auto* t = m_totalText.as<eng::Text>()) {
            t->setFillColor(kGold);
            eng::NodeRef ref = m_totalText, go = m_continue, plate = m_continuePlate;
            tweens.to(*t, {{"alpha", 1}, {"xScale", 2}, {"yScale", 2}},
                      {.timeMs = kTotalMs, .onComplete = [&tweens, ref, go, plate] {
                           auto* o = ref.get();
                           if (!o) return;
                           tweens.to(*o, {{"xScale", 1}, {"yScale", 1}},
                                     {.timeMs = kTotalMs, .onComplete = [ref, go, plate] {
                                          if (auto* t = ref.as<eng::Text>()) t->setFillColor(kWhite);
                                          if (auto* p = plate.get()) p->setVisible(true);
                                          if (auto* c = go.get()) c->setVisible(true);
                                      }});
                       }});
        }
    };
    // The marker blinks in, out and in again over today's place.
    tweens.to(*marker, {{"alpha", 1}}, {.timeMs = kMarkerIn, .delayMs = kBlinkAtMs});
    // Each delay is the sum of the steps before it, so the three fades follow one another without
    // overlapping: in from 0 to 500 ms, out until 1100 and in again until 1600, all counted from
    // kBlinkAtMs.
    tweens.to(*marker, {{"alpha", 0}}, {.timeMs = kMarkerOut, .delayMs = kBlinkAtMs + kMarkerIn});
    tweens.to(*marker, {{"alpha", 1}}, {.timeMs = kMarkerIn, .delayMs = kBlinkAtMs + kMarkerIn + kMarkerOut});
    // Starts as the last fade ends, 1600 ms after the first began. The timer is owned by the view,
    // so the flight does not start on a scene that has gone.
    timers.after(kBlinkAtMs + kMarkerIn * 2 + kMarkerOut, fly, owner);
}

void SceneBonusWin::onContinue() {
    if (m_continued) return;
    m_continued = true;
    // Hidden only while this scene is still the overlay, so that another one which has taken its
    // place is not closed instead.
    if (m_game.engine().scenes().overlayName() == name()) {
        HideOptions h;
        h.effect = eng::Effect::Fade;
        h.keepHudDisabled = true;
        m_game.hideOverlay(h);
    }
    // The cast gives null both for a scene that is not there and for one that is no BonusParent;
    // either way only a log line is written.
    if (auto* parent = dynamic_cast<BonusParent*>(m_game.engine().scenes().scene(m_parent)))
        parent->resume();
    else
        eng::Log::info("bonus win: the scene \"" + m_parent + "\" has nothing to resume");
}

void SceneBonusWin::hide(const eng::SceneEvent& e) {
    if (e.phase != eng::Phase::Did || m_told) return;
    // Told once for the win, since a repeated message would have the lobby set the next bonus
    // again.
    m_told = true;
    lobby::updateBonus(m_game.bus());
    // The HUD stayed deaf while the overlay faded out; once it has gone the lobby's bar answers again,
    // unless another overlay has come up meanwhile.
    if (m_game.currentOverlay().empty()) hud::enable(m_game.bus());
}

} // namespace vm
