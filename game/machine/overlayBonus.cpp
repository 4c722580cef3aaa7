/*
 * Shows one picture, waits, then hands over to the swap scene. The destination is fully worked out
 * in create and travels inside the timer's callback.
 */
#include "game/machine/overlayBonus.h"

#include "engine/Engine.h"
#include "engine/anim/Timers.h"
#include "engine/display/Objects.h"
#include "game/app/game.h"
#include "game/core/sceneParams.h"
#include "game/machine/sceneSwapMachine.h"

namespace vm {

void OverlayBonus::create(const eng::SceneEvent& e) {
    const Value p = sceneParams(e);
    auto& picture = view().add<eng::Image>(kPicture);
    picture.setPosition(640, 360 - 75);
    SwapTo to;
    to.machineName = "bonusMachine";
    to.isBonusMachine = true;
    // The caller's number wins, so a resumed bonus game with 4 spins left plays 4.
    to.freeSpins = static_cast<int>(p["freeSpins"].asInt(kFreeSpins));
    to.returnBackground = p["returnBackground"].asNode();
    m_game.engine().timers().after(
        kShowMs,
        [this, to] {
            // Another overlay may have taken this one's place meanwhile; that one is not hidden,
            // but the swap still happens.
            if (m_game.engine().scenes().overlayName() == kName) m_game.hideOverlay();
            SceneSwapMachine::go(m_game, to);
        },
        view().ref());
}

} // namespace vm
