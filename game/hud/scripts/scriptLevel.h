#pragma once
// Levels and diamonds. Diamonds are the game's experience points: every spin earns some, they fill the
// HUD's level bar and, past the level's goal, raise the level. A level reached during a spin is
// celebrated by the level-up overlay when the machine asks at the end of that spin ("check" "levelUp"),
// from the level the spin started at to the level it ended at, so one overlay covers a spin that made
// several levels.
//
// Listens to "levelListener":
//   "init"                 params progressBar (the HUD's level bar), hud (the HUD module, see CoreHud)
//   "update" "progress"    params amount (default 0), onComplete: credit diamonds
//   "update" "level"       params levelAmount (default 0): raise the level by that much
//   "update" "levelBeforeSpin"  remember the level a spin starts at; forget a level-up mark
//   "update" "restore"     redraw level text and bar from the store (after an account restore)
//   "read" "level"         answers the stored level
//   "read" "percentage"    answers the progress through the level in percent
//   "read" "goal"          params level (default stored level + 1): answers the single step g(level)
//   "check" "levelUp"      params onComplete: the overlay when a level was reached, else onComplete now
//   "check" "percentage"   params onTrue, progressView: at 100 % or more sets the view to 1 and calls
//                          onTrue; otherwise sets the view to 0
#include <cstdint>
#include <functional>
#include <optional>

#include "engine/display/DisplayObject.h"
#include "game/core/eventBus.h"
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

    explicit ScriptLevel(Game& game);
    ~ScriptLevel();
    ScriptLevel(const ScriptLevel&) = delete;
    ScriptLevel& operator=(const ScriptLevel&) = delete;

    // The step g(n) = floor(n + 20 + 10 * 2^(n / 5)).
    static int64_t getLevelGoal(int64_t n);
    // The diamonds that level L needs: 1 + g(1) + ... + g(L + 1).
    static int64_t goalFor(int64_t level);

    // Takes the level bar (a ProgressView, by handle) and the HUD; clears the mark and the goal.
    void setConfig(eng::NodeRef progressBar, CoreHud* hud);
    // Credits diamonds: each time the level's goal is passed the level goes up by one and the rest
    // carries over into the next level. Saves, redraws the bar, then calls onComplete.
    void update(int64_t amount, const std::function<void()>& onComplete = {});
    void storeCurrentLevel();
    void updateLevelGoal();
    void checkLevelUp(const std::function<void()>& onComplete);
    void updateLevel(int64_t n);
    // levelDiamonds / goal x 100 (0 while the goal is unknown).
    double percentage() const;

    Value levelListener(const Event& event);

    int64_t goal() const { return m_goal; }
    std::optional<int64_t> levelUpMark() const { return m_levelUpMark; }
    int64_t levelBeforeSpin() const { return m_levelBeforeSpin; }
    int64_t basePerLevel() const { return m_basePerLevel; }

  private:
    void showLevelText();
    void setBar(double percent);

    Game& m_game;
    eng::NodeRef m_bar;
    CoreHud* m_hud = nullptr;
    int64_t m_basePerLevel = kBasePerLevel;
    std::optional<int64_t> m_levelUpMark;
    int64_t m_levelBeforeSpin = 1;
    int64_t m_goal = 0;
};

} // namespace vm
