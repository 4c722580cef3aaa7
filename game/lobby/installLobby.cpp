#include "game/lobby/installLobby.h"

#include "game/app/game.h"
#include "game/lobby/bonuses/horizontalWheel/sceneBonus.h"
#include "game/lobby/bonuses/verticalWheel/sceneBonus.h"
#include "game/lobby/lobbyNotice.h"
#include "game/lobby/overlayWelcomeScreen.h"
#include "game/lobby/sceneBonusWin.h"
#include "game/lobby/sceneLobby.h"
#include "game/lobby/scripts/scriptConsecutiveDays.h"
#include "game/lobby/scripts/scriptFbIncentive.h"
#include "game/lobby/scripts/scriptFreeCoins.h"
#include "game/services/utilityHouseAd.h"

namespace vm {

void installLobby(Game& game) {
    // The maker's other apps, for the promotion strip and the machine row.
    game.install(std::make_unique<UtilityHouseAd>(game));
    game.registerScene(OverlayWelcomeScreen::kName,
                       [](Game& g) { return std::make_unique<OverlayWelcomeScreen>(g); });
    game.registerScene(SceneMachineLocked::kName,
                       [](Game& g) { return std::make_unique<SceneMachineLocked>(g); });
    game.registerScene(SceneLobby::kName, [](Game& g) { return std::make_unique<SceneLobby>(g); });
    game.registerScene(SceneUserStats::kName, [](Game& g) { return std::make_unique<SceneUserStats>(g); });
    game.registerScene(horizontalWheel::SceneBonus::kName,
                       [](Game& g) { return std::make_unique<horizontalWheel::SceneBonus>(g); });
    game.registerScene(verticalWheel::SceneBonus::kName,
                       [](Game& g) { return std::make_unique<verticalWheel::SceneBonus>(g); });
    game.registerScene(SceneBonusWin::kName, [](Game& g) { return std::make_unique<SceneBonusWin>(g); });
    // The free-coins meter: the lobby's theme makes it on each arrival and talks to it over the bus.
    auto& meter = game.install(std::make_unique<ScriptFreeCoins>(game));
    game.bus().listen(ScriptFreeCoins::kListener,
                      [&meter](const Event& e) { return meter.freeCoinListener(e); });
    // The run of days is brought up to date once per start-up, the store being loaded by now; the
    // lobby bonus reads its multiplier.
    game.install(std::make_unique<ScriptConsecutiveDays>(game)).determineDays();
    // The social page's reward: the strip offers it, the lobby pays it as the app resumes.
    game.install(std::make_unique<ScriptFbIncentive>(game));
}

} // namespace vm
