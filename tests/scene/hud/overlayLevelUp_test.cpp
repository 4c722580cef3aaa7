/*
 * Plays the level-up overlay from the end of a spin to the tap on Collect and checks what it
 * shows, when it shows it and what it pays. A helper sets the level, records it as the one before
 * the spin, adds enough diamonds to pass the goals and runs the end-of-spin check, which opens the
 * overlay. The tests then step through the star, the counter and the button by time since the
 * overlay was built. One test opens the overlay directly with its parameters, and the last one
 * takes pictures.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/Clock.h"
#include "engine/scene/SceneManager.h"
#include "game/hud/scenes/overlayLevelUp.h"
#include "game/toolkit/utilityParticleEmitter.h"
#include "game/toolkit/utilityStrokeText.h"
#include "unit/hud/hudFixture.h"

namespace vmtest {
namespace {

using vm::OverlayLevelUp;
using vm::Value;

class LevelUpTest : public ::testing::Test {
  protected:
    void SetUp() override { run.buildBar(); }
    double now() { return run.engine().clock().nowMs(); }
    // Looked up anew on each call, because the overlay goes away after Collect. The result is null
    // when no overlay is open or when another one is, and the tests use that as the sign that it
    // has closed.
    OverlayLevelUp* overlay() { return dynamic_cast<OverlayLevelUp*>(run.engine().scenes().overlayScene()); }
    std::string counterText() {
        auto* t = overlay() ? dynamic_cast<eng::Text*>(overlay()->counter()) : nullptr;
        // Without an overlay the text is empty, so it can be read on every frame without a check
        // first.
        return t ? t->text() : std::string();
    }
    // A spin from `from` that ends one diamond past level `to - 1`'s goal, then the end-of-spin check.
    void spinUpTo(int64_t from, int64_t to, std::function<void()> onComplete) {
        run.store().setLevel(from);
        run.store().setLevelDiamonds(0);
        run.levelSend("update", "restore");
        // The level has to be noted before the diamonds are added, since the reward depends on the
        // step from the old level to the new one.
        run.levelSend("update", "levelBeforeSpin");
        // Starting at 1 makes the amount one more than the goals together, because a level goes up
        // only when its goal is passed. From 3 to 5 it is goalFor(3) + goalFor(4) + 1.
        int64_t need = 1;
        for (int64_t l = from; l < to; ++l)
            need += vm::ScriptLevel::goalFor(l);
        run.levelSend("update", "progress", Value::record({{"amount", Value(need)}}));
        ASSERT_EQ(run.store().level(), to);
        // The callback keeps its own copy of onComplete, because it runs at Collect, long after
        // this function has returned. What the test's lambda refers to must still exist then.
        run.levelSend("check", "levelUp",
                      Value::record({{"onComplete", Value(vm::Callback([onComplete](const Value&) {
                                          onComplete();
                                          return Value();
                                      }))}}));
    }
    HudRun run;
};

TEST_F(LevelUpTest, TheRewardCountsUpThenCollectPaysItOnceAndTheSpinGoesOn) {
    int64_t scoreAtComplete = -1;
    // 99, like the -1 above, is a value the callback cannot produce here, so a callback that never
    // ran is not taken for the expected 0.
    size_t adsAtComplete = 99;
    int completes = 0;
    spinUpTo(4, 5, [&] {
        ++completes;
        scoreAtComplete = run.store().score();
        adsAtComplete = run.countSent("adListener", "show");
    });
    run.harness().frames(1);
    ASSERT_NE(overlay(), nullptr);
    // The times below count from this frame, the first on which the overlay exists.
    double built = now();
    EXPECT_EQ(overlay()->rewardAmount(), 5000);
    EXPECT_FALSE(run.hud().bar()->isVisible()) << "the bar hides while the overlay is up";
    EXPECT_TRUE(run.hud().menuDisabled());
    EXPECT_TRUE(run.hud().overlayBackground()) << "the dimming layer lies behind the overlay";

    // The star turns from 4 to 5 between 1,300 and 1,600 ms.
    auto* star = dynamic_cast<vm::StrokeText*>(overlay()->starNumber());
    ASSERT_NE(star, nullptr);
    EXPECT_FLOAT_EQ(star->unstroked().style().size, 55);
    run.harness().advance(1250);
    EXPECT_EQ(star->text(), "4");
    run.harness().advance(500);
    EXPECT_EQ(star->text(), "5");
    EXPECT_FLOAT_EQ(star->xScale(), 1);

    // From 3,000 ms a new value every 75 ms.
    std::vector<std::string> shown;
    std::vector<double> at;
    std::string last = counterText();
    bool collectEarly = false;
    // Stepping one frame at a time catches each value, as a frame is shorter than the 75 ms
    // between two of them. The order, the times and the button can then all be checked from one
    // pass.
    while (now() - built < 5000) {
        run.harness().frames(1);
        if (counterText() != last) {
            last = counterText();
            shown.push_back(last);
            at.push_back(now() - built);
            if (shown.size() < 15 && overlay()->collectButton()->isVisible()) collectEarly = true;
        }
    }
    // The steps shrink as the goal comes near: four of 1,000, one of 500, four of 100, one of 50
    // and five of 10, which makes 5,000 in fifteen steps.
    EXPECT_EQ(shown, (std::vector<std::string>{"1,000", "2,000", "3,000", "4,000", "4,500", "4,600", "4,700",
                                               "4,800", "4,900", "4,950", "4,960", "4,970", "4,980", "4,990",
                                               "5,000"}));
    ASSERT_EQ(at.size(), 15u);
    EXPECT_NEAR(at.front(), 3075, 40);
    // Fifteen values have fourteen gaps between them, so the count takes 14 x 75 = 1,050 ms from
    // the first to the last.
    EXPECT_NEAR(at.back() - at.front(), 14 * 75, 40);
    EXPECT_FALSE(collectEarly);
    EXPECT_TRUE(overlay()->collectButton()->isVisible());
    EXPECT_FLOAT_EQ(overlay()->moneyPicture()->alpha(), 1);
    EXPECT_EQ(run.store().score(), 1000) << "nothing is paid before Collect";
    EXPECT_EQ(completes, 0);

    // The box is read once, before the first tap, so that the second tap lands on the same spot
    // whatever has become of the button. Paying on both taps would give 11,000 instead of 6,000.
    eng::Box b = overlay()->collectButton()->contentBounds();
    run.harness().tap(b.x + b.w / 2, b.y + b.h / 2);
    run.harness().tap(b.x + b.w / 2, b.y + b.h / 2);
    run.harness().advance(800);
    EXPECT_EQ(overlay(), nullptr);
    EXPECT_EQ(run.store().score(), 6000) << "paid once";
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(scoreAtComplete, 6000) << "paid before the spin goes on";
    EXPECT_EQ(adsAtComplete, 0u) << "the advert is asked for last";
    ASSERT_EQ(run.countSent("adListener", "show"), 1u);
    EXPECT_EQ(run.sent.back().params["adType"].str(), "inter");
    EXPECT_TRUE(run.hud().bar()->isVisible());
    EXPECT_FALSE(run.hud().menuDisabled());
    EXPECT_FALSE(run.hud().overlayBackground());
    EXPECT_EQ(run.hud().shownText("txtScore"), "6,000");
    // The store is read again from what was saved, so this fails if the payment was made only in
    // memory.
    EXPECT_EQ(run.store().store().reloaded().data()["score"], 6000) << "saved";
    EXPECT_EQ(run.game().get<vm::UtilityParticleEmitter>().get(OverlayLevelUp::kParticles), nullptr);
}

TEST_F(LevelUpTest, TwoLevelsCountFromWhatTheFirstIsWorth) {
    spinUpTo(3, 5, [] {});
    run.harness().frames(1);
    ASSERT_NE(overlay(), nullptr);
    EXPECT_EQ(overlay()->rewardAmount(), 12000);
    EXPECT_EQ(counterText(), "7,000");
    // Five steps and a little slack. The last 5,000 are counted with the same steps as a single
    // level to 5, whose fifth value is 4,500, so 7,000 + 4,500 = 11,500 shows here.
    run.harness().advance(3000 + 5 * 75 + 10);
    EXPECT_EQ(counterText(), "11,500");
    run.harness().advance(3000);
    EXPECT_EQ(counterText(), "12,000");
}

TEST_F(LevelUpTest, BigLevelsDrawSmallerNumbers) {
    vm::OverlayWrapOptions o;
    o.isModal = true;
    o.params.set("baseAmount", 1000);
    // One level is gained, and 1,000 x 1,200 makes the 1,200,000 at the end. Opening the overlay
    // directly spares the test from earning the diamonds for it.
    o.params.set("oldLevel", 1199);
    o.params.set("newLevel", 1200);
    run.game().showOverlay(OverlayLevelUp::kName, std::move(o));
    run.harness().frames(1);
    ASSERT_NE(overlay(), nullptr);
    EXPECT_FLOAT_EQ(dynamic_cast<vm::StrokeText*>(overlay()->starNumber())->unstroked().style().size, 45);
    auto* counter = dynamic_cast<eng::Text*>(overlay()->counter());
    run.harness().advance(3000 + 75 + 10);
    EXPECT_EQ(counter->text(), "1,000,000");
    EXPECT_FLOAT_EQ(counter->style().size, 100);
    run.harness().advance(75);
    // The size drops to about 71.4 on the second step. The same value at the end shows that it is
    // divided once and not again on each later step.
    EXPECT_FLOAT_EQ(counter->style().size, 100 / 1.4f);
    run.harness().advance(2000);
    EXPECT_EQ(counter->text(), "1,200,000");
    EXPECT_FLOAT_EQ(counter->style().size, 100 / 1.4f);
}

// Pictures of the bar at rest, of diamonds on their way and of the level-up overlay, for people to look at.
TEST_F(LevelUpTest, Screenshots) {
    auto dir = std::filesystem::path(VELLAMIRE_BINARY_DIR) / "screenshots" / "hud";
    std::filesystem::create_directories(dir);
    // 40 diamonds fill part of the level bar but stay below the 68 of level 1, so "update all"
    // does not complete a level.
    run.store().setLevelDiamonds(40);
    run.store().setScore(1234567);
    run.hudSend("update", "all");
    run.harness().advance(300);
    ASSERT_TRUE(run.harness().screenshot(dir / "hud-at-rest.png"));

    run.hudSend(
        "update", "score",
        Value::record(
            {{"animate", true}, {"xOrigin", 1090}, {"yOrigin", 660}, {"number", 10}, {"time", 1000}}));
    run.harness().advance(900);
    ASSERT_TRUE(run.harness().screenshot(dir / "coins-flying.png"));
    // Lets the coins finish, so that none of them shows in the next pictures.
    run.harness().advance(1500);

    auto& scene = run.engine().scenes().currentScene()->view();
    run.hudSend("update", "level",
                Value::record({{"animate", true},
                               {"parent", Value(scene.ref())},
                               {"xOrigin", 560},
                               {"xWidth", 160},
                               {"yOrigin", 600},
                               {"number", 8},
                               {"delay", 200},
                               {"upPause", 320},
                               {"upSpeed", 200},
                               {"speed", 1200}}));
    // After the 200 ms delay and 200 ms of rising, the diamonds pause for 320 ms, from about 400
    // to 720, and 560 is the middle of that. The next picture, at 1,260 ms, falls into the flight
    // that follows.
    run.harness().advance(560);
    ASSERT_TRUE(run.harness().screenshot(dir / "diamonds-hovering.png"));
    run.harness().advance(700);
    ASSERT_TRUE(run.harness().screenshot(dir / "diamonds-flying.png"));
    run.harness().advance(1000);

    spinUpTo(4, 5, [] {});
    // The star has turned by 1,600 ms and the counter starts at 3,000, so this picture has the new
    // level with the count not yet begun. At 4,700 ms, for the next one, the count is over and the
    // button is there.
    run.harness().advance(2200);
    ASSERT_TRUE(run.harness().screenshot(dir / "levelup-reward.png"));
    run.harness().advance(2500);
    ASSERT_TRUE(run.harness().screenshot(dir / "levelup-collect.png"));
}

} // namespace
} // namespace vmtest
