#include "game/hud/scripts/scriptLevel.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "game/app/game.h"
#include "game/hud/coreHud.h"
#include "game/hud/scenes/overlayLevelUp.h"
#include "game/machine/machineEvents.h"
#include "game/store/storeTable.h"
#include "game/toolkit/utilityProgressView.h"

namespace vm {

ScriptLevel::ScriptLevel(Game& game, CoreHud& hud) : m_game(game), m_hud(hud) {
    m_levelBeforeSpin = game.store().level();
}

ScriptLevel::~ScriptLevel() { m_game.bus().remove(kListener); }

namespace {
// Goals grow by half again every five levels; from about level 250 they pass the whole numbers a double
// holds exactly, and there they stay (a damaged or hostile level of a billion costs nothing).
constexpr int64_t kGoalCap = int64_t{1} << 53;
} // namespace

int64_t ScriptLevel::getLevelGoal(int64_t n) {
    double g = std::floor(static_cast<double>(n) + 20.0 + 10.0 * std::pow(2.0, static_cast<double>(n) / 5.0));
    return g < static_cast<double>(kGoalCap) ? static_cast<int64_t>(g) : kGoalCap;
}

int64_t ScriptLevel::goalFor(int64_t level) {
    int64_t goal = 1;
    for (int64_t n = 1; n <= level + 1 && goal < kGoalCap; ++n)
        goal = std::min(kGoalCap, goal + getLevelGoal(n));
    return goal;
}

void ScriptLevel::setConfig(eng::NodeRef progressBar) {
    m_basePerLevel = kBasePerLevel;
    m_levelUpMark.reset();
    m_goal = 0;
    m_bar = std::move(progressBar);
}

void ScriptLevel::setBar(double percent) {
    if (auto* bar = m_bar.as<ProgressView>()) bar->setProgress(percent);
}

void ScriptLevel::showLevelText() {
    m_hud.changeText("txtLevel", Value("LVL " + std::to_string(m_game.store().level())), false);
}

void ScriptLevel::update(int64_t amount, const std::function<void()>& onComplete) {
    StoreTable& store = m_game.store();
    if (m_goal <= 0) updateLevelGoal();
    int64_t remaining = amount;
    bool levelled = false;
    while (store.levelDiamonds() + remaining > m_goal) {
        levelled = true;
        remaining = store.levelDiamonds() + remaining - m_goal;
        setBar(100);
        // A level-up ends auto spin: the player should see the overlay before the next spin starts.
        m_game.bus().send(machine::event(machine::kDisableAutoSpin));
        updateLevel(1);
    }
    store.setLevelDiamonds(store.levelDiamonds() + remaining);
    store.setTotalDiamonds(store.totalDiamonds() + amount);
    // Diamonds alone ride the spin's next save; a level reached is saved at once with what is left over.
    if (levelled) store.save();
    setBar(percentage());
    if (onComplete) onComplete();
}

void ScriptLevel::storeCurrentLevel() {
    m_levelBeforeSpin = m_game.store().level();
    m_levelUpMark.reset();
}

void ScriptLevel::updateLevelGoal() { m_goal = goalFor(m_game.store().level()); }

void ScriptLevel::updateLevel(int64_t n) {
    StoreTable& store = m_game.store();
    store.setLevel(store.level() + n);
    store.setLevelDiamonds(0);
    m_levelUpMark = store.level();
    if (n > 0) bookReward();
    store.save();
    updateLevelGoal();
    showLevelText();
}

std::string ScriptLevel::rewardId(int64_t firstLevel) { return "levelUp:" + std::to_string(firstLevel); }

// The reward of the levels reached since the spin began is one pending entry, named after the first of
// them and raised with each further level, so it always holds what the overlay will pay. A level reached
// while that entry's overlay is open, or outside a spin, gets an entry of its own.
void ScriptLevel::bookReward() {
    CreditJournal& journal = m_game.store().journal();
    const int64_t newLevel = m_game.store().level();
    const int64_t oldLevel = std::min(m_levelBeforeSpin, newLevel - 1);
    const std::string id = rewardId(oldLevel + 1);
    auto info = [](int64_t from, int64_t to) {
        return nlohmann::ordered_json{{"oldLevel", from}, {"newLevel", to}};
    };
    if (journal.isPending(id) && !journal.claimed(id)) {
        journal.amend(id, OverlayLevelUp::reward(m_basePerLevel, oldLevel, newLevel),
                      info(oldLevel, newLevel), false);
    } else if (journal.isPending(id) || journal.wasApplied(id)) {
        journal.grant(grant::kLevelUp, OverlayLevelUp::reward(m_basePerLevel, newLevel - 1, newLevel),
                      journal.uniqueId(rewardId(newLevel)), info(newLevel - 1, newLevel), false);
    } else {
        journal.grant(grant::kLevelUp, OverlayLevelUp::reward(m_basePerLevel, oldLevel, newLevel), id,
                      info(oldLevel, newLevel), false);
    }
}

void ScriptLevel::checkLevelUp(const std::function<void()>& onComplete) {
    if (!m_levelUpMark) {
        if (onComplete) onComplete();
        return;
    }
    m_levelUpMark.reset();
    // The overlay shows and pays the entry booked for this spin's levels.
    CreditJournal& journal = m_game.store().journal();
    int64_t oldLevel = m_levelBeforeSpin, newLevel = m_game.store().level();
    std::string grantId;
    for (const GrantEntry& e : journal.pending()) {
        if (e.kind != grant::kLevelUp || journal.claimed(e.id)) continue;
        if (e.info.value("newLevel", int64_t{0}) != newLevel) continue;
        grantId = e.id;
        oldLevel = e.info.value("oldLevel", oldLevel);
    }
    if (!grantId.empty()) journal.claim(grantId);
    OverlayWrapOptions o;
    o.isModal = true;
    o.fadeBackground = true;
    o.disableHud = true;
    o.effect = eng::Effect::Fade;
    o.params = Value::record({{"baseAmount", m_basePerLevel},
                              {"oldLevel", oldLevel},
                              {"newLevel", newLevel},
                              {"grantId", grantId},
                              {"onComplete", continuationValue(onComplete)}});
    if (!m_game.showOverlay(kOverlay, std::move(o))) {
        // Without the overlay the end of the spin must still go on.
        eng::Log::warning("scriptLevel: the level-up overlay could not be shown; the spin goes on");
        if (onComplete) onComplete();
    }
}

double ScriptLevel::percentage() const {
    if (m_goal <= 0) return 0;
    return static_cast<double>(m_game.store().levelDiamonds()) / static_cast<double>(m_goal) * 100.0;
}

const ListenerTable<ScriptLevel>& ScriptLevel::table() {
    static const ListenerTable<ScriptLevel> t{
        {level::kInit, &ScriptLevel::onInit},
        {level::kUpdate, level::kProgress, &ScriptLevel::onCredit},
        {level::kUpdate, level::kLevel, &ScriptLevel::onRaiseLevel},
        {level::kUpdate, level::kLevelBeforeSpin, &ScriptLevel::onLevelBeforeSpin},
        {level::kUpdate, level::kRestore, &ScriptLevel::onRestore},
        {level::kRead, level::kLevel, &ScriptLevel::onReadLevel},
        {level::kRead, level::kPercentage, &ScriptLevel::onReadPercentage},
        {level::kRead, level::kGoal, &ScriptLevel::onReadGoal},
        {level::kCheck, level::kLevelUp, &ScriptLevel::onCheckLevelUp},
        {level::kCheck, level::kPercentage, &ScriptLevel::onCheckPercentage},
    };
    return t;
}

Value ScriptLevel::levelListener(const Event& e) { return table().dispatch(*this, e); }

Value ScriptLevel::onInit(const Event& e) {
    // The HUD's own bar unless the sender names another.
    eng::NodeRef bar = e.params["progressBar"].asNode();
    if (!bar)
        if (ProgressView* own = m_hud.progressBar()) bar = own->ref();
    setConfig(std::move(bar));
    storeCurrentLevel();
    updateLevelGoal();
    showLevelText();
    return {};
}
Value ScriptLevel::onCredit(const Event& e) {
    update(e.params["amount"].asInt(0), continuation(e.params["onComplete"]));
    return {};
}
Value ScriptLevel::onRaiseLevel(const Event& e) {
    updateLevel(e.params["levelAmount"].asInt(0));
    return {};
}
Value ScriptLevel::onLevelBeforeSpin(const Event&) {
    storeCurrentLevel();
    return {};
}
Value ScriptLevel::onRestore(const Event&) {
    showLevelText();
    storeCurrentLevel();
    updateLevelGoal();
    setBar(percentage());
    return {};
}
Value ScriptLevel::onReadLevel(const Event&) { return Value(m_game.store().level()); }
Value ScriptLevel::onReadPercentage(const Event&) { return Value(percentage()); }
Value ScriptLevel::onReadGoal(const Event& e) {
    return Value(getLevelGoal(e.params["level"].asInt(m_game.store().level() + 1)));
}
Value ScriptLevel::onCheckLevelUp(const Event& e) {
    checkLevelUp(continuation(e.params["onComplete"]));
    return {};
}
Value ScriptLevel::onCheckPercentage(const Event& e) {
    auto* view = e.params["progressView"].asNode().as<ProgressView>();
    if (percentage() >= 100) {
        if (view) view->setProgress(1);
        e.params["onTrue"].call();
    } else if (view) {
        view->setProgress(0);
    }
    return {};
}

} // namespace vm
