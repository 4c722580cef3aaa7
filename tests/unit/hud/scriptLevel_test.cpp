/*
 * Checks how diamonds turn into levels, from the goal formula to the overlay that ends a spin. The
 * fixture builds the bar, puts a level and diamonds into the store, and talks to the level module
 * over the event bus. A credit updates the store, the bar and the level-up mark; a later levelUp
 * check consumes that mark and either opens the overlay or calls the continuation at once. A spin
 * therefore runs in a fixed order: levelBeforeSpin, credit, check.
 */
#include <gtest/gtest.h>

#include "engine/scene/SceneManager.h"
#include "game/hud/hudEvents.h"
#include "game/hud/scenes/overlayLevelUp.h"
#include "game/hud/scripts/levelEvents.h"
#include "game/toolkit/utilityProgressView.h"
#include "hudFixture.h"

namespace vmtest {
namespace {

using vm::ScriptLevel;
using vm::Value;

TEST(LevelGoal, StepsAndGoalsFollowTheFormula) {
    EXPECT_EQ(ScriptLevel::getLevelGoal(1), 32);
    struct Row {
        int64_t level, step, goal;
    };
    const Row rows[] = {{1, 35, 68},  {2, 38, 106},  {3, 41, 147},    {4, 45, 192},
                        {5, 48, 240}, {10, 76, 560}, {20, 224, 1985}, {50, 11833, 93117}};
    for (const Row& r : rows) {
        // The two functions count levels differently: the step that belongs to level n is
        // getLevelGoal(n + 1). For level 2 that is 38, and 68 + 38 gives its goal of 106.
        EXPECT_EQ(ScriptLevel::getLevelGoal(r.level + 1), r.step) << "level " << r.level;
        EXPECT_EQ(ScriptLevel::goalFor(r.level), r.goal) << "level " << r.level;
        // Each level needs more than the one before by the next step.
        EXPECT_EQ(ScriptLevel::goalFor(r.level) - ScriptLevel::goalFor(r.level - 1), r.step);
    }
    // A damaged or hostile stored level: goals stop growing at 2^53 instead of overflowing, at once.
    const int64_t cap = int64_t{1} << 53;
    // Up to 2^53 a double holds every whole number exactly. The billionth level must answer
    // without a loop over all levels, and level 200 shows that the cap does not set in too early.
    EXPECT_EQ(ScriptLevel::getLevelGoal(400), cap);
    EXPECT_EQ(ScriptLevel::goalFor(1000000000), cap);
    EXPECT_LT(ScriptLevel::goalFor(200), cap);
}

class LevelTest : public ::testing::Test {
  protected:
    // The level tests need the bar but no scene behind it, so the backdrop is left out.
    void SetUp() override { run.buildBar(false); }
    // A spin's credit as the HUD hands it over.
    void credit(int64_t amount) {
        run.levelSend("update", "progress", Value::record({{"amount", Value(amount)}}));
    }
    // Writes the store directly, which credits nothing and raises no level, then sends restore so
    // that the bar and the level text catch up with it.
    void setDiamonds(int64_t level, int64_t diamonds) {
        run.store().setLevel(level);
        run.store().setLevelDiamonds(diamonds);
        run.levelSend("update", "restore");
    }
    // The fill the bar is heading for, in percent. Reading the target rather than the drawn width
    // lets a test check it right after a credit, without advancing the clock.
    double barTarget() {
        return run.hud().progressBar()->targetWidth() / run.hud().progressBar()->maxWidth() * 100;
    }

