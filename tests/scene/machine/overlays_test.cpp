// The machine's celebration overlays: the five-of-a-kind banner, the scatter-win choice and the
// free-spins winnings with its count-up.
#include "machineFixture.h"

#include "engine/display/Objects.h"
#include "game/app/utilities.h"
#include "game/machine/coinCountUp.h"
#include "game/machine/overlayFreeSpinsWinnings.h"
#include "game/machine/overlayScatterWin.h"

namespace vmtest {
namespace {

using namespace vm;

// The banner lives for about two seconds: at 550 ms both halves are at rest and nothing has called
// back, and by 1950 ms (50 + 500 + 1400) it has gone and run its continuation.
TEST_F(MachineTest, FiveOfAKindBannerHidesOnceAndCallsBackOnce) {
    enter();
    int calls = 0;
    Event e{SceneMachine::kListener, "fiveOfKind", "", "", {}, Value::record()};
    // The continuation travels inside the event's params, and counting its runs tells a missing
    // call from a repeated one.
    e.params.set("onComplete", Callback([&calls](const Value&) {
                     ++calls;
                     return Value();
                 }));
    game->bus().send(e);
    h.advance(50);
    ASSERT_EQ(game->currentOverlay(), "overlayFiveOfKind");
    ASSERT_NE(h.findByImage("slots/images/specialWin/5.png"), nullptr);
    h.advance(500);
    // Both halves have landed in the middle of the screen.
    EXPECT_NEAR(h.findByImage("slots/images/specialWin/5.png")->x(), 405, 1);
    EXPECT_NEAR(h.findByImage("slots/images/specialWin/of-a-kind.png")->x(), 750, 1);
    EXPECT_EQ(calls, 0);
    h.advance(1400);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(game->currentOverlay().empty());
    // Two more seconds with the overlay gone would expose a late timer that calls back again.
    h.advance(2000);
    EXPECT_EQ(calls, 1);
    auto enables = hudSent("enable");
    EXPECT_TRUE(enables.empty()) << "the HUD stays disabled for the payout to decide";
}

TEST_F(MachineTest, ScatterWinOffersCoinsOrSpinsAndEachChoiceActsOnce) {
    // Starting at 1000, one credit of the 1000 coins offered gives 2000, while a second credit
    // would give 3000.
    store().setScore(1000);
    store().setBetAmount(25);
    enter();
    game->bus().send(SceneMachine::kListener, "scatterWin");
    h.advance(600);
    ASSERT_EQ(game->currentOverlay(), OverlayScatterWin::kName);
    EXPECT_NE(h.findByText("1000 Coins"), nullptr);
    EXPECT_NE(h.findByText("10 Spins"), nullptr);
    ASSERT_TRUE(h.tapImage("slots/images/scatterWin/free-credits.png"));
    // The result of this second tap is not checked, since the image may or may not still take
    // taps; what counts is that the score below rises once.
    h.tapImage("slots/images/scatterWin/free-credits.png");
    h.advance(600);
    EXPECT_EQ(store().score(), 2000);
    EXPECT_TRUE(game->currentOverlay().empty());
    auto score = hudSent("update", "score");
    ASSERT_FALSE(score.empty());
    EXPECT_TRUE(score.back().params.get("glow").asBool());

    // Spins: no coins, and the free-spins overlay takes its place.
    game->bus().send(SceneMachine::kListener, "scatterWin");
    h.advance(600);
    ASSERT_TRUE(h.tapImage("slots/images/scatterWin/free-spins.png"));
    h.advance(100);
    // Still 2000 from the first choice, so taking spins paid no coins.
    EXPECT_EQ(store().score(), 2000);
    EXPECT_EQ(game->currentOverlay(), "overlayFreeSpins");
    EXPECT_EQ(vars().integer("freeSpins", 0), 10);
}

TEST(CoinCountUpSteps, StepsNeverPassTheTargetAndTypeShrinksWithTheValue) {
    struct Case {
        double remaining, step;
    };
    // The pairs sit on the edges where the step changes: 501 left steps by 500 but exactly 500
    // steps by 100, and 51 steps by 50 but exactly 50 by 10. With nothing left the step is 0.
    for (Case c : {Case{12345, 10000}, Case{2345, 1000}, Case{501, 500}, Case{500, 100}, Case{51, 50},
                   Case{50, 10}, Case{10, 10}, Case{9, 1}, Case{0, 0}, Case{2e10, 1e10}})
        EXPECT_EQ(CoinCountUp::stepFor(c.remaining), c.step) << c.remaining;
    EXPECT_FLOAT_EQ(CoinCountUp::sizeFor(999, 100), 100);
    // One and a half million divides the type size by 1.5, giving about 66.7, whereas two hundred
    // million gives half the size and not a two-hundredth of it.
    EXPECT_FLOAT_EQ(CoinCountUp::sizeFor(1500000, 100), 100 / 1.5f);
    EXPECT_FLOAT_EQ(CoinCountUp::sizeFor(2e8, 100), 50);
}

struct WinningsCase {
    double win;
    double shownAtMs; // after the overlay was asked for
    double doneByMs;  // the continuation has run
};
class FreeSpinsWinningsTest : public MachineTest, public ::testing::WithParamInterface<WinningsCase> {};

TEST_P(FreeSpinsWinningsTest, CountsTheRunUpThenHandsBack) {
    const WinningsCase c = GetParam();
    enter();
    int calls = 0;
    OverlayWrapOptions o;
    o.params.set("winAmount", c.win);
    o.params.set("onComplete", continuationValue([&calls] { ++calls; }));
    game->showOverlay(OverlayFreeSpinsWinnings::kName, std::move(o));
    h.advance(c.shownAtMs);
    auto* overlay = dynamic_cast<OverlayFreeSpinsWinnings*>(h.engine().scenes().overlayScene());
    // A run that won nothing has no count-up to inspect, so for it only the continuation and the
    // closed overlay are checked.
    if (c.win > 0) {
        ASSERT_NE(overlay, nullptr);
        CoinCountUp* n = overlay->countUp();
        ASSERT_NE(n, nullptr);
        EXPECT_TRUE(n->finished());
        EXPECT_EQ(n->text(), number_format(c.win, 0));
        EXPECT_EQ(calls, 0);
    }
    // Both times are measured from the request, so only the difference is advanced: for 12345 that
    // is 5700 - 2700 = 3000 ms.
    h.advance(c.doneByMs - c.shownAtMs);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(game->currentOverlay().empty());
}
INSTANTIATE_TEST_SUITE_P(Runs, FreeSpinsWinningsTest,
                         ::testing::Values(WinningsCase{0, 0, 600}, WinningsCase{12345, 2700, 5700},
                                           WinningsCase{999, 3000, 5700}));

} // namespace
} // namespace vmtest
