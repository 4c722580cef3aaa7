#include "game/app/debugKeys.h"

#include <nlohmann/json.hpp>

#include "engine/Engine.h"
#include "engine/anim/Timers.h"
#include "engine/anim/Tweens.h"
#include "engine/core/Log.h"
#include "engine/display/Objects.h"
#include "engine/display/Stage.h"
#include "game/app/game.h"
#include "game/app/utilities.h"
#include "game/core/sceneParams.h"
#include "game/devtools/printLog.h"
#include "game/services/utilityNetworkCalls.h"
#include "game/store/utilityLoadSave.h"

namespace vm {

DebugKeys::DebugKeys(Game& game) : m_game(game) {
    m_listener = game.engine().input().addKeyListener([this](const eng::KeyEvent& e) { return handle(e); });
}

DebugKeys::~DebugKeys() {
    if (m_listener) m_game.engine().input().removeKeyListener(m_listener);
}

bool DebugKeys::handle(const eng::KeyEvent& e) {
    if (!m_game.isDebug()) {
        m_game.engine().input().removeKeyListener(m_listener);
        m_listener = 0;
        return false;
    }
    if (e.phase == eng::KeyPhase::Up) onKey(e.keyName);
    return false;
}

bool DebugKeys::sceneIs(const char* name, const std::string& key) {
    if (m_game.currentScene() == name) return true;
    if (!m_game.hasScene(name)) eng::Log::info("debug key " + key + ": scene " + name + " is missing");
    return false;
}

void DebugKeys::onKey(const std::string& key) {
    EventBus& bus = m_game.bus();
    if (key == "s") {
        screenshotEffect();
    } else if (key == "d") {
        m_game.vars().set("debugDemo", true);
        bus.send("machineListener", "demoMode");
    } else if (key == "t") {
        dumpStore("gamestore.json", "-- USERS STORE TABLE");
    } else if (key == "c") {
        dumpStore("dlctable.json", "-- USERS DLC TABLE");
    } else if (key == "r") {
        dumpStore("tournamentstore.json", "-- USERS TOURNAMENT TABLE");
    } else if (key == "o") {
        bus.send("machineListener", "odds");
    } else if (key == "b") {
        if (sceneIs("sceneLobby", key))
            bus.send("lobbyListener", "checkBonus", Value::record({{"forceBonus", true}}));
    } else if (key == "2") {
        if (sceneIs("sceneMachine", key)) {
            bus.send("machineListener", "scatterWin");
            m_game.print({"runtime"});
        }
    } else if (key == "3") {
        bus.send("machineListener", "wildBonus");
    } else if (key == "4") {
        if (sceneIs("sceneMachine", key)) {
            Event e{"machineListener", "freeSpins", "", "", 10, Value::record()};
            e.params.set("onComplete", Callback([this](const Value&) {
                             return m_game.bus().send("machineListener", "runPayout");
                         }));
            bus.send(e);
        }
    } else if (key == "5") {
        bus.send("machineListener", "fiveOfKind");
    } else if (key == "6") {
        OverlayWrapOptions o;
        o.fadeBackground = true;
        o.isModal = true;
        o.params = toSceneParams(
            Value::record({{"baseAmount", 1000},
                           {"oldLevel", 1},
                           {"newLevel", 100},
                           {"onSpinComplete", continuationValue([this] { m_game.print({"oncomplete"}); })}}));
        m_game.showOverlay("overlayLevelUp", std::move(o));
    } else if (key == "7") {
        m_game.vars().set("afterSpinIndex", 0);
        bus.send("machineListener", "disableAutoSpin");
        bus.send("machineListener", "scatterBonus");
    }
}

void DebugKeys::dumpStore(const char* fileName, const char* title) {
    nlohmann::ordered_json data;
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
    auto file = engine.options().documents / name;
    if (!engine.saveScreenshot(file)) {
        eng::Log::warning("debug key s: the screen could not be captured");
        return;
    }
    eng::Stage& stage = engine.stage();
    float w = stage.contentWidth(), h = stage.contentHeight();
    auto& group = stage.topLayer().add<eng::Group>();
    group.setName("debugCapture");
    group.setPosition(w / 2, h / 2);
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
    shrink.onComplete = [groupRef, &tweens] {
        auto* g = groupRef.get();
        if (!g) return;
        eng::TweenOptions away;
        away.timeMs = 500;
        away.delayMs = 250;
        away.onComplete = [groupRef] {
            if (auto* gg = groupRef.get()) gg->removeSelf();
        };
        tweens.to(*g, {{"x", 50}, {"y", 100}, {"xScale", 0.2}, {"yScale", 0.2}, {"alpha", 0}}, away);
    };
    tweens.to(group, {{"xScale", 0.6}, {"yScale", 0.6}}, shrink);
}

} // namespace vm
