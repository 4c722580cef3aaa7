#include "game/app/gameModules.h"

#include <memory>

#include "game/app/game.h"
#include "game/hud/installHud.h"
#include "game/lobby/installLobby.h"
#include "game/login/installLogin.h"
#include "game/machine/installMachine.h"
#include "game/machine/sceneMachine.h"
#include "game/services/utilityAdClass.h"
#include "game/tournaments/installTournaments.h"

namespace vm {

void installGameModules(Game& game) {
    // The shell's own modules (stores, configuration, toasts, popups, server calls, analytics, the load
    // screen) are made by Game itself; the subsystems built on it come here, in the order they need
    // each other: the HUD bar and the level logic first, as every screen sends them events.
    installHud(game);
    // The machine scene and its overlays, with the reel, payout, sound and effect modules it leans on.
    installMachine(game);
    // The lobby, its notices, its free-coins meter and run of days, the bonus wheels and the bonus win,
    // and the first-run welcome.
    installLobby(game);
    // The user selection that lobby mode shows on a first run and on the menu's Change User.
    installLogin(game);
    // The tournament rules named by the configuration; the machine scene sends them its spins. They
    // read the tournaments settings when made, so they are made with the first machine scene: by then
    // the load screen has merged the remote configuration, and an override of the rules applies.
    registerTournamentScreens(game);
    game.registerScene(SceneMachine::kName, [](Game& g) {
        installTournamentRules(g);
        // The ad module, and with it every ad network, starts with the first machine scene.
        if (!g.find<UtilityAdClass>()) g.install(std::make_unique<UtilityAdClass>(g));
        return std::make_unique<SceneMachine>(g);
    });
}

} // namespace vm
