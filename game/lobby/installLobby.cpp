#include "game/lobby/installLobby.h"

#include "game/app/game.h"
#include "game/lobby/bonuses/horizontalWheel/sceneBonus.h"
#include "game/lobby/bonuses/verticalWheel/sceneBonus.h"
#include "game/lobby/lobbyNotice.h"
#include "game/lobby/overlayWelcomeScreen.h"
#include "game/lobby/sceneBonusWin.h"
#include "game/services/utilityHouseAd.h"

namespace vm {

void installLobby(Game& game) {
    // The maker's other apps, for the promotion strip and the machine row.
    game.install(std::make_unique<UtilityHouseAd>(game));
    game.registerScene(OverlayWelcomeScreen::kName,
                       [](Game& g) { return std::make_unique<OverlayWelcomeScreen>(g); });
    game.registerScene(SceneMachineLocked::kName,
                       [](Game& g) { return std::make_unique<SceneMachineLocked>(g); });
    game.registerScene(SceneUserStats::kName, [](Game& g) { return std::make_unique<SceneUserStats>(g); });
    game.registerScene(horizontalWheel::SceneBonus::kName,
                       [](Game& g) { return std::make_unique<horizontalWheel::SceneBonus>(g); });
    game.registerScene(verticalWheel::SceneBonus::kName,
                       [](Game& g) { return std::make_unique<verticalWheel::SceneBonus>(g); });
    game.registerScene(SceneBonusWin::kName, [](Game& g) { return std::make_unique<SceneBonusWin>(g); });
}

} // namespace vm
