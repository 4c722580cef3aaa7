/*
 * Runs Tweens on a virtual clock against a display group, or against a plain number through
 * NumberAccess. Each frame ticks the clock and then updates the tweens, which write the new values
 * and call onStart, onComplete or onCancel. The tests fix when the start value is read, what
 * happens at zero duration, who gets told of a cancel, and that callbacks may change the set of
 * tweens while it is being updated.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/anim/Tweens.h"
#include "engine/core/Clock.h"
#include "engine/display/Group.h"

namespace vmtest {
namespace {

using namespace eng;

class TweensTest : public ::testing::Test {
  protected:
    Clock clock{Clock::Mode::Virtual, int64_t{0}};
    Tweens tweens{clock};
    Group root;
    Group& obj = root.add<Group>();

    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            clock.tick();
            tweens.update();
        }
    }
    // Rounds up to whole frames. The 1e-9 keeps an exact multiple from gaining a frame through
    // rounding: 100 ms is 6 frames even if the division gives a hair more than 6.
    void run(double ms) { frames(static_cast<int>(std::ceil(ms / kFrameMs - 1e-9))); }
};

TEST_F(TweensTest, ToReadsItsStartAfterTheDelayAndEndsExactlyOnTime) {
    std::string log;
    obj.setX(10);
    tweens.to(obj, {{"x", 110}, {"alpha", 0}},
              {.timeMs = 200,
               .delayMs = 100,
               .onStart = [&] { log += "start@" + std::to_string(obj.x()) + " "; },
               .onComplete = [&] { log += "done"; }});
    run(50);
    EXPECT_EQ(obj.x(), 10);
    obj.setX(20); // moved during the delay: the tween starts from here
    run(50);      // t = 100: started
    EXPECT_EQ(log, "start@20.000000 ");
    run(100); // halfway
    // Halfway from 20 to 110 is 65. Had the start been read when the tween was made, at 10, this
    // would be 60.
    EXPECT_NEAR(obj.x(), 65, 0.5);
    EXPECT_NEAR(obj.alpha(), 0.5, 0.01);
    EXPECT_EQ(log, "start@20.000000 ");
    run(100);
    // An exact comparison: the last step must land on the target itself, not on an interpolated
    // value close to it.
    EXPECT_EQ(obj.x(), 110);
    EXPECT_EQ(obj.alpha(), 0);
    EXPECT_EQ(log, "start@20.000000 done");
    EXPECT_EQ(tweens.size(), 0);
}

TEST_F(TweensTest, EasingRemapsTimeAndFromStartsAtTheGivenValues) {
    obj.setY(300);
    // The tween runs from the given 100 back to the 300 that y held at the call. The unknown
    // property is passed over and does not spoil the valid one.
    tweens.from(obj, {{"y", 100}, {"nonsense", 5}}, {.timeMs = 100, .easing = ease::outQuad});
    EXPECT_EQ(obj.y(), 100); // set at once
    EXPECT_EQ(tweens.size(), 1);
    run(50);
    EXPECT_NEAR(obj.y(), 100 + 200 * 0.75, 1.0); // outQuad(0.5) = 0.75
    run(50);
    EXPECT_EQ(obj.y(), 300);
}

TEST_F(TweensTest, NoTimeAppliesAtOnceAndCallsBackAtTheNextUpdate) {
    int done = 0;
    tweens.to(obj, {{"xScale", 3}}, {.timeMs = 0, .onComplete = [&] { ++done; }});
    EXPECT_EQ(obj.xScale(), 3);
    // The value is set inside the call but the callback is not run there, so a caller gets its
    // handle back before onComplete can run.
    EXPECT_EQ(done, 0);
    frames(1);
    EXPECT_EQ(done, 1);
    frames(3);
    EXPECT_EQ(done, 1);
}

TEST_F(TweensTest, CancelByHandleTargetOrAllCallsOnCancelAndStopsTheValue) {
    auto& other = root.add<Group>();
    int cancelled = 0, completed = 0;
    // All four tweens share these options, so both counters are totals: 1 after the handle, 3
    // after the target's two, 4 after cancelAll.
    TweenOptions opts{.timeMs = 100, .onComplete = [&] { ++completed; }, .onCancel = [&] { ++cancelled; }};
    TweenId a = tweens.to(obj, {{"x", 100}}, opts);
    tweens.to(obj, {{"y", 100}}, opts);
    tweens.to(other, {{"x", 100}}, opts);
    tweens.to(other, {{"y", 100}}, opts);
    run(50);
    EXPECT_TRUE(tweens.cancel(a));
    EXPECT_FALSE(tweens.cancel(a));
    EXPECT_EQ(cancelled, 1);
    const float x = obj.x();
    EXPECT_EQ(tweens.cancelTarget(other), 2);
    EXPECT_EQ(cancelled, 3);
    run(20);
    EXPECT_EQ(obj.x(), x);
    tweens.cancelAll();
    EXPECT_EQ(cancelled, 4);
    run(200);
    EXPECT_EQ(completed, 0);
    // The y tween had about 83 of its 100 ms when it was cancelled, so y must still be short of
    // its end after the further 200.
    EXPECT_LT(obj.y(), 100);
}

TEST_F(TweensTest, TweenOfARemovedTargetStopsSilently) {
    auto& doomed = root.add<Group>();
    int calls = 0;
    double counter = 0;
    tweens.to(doomed, {{"x", 100}},
              {.timeMs = 100, .onComplete = [&] { ++calls; }, .onCancel = [&] { ++calls; }});
    // This tween writes to a local variable and touches no display object. The last argument names
    // doomed as its owner, which is enough to end it with that object.
    tweens.to(NumberAccess{[&] { return counter; }, [&](double v) { counter = v; }}, 1000,
              {.timeMs = 100, .onComplete = [&] { ++calls; }}, doomed.ref());
    run(30);
    const double counted = counter;
    EXPECT_GT(counted, 0);
    doomed
        .removeSelf(); // freed at once (no stage): a tween that touched it would be caught by the sanitizers
    run(200);
    // Removal is not a cancel: neither onComplete nor onCancel is called, and the later cancelAll
    // finds nothing left to report.
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(counter, counted);
    EXPECT_EQ(tweens.size(), 0);
    tweens.cancelAll();
    EXPECT_EQ(calls, 0);
}

TEST_F(TweensTest, PausedTweenIsDelayedByThePause) {
    double doneAt = -1;
    double v = 0;
    TweenId id = tweens.to(NumberAccess{[&] { return v; }, [&](double x) { v = x; }}, 100,
                           {.timeMs = 200, .onComplete = [&] { doneAt = clock.nowMs(); }});
    // Half of the 200 ms is used up before the pause, so the other half runs after it and the end
    // comes near 500 on the clock.
    run(100);
    EXPECT_TRUE(tweens.pause(id));
    const double held = v;
    run(300);
    EXPECT_EQ(v, held);
    EXPECT_TRUE(tweens.resume(id));
    run(300);
    EXPECT_EQ(v, 100);
    EXPECT_NEAR(doneAt, 200 + 300, kFrameMs + 1e-6);
}

TEST_F(TweensTest, CallbacksMayStartAndCancelTweens) {
    // A chain: each tween starts the next from its onComplete; the last cancels a long-running one.
    TweenId longOne = tweens.to(obj, {{"y", 1000}}, {.timeMs = 10000});
    int step = 0;
    // Captures itself by reference, so next must outlive the tweens that hold copies of it. The
    // opening tween makes step 1 and starts x to 100, whose end makes step 2 and starts x to 200;
    // step 3 starts nothing and cancels longOne instead, leaving x at 200.
    std::function<void()> next = [&] {
        if (++step < 3)
            tweens.to(obj, {{"x", step * 100.0}}, {.timeMs = 50, .onComplete = next});
        else
            tweens.cancel(longOne);
    };
    tweens.to(obj, {{"x", 0}}, {.timeMs = 50, .onComplete = next});
    run(400);
    EXPECT_EQ(step, 3);
    EXPECT_EQ(obj.x(), 200);
    EXPECT_FALSE(tweens.isActive(longOne));
    EXPECT_EQ(tweens.size(), 0);
}

} // namespace
} // namespace vmtest
