#include "game/app/gameModules.h"

#include "game/app/Game.h"

namespace vm {

void installGameModules(Game& game) {
    // The shell's own modules (stores, configuration, toasts, popups, server calls, analytics, the load
    // screen) are made by Game itself; subsystems built on it are installed here, e.g.
    //   game.install(std::make_unique<CoreHud>(game));
    (void)game;
}

} // namespace vm
