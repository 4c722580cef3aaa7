/*
 * Shows how a tournament ended and settles its prize once the overlay is gone. create reads the
 * scene parameters and lays out the place, a counted-up prize when there are winnings, and one
 * button. The button or a timer calls close, which asks the game to hide the overlay; the hide or
 * destroy event then leads to finish, which pays, refreshes the score and runs the continuation.
 * m_closing guards the request and m_finished the settlement, so a second call of either does
 * nothing.
 */
#include "game/tournaments/overlayTournamentEnd.h"

#include <algorithm>

#include "engine/Engine.h"
#include "engine/anim/Tweens.h"
#include "engine/display/Objects.h"
#include "engine/display/Stage.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "game/app/game.h"
#include "game/configs/configFonts.h"
#include "game/core/sceneParams.h"
#include "game/hud/hudEvents.h"
#include "game/machine/coinCountUp.h"
#include "game/store/storeTable.h"
#include "game/tournaments/tournamentScores.h"

namespace vm {

namespace {
constexpr eng::Color kCream{1, 0.95f, 0.79f, 1};
const eng::Paint kOrangeToYellow = eng::Paint::vertical({1, 0.46f, 0, 1}, {0.97f, 0.84f, 0.05f, 1});
std::string art(const std::string& file) { return std::string(OverlayTournamentEnd::kFolder) + file; }
} // namespace

OverlayTournamentEnd::OverlayTournamentEnd(Game& game) : m_game(game) {}

CoinCountUp* OverlayTournamentEnd::countUp() const { return m_countUp.as<CoinCountUp>(); }
eng::Button* OverlayTournamentEnd::button() const { return m_button.as<eng::Button>(); }

void OverlayTournamentEnd::create(const eng::SceneEvent& e) {
    const Value p = sceneParams(e);
    // A missing rank or one below 1 becomes 1, and negative winnings become 0, which selects the
    // form without a prize.
    m_rank = std::max<int64_t>(1, static_cast<int64_t>(p["rank"].asNumber(1)));
    m_winnings = std::max<int64_t>(0, static_cast<int64_t>(p["totalWinnings"].asNumber(0)));
    m_endTime = p["endTime"].asString();
    m_grantId = p["grantId"].asString();
    m_onComplete = Completion(continuation(p["onComplete"]));
    // Cleared again here, so that a scene object created a second time can close and settle again.
    m_closing = m_finished = false;

    auto& stage = m_game.engine().stage();
    auto& tweens = m_game.engine().tweens();
    auto& timers = m_game.engine().timers();
    auto& view = this->view();
    const std::string bold = m_game.configFonts().get("machine", 1);
    const float cx = stage.contentWidth() / 2;
    const float cy = stage.contentHeight() / 2 - kAboveCentre;
    const bool prize = prizeForm();

    view.add<eng::Image>(art(prize ? "You-won-BG1.png" : "Non-won-BG.png")).setPosition(cx, cy);

    // The text block, from the top down.
    float y = cy - (prize ? 170.f : 90.f);
    auto& ranked = view.add<eng::Text>("YOU RANKED", eng::TextStyle{bold, 32, eng::TextAlign::Center, 0});
    ranked.setPosition(cx, y);
    ranked.setFillColor(kCream);

    m_placeText = std::to_string(m_rank) + ordinalSuffix(m_rank);
    auto& place = view.add<eng::Text>(m_placeText, eng::TextStyle{bold, 110, eng::TextAlign::Center, 0});
    place.setPosition(cx, y + 85);
    place.setFillGradient(*kOrangeToYellow.gradient);
    // The place starts at a hundredth of its size and transparent; after 500 ms the tween brings
    // it to full size and opacity within 100 ms.
    place.setScale(0.01f, 0.01f);
    place.setAlpha(0);
    m_place = place.ref();
    eng::TweenOptions grow;
    grow.delayMs = kPlaceDelayMs;
    grow.timeMs = kPlaceGrowMs;
    tweens.to(place, {{"xScale", 1}, {"yScale", 1}, {"alpha", 1}}, grow);

    // The lower lines and the button hang from endY, so the prize block only has to move it.
    // Without a prize y is cy - 90, endY cy + 85 and the button cy + 175; with one y is cy - 170,
    // endY cy + 130 and the button cy + 220.
    float endY = y + 175;
    if (prize) {
        float amountY = y + 205;
        auto& money = view.add<eng::Image>(art("Money.png"));
        // Anchored at its right edge, while the count is anchored at its left, so the number grows
        // away from the picture and the gap of 20 between them stays.
        money.setAnchor(1, 0.5f);
        money.setPosition(cx - 60, amountY);
        eng::TextStyle style{bold, 100, eng::TextAlign::Left, 0};
        auto& count = view.add<CoinCountUp>(timers, tweens, static_cast<double>(m_winnings), style);
        count.setAnchor(0, 0.5f);
        count.setPosition(cx - 40, amountY);
        count.setFillGradient(*kOrangeToYellow.gradient);
        m_countUp = count.ref();
        endY = amountY + 95;
    }

    auto& endedAt =
        view.add<eng::Text>("Tournament ended at", eng::TextStyle{bold, 20, eng::TextAlign::Center, 0});
    endedAt.setPosition(cx, endY);
    endedAt.setFillColor(kCream);
    auto& when = view.add<eng::Text>(m_endTime, eng::TextStyle{bold, 20, eng::TextAlign::Center, 0});
    when.setPosition(cx, endY + 26);
    when.setFillColor(kCream);

    eng::ButtonOptions b;
    const std::string word = prize ? "COLLECT" : "CONTINUE";
    b.id = word;
    b.defaultFile = art(word + ".png");
    b.overFile = art(word + "-pushed.png");
    b.width = 232;
    b.height = 64;
    b.onRelease = [this](eng::Button&, const eng::TouchEvent&) { close(); };
    auto& button = view.add<eng::Button>(b);
    button.setPosition(cx, endY + 90);
    m_button = button.ref();
    if (prize) {
        // COLLECT waits for the count-up to reach the prize.
        button.setVisible(false);
        // The hook has to remove itself, but its id is known only after addFrameHook has returned;
        // the shared holder is filled then and read on later frames.
        auto hook = std::make_shared<eng::InputListenerId>(0);
        *hook = m_game.engine().input().addFrameHook(view.ref(), [this, hook](double) {
            auto* count = countUp();
            auto* collect = m_button.get();
            if (!count || !collect || !count->finished()) return;
            collect->setVisible(true);
            m_game.engine().input().removeFrameHook(*hook);
        });
    }
}

void OverlayTournamentEnd::show(const eng::SceneEvent& e) {
    if (e.phase == eng::Phase::Will) {
        hud::hide(m_game.bus());
        return;
    }
    if (prizeForm()) return;
    m_game.engine().timers().after(
        kSelfCloseMs,
        [this] {
            // The player may have pressed CONTINUE in the meantime, or another overlay may be up;
            // the timer must not hide that one.
            if (!m_closing && isOpenOverlay()) close();
        },
        view().ref());
}

bool OverlayTournamentEnd::isOpenOverlay() const {
    // The name alone would also match another scene object shown under it, so the object is
    // compared too.
    return m_game.currentOverlay() == kName && m_game.engine().scenes().overlayScene() == this;
}

void OverlayTournamentEnd::close() {
    if (m_closing || m_finished || !isOpenOverlay()) return;
    m_closing = true;
    HideOptions h;
    h.effect = eng::Effect::Fade;
    h.keepHudDisabled = true;
    m_game.hideOverlay(h);
}

void OverlayTournamentEnd::hide(const eng::SceneEvent& e) {
    if (e.phase == eng::Phase::Did) finish();
}

// Settles an overlay that is destroyed without having hidden; after a normal hide, m_finished
// makes this do nothing.
void OverlayTournamentEnd::destroy(const eng::SceneEvent&) { finish(); }

void OverlayTournamentEnd::finish() {
    if (m_finished) return;
    // Set before the bus and the journal are used, so a call that comes back here cannot pay
    // twice.
    m_finished = true;
    hud::show(m_game.bus());
    if (prizeForm()) {
        // The engine booked the prize in the credit journal before it saved the tournament finished;
        // closing pays that entry. Opened without one, the overlay books and pays its prize at once.
        auto& store = m_game.store();
        CreditJournal& journal = store.journal();
        // An empty answer from the journal counts as 0 paid and shows in the printed line. The
        // score sent to the HUD is read from the store, not worked out from m_winnings.
        const int64_t paid =
            m_grantId.empty()
                ? journal.credit(grant::kTournament, m_winnings, journal.uniqueId("tournament")).value_or(0)
                : journal.apply(m_grantId).value_or(0);
        m_game.print({"TOURNAMENT PRIZE: " + std::to_string(paid)});
        hud::updateScore(m_game.bus(), {.number = static_cast<double>(store.score()), .glow = true});
    }
    // Comes last, so whatever continues from here finds the prize settled and the score already
    // sent.
    m_onComplete();
}

} // namespace vm