    HudRun run;
};

TEST_F(LevelTest, SixtyEightFillTheFirstLevelAndOneMoreCompletesIt) {
    // Reaching the goal of 68 exactly only fills the bar. A level is completed by going past its
    // goal, so the 69th diamond raises it and is itself the 1 left over.
    credit(68);
    EXPECT_EQ(run.store().level(), 1);
    EXPECT_EQ(run.store().levelDiamonds(), 68);
    EXPECT_DOUBLE_EQ(barTarget(), 100.0);
    EXPECT_FALSE(run.level().levelUpMark());
    EXPECT_EQ(run.countSent("machineListener", "disableAutoSpin"), 0u);

    credit(1);
    EXPECT_EQ(run.store().level(), 2);
    EXPECT_EQ(run.store().levelDiamonds(), 1);
    EXPECT_EQ(run.level().goal(), 106);
    EXPECT_EQ(run.level().levelUpMark(), 2);
    EXPECT_EQ(run.countSent("machineListener", "disableAutoSpin"), 1u) << "a level-up stops auto spin";
    EXPECT_EQ(run.hud().shownText("txtLevel"), "LVL 2");
    // The total keeps all 68 + 1 diamonds; a level-up takes its goal from the level's own count
    // only.
    EXPECT_EQ(run.store().totalDiamonds(), 69);
}

TEST_F(LevelTest, TheRestOfACreditCarriesIntoTheNextLevels) {
    setDiamonds(1, 60);
    int64_t total = run.store().totalDiamonds();
    credit(10);
    // 60 + 10 is 70, and taking off the goal of 68 leaves 2 toward the next goal of 106.
    EXPECT_EQ(run.store().level(), 2);
    EXPECT_EQ(run.store().levelDiamonds(), 2);
    EXPECT_NEAR(barTarget(), 2.0 / 106 * 100, 1e-4);
    EXPECT_EQ(run.store().totalDiamonds(), total + 10);

    // Two levels in one credit: 68 complete level 1, 106 more level 2, and 5 are left over.
    setDiamonds(1, 0);
    credit(68 + 106 + 5);
    EXPECT_EQ(run.store().level(), 3);
    EXPECT_EQ(run.store().levelDiamonds(), 5);
    EXPECT_EQ(run.level().goal(), 147);
    // One message for each level gained: one from the credit of 10 above and two from this credit.
    EXPECT_EQ(run.countSent("machineListener", "disableAutoSpin"), 3u);

    // Saved as it goes.
    vm::Store saved = run.store().store().reloaded();
    EXPECT_EQ(saved.data()["level"], 3);
    EXPECT_EQ(saved.data()["diamonds"]["levelDiamonds"], 5);
}

TEST_F(LevelTest, OneSpinOverTwoLevelsShowsOneOverlayFromTheLevelBeforeTheSpin) {
    // Must come before the credit, because it fixes level 1 as the level the overlay counts from.
    run.levelSend("update", "levelBeforeSpin");
    credit(68 + 106 + 5);
    ASSERT_EQ(run.store().level(), 3);

    int done = 0;
    run.levelSend("check", "levelUp", Value::record({{"onComplete", counting(done)}}));
    run.harness().frames(2);
    EXPECT_EQ(done, 0) << "the end of the spin waits for the overlay";
    auto& scenes = run.engine().scenes();
    ASSERT_EQ(scenes.overlayName(), vm::OverlayLevelUp::kName);
    auto* overlay = dynamic_cast<vm::OverlayLevelUp*>(scenes.overlayScene());
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->rewardAmount(), 1000 * (1 + 2 + 3)) << "from level 1 to level 3";
    // The check has already used up the mark, although the overlay is still open and the
    // continuation has not run.
    EXPECT_FALSE(run.level().levelUpMark());

