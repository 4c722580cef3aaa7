/*
 * Runs as a chain of scene phases: create builds the plate, the end of show starts the stay timer,
 * the timer hides the overlay, and the end of hide starts the swap back. The swap hangs on the
 * hide phase and not on the timer, so closing the overlay by another route also returns the
 * player.
 */
#include "game/machine/overlayBonusWinnings.h"

#include "engine/Engine.h"
#include "engine/anim/Timers.h"
#include "engine/display/Objects.h"
#include "game/app/game.h"
#include "game/core/sceneParams.h"
#include "game/machine/coinCountUp.h"
#include "game/machine/machineModules.h"
#include "game/machine/overlayFreeSpinsWinnings.h"
#include "game/machine/sceneSwapMachine.h"
#include "game/toolkit/utilityParticleEmitter.h"

namespace vm {

CoinCountUp* OverlayBonusWinnings::countUp() const { return m_count.as<CoinCountUp>(); }

// Static, so the return can be started without an overlay instance. The target is the game
// variable machineName, with "vellamire" used when it is not set.
void OverlayBonusWinnings::goBack(Game& game, eng::NodeRef background) {
    SwapTo to;
    to.machineName = game.vars().text("machineName", "vellamire");
    to.fromBonusMachine = true;
    to.returnBackground = std::move(background);
    SceneSwapMachine::go(game, to);
}

void OverlayBonusWinnings::create(const eng::SceneEvent& e) {
    const Value p = sceneParams(e);
    m_winAmount = p["winAmount"].asNumber(0);
    m_returnBackground = p["returnBackground"].asNode();
    m_leaving = false;

    // The plate of the free-spin winnings, with the bonus game's picture.
    m_count = buildWinningsPlate(m_game, view(), kPicture, m_winAmount);
}

void OverlayBonusWinnings::show(const eng::SceneEvent& e) {
    // Counting starts once the overlay is fully shown, so the transition does not eat into the
    // five seconds.
    if (e.phase != eng::Phase::Did) return;
    m_game.engine().timers().after(
        kStayMs,
        [this] {
            // Does nothing if the overlay is already leaving or another one has replaced it, which
            // would otherwise be hidden in its stead.
            if (m_leaving || m_game.engine().scenes().overlayName() != kName) return;
            m_leaving = true;
            HideOptions h;
            h.effect = eng::Effect::Fade;
            // The swap follows directly, so the HUD stays disabled across the gap.
            h.keepHudDisabled = true;
            m_game.hideOverlay(h);
        },
        view().ref());
}

void OverlayBonusWinnings::hide(const eng::SceneEvent& e) {
    if (e.phase != eng::Phase::Did) return;
    goBack(m_game, m_returnBackground);
    m_returnBackground = {};
}

void OverlayBonusWinnings::destroy(const eng::SceneEvent&) {
    // The emitters live in the game's shared particle module, not in this view, so they are
    // destroyed by name here.
    UtilityParticleEmitter& pe = machineModules(m_game).particles;
    pe.destroy("partMega");
    pe.destroy("partMegaR");
}

} // namespace vm
