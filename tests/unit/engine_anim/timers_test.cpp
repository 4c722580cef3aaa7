/*
 * Drives Timers from a virtual clock, so time moves a frame at a time and every run gives the same
 * result. The fixture ticks the clock and then updates the timers; callbacks leave letters, counts
 * or times behind, which the tests compare. Covered are the firing order within a frame, repeats,
 * handles, cancelling and starting from inside a callback, pausing, and timers tied to a display
 * object that goes away.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "engine/Engine.h"
#include "engine/anim/Timers.h"
#include "engine/anim/Tweens.h"
#include "engine/core/Clock.h"
#include "engine/display/Group.h"

namespace vmtest {
namespace {

using namespace eng;

class TimersTest : public ::testing::Test {
  protected:
    // Declared before timers, which is built from it: members are constructed in order of
    // declaration.
    Clock clock{Clock::Mode::Virtual, int64_t{0}};
    Timers timers{clock};

    // The tick has to come first, since update judges what is due by the clock's present time.
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            clock.tick();
            timers.update();
        }
    }
    // Whole frames until at least `ms` more have passed.
    void run(double ms) { frames(static_cast<int>(std::ceil(ms / kFrameMs - 1e-9))); }
};

TEST_F(TimersTest, DueInTheSameFrameFireByDueTimeThenStartOrder) {
    std::string order;
    timers.after(10, [&] { order += 'A'; });
    timers.after(5, [&] { order += 'B'; });
    timers.after(10, [&] { order += 'C'; });
    timers.after(5, [&] { order += 'D'; });
    timers.after(40, [&] { order += 'E'; });
    // One frame is about 16.7 ms, so the timers of 5 and 10 ms are all due in the same update: B
    // and D first, then A and C. E, due at 40, has to wait for the third frame, at 50 ms.
    frames(1);
    EXPECT_EQ(order, "BDAC");
    frames(2);
    EXPECT_EQ(order, "BDACE");
    EXPECT_EQ(timers.size(), 0);
}

TEST_F(TimersTest, RepeatingTimerCountsItsFiresAndStopsAfterItsIterations) {
    std::vector<std::pair<int, double>> fires; // count, clock
    TimerId id = timers.every(
        100, [&](const TimerEvent& e) { fires.emplace_back(e.count, e.timeMs); }, 3);
    // Long enough for ten fires, so stopping at three is due to the iteration limit.
    run(1000);
    ASSERT_EQ(fires.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(fires[i].first, i + 1);
        // Frame sums of 1000/60 land on 100, 200, 300: each fire is on the frame at its due time.
        EXPECT_NEAR(fires[i].second, 100.0 * (i + 1), 1e-6);
    }
    EXPECT_FALSE(timers.isActive(id));
}

TEST_F(TimersTest, ForeverTimerDoesNotDriftAndShortPeriodsFireOncePerFrame) {
    int seconds = 0, perFrame = 0;
    double lastSecond = 0;
    timers.every(1000, [&](const TimerEvent& e) {
        ++seconds;
        lastSecond = e.timeMs;
    }); // 0 = for ever
    // A period of 1 ms falls due many times within a frame, yet fires once per update with no
    // catching up: 60 seconds at 60 frames make 3600.
    timers.every(1, [&](const TimerEvent&) { ++perFrame; });
    run(60000);
    EXPECT_EQ(seconds, 60);
    EXPECT_NEAR(lastSecond, 60000, kFrameMs);
    EXPECT_EQ(perFrame, 3600);
}

// Handles of different services never mix, nor pass for plain numbers.
static_assert(!std::is_convertible_v<uint64_t, TimerId> && !std::is_convertible_v<TimerId, uint64_t>);
static_assert(!std::is_convertible_v<TimerId, TweenId> && !std::is_convertible_v<TweenId, FrameListenerId>);

TEST_F(TimersTest, HandlesAreNullUntilIssuedAndDistinctOnceIssued) {
    TimerId none;
    EXPECT_FALSE(none);
    EXPECT_FALSE(timers.cancel(none));
    // Both are due at the same time, so the handles must differ by identity and not by due time.
    TimerId a = timers.after(10, [] {}), b = timers.after(10, [] {});
    EXPECT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_EQ(std::unordered_set<TimerId>({a, b, a}).size(), 2u);
}

TEST_F(TimersTest, CancelledTimersNeverFireEvenWhenCancelledByAnEarlierCallbackOfTheSameFrame) {
    std::string order;
    TimerId b, c;
    timers.after(5, [&] {
        order += 'A';
        // b is still null when this lambda is made. It is captured by reference, so the callback
        // sees the handle assigned below. A and B fall due in the same first frame, which makes
        // this a cancel in the middle of an update.
        EXPECT_TRUE(timers.cancel(b));
    });
    b = timers.after(10, [&] { order += 'B'; });
    c = timers.after(100, [&] { order += 'C'; });
    EXPECT_TRUE(timers.cancel(c));
    EXPECT_FALSE(timers.cancel(c));
    // A handle that was not issued here is refused, just as one already cancelled is.
    EXPECT_FALSE(timers.cancel(TimerId{9999}));
    run(500);
    EXPECT_EQ(order, "A");

    timers.after(10, [&] {
        order += 'X';
        // Y and Z are due in this very update, after X, so cancelAll has to reach timers that are
        // already due, not just those of later frames.
        timers.cancelAll();
    });
    timers.after(10, [&] { order += 'Y'; });
    timers.every(10, [&](const TimerEvent&) { order += 'Z'; });
    run(100);
    EXPECT_EQ(order, "AX");
    EXPECT_EQ(timers.size(), 0);
}

TEST_F(TimersTest, TimerStartedInACallbackWaitsForTheNextUpdate) {
    std::vector<uint64_t> fired;
    uint64_t frame = 0;
    timers.after(0, [&] {
        fired.push_back(frame);
        // With no delay this one is due at once. If the running update picked it up, both entries
        // would read frame 1, and a callback that keeps restarting itself would never let the
        // update end.
        timers.after(0, [&] { fired.push_back(frame); });
    });
    // Counts with the outer variable, because the callbacks record it by reference.
    for (frame = 1; frame <= 3; ++frame)
        frames(1);
    EXPECT_EQ(fired, (std::vector<uint64_t>{1, 2}));
}

TEST_F(TimersTest, PausedTimerIsDelayedByThePause) {
    double firedAt = -1;
    TimerId id = timers.after(100, [&] { firedAt = clock.nowMs(); });
    // Three frames, which leaves about 50 of the 100 ms. After a pause of 500 ms the timer is due
    // about 50 ms past the resume, near 600.
    run(50);
    const double pausedAt = clock.nowMs();
    EXPECT_TRUE(timers.pause(id));
    EXPECT_TRUE(timers.isPaused(id));
    EXPECT_FALSE(timers.pause(id));
    run(500);
    EXPECT_LT(firedAt, 0);
    const double resumedAt = clock.nowMs();
    EXPECT_TRUE(timers.resume(id));
    run(500);
    ASSERT_GT(firedAt, 0);
    // It had 100 - pausedAt left, counted from the resume.
    EXPECT_NEAR(firedAt - resumedAt, 100 - pausedAt, kFrameMs);
    // The timer has fired by now, so there is nothing left to resume.
    EXPECT_FALSE(timers.resume(id));
}

TEST_F(TimersTest, TimerOfARemovedOwnerIsDroppedSilently) {
    Group root;
    auto& owner = root.add<Group>();
    auto& keeper = root.add<Group>();
    int ownerFires = 0, keeperFires = 0;
    // The 0 makes it repeat for ever, so the loss of its owner is what ends it here.
    TimerId a = timers.every(
        10, [&](const TimerEvent&) { ++ownerFires; }, 0, owner.ref());
    timers.every(
        10, [&](const TimerEvent&) { ++keeperFires; }, 0, keeper.ref());
    run(50);
    const int before = ownerFires;
    EXPECT_GT(before, 0);
    owner.removeSelf(); // a tree outside any stage frees it at once
    run(50);
    EXPECT_EQ(ownerFires, before);
    EXPECT_GT(keeperFires, before);
    EXPECT_FALSE(timers.isActive(a));
    // The count is 1 because just the keeper's timer is left; the owner's timer went without being
    // cancelled.
    EXPECT_EQ(timers.cancelOwner(keeper), 1);
    EXPECT_EQ(timers.size(), 0);
}

} // namespace
} // namespace vmtest
