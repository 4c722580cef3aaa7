/*
 * Registers a factory under the scene's name, so the game can build the user selection itself.
 */
#include "game/login/installLogin.h"

#include <memory>

#include "game/app/game.h"
#include "game/login/sceneSelectUser.h"

namespace vm {

void installLogin(Game& game) {
    game.registerScene(SceneSelectUser::kName, [](Game& g) { return std::make_unique<SceneSelectUser>(g); });
}

} // namespace vm
