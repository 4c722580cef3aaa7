/*
 * Shows the player's starting coins counting up, then offers Collect, and hands over the first-run
 * free spins as the welcome leaves. create() stores the spins and builds the view, show() starts
 * the time limit, and both the button and the timer end in close(). hide() does its work in two
 * phases: first the HUD returns and the grant is sent, then, with the overlay gone, the score is
 * refreshed. The game's variables, not the scene, remember that the grant was made.
 */
#include "game/lobby/overlayWelcomeScreen.h"

#include "engine/Engine.h"
#include "engine/anim/Timers.h"
#include "engine/display/Objects.h"
#include "engine/ui/Button.h"
#include "game/app/game.h"
#include "game/configs/configFonts.h"
#include "game/hud/hudEvents.h"
#include "game/machine/coinCountUp.h"
#include "game/machine/machineEvents.h"
#include "game/store/freeSpinRun.h"
#include "game/store/storeTable.h"

namespace vm {

namespace {
constexpr float kCentreX = 640, kCentreY = 360 - 30;
constexpr float kCollectDY = 175, kCounterDY = 35;
} // namespace

CoinCountUp* OverlayWelcomeScreen::counter() const { return m_counter.as<CoinCountUp>(); }

bool OverlayWelcomeScreen::freeSpinsDue() const {
    // Due on a first run whose spins have not been granted yet; hide() sets the second flag, which
    // makes this false from then on.
    const eng::Values& vars = m_game.vars();
    return vars.flag("isFirstRun") && !vars.flag("isFirstRunFreeSpins");
}

void OverlayWelcomeScreen::create(const eng::SceneEvent&) {
    m_closing = false;
    StoreTable& store = m_game.store();
    // The free spins are the player's from the greeting on: kept as a run of the machine until the
    // grant itself takes over as the welcome goes.
    const std::string machine = m_game.vars().text("machineName", "vellamire");
    // A run already kept for this machine is left alone, so one in progress is not put back to 25
    // spins.
    if (freeSpinsDue() && !FreeSpinRun::load(store, machine)) {
        FreeSpinRun run;
        run.freeSpins = kFreeSpins;
        run.bet = store.betAmount();
        run.keep(store, machine);
        store.save();
    }

    auto& panel = view().add<eng::Image>(kPicture);
    panel.setPosition(kCentreX, kCentreY);

    eng::ButtonOptions bo;
    bo.id = "btnCollect";
    bo.defaultFile = "hud/images/level/COLLECT.png";
    bo.overFile = "hud/images/level/COLLECT-pushed.png";
    bo.width = 232;
    bo.height = 64;
    bo.onRelease = [this](eng::Button&, const eng::TouchEvent&) { close(true); };
    auto& collect = view().add<eng::Button>(bo);
    collect.setName("btnCollect");
    collect.setPosition(kCentreX, kCentreY + kCollectDY);
    // Hidden until the count has finished. The callback below holds a handle and not a pointer,
    // because the button may be gone by then.
    collect.setVisible(false);
    m_collect = collect.ref();

    // The starting coins count up digit by digit, in the machine's bold face, orange to yellow.
    eng::TextStyle style{m_game.configFonts().get("machine", 1), kBaseSize, eng::TextAlign::Center, 0};
    auto& count = view().add<CoinCountUp>(m_game.engine().timers(), m_game.engine().tweens(),
                                          static_cast<double>(store.score()), style);
    count.setFillGradient(eng::Gradient{eng::Color{1, 0.46f, 0, 1}, eng::Color{0.97f, 0.84f, 0.05f, 1}});
    count.setPosition(kCentreX, kCentreY + kCounterDY);
    count.setName("welcomeCounter");
    eng::NodeRef button = m_collect;
    count.setOnFinished([button] {
        if (auto* b = button.get()) b->setVisible(true);
    });
    m_counter = count.ref();
}

void OverlayWelcomeScreen::show(const eng::SceneEvent& e) {
    // Waiting for the second phase makes the ten seconds count from when the welcome is fully up.
    if (e.phase != eng::Phase::Did) return;
    // A welcome nobody collects goes by itself; the timer goes with the view, so it never closes what
    // comes after it.
    m_game.engine().timers().after(
        kLimitMs, [this] { close(false); }, view().ref());
}

void OverlayWelcomeScreen::close(bool keepHudDisabled) {
    // hideOverlay() is not told which overlay to hide, so the name is checked first: a late call
    // must not take down another overlay.
    if (m_closing || m_game.engine().scenes().overlayName() != kName) return;
    m_closing = true;
    HideOptions h;
    h.effect = eng::Effect::Fade;
    h.keepHudDisabled = keepHudDisabled;
    m_game.hideOverlay(h);
}

void OverlayWelcomeScreen::hide(const eng::SceneEvent& e) {
    if (e.phase == eng::Phase::Did) {
        hud::updateScore(m_game.bus(), hud::ScoreUpdate{std::nullopt, true});
        return;
    }
    hud::show(m_game.bus());
    if (!freeSpinsDue()) return;
    // Set before the grant is sent, so that nothing the send sets off can find the spins still due
    // and grant them twice.
    m_game.vars().set("isFirstRunFreeSpins", true);
    EventBus& bus = m_game.bus();
    // The callback captures the bus and not the scene, so it does not need the welcome to be there
    // when it is called.
    bus.send(machine::freeSpins(kFreeSpins, [&bus] { bus.send(machine::event(machine::kSpinEnded)); }));
}

} // namespace vm
