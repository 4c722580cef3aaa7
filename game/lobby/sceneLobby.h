#pragma once
// sceneLobby: the lobby of lobby mode, a thin host around its theme (coreTheme of themeFull). It shows
// the user selection on a first run, refreshes the HUD and checks the lobby bonus on every other
// arrival, opens the lobby's notices and bonus wheels, and goes to the machine the player taps. Other
// modules reach it through "lobbyListener" (lobbyEvents.h); it also hears the app's lifecycle events
// ("onSystemEvent") from its first show to the end of the run.
#include <memory>

#include "engine/scene/Scene.h"
#include "game/core/callbacks.h"
#include "game/core/eventBus.h"
#include "game/core/listenerTable.h"
#include "game/lobby/bonuses/bonusPrize.h"
#include "game/lobby/scripts/scriptLobbyBonus.h"

namespace vm {

class Game;
class CoreTheme;

class SceneLobby : public eng::Scene, public BonusParent {
  public:
    static constexpr const char* kName = "sceneLobby";
    static constexpr const char* kSelectUser = "sceneSelectUser";
    static constexpr double kMachineFadeMs = 400;
    static constexpr double kNoticeSlideMs = 200;

    explicit SceneLobby(Game& game);
    ~SceneLobby() override;

    void create(const eng::SceneEvent& e) override;
    void show(const eng::SceneEvent& e) override;
    void hide(const eng::SceneEvent& e) override;
    void destroy(const eng::SceneEvent& e) override;

    // The player goes on from a bonus win: the miniature reels spin again.
    void resume() override;

    Value lobbyListener(const Event& e);
    Value onSystemEvent(const Event& e);

    CoreTheme* theme() const { return m_theme.get(); }
    // The overlay name of the wheel "checkBonus" showed last ("" before the first).
    const std::string& lastBonus() const { return m_lastBonus; }

  private:
    static const ListenerTable<SceneLobby>& table();
    Value onChangeUser(const Event& e);
    Value onCheckBonus(const Event& e);
    Value onUpdateBonus(const Event& e);
    Value onShowStats(const Event& e);
    Value onMachineLocked(const Event& e);
    Value onGotoMachine(const Event& e);
    Value onOverlayClosed(const Event& e);

    Game& m_game;
    ScriptLobbyBonus m_bonus;
    std::unique_ptr<CoreTheme> m_theme;
    std::string m_lastBonus;
    bool m_listening = false;
    AliveToken m_alive; // last: gone first, so no late answer reaches a lobby being taken down
};

} // namespace vm