    // The mark is gone: asking again goes on at once.
    int again = 0;
    run.levelSend("check", "levelUp", Value::record({{"onComplete", counting(again)}}));
    EXPECT_EQ(again, 1);
}

TEST_F(LevelTest, NoLevelUpGoesOnAtOnceAndANewSpinForgetsAnOldMark) {
    int done = 0;
    run.levelSend("check", "levelUp", Value::record({{"onComplete", counting(done)}}));
    EXPECT_EQ(done, 1);

    // A level reached outside a spin (a credit of 0 over stored diamonds past the goal) is kept, but
    // the next spin's start clears its mark, so no overlay follows.
    setDiamonds(1, 100);
    // 100 stored diamonds are 32 past the goal of 68, and even an empty credit settles them.
    credit(0);
    EXPECT_EQ(run.store().level(), 2);
    EXPECT_EQ(run.store().levelDiamonds(), 32);
    EXPECT_TRUE(run.level().levelUpMark());
    run.levelSend("update", "levelBeforeSpin");
    done = 0;
    run.levelSend("check", "levelUp", Value::record({{"onComplete", counting(done)}}));
    run.harness().frames(2);
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(run.engine().scenes().overlayName().empty());
}

TEST_F(LevelTest, ReadsAnswerThroughTheBus) {
    setDiamonds(4, 96);
    EXPECT_EQ(run.levelSend("read", "level").asInt(), 4);
    // Level 4 has a goal of 192, so 96 diamonds are half of it. The goal read below answers with a
    // step, 48 here, and not with that 192.
    EXPECT_DOUBLE_EQ(run.levelSend("read", "percentage").asNumber(), 50.0);
    EXPECT_EQ(run.levelSend("read", "goal").asInt(), ScriptLevel::getLevelGoal(5)) << "the next level's step";
    EXPECT_EQ(run.levelSend("read", "goal", Value::record({{"level", 1}})).asInt(), 32);
    EXPECT_EQ(run.hud().shownText("txtLevel"), "LVL 4") << "restore redraws the level text";
    EXPECT_NEAR(barTarget(), 50.0, 1e-9);

    int onTrue = 0;
    run.levelSend("check", "percentage", Value::record({{"onTrue", counting(onTrue)}}));
    EXPECT_EQ(onTrue, 0);
    // A full bar is enough for onTrue, although 192 diamonds do not yet complete the level.
    setDiamonds(4, 192);
    run.levelSend("check", "percentage", Value::record({{"onTrue", counting(onTrue)}}));
    EXPECT_EQ(onTrue, 1);

    // Adds to the level, 4 + 2 = 6, drops the diamonds collected so far and sets the mark as a
    // credit would.
    run.levelSend("update", "level", Value::record({{"levelAmount", 2}}));
    EXPECT_EQ(run.store().level(), 6);
    EXPECT_EQ(run.store().levelDiamonds(), 0);
    EXPECT_EQ(run.level().levelUpMark(), 6);
}

// The typed senders of levelEvents.h and hudEvents.h reach the same rows as the messages spelled out.
TEST_F(LevelTest, TypedSendersReachTheListenersRows) {
    vm::EventBus& bus = run.game().bus();
    setDiamonds(4, 96);
    EXPECT_EQ(vm::level::readLevel(bus), 4);
    EXPECT_DOUBLE_EQ(vm::level::readPercentage(bus), 50.0);
    EXPECT_EQ(vm::level::readGoal(bus), ScriptLevel::getLevelGoal(5));
    EXPECT_EQ(vm::level::readGoal(bus, 1), 32);

    int done = 0;
    vm::level::levelBeforeSpin(bus);
    // 96 + 97 is 193, one past the goal of 192, so this reaches level 5. The credit's continuation
    // runs at once, while the one given to checkLevelUp has to wait.
    vm::level::creditDiamonds(bus, 97, [&] { ++done; });
    EXPECT_EQ(done, 1);
    EXPECT_EQ(run.store().level(), 5);
    vm::level::checkLevelUp(bus, [&] { ++done; });
    run.harness().frames(2);
    EXPECT_EQ(run.engine().scenes().overlayName(), vm::OverlayLevelUp::kName);
    EXPECT_EQ(done, 1) << "waits for the overlay";

    vm::level::raiseLevel(bus, 2);
    EXPECT_EQ(run.store().level(), 7);
    EXPECT_EQ(run.hud().shownText("txtLevel"), "LVL 7");

    EXPECT_EQ(vm::hud::readScore(bus), run.hudSend("read", "score").str());
    // Without this, two empty answers would also pass the comparison above.
    EXPECT_FALSE(vm::hud::readScore(bus).empty());
    vm::hud::disable(bus);
    EXPECT_TRUE(vm::hud::disabled(bus));
    vm::hud::enable(bus);
    EXPECT_FALSE(vm::hud::disabled(bus));
}

} // namespace
} // namespace vmtest
