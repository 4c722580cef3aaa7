#include "game/lobby/installLobby.h"

#include "game/app/game.h"
#include "game/lobby/lobbyNotice.h"
#include "game/lobby/overlayWelcomeScreen.h"
#include "game/lobby/sceneLobby.h"

namespace vm {

void installLobby(Game& game) {
    game.registerScene(OverlayWelcomeScreen::kName,
                       [](Game& g) { return std::make_unique<OverlayWelcomeScreen>(g); });
    game.registerScene(SceneMachineLocked::kName,
                       [](Game& g) { return std::make_unique<SceneMachineLocked>(g); });
    game.registerScene(SceneLobby::kName, [](Game& g) { return std::make_unique<SceneLobby>(g); });
    game.registerScene(SceneUserStats::kName, [](Game& g) { return std::make_unique<SceneUserStats>(g); });
}

} // namespace vm
