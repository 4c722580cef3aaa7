#pragma once
// Levels and diamonds. Diamonds are the game's experience points: every spin earns some, they fill the
// HUD's level bar and, past the level's goal, raise the level. A level reached during a spin is
// celebrated by the level-up overlay when the machine asks at the end of that spin ("check" "levelUp"),
// from the level the spin started at to the level it ended at, so one overlay covers a spin that made
// several levels.
//
// Listens to "levelListener" (levelEvents.h lists its messages). The level text and bar it draws are
// the HUD's, handed in at install time.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/display/DisplayObject.h"
#include "game/core/eventBus.h"
#include "game/core/listenerTable.h"
#include "game/core/value.h"
#include "game/hud/scripts/levelEvents.h"

namespace vm {

class Game;
class CoreHud;

class ScriptLevel {
  public:
    static constexpr const char* kListener = level::kListener;
    static constexpr const char* kOverlay = "overlayLevelUp";
    static constexpr int64_t kBasePerLevel = 1000;

    // The HUD must outlive this module.
    ScriptLevel(Game& game, CoreHud& hud);
    ~ScriptLevel();
    ScriptLevel(const ScriptLevel&) = delete;
    ScriptLevel& operator=(const ScriptLevel&) = delete;

    // The step g(n) = floor(n + 20 + 10 * 2^(n / 5)).
    static int64_t getLevelGoal(int64_t n);
    // The diamonds that level L needs: 1 + g(1) + ... + g(L + 1).
    static int64_t goalFor(int64_t level);

    // Takes the level bar (a ProgressView, by handle); clears the mark and the goal.
    void setConfig(eng::NodeRef progressBar);
    // Credits diamonds: each time the level's goal is passed the level goes up by one and the rest
    // carries over into the next level. Saves, redraws the bar, then calls onComplete.
    void update(int64_t amount, const std::function<void()>& onComplete = {});
    void storeCurrentLevel();
    void updateLevelGoal();
    void checkLevelUp(const std::function<void()>& onComplete);
    void updateLevel(int64_t n);
    // The journal id of the reward for the levels from `firstLevel` on.
    static std::string rewardId(int64_t firstLevel);
    // levelDiamonds / goal x 100 (0 while the goal is unknown).
    double percentage() const;

    // The bus handler of "levelListener": dispatches by intent and type.
    Value levelListener(const Event& event);

    int64_t goal() const { return m_goal; }
    std::optional<int64_t> levelUpMark() const { return m_levelUpMark; }
    int64_t levelBeforeSpin() const { return m_levelBeforeSpin; }
    int64_t basePerLevel() const { return m_basePerLevel; }

  private:
    // Books the reward of the level just reached into the credit journal; the caller's save carries it.
    void bookReward();
    void showLevelText();
    void setBar(double percent);

    // The listener's table and its rows.
    static const ListenerTable<ScriptLevel>& table();
    Value onInit(const Event& e);
    Value onCredit(const Event& e);
    Value onRaiseLevel(const Event& e);
    Value onLevelBeforeSpin(const Event& e);
    Value onRestore(const Event& e);
    Value onReadLevel(const Event& e);
    Value onReadPercentage(const Event& e);
    Value onReadGoal(const Event& e);
    Value onCheckLevelUp(const Event& e);
    Value onCheckPercentage(const Event& e);

    Game& m_game;
    eng::NodeRef m_bar;
    CoreHud& m_hud;
    int64_t m_basePerLevel = kBasePerLevel;
    std::optional<int64_t> m_levelUpMark;
    int64_t m_levelBeforeSpin = 1;
    int64_t m_goal = 0;
};

} // namespace vm
