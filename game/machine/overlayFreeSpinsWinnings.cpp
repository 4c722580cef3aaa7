/*
 * Shows the total of a free-spins run on a plate with a running count and two coin emitters.
 * create() reads the amount and builds the plate through a helper that other overlays can share.
 * show() decides how long it stays, leave() asks the game to hide it, and hide() runs the
 * continuation. The emitters belong to the machine's particle module, so destroy() has to remove
 * them by id.
 */
#include "game/machine/overlayFreeSpinsWinnings.h"

#include <tuple>

#include "engine/Engine.h"
#include "engine/anim/Timers.h"
#include "engine/display/Objects.h"
#include "game/app/game.h"
#include "game/configs/configFonts.h"
#include "game/core/eventBus.h"
#include "game/core/sceneParams.h"
#include "game/machine/coinCountUp.h"
#include "game/machine/machineModules.h"
#include "game/toolkit/utilityParticleEmitter.h"

namespace vm {

// Whoever calls this must later destroy the emitters "partMega" and "partMegaR", since they are
// registered by id in the shared particle module and the returned reference covers just the count.
eng::NodeRef buildWinningsPlate(Game& game, eng::Group& view, const char* picture, double amount) {
    UtilityParticleEmitter& pe = machineModules(game).particles;
    // The two x values lie just outside a screen 1280 wide, so the coins enter from beyond both
    // edges.
    for (auto [id, file, x] :
         {std::tuple{"partMega", "coinSpit", -10.f}, std::tuple{"partMegaR", "coinSpitR", 1285.f}}) {
        ParticleEmitterOptions o;
        o.filePath = "slots/images/particles/";
        o.fileName = file;
        o.id = id;
        o.x = x;
        o.y = 360;
        o.maxParticles = 100;
        o.parent = &view;
        pe.newEmitter(o);
        pe.start(id);
    }
    auto& bg = view.add<eng::Image>(picture);
    bg.setPosition(640, 360 - 30);

    eng::TextStyle style{game.configFonts().get("machine", 1), 100, eng::TextAlign::Left, 0};
    auto& count = view.add<CoinCountUp>(game.engine().timers(), game.engine().tweens(), amount, style);
    count.setFillGradient(eng::Gradient{eng::Color{1, 0.46f, 0, 1}, eng::Color{0.97f, 0.84f, 0.05f, 1}});
    // Anchored at its left edge, the number keeps its start at x = 600 and grows to the right as
    // digits are added.
    count.setAnchor(0, 0.5f);
    count.setPosition(640 - 40, 360 - 30);
    return count.ref();
}

CoinCountUp* OverlayFreeSpinsWinnings::countUp() const { return m_count.as<CoinCountUp>(); }

void OverlayFreeSpinsWinnings::create(const eng::SceneEvent& e) {
    const Value p = sceneParams(e);
    m_onComplete = continuation(p["onComplete"]);
    m_winAmount = p["winAmount"].asNumber(0);

    m_count = buildWinningsPlate(m_game, view(), "slots/images/overlay/freeSpinsWinningsBG.png", m_winAmount);
}

void OverlayFreeSpinsWinnings::show(const eng::SceneEvent& e) {
    // The stay is measured from the moment the overlay is fully shown, so its entry effect does
    // not shorten it.
    if (e.phase != eng::Phase::Did) return;
    if (m_winAmount > 0)
        m_game.engine().timers().after(
            kStayMs, [this] { leave(); }, view().ref());
    else
        leave();
}

void OverlayFreeSpinsWinnings::leave() {
    // A second call does nothing, so one overlay cannot ask to be hidden twice.
    if (m_leaving) return;
    m_leaving = true;
    // If another overlay is current by now, hiding would close that one.
    if (m_game.engine().scenes().overlayName() != kName) return;
    HideOptions h;
    h.effect = eng::Effect::Fade;
    h.keepHudDisabled = true;
    m_game.hideOverlay(h);
}

void OverlayFreeSpinsWinnings::hide(const eng::SceneEvent& e) {
    if (e.phase == eng::Phase::Did) m_onComplete();
}

void OverlayFreeSpinsWinnings::destroy(const eng::SceneEvent&) {
    // The ids must match those started in buildWinningsPlate().
    UtilityParticleEmitter& pe = machineModules(m_game).particles;
    pe.destroy("partMega");
    pe.destroy("partMegaR");
}

} // namespace vm
