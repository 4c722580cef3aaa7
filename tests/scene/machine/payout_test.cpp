// From the stopped grid to the credited win: the count-up and its skip, double credits, the refusal
// of a second payout, scatters granting free spins, five of a kind and the diamonds on the grid.
#include "machineFixture.h"

#include "engine/display/Objects.h"
#include "game/app/utilities.h"
#include "game/machine/overlayFreeSpins.h"

namespace vmtest {
namespace {

using namespace vm;

// jack on the first three columns, king on the last two: one line of three jacks pays `pays` bets.
MachinePtr threeJacks(const std::string& id, double pays,
                      std::vector<std::vector<int>> lines = {kMiddleRow}) {
    // The third payout is the one for three in a row. King has no payouts, so fixedMachine fills
    // its row with zeros and the two right-hand columns add nothing.
    return fixedMachine(id, {"jack", "jack", "jack", "king", "king"}, {{"jack", {0, 0, pays, 0, 0}}}, lines);
}

// A win of `pays` bets counts in `ticks` steps over `ms`; the cases all come to 50 ms a tick, such
// as 20 ticks in 1000 ms.
struct CountCase {
    double pays;
    int ticks;
    double ms;
};
class CountUpTest : public MachineTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(CountUpTest, WinCountsUpForTheTimeOfItsTierThenIsCredited) {
    const CountCase c = GetParam();
    addMachine(threeJacks("fixedCount", c.pays));
    // Each tick adds at least one coin, so the bet is high enough that no tier ends early.
    store().setScore(10000);
    // The smallest case wins 100 coins over 20 ticks, an average of 5 a tick, well above the
    // one-coin minimum.
    store().setBetAmount(100);
    SceneMachine& s = enter("fixedCount");
    tapButton("spinButton");
    ASSERT_TRUE(h.waitUntil([&] { return s.countingUp(); }, 10000));
    const double coins = c.pays * 100;
    EXPECT_EQ(s.countTicks(), c.ticks);
    // The bet of 100 has already left the 10000.
    EXPECT_EQ(store().score(), 9900) << "nothing is credited while the number counts";
    const double start = h.engine().clock().nowMs();
    ASSERT_TRUE(h.waitUntil([&] { return !s.countingUp(); }, 10000));
    // The 60 ms of slack covers one 50 ms tick, because the waits notice the start and the end of
    // the count only as they poll.
    EXPECT_NEAR(h.engine().clock().nowMs() - start, c.ms, 60);
    EXPECT_EQ(store().score(), 9900 + static_cast<int64_t>(coins));
    EXPECT_EQ(s.winText(), number_format(coins, 0));
    EXPECT_EQ(store().machineStat("winningsPerMachine", "fixedCount"), coins);
    ASSERT_TRUE(waitIdle());
}
INSTANTIATE_TEST_SUITE_P(Tiers, CountUpTest,
                         ::testing::Values(CountCase{1, 20, 1000}, CountCase{3, 40, 2000},
                                           CountCase{5, 60, 3000}, CountCase{20, 100, 5000}));

// A win of 20 bets at 10 is 200 coins and belongs to the five-second tier, so half a second in,
// the count is far from done and the tap has something to skip.
TEST_F(MachineTest, TappingSpinDuringTheCountShowsAndCreditsTheWholeWinOnce) {
    addMachine(threeJacks("fixedSkip", 20));
    store().setScore(1000);
    store().setBetAmount(10);
    SceneMachine& s = enter("fixedSkip");
    tapButton("spinButton");
    ASSERT_TRUE(h.waitUntil([&] { return s.countingUp(); }, 10000));
    h.advance(500);
    EXPECT_NE(s.winText(), "200");
    // A second payout asked for while this one counts is refused: the count goes on undisturbed.
    const int ticks = s.countTicks();
    game->bus().send(SceneMachine::kListener, "runPayout");
    EXPECT_TRUE(s.countingUp());
    EXPECT_EQ(s.countTicks(), ticks);
    tapButton("spinButton");
    // No wait stands between the tap and these checks: the tap itself has to end the count, show
    // the full number and credit it.
    EXPECT_FALSE(s.countingUp());
    EXPECT_EQ(s.winText(), "200");
    EXPECT_EQ(store().score(), 990 + 200);
    ASSERT_TRUE(waitIdle());
    // Checked again once idle, because a count that went on after the skip would credit another
    // 200 and leave 1390.
    EXPECT_EQ(store().score(), 990 + 200);
    EXPECT_EQ(store().stat("spins"), 1) << "the skip tap is not a new spin";
}

// Two bets of 50 make a line win of 100, which the badge shows, while the power-up credits 200.
TEST_F(MachineTest, DoubleCreditsDoublesTheCreditButNotTheLineBadge) {
    addMachine(threeJacks("fixedDouble", 2));
    store().setScore(1000);
    store().setBetAmount(50);
    setPowerUp("doubleCredits", 600);
    SceneMachine& s = enter("fixedDouble");
    tapButton("spinButton");
    ASSERT_TRUE(h.waitUntil([&] { return s.winningLines().badge() != nullptr; }, 10000));
    std::vector<std::string> digits;
    // A std::function is used because the walk calls itself for the children of each group.
    std::function<void(eng::DisplayObject&)> walk = [&](eng::DisplayObject& o) {
        const std::string& p = o.sourcePath();
        // Only files with a one-character name in the payLine folder are digits; the length test
        // drops the other pictures there. The folder prefix is 21 characters long, so the
        // character at index 21 is the digit, and child order gives the reading order.
        if (p.size() == std::string("slots/images/payLine/0.png").size() &&
            p.rfind("slots/images/payLine/", 0) == 0)
            digits.push_back(p.substr(21, 1));
        if (auto* g = dynamic_cast<eng::Group*>(&o))
            for (int i = 0; i < g->numChildren(); ++i)
                walk(*g->child(i));
    };
    walk(*s.winningLines().badge());
    EXPECT_EQ(digits, (std::vector<std::string>{"1", "0", "0"}));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(store().score(), 1000 - 50 + 200);
}

TEST_F(MachineTest, ThreeScatterSpinsGrantTenFreeSpinsAfterTheWinIsCredited) {
    // The last two columns show the scatter in all three rows, and the whole grid still grants ten
    // spins. The jacks pay one bet, 5 coins, which brings the score back to 1000 before the
    // overlay opens.
    addMachine(fixedMachine("fixedScatter", {"jack", "jack", "jack", "scatter spins", "scatter spins"},
                            {{"jack", {0, 0, 1, 0, 0}}}, {kMiddleRow}));
    store().setScore(1000);
    store().setBetAmount(5);
    SceneMachine& s = enter("fixedScatter");
    tapButton("spinButton");
    ASSERT_TRUE(h.waitUntil([&] { return game->currentOverlay() == OverlayFreeSpins::kName; }, 10000));
    EXPECT_EQ(store().score(), 1000 - 5 + 5) << "the spin's own win is credited first";
    h.advance(50);
    // The fallback of -1 keeps a missing variable apart from a count of zero.
    EXPECT_EQ(vars().integer("freeSpins", -1), 10);
    EXPECT_EQ(s.scatterSpinsCount(), 0) << "the count is used up by the grant";
    // The ten spins that follow cost nothing.
    const int64_t before = store().score();
    // The count dropping from ten to nine marks the first free spin as taken.
    ASSERT_TRUE(h.waitUntil([&] { return vars().integer("freeSpins", -1) == 9; }, 10000));
    ASSERT_TRUE(h.waitUntil([&] { return spinning() && s.payoutRunning() == false; }, 10000));
    // A charge of 5 for the spin would push the score below `before`, while a win may raise it,
    // hence "at least".
    EXPECT_GE(store().score(), before);
}

TEST_F(MachineTest, FiveOfAKindOpensTheBannerBeforeTheCountAndGoesOnOnce) {
    // Five in a row pays 5 bets, so at a bet of 1 the score goes 1000, 999, then 1004. The banner
    // has to close before the count starts, and the credit comes only after that.
    addMachine(fixedMachine("fixedFive", {"jack", "jack", "jack", "jack", "jack"},
                            {{"jack", {0, 0, 1, 2, 5}}}, {kMiddleRow}));
    store().setScore(1000);
    store().setBetAmount(1);
    SceneMachine& s = enter("fixedFive");
    tapButton("spinButton");
    ASSERT_TRUE(h.waitUntil([&] { return game->currentOverlay() == "overlayFiveOfKind"; }, 10000));
    EXPECT_FALSE(s.countingUp());
    EXPECT_EQ(store().score(), 999);
    ASSERT_TRUE(h.waitUntil([&] { return s.countingUp(); }, 5000));
    EXPECT_TRUE(game->currentOverlay().empty());
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(store().score(), 999 + 5);
}

TEST_F(MachineTest, DiamondSymbolsPayHalfTheBetIndexEachAndDelayTheEnd) {
    // No symbol pays here, so no count-up delays the end. The diamonds fill the three rows of the
    // second column, which gives three flights.
    addMachine(fixedMachine("fixedDiamonds", {"jack", "diamonds", "king", "king", "king"}, {}, {kMiddleRow}));
    store().setScore(100000);
    store().setBetAmount(1000);
    SceneMachine& s = enter("fixedDiamonds");
    const int64_t index = s.betIndex();
    ASSERT_EQ(index, 9);
    tapButton("spinButton");
    // Messages from entering the scene and from the tap are dropped, so the level updates counted
    // below belong to this spin's diamonds.
    hud.clear();
    ASSERT_TRUE(h.waitUntil([&] { return !hudSent("update", "level").empty(); }, 10000));
    auto level = hudSent("update", "level");
    ASSERT_EQ(level.size(), 3u) << "one flight per diamond symbol on the grid";
    for (const Sent& l : level)
        EXPECT_EQ(l.params.get("number").asInt(), 4);
    h.advance(900);
    EXPECT_FALSE(vars().flag("userIdle")) << "the end waits for the diamonds to land";
    // With the 900 ms above, the machine has to become idle between 900 and 1200 ms after the
    // level updates are seen.
    ASSERT_TRUE(waitIdle(300));
}

TEST_F(MachineTest, GrantsOfFreeSpinsAddUp) {
    struct Case {
        int remaining, granted;
        const char* shown;
    };
    enter();
    // Both cases run in the same scene, so the first must close its overlay before the second can
    // open its own.
    for (Case c : {Case{3, 10, "13"}, Case{0, 5, "05"}}) {
        SCOPED_TRACE(c.shown);
        // With nothing remaining the variable is erased, not set to 0, so the grant is also tried
        // on a missing count.
        if (c.remaining)
            vars().set("freeSpins", c.remaining);
        else
            vars().erase("freeSpins");
        int calls = 0;
        // The number of spins granted is the event's value, the fifth field, and not one of its
        // params.
        Event e{SceneMachine::kListener, "freeSpins", "", "", c.granted, Value::record()};
        e.params.set("onComplete", Callback([&calls](const Value&) {
                         ++calls;
                         return Value();
                     }));
        game->bus().send(e);
        h.advance(50);
        auto* o = dynamic_cast<OverlayFreeSpins*>(h.engine().scenes().overlayScene());
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(vars().integer("freeSpins", -1), c.remaining + c.granted);
        // The count is padded to two digits, so 0 + 5 shows as "05" and both digit pictures can be
        // looked up below.
        EXPECT_EQ(OverlayFreeSpins::countDigits(o->shownCount()), c.shown);
        for (int i = 0; i < 2; ++i)
            EXPECT_NE(h.findByImage(std::string("slots/images/overlay/freespins/") + c.shown[i] + ".png"),
                      nullptr);
        // That makes 1950 ms since the event, just before the continuation is due; the next 200 ms
        // take it past that point.
        h.advance(1900);
        EXPECT_EQ(calls, 0);
        h.advance(200);
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(game->currentOverlay().empty());
    }
}

} // namespace
} // namespace vmtest
