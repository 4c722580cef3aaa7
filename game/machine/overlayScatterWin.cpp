/*
 * Offers a choice between two pictures, coins or free spins, and passes the chosen one on.
 * create() works out both amounts and ties a tap on each picture to its own method. chooseCoins()
 * credits the store's journal, refreshes the score and hides the overlay, while chooseSpins()
 * sends the number of spins over the game's bus and leaves the change of overlay to the receiver.
 */
#include "game/machine/overlayScatterWin.h"

#include <cmath>

#include "engine/Engine.h"
#include "engine/display/Objects.h"
#include "engine/input/Events.h"
#include "game/app/game.h"
#include "game/app/utilities.h"
#include "game/configs/configFonts.h"
#include "game/core/sceneParams.h"
#include "game/hud/hudEvents.h"
#include "game/machine/machineEvents.h"
#include "game/store/storeTable.h"

namespace vm {

void OverlayScatterWin::create(const eng::SceneEvent& e) {
    const Value p = sceneParams(e);
    m_freeSpins = static_cast<int>(p["freeSpins"].asInt(10));
    double bet = p["betAmount"].asNumber(0);
    double rtp = p["rtp"].asNumber(4);
    // 10 spins at a bet of 50 with the default rtp of 4 are worth 10 x 50 x 4 = 2000 coins.
    // Without a bet the offer is 0.
    m_coins = m_freeSpins * bet * rtp;

    const std::string font = m_game.configFonts().get("scatterWin", 1);
    eng::TextStyle style{font, 30, eng::TextAlign::Center, 0};
    auto& credits = view().add<eng::Image>("slots/images/scatterWin/free-credits.png");
    credits.setPosition(640, 250);
    auto& creditsText = view().add<eng::Text>(numberText(m_coins) + " Coins", style);
    creditsText.setPosition(640, 250 + 35);
    auto& spins = view().add<eng::Image>("slots/images/scatterWin/free-spins.png");
    // Placed from the height of the first picture, so the two keep their distance if that picture
    // changes size.
    spins.setPosition(640, 250 + 25 + credits.height());
    auto& spinsText = view().add<eng::Text>(std::to_string(m_freeSpins) + " Spins", style);
    spinsText.setPosition(640, spins.y() + 35);

    credits.addTapListener([this, &credits](eng::TapEvent&) {
        // The listener goes before the choice is carried out, so a further tap on this picture
        // does not reach the method.
        credits.clearListeners();
        chooseCoins();
        return true;
    });
    spins.addTapListener([this, &spins](eng::TapEvent&) {
        spins.clearListeners();
        chooseSpins();
        return true;
    });
}

void OverlayScatterWin::chooseCoins() {
    if (m_coinsTaken) return;
    m_coinsTaken = true;
    StoreTable& store = m_game.store();
    CreditJournal& journal = store.journal();
    // The journal gets whole coins, so the amount is rounded here. The entry's id is built from
    // the spin count.
    journal.credit(grant::kScatterWin, std::llround(m_coins),
                   journal.uniqueId("scatterWin:" + std::to_string(store.stat("spins"))));
    // Sent after the credit, so whoever reads the balance in answer finds the new coins in it.
    hud::updateScore(m_game.bus(), {.glow = true});
    HideOptions h;
    h.keepHudDisabled = true;
    // The coins are already credited by now, so the player keeps them even if another overlay is
    // current and nothing is hidden.
    if (m_game.engine().scenes().overlayName() == kName) m_game.hideOverlay(h);
}

void OverlayScatterWin::chooseSpins() {
    if (m_spinsTaken) return;
    // Set before the message goes out, so a call made again while it is handled cannot grant the
    // spins twice.
    m_spinsTaken = true;
    m_game.bus().send(machine::freeSpins(m_freeSpins));
}

} // namespace vm
