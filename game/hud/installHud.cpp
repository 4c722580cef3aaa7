/*
 * Wires the HUD modules into the game. The two flight scripts are made first because the bar takes
 * references to both, and the level script takes a reference to the bar. Two bus listeners then
 * forward their messages to the bar and the level script, and the overlays and scenes are
 * registered as factories.
 */
#include "game/hud/installHud.h"

#include <memory>

#include "game/app/game.h"
#include "game/devtools/utilityDebugger.h"
#include "game/hud/coreHud.h"
#include "game/hud/scenes/overlayLevelUp.h"
#include "game/hud/scenes/overlayMenu.h"
#include "game/hud/scenes/sceneProfile.h"
#include "game/hud/scenes/sceneSettings.h"
#include "game/hud/scenes/webWindow.h"
#include "game/hud/scripts/scriptCoinAnimate.h"
#include "game/hud/scripts/scriptDiamondAnimate.h"
#include "game/hud/scripts/scriptLevel.h"

namespace vm {

void installHud(Game& game) {
    // The bar borrows the flights and the level logic borrows the bar, so they go in that order and
    // leave in the reverse one.
    auto& coins = game.install(std::make_unique<ScriptCoinAnimate>(game.engine(), game.store()));
    auto& diamonds = game.install(std::make_unique<ScriptDiamondAnimate>(game.engine()));
    auto& hud = game.install(std::make_unique<CoreHud>(game, coins, diamonds));
    auto& level = game.install(std::make_unique<ScriptLevel>(game, hud));

    // Both handlers hold plain references, so the installed modules must outlive any message sent
    // to these listeners. They return the module's Value, which is how a query such as
    // hud::readScore gets its answer.
    game.bus().listen(CoreHud::kListener, [&hud](const Event& e) { return hud.hudListener(e); });
    game.bus().listen(ScriptLevel::kListener, [&level](const Event& e) { return level.levelListener(e); });
    // Registering stores only a way to build the scene: each call of the factory makes a new
    // object.
    game.registerScene(OverlayLevelUp::kName, [](Game& g) { return std::make_unique<OverlayLevelUp>(g); });
    game.registerScene(OverlayMenu::kName, [](Game& g) { return std::make_unique<OverlayMenu>(g); });
    game.registerScene(SceneProfile::kName, [](Game& g) { return std::make_unique<SceneProfile>(g); });
    game.install(std::make_unique<WebWindow>(game)).install();
    game.registerScene(SceneSettings::kName, [](Game& g) { return std::make_unique<SceneSettings>(g); });
    // Reached only through the menu's debug-mode entry.
    game.registerScene(UtilityDebugger::kName, [](Game& g) { return std::make_unique<UtilityDebugger>(g); });
}

} // namespace vm
