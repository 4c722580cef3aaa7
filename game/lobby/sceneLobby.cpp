#include "game/lobby/sceneLobby.h"

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/input/Events.h"
#include "engine/scene/SceneManager.h"
#include "game/app/game.h"
#include "game/app/systemEvents.h"
#include "game/configs/configMain.h"
#include "game/hud/hudEvents.h"
#include "game/lobby/lobbyEvents.h"
#include "game/lobby/lobbyNotice.h"
#include "game/lobby/scripts/scriptFbIncentive.h"
#include "game/lobby/themeFull/coreTheme.h"
#include "game/services/utilityHouseAd.h"

namespace vm {

const ListenerTable<SceneLobby>& SceneLobby::table() {
    static const ListenerTable<SceneLobby> t{
        {lobby::kChangeUser, &SceneLobby::onChangeUser},
        {lobby::kCheckBonus, &SceneLobby::onCheckBonus},
        {lobby::kUpdateBonus, &SceneLobby::onUpdateBonus},
        {lobby::kShowStats, &SceneLobby::onShowStats},
        {lobby::kMachineLocked, &SceneLobby::onMachineLocked},
        {lobby::kGotoMachine, &SceneLobby::onGotoMachine},
        {lobby::kOverlayClosed, &SceneLobby::onOverlayClosed},
    };
    return t;
}

SceneLobby::SceneLobby(Game& game) : m_game(game), m_bonus(game) {}

// The scene manager may free the scene after the game has gone (at the end of the run), so the game is
// left alone here; destroy() releases what the lobby holds while the game lives.
SceneLobby::~SceneLobby() = default;

void SceneLobby::create(const eng::SceneEvent&) {
    const std::string theme = m_game.configMain().lobbyTheme();
    if (theme != "themeFull")
        eng::Log::warning("lobby: there is no theme " + theme + "; the lobby shows themeFull");
    m_theme = std::make_unique<CoreTheme>(m_game);
    m_theme->create(view());
    // The maker's other apps come with the surveys file, fetched once a run; the strip is made again
    // when it has come, so that its advert card shows.
    if (UtilityHouseAd* ads = m_game.find<UtilityHouseAd>())
        ads->refreshSurveys(m_alive.guard<bool>([this](bool applied) {
            if (applied && m_theme) m_theme->updateScrollMenu();
        }));
    m_game.bus().listen(lobby::kListener, [this](const Event& e) { return lobbyListener(e); });
    m_game.bus().listen(systemEvent::kListener, [this](const Event& e) { return onSystemEvent(e); });
    m_listening = true;
}

void SceneLobby::show(const eng::SceneEvent& e) {
    if (!m_theme) return;
    if (e.phase == eng::Phase::Will) {
        // The theme shows first: its show sets the miniature reels going, and a bonus found due on
        // arrival holds them again while its wheel is up.
        m_theme->show();
        eng::Values& vars = m_game.vars();
        if (vars.flag("isFirstRun")) {
            vars.set("isFirstRun", false);
            m_theme->pauseParticles();
            // The user selection sends "changeUser" when it closes; without it the lobby goes on as on
            // any other arrival.
            OverlayWrapOptions o;
            o.fadeBackground = true;
            o.isModal = true;
            if (!m_game.hasScene(kSelectUser) || !m_game.showOverlay(kSelectUser, std::move(o))) {
                eng::Log::info(
                    "lobby: no user selection is installed; the lobby opens for the stored player");
                lobby::changeUser(m_game.bus());
            }
        } else {
            lobby::changeUser(m_game.bus());
        }
    } else {
        m_theme->startParticles();
        // The machine left behind is freed and built afresh on the next visit.
        manager().removeScene("sceneMachine");
    }
}

void SceneLobby::hide(const eng::SceneEvent& e) {
    if (!m_theme || e.phase != eng::Phase::Will) return;
    m_theme->hide();
    m_theme->pauseParticles();
    hud::hide(m_game.bus());
}

void SceneLobby::destroy(const eng::SceneEvent&) {
    if (m_listening) {
        m_game.bus().remove(lobby::kListener);
        m_game.bus().remove(systemEvent::kListener);
        m_listening = false;
    }
    if (m_theme) m_theme->destroy();
    m_theme.reset();
}

void SceneLobby::resume() {
    if (m_theme) m_theme->resume();
}

Value SceneLobby::lobbyListener(const Event& e) { return table().dispatch(*this, e); }

Value SceneLobby::onSystemEvent(const Event& e) {
    if (e.intent != eng::kApplicationResume || !m_theme) return {};
    // A visit to the social page pays on the way back (once its wait is over); the strip is then made
    // again, so that a card whose offer has been taken is gone.
    if (m_game.vars().has(ScriptFbIncentive::kLikeUs))
        if (ScriptFbIncentive* fb = m_game.find<ScriptFbIncentive>()) fb->onApplicationResume();
    m_theme->updateScrollMenu();
    return {};
}

Value SceneLobby::onChangeUser(const Event&) {
    if (m_theme) m_theme->changeUser();
    hud::updateAll(m_game.bus());
    hud::show(m_game.bus());
    lobby::checkBonus(m_game.bus());
    return {};
}

Value SceneLobby::onCheckBonus(const Event& e) {
    // One overlay at a time: a wheel shown now would put away the one that is up (the user selection,
    // whose close hands the lobby its player; a notice; the bonus win before its Continue). A due bonus
    // stays due for the next check.
    const std::string& up = m_game.currentOverlay();
    if (!up.empty()) {
        eng::Log::info("lobby: " + up + " is up; the bonus is not checked now");
        return {};
    }
    const bool due = m_bonus.check();
    if (!due && !e.params[lobby::kForceBonus].truthy()) return {};
    const std::vector<std::string> bonuses = m_game.configMain().lobbyBonuses();
    if (bonuses.empty()) {
        eng::Log::warning("lobby: the configuration names no bonus wheel; no bonus is shown");
        return {};
    }
    const std::string name =
        bonuses[static_cast<size_t>(m_game.random().upTo(static_cast<int64_t>(bonuses.size())) - 1)] +
        "/sceneBonus";
    if (m_theme) m_theme->pause();
    if (!m_game.hasScene(name)) {
        eng::Log::warning("lobby: the bonus wheel " + name +
                          " is not installed; the lobby goes on without it");
        if (m_theme) m_theme->resume();
        return {};
    }
    OverlayWrapOptions o;
    o.fadeBackground = true;
    o.isModal = true;
    m_lastBonus = name;
    m_game.showOverlay(name, std::move(o));
    return {};
}

Value SceneLobby::onUpdateBonus(const Event&) {
    hud::ScoreUpdate glow;
    glow.glow = true;
    hud::updateScore(m_game.bus(), glow);
    m_bonus.updateTimer(ScriptLobbyBonus::kEverySeconds);
    return {};
}

namespace {
// A notice sliding down over the lobby; one that is not installed would leave the tiles waiting for its
// close, so the theme is told at once.
void showNotice(Game& game, CoreTheme* theme, const char* name, Value params) {
    OverlayWrapOptions o;
    o.fadeBackground = true;
    o.isModal = true;
    o.effect = eng::Effect::SlideDown;
    o.timeMs = SceneLobby::kNoticeSlideMs;
    o.params = std::move(params);
    if (!game.showOverlay(name, std::move(o)) && theme) theme->overlayClosed();
}
} // namespace

Value SceneLobby::onShowStats(const Event& e) {
    const Value& name = e.params[lobby::kMachineName];
    showNotice(m_game, m_theme.get(), SceneUserStats::kName,
               Value::record({{lobby::kMachineName, name.isString() ? name : Value(false)}}));
    return {};
}

Value SceneLobby::onMachineLocked(const Event& e) {
    showNotice(m_game, m_theme.get(), SceneMachineLocked::kName,
               Value::record({{lobby::kLevelToUnlock, e.params[lobby::kLevelToUnlock]}}));
    return {};
}

Value SceneLobby::onGotoMachine(const Event& e) {
    SceneChangeOptions go;
    go.effect = eng::Effect::Fade;
    go.timeMs = kMachineFadeMs;
    go.params.set(lobby::kMachineName, e.params[lobby::kMachineName]);
    go.params.set(lobby::kIsDLC, e.params[lobby::kIsDLC].asBool());
    m_game.gotoScene("sceneMachine", std::move(go));
    return {};
}

Value SceneLobby::onOverlayClosed(const Event&) {
    if (m_theme) m_theme->overlayClosed();
    return {};
}

} // namespace vm
