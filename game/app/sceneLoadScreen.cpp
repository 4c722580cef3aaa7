/*
 * Runs the start-up steps behind a splash picture and then hands over to the lobby or straight to
 * a machine. The first finished show() sets a timer, whose callback enters next(); that runs one
 * entry of m_steps and calls itself until the count is passed, then leave() changes the scene. The
 * steps share the store, the game's variables and the configuration, so their order matters: the
 * merge must precede the small pictures and leave(), which read the merged configuration.
 */
#include "game/app/sceneLoadScreen.h"

#include <exception>

#include <nlohmann/json.hpp>

#include "engine/Engine.h"
#include "engine/anim/Timers.h"
#include "engine/core/Log.h"
#include "engine/display/Objects.h"
#include "engine/display/Stage.h"
#include "engine/services/Files.h"
#include "game/app/game.h"
#include "game/app/utilities.h"
#include "game/configs/configMain.h"
#include "game/configs/configMerge.h"
#include "game/core/sceneParams.h"
#include "game/hud/hudEvents.h"
#include "game/services/utilityAnalytics.h"
#include "game/services/utilityNetworkCalls.h"
#include "game/slots/machineLoader.h"
#include "game/store/storeTable.h"

namespace vm {

// The order is the start-up order, and the small pictures must stay last, since next() drops the
// final entry outside lobby mode. The lambdas hold this, so the scene must stay at its address.
SceneLoadScreen::SceneLoadScreen(Game& game) : m_game(game) {
    m_steps = {[this] { stepAnalytics(); },    [this] { stepNotification(); }, [this] { stepRestore(); },
               [this] { stepRemoteConfig(); }, [this] { stepMerge(); },        [this] { stepSmallImages(); }};
}

void SceneLoadScreen::create(const eng::SceneEvent& e) {
    float w = m_game.engine().stage().contentWidth(), h = m_game.engine().stage().contentHeight();
    auto& splash = view().add<eng::Image>(kSplash, w, h);
    splash.setAnchor(0, 0);
    splash.setPosition(0, 0);
    // Kept for stepNotification() and passed on by leave(). Anything that is not a record becomes
    // an empty one, so both can use it without a check.
    m_launchArgs = sceneParams(e)["launchArgs"];
    if (!m_launchArgs.isRecord()) m_launchArgs = Value::record();
}

void SceneLoadScreen::show(const eng::SceneEvent& e) {
    if (e.phase == eng::Phase::Will) {
        hud::create(m_game.bus());
        return;
    }
    // A later show must not run the steps a second time.
    if (m_started) return;
    m_started = true;
    // The delay leaves room for frames with the splash before the steps, which next() runs back to
    // back.
    m_timer = m_game.engine().timers().after(kStartDelayMs, [this] {
        // The timer has fired, so its handle is cleared before the steps; destroy() then has
        // nothing to cancel.
        m_timer = {};
        next();
    });
}

void SceneLoadScreen::destroy(const eng::SceneEvent&) {
    // The waiting callback holds this and must not outlive the scene.
    if (m_timer) m_game.engine().timers().cancel(m_timer);
    m_timer = {};
}

void SceneLoadScreen::next() {
    // Each step goes on when it has finished; the last step only in lobby mode.
    size_t count = m_game.configMain().mode() == "lobby" ? 6 : 5;
    // m_step counts from 1 and m_steps from 0: step 6 is m_steps[5]. In lobby mode reaching 7
    // leaves, otherwise reaching 6 does. The mode is read again on each call, so the merge in step
    // 5 can still decide whether step 6 runs.
    ++m_step;
    if (m_step > count) {
        leave();
        return;
    }
    m_steps[m_step - 1]();
    next();
}

void SceneLoadScreen::stepAnalytics() {
    StoreTable& store = m_game.store();
    m_game.analytics().init();
    int64_t length = store.stat("previousSessionLength");
    if (length > 0) {
        m_game.print({"sessionLength", length});
        m_game.logEvent("Session Length", length);
        // Cleared and saved once reported, so the next start does not send the same length again.
        store.setStat("previousSessionLength", 0);
        store.save();
    }
    try {
        if (!store.debugMachine()) return;
        struct Figure {
            const char* stat;
            const char* event;
        };
        // Figures of 40, 0 and 5 send two events, as a zero is passed over. Each is cleared and
        // saved on its own, so an exception at a later one does not make the earlier ones go out
        // twice.
        for (Figure f : {Figure{"spinsPerSession", "Machines:Spins Per Session"},
                         Figure{"autoSpinsPerSession", "Machines:Auto Spins Per Session"},
                         Figure{"freeSpinsPerSession", "Machines:Free Spins Per Session"}}) {
            int64_t n = store.stat(f.stat);
            if (n <= 0) continue;
            m_game.logEvent(f.event, n);
            store.setStat(f.stat, 0);
            store.save();
        }
    } catch (const std::exception& ex) {
        eng::Log::warning(std::string("start-up: the session figures were not reported: ") + ex.what());
    }
}

void SceneLoadScreen::stepNotification() {
    const Value& notification = m_launchArgs["notification"];
    if (!notification.truthy()) return;
    Value custom = notification["custom"].isRecord() ? notification["custom"] : Value::record();
    // Set for every tapped notification, even without usable custom data, when it is an empty
    // record. Only the event below needs a bonusType.
    m_game.vars().set("localNotification", custom);
    const Value& bonusType = custom["bonusType"];
    if (bonusType.isString() && !bonusType.str().empty())
        m_game.logEvent("Notifications:Tapped:" + bonusType.str(), 1);
}

void SceneLoadScreen::stepRestore() {
    if (m_game.vars().flag("isFirstRun")) m_game.network().fetchUsersData();
}

void SceneLoadScreen::stepRemoteConfig() {
    Value answer = m_game.network().getMachineConfigs();
    // Only a real boolean true counts; a number or the text "true" is ignored. The flag is set
    // before the fetch, so it is already in place while that runs.
    if (answer["forceUpdate"].isBool() && answer["forceUpdate"].asBool()) {
        m_game.vars().set("forceOverride", true);
        m_game.network().fetchUsersData();
    }
}

void SceneLoadScreen::stepMerge() {
    std::optional<std::string> forced;
    // Copied out of the variables, with empty text counting as none. A forced version replaces the
    // game's own version key for the command line's override below.
    if (const std::string* f = m_game.vars().find<std::string>("forceVersion"); f && !f->empty()) forced = *f;
    const auto& data = m_game.store().data();
    auto it = data.find("machineConfigs");
    if (it != data.end()) {
        auto report = applyStoredRemoteConfig(m_game.configMain(), m_game.optionsMain(), *it, forced,
                                              m_game.versionKey());
        if (report) {
            for (const auto& d : report->decisions)
                if (!d.applied)
                    eng::Log::warning("remote configuration: " + d.section + "." + d.key + " = " +
                                      d.candidate + " refused; the built-in value stays");
        }
    }
    // The command line's override comes last, so it wins over the server's.
    const std::string& local = m_game.options().configOverrideJson;
    if (!local.empty())
        applyConfigOverride(m_game.configMain(), m_game.optionsMain(), local,
                            forced ? *forced : m_game.versionKey());
}

// Adds the machine to a shared record, made on first use. Marking the same id twice changes
// nothing.
void SceneLoadScreen::markInvalid(const std::string& machineId) {
    Value* invalid = m_game.vars().find<Value>("invalidMachines");
    if (!invalid) {
        m_game.vars().set("invalidMachines", Value::record());
        invalid = m_game.vars().find<Value>("invalidMachines");
    }
    invalid->set(machineId, true);
}

// Makes the missing small pictures of one machine. The first failure marks the machine invalid and
// ends the work on it; pictures already saved stay.
bool SceneLoadScreen::makeSmallImages(const std::string& machineId, bool downloaded) {
    eng::Engine& engine = m_game.engine();
    eng::Files& files = engine.files();
    auto themes = downloaded ? engine.options().documents : engine.options().resources / "slots/themes";
    MachineLoad load = loadMachineFolder(themes / machineId, machineId);
    if (!load.ok()) {
        eng::Log::info("start-up: machine " + machineId + " cannot be loaded; it is left out of the lobby");
        markInvalid(machineId);
        return false;
    }
    if (!files.makeFolder(machineId)) {
        eng::Log::warning("start-up: the folder " + machineId + " cannot be made in the documents folder");
        markInvalid(machineId);
        return false;
    }
    // Saved at 30 % of the picture's size in device pixels; here a content unit is one device pixel.
    const float scale = 0.3f;
    // Symbols are numbered from 1 up to and including symbolCount(). At this scale a 200 by 150
    // picture is saved as 60 by 45.
    for (int n = 1; n <= load.machine->symbolCount(); ++n) {
        std::string small = machineId + "/" + std::to_string(n) + "-small.png";
        // Later starts make only what is missing; an existing small picture is kept even if its
        // source has changed.
        if (files.exists(small)) continue;
        std::string source = "slots/themes/" + machineId + "/images/reels/" + std::to_string(n) + ".png";
        // A group of its own, never put on the stage by this code, owns the picture for one round
        // and frees it at the end.
        eng::Group holder(engine.stage().context());
        auto& image =
            holder.add<eng::Image>(source, downloaded ? eng::BaseDir::Documents : eng::BaseDir::Resource);
        auto target = files.resolve(small);
        // target is tested before it is dereferenced, so the order of these conditions matters. A
        // placeholder means the source picture did not load, and saving it would leave a wrong
        // small picture for later starts to keep.
        if (image.isPlaceholder() || !target || !engine.saveObject(image, *target, scale)) {
            markInvalid(machineId);
            m_game.print({"Cannot find image " + machineId});
            return false;
        }
    }
    return true;
}

void SceneLoadScreen::stepSmallImages() {
    // The answer is ignored on purpose of the loop: one machine that fails does not stop the
    // others.
    for (const auto& id : m_game.configMain().lobbyMachines())
        makeSmallImages(id, false);
    if (const Value* dlc = m_game.vars().find<Value>("dlcTable"); dlc && dlc->isList()) {
        for (size_t i = 0; i < dlc->size(); ++i) {
            const Value& entry = dlc->at(i);
            // An entry may be the id itself or a record holding it: "m7" and {"id": "m7"} give the
            // same machine.
            std::string id = entry.isString() ? entry.str() : entry["id"].str();
            if (!id.empty()) makeSmallImages(id, true);
        }
    }
}

void SceneLoadScreen::leave() {
    // The headless loop in main() waits for this mark, so each way out of the start-up has to set
    // it.
    m_game.markLoadScreenFinished();
    SceneChangeOptions go;
    go.effect = eng::Effect::Fade;
    go.timeMs = kLeaveFadeMs;
    go.params.set("launchArgs", m_launchArgs);
    if (auto machine = m_game.configMain().loadCustom()) {
        hud::updateAll(m_game.bus());
        go.params.set("machineName", *machine);
        go.params.set("isDLC", false);
        m_game.gotoScene("sceneMachine", std::move(go));
    } else {
        m_game.gotoScene("sceneLobby", std::move(go));
    }
}

} // namespace vm
