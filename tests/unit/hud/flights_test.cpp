/*
 * Runs the coin and diamond flights of a headless game and checks when they start, land, report
 * and disappear. Each test fetches the animation module from the game, fills in a flight record
 * and hands it to animate, then steps the harness to chosen moments. Results come back through the
 * record's callbacks, which write into local variables, and through the sprites on the scene
 * layer. The checks sit between the advances, so their order is the timeline being tested and the
 * advances add up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/Clock.h"
#include "engine/display/Stage.h"
#include "hudFixture.h"

namespace vmtest {
namespace {

// One frame at 60 per second, about 16.7 ms. A flight may notice a due moment only on a later
// frame, so the time checks allow two frames, about 33 ms, after it.
constexpr double kFrame = 1000.0 / 60;

class FlightsTest : public ::testing::Test {
  protected:
    double now() { return run.engine().clock().nowMs(); }
    eng::Group& layer() { return run.engine().stage().sceneLayer(); }
    HudRun run;
};

TEST_F(FlightsTest, CoinsLeaveOneTenthOfASecondApartAndLandAfterTheirFlight) {
    vm::ScriptCoinAnimate& coins = run.game().get<vm::ScriptCoinAnimate>();
    run.store().setScore(500);
    double start = now();
    std::vector<double> landings, running;
    double completeAt = -1;
    vm::CoinFlight f;
    f.xOrigin = 1090;
    f.yOrigin = 660;
    f.count = 10;
    f.timeMs = 1000;
    // Receives the running value and returns the next one, so the nine calls see 500, 507 and so
    // on up to 556. The lambdas hold start by reference, which lets the one-coin flight below
    // reuse them after resetting it.
    f.perNumber = [&](double v) {
        landings.push_back(now() - start);
        running.push_back(v);
        return v + 7;
    };
    f.onComplete = [&] { completeAt = now() - start; };
    coins.animate(layer(), f);
    ASSERT_EQ(coins.coinsInFlight(), 10);
    // Coins are numbered from 1 and coin n leaves at n * 100 ms, so this one stays invisible until
    // 300 ms.
    eng::Sprite* third = coins.coin(3);
    ASSERT_NE(third, nullptr);
    EXPECT_FLOAT_EQ(third->alpha(), 0);
    EXPECT_FLOAT_EQ(third->xScale(), 0.1f);
    EXPECT_TRUE(third->isPlaying());

    run.harness().advance(290);
    EXPECT_FLOAT_EQ(coins.coin(3)->alpha(), 0) << "coin 3 waits for 300 ms";
    run.harness().advance(60);
    EXPECT_GT(coins.coin(3)->alpha(), 0);

    run.harness().advance(2000);
    ASSERT_EQ(landings.size(), 9u) << "every coin but the last reports an interim count";
    for (size_t i = 0; i < landings.size(); ++i) {
        // The first coin lands at 100 + 1000 = 1100 ms and the ninth at 1900. The tenth, at 2000,
        // is reported by onComplete instead.
        double due = 100.0 * double(i + 1) + 1000;
        EXPECT_GE(landings[i], due - 1e-6) << "coin " << i + 1;
        EXPECT_LE(landings[i], due + 2 * kFrame) << "coin " << i + 1;
        EXPECT_DOUBLE_EQ(running[i], 500 + 7.0 * double(i)) << "the running value starts at the stored coins";
    }
    EXPECT_GE(completeAt, 2000 - 1e-6);
    EXPECT_LE(completeAt, 2000 + 2 * kFrame);
    EXPECT_EQ(coins.coinsInFlight(), 0);

    // One coin: no interim count, the end 100 + time ms after the start.
    landings.clear();
    f.count = 1;
    f.timeMs = 400;
    start = now();
    coins.animate(layer(), f);
    run.harness().advance(600);
    EXPECT_TRUE(landings.empty());
    EXPECT_GE(completeAt, 500 - 1e-6);
    EXPECT_LE(completeAt, 500 + 2 * kFrame);
}

TEST_F(FlightsTest, DiamondsAreCappedAndEachFlightEndsOnce) {
    vm::ScriptDiamondAnimate& diamonds = run.game().get<vm::ScriptDiamondAnimate>();
    auto flight = [&](int number, int& done, eng::Group& parent) {
        vm::DiamondFlight f;
        f.destX = 885;
        f.destY = 31.5f;
        f.parent = parent.ref();
        f.xOrigin = 560;
        f.xWidth = 160;
        f.yOrigin = 600;
        f.number = number;
        f.delayMs = 200;
        f.upY = 40;
        f.upSpeedMs = 200;
        f.upPauseMs = 320;
        f.speedMs = 1200;
        f.onComplete = [&done] { ++done; };
        return diamonds.animate(f);
    };
    int a = 0, b = 0, none = 0;
    // The cap of ten holds for each call, not for all diamonds in the air: 14 becomes 10, 3 stays
    // 3, and 13 fly together. A flight of none starts nothing and leaves its callback uncalled.
    EXPECT_EQ(flight(14, a, layer()), 10);
    EXPECT_EQ(flight(3, b, layer()), 3);
    EXPECT_EQ(flight(0, none, layer()), 0);
    EXPECT_EQ(diamonds.diamondsInFlight(), 13);

    // They rise from the strip's centre to a hover point within the strip, 40 higher.
    run.harness().advance(200 + 200 + 100);
    // At 500 ms the delay and the rise are over and 100 of the 320 ms hover have passed, so each
    // diamond is at its hover point.
    for (int i = 0; i < layer().numChildren(); ++i) {
        auto* d = layer().child(i);
        EXPECT_GE(d->x(), 560);
        EXPECT_LE(d->x(), 720);
        EXPECT_GE(d->y(), 600 - 40);
        EXPECT_LE(d->y(), 625 - 40);
        EXPECT_FLOAT_EQ(d->alpha(), 1);
        EXPECT_GE(d->xScale(), 0.9f);
        EXPECT_LE(d->xScale(), 1.0f);
    }

    // Brings the total to about 1867 ms, short of the arrival; the six frames after it lead to
    // about 1967 ms, past it.
    run.harness().advance(1900 - 500 - 2 * kFrame);
    EXPECT_EQ(a + b, 0) << "arrival is at delay + rise + hover + flight = 1920 ms";
    run.harness().advance(6 * kFrame);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(none, 0);
    EXPECT_EQ(diamonds.diamondsInFlight(), 0);
    EXPECT_EQ(layer().numChildren(), 0);
    run.harness().advance(1000);
    EXPECT_EQ(a + b, 2) << "once each";
}

TEST_F(FlightsTest, DiamondsWhoseGroupWasRemovedEndSilently) {
    vm::ScriptDiamondAnimate& diamonds = run.game().get<vm::ScriptDiamondAnimate>();
    auto& group = layer().add<eng::Group>();
    int done = 0;
    vm::DiamondFlight f;
    f.parent = group.ref();
    f.number = 4;
    f.upSpeedMs = 100;
    f.speedMs = 300;
    f.onComplete = [&done] { ++done; };
    ASSERT_EQ(diamonds.animate(f), 4);
    run.harness().advance(150);
    // Nothing can have landed by 150 ms, since rise and flight alone take 400 ms.
    group.removeSelf();
    run.harness().advance(1000);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(diamonds.diamondsInFlight(), 0);
}

// A strip position no screen has (a column y of 1e19 reaches here as a float) still flies
// and ends once; its hover points stay within whole-pixel range instead of wrapping around.
TEST_F(FlightsTest, DiamondsFromAnAbsurdStripStillFlyAndEndOnce) {
    vm::ScriptDiamondAnimate& diamonds = run.game().get<vm::ScriptDiamondAnimate>();
    // Above the largest signed 64-bit integer, about 9.2e18, so a conversion to whole pixels needs
    // a limit first.
    constexpr float kHuge = 1e19f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float x, width, y;
    };
    const Case cases[] = {{560, 160, kHuge}, {-kHuge, 160, 600}, {560, kHuge, 600}, {nan, 160, -inf}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.width) + " " + std::to_string(c.y));
        int done = 0;
        vm::DiamondFlight f;
        f.parent = layer().ref();
        f.xOrigin = c.x;
        f.xWidth = c.width;
        f.yOrigin = c.y;
        f.number = 2;
        f.upY = 40;
        f.upSpeedMs = 100;
        f.upPauseMs = 100;
        f.speedMs = 300;
        f.onComplete = [&done] { ++done; };
        ASSERT_EQ(diamonds.animate(f), 2);
        run.harness().advance(150);
        for (int i = 0; i < layer().numChildren(); ++i) {
            auto* d = layer().child(i);
            EXPECT_LE(std::fabs(d->y()), 1.1e6f);
            // The rows with x at -1e19 or NaN give no usable lower bound and skip this. With the
            // huge width, x may reach 560 + 1,000,000, plus a margin of 1.
            if (std::isfinite(c.x) && std::fabs(c.x) < 1e6f) {
                EXPECT_GE(d->x(), c.x);
                EXPECT_LE(d->x(), c.x + 1e6f + 1);
            }
        }
        run.harness().advance(1000);
        EXPECT_EQ(done, 1);
        // The cases share one layer, so it must be empty before the next case loops over its
        // children.
        EXPECT_EQ(layer().numChildren(), 0);
    }
}

} // namespace
} // namespace vmtest
