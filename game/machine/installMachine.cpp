/*
 * Fills the game's scene table for the machine part of the program. Shared modules go in first,
 * then each scene class is paired with its own kName and a factory that builds it from the Game it
 * is handed. Other code opens these scenes by name through the game, so the names are the only
 * link between the opener and the class registered here.
 */
#include "game/machine/installMachine.h"

#include "game/app/game.h"
#include "game/machine/machineModules.h"
#include "game/machine/overlayBonus.h"
#include "game/machine/overlayBonusWinnings.h"
#include "game/machine/overlayBonuses.h"
#include "game/machine/overlayFiveOfKind.h"
#include "game/machine/overlayFreeSpins.h"
#include "game/machine/overlayFreeSpinsWinnings.h"
#include "game/machine/overlayPayLines.h"
#include "game/machine/overlayPayTable.h"
#include "game/machine/overlayRules.h"
#include "game/machine/overlayScatterWin.h"
#include "game/machine/sceneMachine.h"
#include "game/machine/sceneSwapMachine.h"

namespace vm {

// A name has to agree with the string its opener uses: the machine scene opens the bonus
// announcement as the literal "overlayBonus", so changing OverlayBonus::kName alone would leave
// that call without its scene.
void installMachine(Game& game) {
    // The returned references are dropped on purpose; the call is made for its side effect of
    // installing whatever is still absent, and later calls find the same modules.
    machineModules(game);
    game.registerScene(SceneMachine::kName, [](Game& g) { return std::make_unique<SceneMachine>(g); });
    game.registerScene(OverlayFiveOfKind::kName,
                       [](Game& g) { return std::make_unique<OverlayFiveOfKind>(g); });
    game.registerScene(OverlayScatterWin::kName,
                       [](Game& g) { return std::make_unique<OverlayScatterWin>(g); });
    game.registerScene(OverlayFreeSpins::kName,
                       [](Game& g) { return std::make_unique<OverlayFreeSpins>(g); });
    game.registerScene(OverlayFreeSpinsWinnings::kName,
                       [](Game& g) { return std::make_unique<OverlayFreeSpinsWinnings>(g); });
    game.registerScene(OverlayBonuses::kName, [](Game& g) { return std::make_unique<OverlayBonuses>(g); });
    game.registerScene(OverlayRules::kName, [](Game& g) { return std::make_unique<OverlayRules>(g); });
    game.registerScene(OverlayPayTable::kName, [](Game& g) { return std::make_unique<OverlayPayTable>(g); });
    game.registerScene(OverlayPayLines::kName, [](Game& g) { return std::make_unique<OverlayPayLines>(g); });
    // The bonus game: its announcement, the scene that slides one machine out and the next in, and
    // its winnings.
    game.registerScene(OverlayBonus::kName, [](Game& g) { return std::make_unique<OverlayBonus>(g); });
    // Both ends of the bonus game go through this scene: the announcement swaps to the bonus
    // machine and the winnings overlay swaps back.
    game.registerScene(SceneSwapMachine::kName,
                       [](Game& g) { return std::make_unique<SceneSwapMachine>(g); });
    game.registerScene(OverlayBonusWinnings::kName,
                       [](Game& g) { return std::make_unique<OverlayBonusWinnings>(g); });
}

} // namespace vm
