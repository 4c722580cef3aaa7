/*
 * Maps single key releases to development actions through a static table in onKey. The input
 * listener calls handle, which checks debug mode on each key event and passes releases on. Most
 * actions only set a value or send a machine event on the bus; the longer ones dump a saved file
 * to the print log or play a screenshot animation. Actions tied to a scene first go through
 * sceneIs.
 */
#include "game/app/debugKeys.h"

#include <map>

#include <nlohmann/json.hpp>

#include "engine/Engine.h"
#include "engine/anim/Timers.h"
#include "engine/anim/Tweens.h"
#include "engine/core/Log.h"
#include "engine/display/Objects.h"
#include "engine/display/Stage.h"
#include "game/app/game.h"
#include "game/app/utilities.h"
#include "game/devtools/printLog.h"
#include "game/lobby/lobbyEvents.h"
#include "game/machine/machineEvents.h"
#include "game/services/utilityNetworkCalls.h"
#include "game/store/utilityLoadSave.h"

namespace vm {

DebugKeys::DebugKeys(Game& game) : m_game(game) {
    m_listener = game.engine().input().addKeyListener([this](const eng::KeyEvent& e) { return handle(e); });
}

DebugKeys::~DebugKeys() {
    // The id is 0 once handle has removed the listener itself, and then nothing is left to remove.
    if (m_listener) m_game.engine().input().removeKeyListener(m_listener);
}

bool DebugKeys::handle(const eng::KeyEvent& e) {
    // Checked for presses as well as releases, so either one ends the listening. Turning debug
    // mode on again later does not bring this listener back.
    if (!m_game.isDebug()) {
        m_game.engine().input().removeKeyListener(m_listener);
        m_listener = 0;
        return false;
    }
    if (e.phase == eng::KeyPhase::Up) onKey(e.keyName);
    return false;
}

// True only while the named scene is current. A scene that is registered but not showing gives a
// quiet false; the log line is kept for one that is not registered at all.
bool DebugKeys::sceneIs(const char* name, const std::string& key) {
    if (m_game.currentScene() == name) return true;
    if (!m_game.hasScene(name)) eng::Log::info("debug key " + key + ": scene " + name + " is missing");
    return false;
}

void DebugKeys::onKey(const std::string& key) {
    using Action = void (*)(DebugKeys&, const std::string& key);
    // One row a key; keys without a row do nothing.
    static const std::map<std::string, Action, std::less<>> actions{
        {"s", [](DebugKeys& d, const std::string&) { d.screenshotEffect(); }},
        {"d",
         [](DebugKeys& d, const std::string&) {
             // Set before the event goes out, so a listener that reads the flag finds it true.
             d.m_game.vars().set("debugDemo", true);
             d.m_game.bus().send(machine::event(machine::kDemoMode));
         }},
        {"t",
         [](DebugKeys& d, const std::string&) { d.dumpStore("gamestore.json", "-- USERS STORE TABLE"); }},
        {"c", [](DebugKeys& d, const std::string&) { d.dumpStore("dlctable.json", "-- USERS DLC TABLE"); }},
        {"r", [](DebugKeys& d,
                 const std::string&) { d.dumpStore("tournamentstore.json", "-- USERS TOURNAMENT TABLE"); }},
        {"o", [](DebugKeys& d, const std::string&) { d.m_game.bus().send(machine::event(machine::kOdds)); }},
        {"b",
         [](DebugKeys& d, const std::string& k) {
             if (d.sceneIs("sceneLobby", k)) lobby::checkBonus(d.m_game.bus(), true);
         }},
        {"2",
         [](DebugKeys& d, const std::string& k) {
             if (!d.sceneIs("sceneMachine", k)) return;
             d.m_game.bus().send(machine::event(machine::kScatterWin));
             d.m_game.print({"runtime"});
         }},
        {"3",
         [](DebugKeys& d, const std::string&) { d.m_game.bus().send(machine::event(machine::kWildBonus)); }},
        {"4",
         [](DebugKeys& d, const std::string& k) {
             if (!d.sceneIs("sceneMachine", k)) return;
             Game& game = d.m_game;
             // The continuation may run long after this action returns. It captures the Game
             // object itself through the reference, not the DebugKeys, so it stays valid when the
             // local name is gone.
             game.bus().send(
                 machine::freeSpins(10, [&game] { game.bus().send(machine::event(machine::kRunPayout)); }));
         }},
        {"5",
         [](DebugKeys& d, const std::string&) { d.m_game.bus().send(machine::event(machine::kFiveOfKind)); }},
        {"6",
         [](DebugKeys& d, const std::string&) {
             OverlayWrapOptions o;
             o.fadeBackground = true;
             o.isModal = true;
             Game& game = d.m_game;
             // Fixed sample values: a jump from level 1 to level 100 with a base amount of 1000.
             // The continuation only prints, which shows whether the overlay calls it.
             o.params = Value::record(
                 {{"baseAmount", 1000},
                  {"oldLevel", 1},
                  {"newLevel", 100},
                  {"onSpinComplete", continuationValue([&game] { game.print({"oncomplete"}); })}});
             game.showOverlay("overlayLevelUp", std::move(o));
         }},
        {"7",
         [](DebugKeys& d, const std::string&) {
             // The index is reset and auto spin is told to stop before the bonus event, so the
             // bonus does not start from leftover spin state.
             d.m_game.vars().set("afterSpinIndex", 0);
             d.m_game.bus().send(machine::event(machine::kDisableAutoSpin));
             d.m_game.bus().send(machine::event(machine::kScatterBonus));
         }},
    };
    // The match is exact and case-sensitive: "s" finds its row, "S" does not.
    if (auto it = actions.find(key); it != actions.end()) it->second(*this, key);
}

void DebugKeys::dumpStore(const char* fileName, const char* title) {
    nlohmann::ordered_json data;
    // Loads the file by name instead of asking the store object, so changes not yet saved do not
    // appear in the dump.
    LoadStatus status = m_game.loadSave().load(fileName, data);
    m_game.print({UtilityNetworkCalls::kDash});
    m_game.print({title});
    m_game.print({UtilityNetworkCalls::kDash});
    if (status != LoadStatus::Ok) {
        m_game.print({std::string(fileName) + ": " + loadStatusName(status)});
        return;
    }
    for (const auto& line : print_r_lines(Value::fromJson(data)))
        m_game.print({line});
}

void DebugKeys::screenshotEffect() {
    eng::Engine& engine = m_game.engine();
    // The capture stands in for the photo album copy: it stays in the documents folder.
    std::string name =
        "capture-" + std::to_string(m_game.appNow()) + "-" + std::to_string(++m_captures) + ".png";
    // The counter in the name keeps captures within the same second apart: at app time 1000 the
    // first two are capture-1000-1.png and capture-1000-2.png. It also advances when a capture
    // fails.
    auto file = engine.options().documents / name;
    // The capture must precede the nodes added below, or the picture would contain its own effect.
    if (!engine.saveScreenshot(file)) {
        eng::Log::warning("debug key s: the screen could not be captured");
        return;
    }
    eng::Stage& stage = engine.stage();
    float w = stage.contentWidth(), h = stage.contentHeight();
    auto& group = stage.topLayer().add<eng::Group>();
    group.setName("debugCapture");
    group.setPosition(w / 2, h / 2);
    // Border, picture and flash are added in that order, so the flash covers the picture and the
    // border shows around it. On a 320 by 480 stage the border measures 350 by 510.
    auto& border = group.add<eng::Rect>(w + 30, h + 30);
    border.setFillColor({1, 1, 1, 1});
    group.add<eng::Image>(name, w, h, eng::BaseDir::Documents);
    auto& flash = group.add<eng::Rect>(w, h);
    flash.setFillColor({1, 1, 1, 1});

    eng::Tweens& tweens = engine.tweens();
    eng::NodeRef groupRef = group.ref();
    tweens.to(flash, {{"alpha", 0}}, {.timeMs = 300});
    eng::TweenOptions shrink;
    shrink.timeMs = 300;
    // The group can disappear while a tween runs, so each callback holds a NodeRef and looks the
    // node up again before touching it.
    shrink.onComplete = [groupRef, &tweens] {
        auto* g = groupRef.get();
        if (!g) return;
        eng::TweenOptions away;
        away.timeMs = 500;
        away.delayMs = 250;
        away.onComplete = [groupRef] {
            if (auto* gg = groupRef.get()) gg->removeSelf();
        };
        // The whole effect takes 1050 ms: 300 for flash and shrink together, 250 waiting, then 500
        // moving away, after which the group removes itself.
        tweens.to(*g, {{"x", 50}, {"y", 100}, {"xScale", 0.2}, {"yScale", 0.2}, {"alpha", 0}}, away);
    };
    tweens.to(group, {{"xScale", 0.6}, {"yScale", 0.6}}, shrink);
}

} // namespace vm
