/*
 * Carries one SwapTo across two scene changes. go packs it into scene parameters, create unpacks
 * it into m_to and drops the old machine scene, and once the swap scene is fully shown show hands
 * the same values to SceneMachine, where isBonusMachine travels under the key bonusMachine. hide
 * clears m_to when the scene has gone.
 */
#include "game/machine/sceneSwapMachine.h"

#include "engine/scene/SceneManager.h"
#include "game/app/game.h"
#include "game/core/sceneParams.h"
#include "game/hud/hudEvents.h"
#include "game/machine/sceneMachine.h"

namespace vm {

void SceneSwapMachine::go(Game& game, const SwapTo& to) {
    SceneChangeOptions o;
    o.timeMs = kEnterMs;
    o.params.set("machineName", to.machineName);
    o.params.set("isBonusMachine", to.isBonusMachine);
    o.params.set("fromBonusMachine", to.fromBonusMachine);
    o.params.set("freeSpins", to.freeSpins);
    if (to.returnBackground) o.params.set("returnBackground", to.returnBackground);
    game.gotoScene(kName, std::move(o));
}

void SceneSwapMachine::create(const eng::SceneEvent& e) {
    const Value p = sceneParams(e);
    m_to.machineName = p["machineName"].asString();
    m_to.isBonusMachine = p["isBonusMachine"].asBool();
    m_to.fromBonusMachine = p["fromBonusMachine"].asBool();
    m_to.freeSpins = static_cast<int>(p["freeSpins"].asInt(0));
    // The machine being left keeps its background on screen while its scene goes.
    if (eng::DisplayObject* bg = p["returnBackground"].asNode().get()) view().adopt(*bg);
    // Comes after the background was adopted into this view: removed first, the scene would take
    // its picture with it.
    manager().removeScene(SceneMachine::kName);
}

void SceneSwapMachine::show(const eng::SceneEvent& e) {
    if (e.phase == eng::Phase::Will) {
        // The direction is settled in the Will phase because the next phase already uses it.
        m_slide = m_to.fromBonusMachine ? eng::Effect::SlideRight : eng::Effect::SlideLeft;
        return;
    }
    hud::updateAll(m_game.bus());
    SceneChangeOptions o;
    o.effect = m_slide;
    o.timeMs = kSlideMs;
    o.params.set("machineName", m_to.machineName);
    o.params.set("isDLC", false);
    o.params.set("bonusMachine", m_to.isBonusMachine);
    o.params.set("freeSpins", m_to.freeSpins);
    o.params.set("fromBonusMachine", m_to.fromBonusMachine);
    m_game.gotoScene(SceneMachine::kName, std::move(o));
}

void SceneSwapMachine::hide(const eng::SceneEvent& e) {
    // Waits for Did, so the parameters last as long as the scene is on screen; m_slide keeps its
    // value.
    if (e.phase == eng::Phase::Did) m_to = {};
}

} // namespace vm
