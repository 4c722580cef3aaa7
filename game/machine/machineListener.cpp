// The machine scene's bus listener: the table from machineEvents.h's intents to the scene's methods,
// and the overlays and bonuses other modules open through it.
#include "engine/core/Log.h"
#include "engine/display/Objects.h"
#include "game/app/game.h"
#include "game/core/numberFormat.h"
#include "game/machine/sceneMachine.h"
#include "game/services/adEvents.h"
#include "game/slots/scriptReels.h"
#include "game/store/freeSpinRun.h"
#include "game/store/storeTable.h"

namespace vm {

const ListenerTable<SceneMachine>& SceneMachine::listenerTable() {
    static const ListenerTable<SceneMachine> table{
        {machine::kDisableButtons, &SceneMachine::call<&SceneMachine::disableButtons>},
        {machine::kEnableButtons, &SceneMachine::call<&SceneMachine::enableButtons>},
        {machine::kDisableAutoSpin, &SceneMachine::call<&SceneMachine::disableAutoSpin>},
        {machine::kStartTimers, &SceneMachine::call<&SceneMachine::redrawBadges>},
        {machine::kNotification, &SceneMachine::call<&SceneMachine::notification>},
        {machine::kSpinEnded, &SceneMachine::call<&SceneMachine::afterSpin>},
        {machine::kRunPayout, &SceneMachine::call<&SceneMachine::runPayout>},
        {machine::kWildBonus, &SceneMachine::call<&SceneMachine::wildBonus>},
        {machine::kOdds, &SceneMachine::onOdds},
        {machine::kFiveOfKind, &SceneMachine::onFiveOfKind},
        {machine::kFreeSpins, &SceneMachine::onFreeSpins},
        {machine::kScatterBonus, &SceneMachine::onScatterBonus},
        {machine::kScatterWin, &SceneMachine::onScatterWin},
        {machine::kBonusItem, &SceneMachine::onBonusItem},
        {machine::kDemoMode, &SceneMachine::call<&SceneMachine::startDemoMode>},
    };
    return table;
}

Value SceneMachine::onEvent(const Event& e) { return listenerTable().dispatch(*this, e); }

Value SceneMachine::onOdds(const Event&) {
    m_mods.reels.debug(m_handles, m_game.vars().integer("debugLoops", 1000));
    return {};
}

Value SceneMachine::onFiveOfKind(const Event& e) {
    openFiveOfKind(continuation(e.params.get("onComplete")));
    return {};
}

Value SceneMachine::onFreeSpins(const Event& e) {
    openFreeSpins(static_cast<int>(e.value.asInt(0)), continuation(e.params.get("onComplete")));
    return {};
}

// Answers whether the bonus game took over, so the sequence knows whether to go on.
Value SceneMachine::onScatterBonus(const Event&) { return Value(openBonusGame()); }

Value SceneMachine::onScatterWin(const Event& e) {
    openScatterWin(static_cast<int>(e.params.get("spinValue").asInt(10)), e.params.get("rtp").asNumber(4));
    return {};
}

Value SceneMachine::onBonusItem(const Event& e) {
    std::string id = e.params.has("id") ? e.params.get("id").str() : e.field;
    if (id.empty()) id = e.type;
    takeBonusItem(id, e.value.asNumber(e.params.get("value").asNumber(0)));
    return {};
}

void SceneMachine::openFiveOfKind(std::function<void()> onComplete) {
    OverlayWrapOptions o = modalOverlay();
    if (onComplete) o.params.set("onComplete", continuationValue(std::move(onComplete)));
    m_game.showOverlay("overlayFiveOfKind", std::move(o));
}

void SceneMachine::openFreeSpins(int granted, std::function<void()> onComplete) {
    OverlayWrapOptions o = modalOverlay(eng::Effect::Fade);
    o.params.set("freeSpins", granted);
    o.params.set("bonusMachine", m_bonusMachine);
    if (onComplete) o.params.set("onComplete", continuationValue(std::move(onComplete)));
    // From the grant on, the run is saved and its bet fixed.
    o.params.set("onGranted", continuationValue(m_alive.guard([this] {
                     keepFreeSpinRun();
                     saveStore();
                     showBetLock();
                 })));
    m_game.showOverlay("overlayFreeSpins", std::move(o));
    m_scatterSpins = 0;
}

bool SceneMachine::openBonusGame(int spins, bool resumed) {
    StoreTable& store = m_game.store();
    if (!resumed) {
        // The bonus game is the player's from the three scatters on: kept before it is announced,
        // beside the ordinary run under way as it stands now.
        keepFreeSpinRun();
        keepBonusGame(spins, 0);
        saveStore();
    }
    // The bonus machine starts counting its own spins from the grant on arrival.
    m_game.vars().set("bonusFreeSpins", 0);
    OverlayWrapOptions o = modalOverlay();
    o.params.set("returnBackground", m_background);
    o.params.set("freeSpins", spins);
    if (m_game.showOverlay("overlayBonus", std::move(o))) return true;
    FreeSpinRun::endBonusGame(store, m_machineName);
    saveStore();
    return false;
}

void SceneMachine::openScatterWin(int spins, double rtp) {
    OverlayWrapOptions o = modalOverlay(eng::Effect::Fade);
    o.params.set("freeSpins", spins);
    o.params.set("betAmount", m_game.store().betAmount());
    o.params.set("rtp", rtp);
    m_game.showOverlay("overlayScatterWin", std::move(o));
}

// A power-up taken in the bonuses menu starts a second after the ad it pays for. It is written into the
// store at once, in the save that carries the menu's lock, so an exit within that second neither loses it
// nor grants it twice: a timed one ends when it would have (a second plus its minutes from now), bought
// free spins are a saved run that the next start plays. The machine takes no other tap meanwhile.
void SceneMachine::takeBonusItem(const std::string& id, double value) {
    ads::show(m_game.bus(), ads::kVideo);
    m_game.logEvent("Machines:Bonus Selected:" + id, 1);
    const char* field = id == "Double Diamonds"  ? "doubleDiamonds"
                        : id == "Double Credits" ? "doubleCredits"
                        : id == "Sticky Wilds"   ? "extraWilds"
                                                 : nullptr;
    const bool freeSpins = id == "Free Spins";
    const int spins = static_cast<int>(Value(value).asInt(0));
    StoreTable& store = m_game.store();
    if (field) {
        store.setBonusEnd(field,
                          m_game.appNow() + kBonusItemDelayMs / 1000 + static_cast<int64_t>(value * 60));
    } else if (freeSpins && spins > 0 && !m_bonusMachine) {
        FreeSpinRun run;
        run.freeSpins = spins;
        run.betToRestore = store.betAmount();
        run.bet = m_ladder.at(kBoughtFreeSpinStep).value_or(store.betAmount());
        run.keep(store, m_machineName);
    } else {
        eng::Log::warning("sceneMachine: the power-up '" + id + "' (value " + numberText(value) +
                          ") is not one this machine grants; nothing is granted");
        return;
    }
    saveStore();
    disableButtons();
    later(kBonusItemDelayMs, [this, field, spins] {
        enableButtons();
        if (field) {
            redrawBadges();
            return;
        }
        m_game.vars().set("afterSpinIndex", 0);
        m_game.vars().set("freeSpinsFromBonusesMenu", true);
        openFreeSpins(spins, m_alive.guard([this] { afterSpin(); }));
    });
}

void SceneMachine::startDemoMode() {
    auto& box = view().add<eng::Rect>(100.f, 30.f);
    box.setPosition(850, 70);
    auto& label = view().add<eng::Text>("Spins:0", eng::TextStyle{"native.systemFontBold", 18});
    label.setFillColor(eng::Color{0, 0, 0, 1});
    label.setPosition(850, 70);
    m_demoLabel = label.ref();
    bool due = countVar("freeSpins").value_or(0) > 0;
    if (!due && !m_fromBonusMachine) handleButton("spinButton", eng::TouchPhase::Ended, true);
}

} // namespace vm
