/*
 * Chooses the tournament rules named by the main configuration, installs them in the game and
 * registers the tournament end screen. The rules are installed before the screen is registered.
 */
#include "game/tournaments/installTournaments.h"

#include "engine/core/Log.h"
#include "game/app/game.h"
#include "game/configs/configMain.h"
#include "game/tournaments/overlayTournamentEnd.h"
#include "game/tournaments/scriptTournamentA.h"
#include "game/tournaments/scriptTournamentB.h"

namespace vm {

void registerTournamentScreens(Game& game) {
    game.registerScene(OverlayTournamentEnd::kName,
                       [](Game& g) { return std::make_unique<OverlayTournamentEnd>(g); });
}

void installTournamentRules(Game& game) {
    // Rules already installed stay, so a repeated call changes nothing.
    if (game.find<TournamentEngine>()) return;
    std::string script = game.configMain().tournamentScript();
    std::unique_ptr<TournamentEngine> rules;
    if (script == ScriptTournamentB::kName) {
        rules = std::make_unique<ScriptTournamentB>(game);
    } else {
        // An unknown name falls back to ScriptTournamentA with a warning.
        if (script != ScriptTournamentA::kName)
            eng::Log::warning("tournaments: rules " + script + " are not available; running " +
                              ScriptTournamentA::kName);
        rules = std::make_unique<ScriptTournamentA>(game);
    }
    // After a fallback the names differ, so only the warning is logged.
    if (rules->moduleName() == script) eng::Log::info("tournaments: running " + script);
    // Filed under the base type, the one that find() asks for above.
    game.install<TournamentEngine>(std::move(rules));
}

void installTournaments(Game& game) {
    installTournamentRules(game);
    registerTournamentScreens(game);
}

} // namespace vm
