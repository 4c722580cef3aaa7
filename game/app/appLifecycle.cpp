/*
 * Reacts to the platform's suspend, exit, start and resume events and runs the two-press way out
 * of the game. The constructor hooks both listeners into the engine's input and the destructor
 * unhooks them. A system event is forwarded to the bus first, then handled here. Key releases work
 * through one armed flag: the first sets it and starts a timer, and another before the timer fires
 * leaves the scene or the game.
 */
#include "game/app/appLifecycle.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "engine/Engine.h"
#include "engine/core/Log.h"
#include "engine/services/Device.h"
#include "game/app/game.h"
#include "game/app/systemEvents.h"
#include "game/configs/configMain.h"
#include "game/devtools/utilityDebugger.h"
#include "game/machine/machineEvents.h"
#include "game/services/notificationEvents.h"
#include "game/store/storeTable.h"

#include <nlohmann/json.hpp>

namespace vm {

namespace {
std::string lower(std::string s) {
    // The unsigned char parameter matters: std::tolower is undefined for negative values other
    // than EOF.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}
} // namespace

AppLifecycle::AppLifecycle(Game& game, int64_t sessionStart) : m_game(game), m_sessionStart(sessionStart) {
    auto& input = game.engine().input();
    m_systemListener = input.addSystemListener([this](const eng::SystemEvent& e) { onSystemEvent(e.type); });
    m_keyListener = input.addKeyListener([this](const eng::KeyEvent& e) { return onKey(e); });
}

AppLifecycle::~AppLifecycle() {
    auto& input = m_game.engine().input();
    input.removeSystemListener(m_systemListener);
    input.removeKeyListener(m_keyListener);
    // The timer's callback writes to this object, so a pending one must not outlive it.
    if (m_disarmTimer) m_game.engine().timers().cancel(m_disarmTimer);
}

void AppLifecycle::onSystemEvent(const std::string& type) {
    systemEvent::forward(m_game.bus(), type);
    if (type == eng::kApplicationSuspend || type == eng::kApplicationExit) {
        saveSessionLength();
    } else if (type == eng::kApplicationStart) {
        notification::destroyLocal(m_game.bus());
    } else if (type == eng::kApplicationResume) {
        m_game.bus().send(machine::event(machine::kStartTimers));
    }
}

void AppLifecycle::saveSessionLength() {
    // Suspending goes on whatever happens here.
    try {
        StoreTable& store = m_game.store();
        if (!store.data().contains("stats") || !store.data()["stats"].is_object()) return;
        // Counted from the fixed session start, time in the background included: with a start at
        // 1000, a suspend at 1300 stores 300 and a later one at 1900 stores 900.
        int64_t length = m_game.appNow() - m_sessionStart;
        m_game.print({"sessionLength", length});
        store.setStat("previousSessionLength", length);
        if (!store.save())
            eng::Log::warning("session length " + std::to_string(length) + " s could not be saved");
    } catch (const std::exception& e) {
        eng::Log::warning(std::string("session length not saved: ") + e.what());
    } catch (...) {
        eng::Log::warning("session length not saved");
    }
}

bool AppLifecycle::onKey(const eng::KeyEvent& e) {
    if (e.phase != eng::KeyPhase::Up) return false;
    std::string name = lower(e.keyName);
    // The three keys are interchangeable, so back followed by home also counts as a double press.
    if (name != "back" && name != "menu" && name != "home") return false;
    // The debugger closes on back itself; leaving the app from under it would lose what it shows.
    if (m_game.currentOverlay() == UtilityDebugger::kName) return false;
    if (m_exitArmed) {
        exitAction();
        return true;
    }
    m_exitArmed = true;
    m_game.showToast(kExitHint, kExitWindowMs);
    m_disarmTimer = m_game.engine().timers().after(kExitWindowMs, [this] {
        m_exitArmed = false;
        // Forget the fired timer, so the destructor does not cancel an id that is no longer
        // pending.
        m_disarmTimer = {};
    });
    return true;
}

void AppLifecycle::exitAction() {
    const std::string& scene = m_game.currentScene();
    // In "single" mode the game closes from whatever scene is current; otherwise only the lobby
    // closes it, the machine scene returns to the lobby, and other scenes ignore the request.
    if (scene == "sceneLobby" || m_game.configMain().mode() == "single") {
        notification::destroyLocal(m_game.bus());
        notification::createLocal(m_game.bus());
        m_game.engine().device().requestClose();
    } else if (scene == "sceneMachine") {
        m_game.gotoScene("sceneLobby");
    }
}

} // namespace vm
