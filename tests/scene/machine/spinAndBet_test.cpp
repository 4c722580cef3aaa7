// The bottom bar's rules: what a paid spin takes and earns, the bet ladder, the out-of-credits
// question, auto spin, and taps while the reels run.
#include "machineFixture.h"

#include "game/app/utilities.h"
#include "game/store/utilityLoadSave.h"

namespace vmtest {
namespace {

using namespace vm;

class PaidSpinTest : public MachineTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PaidSpinTest, TakesTheBetCountsTheSpinAndAsksForTheBetIndexInDiamonds) {
    store().setScore(1000);
    store().setBetAmount(5);
    const bool doubleDiamonds = GetParam();
    if (doubleDiamonds) setPowerUp("doubleDiamonds", 600);
    SceneMachine& s = enter();
    // The power-up is in effect on the machine: its countdown badge shows.
    EXPECT_EQ(s.badgeCount(), doubleDiamonds ? 1 : 0);
    tapButton("spinButton");
    EXPECT_TRUE(spinning());
    EXPECT_EQ(store().score(), 995);
    EXPECT_EQ(store().stat("spins"), 1);
    EXPECT_EQ(store().machineStat("spinsPerMachine", "vellamire"), 1);
    EXPECT_EQ(store().machineStat("betsPerMachine", "vellamire"), 5);
    auto level = hudSent("update", "level");
    ASSERT_EQ(level.size(), 1u);
    // The machine asks for the bet index either way: the HUD doubles what arrives under double diamonds
    // (4 then), so a machine that doubled too would pay 8.
    EXPECT_EQ(level[0].params.get("number").asInt(), 2);
    EXPECT_TRUE(level[0].params.get("animate").asBool());
    EXPECT_TRUE(level[0].params.get("parent").isNode());
    ASSERT_TRUE(waitIdle());
}
INSTANTIATE_TEST_SUITE_P(DoubleDiamonds, PaidSpinTest, ::testing::Bool());

// The game store is written once when a paid spin starts (bet, counters) and, for a win, once when the
// win is booked; its payment at the end of the count-up rides the next save (the next spin's start),
// so until then the file holds the win pending and the balance without it.
TEST_F(MachineTest, APaidSpinSavesAtItsStartAndForAWinWhenItIsBooked) {
    store().setScore(100000);
    store().setBetAmount(1);
    int saves = 0;
    const_cast<UtilityLoadSave&>(game->loadSave()).setSaveListener([&](const std::string& file, bool) {
        if (file == store().store().fileName()) ++saves;
    });
    enter();
    int wins = 0;
    int64_t unsavedWin = 0;
    for (int spin = 0; spin < 12; ++spin) {
        saves = 0;
        const int64_t before = store().score();
        tapButton("spinButton");
        ASSERT_TRUE(spinning()) << "spin " << spin;
        const nlohmann::ordered_json started = run.readStore(StoreTable::kFileName);
        EXPECT_EQ(started["score"], before - 1) << "the last win and this bet are in the file";
        EXPECT_TRUE(started["creditJournal"]["pending"].empty());
        ASSERT_TRUE(waitIdle()) << "spin " << spin;
        const bool won = store().score() > before - 1;
        wins += won;
        EXPECT_EQ(saves, won ? 2 : 1) << "spin " << spin << (won ? " (a win)" : "");
        const nlohmann::ordered_json saved = run.readStore(StoreTable::kFileName);
        unsavedWin = store().score() - (before - 1);
        EXPECT_EQ(saved["score"], before - 1);
        EXPECT_EQ(saved["creditJournal"]["pending"].size(), won ? 1u : 0u);
        if (won) {
            EXPECT_EQ(saved["creditJournal"]["pending"][0]["amount"], unsavedWin);
        }
    }
    EXPECT_GT(wins, 0);
    EXPECT_LT(wins, 12);
}

struct LowerCase {
    int64_t score, bet, wantBet, wantScore;
};
class BetLoweredTest : public MachineTest, public ::testing::WithParamInterface<LowerCase> {};

TEST_P(BetLoweredTest, BetAboveTheBalanceIsLoweredAtTheNextPaidSpin) {
    const LowerCase c = GetParam();
    store().setScore(c.score);
    store().setBetAmount(c.bet);
    SceneMachine& s = enter();
    tapButton("spinButton");
    EXPECT_TRUE(spinning());
    EXPECT_EQ(store().betAmount(), c.wantBet);
    EXPECT_EQ(s.betText(), std::to_string(c.wantBet));
    EXPECT_EQ(store().score(), c.wantScore);
    h.waitUntil([&] { return !spinning() || h.engine().alerts().isOpen(); }, 20000);
    if (h.engine().alerts().isOpen()) h.engine().alerts().choose("No");
    ASSERT_TRUE(waitIdle());
}
INSTANTIATE_TEST_SUITE_P(Balances, BetLoweredTest,
                         ::testing::Values(LowerCase{7, 25, 5, 2}, LowerCase{5, 10, 5, 0}));

struct CreditsCase {
    const char* answer;
    int64_t coins;
};
class OutOfCreditsTest : public MachineTest, public ::testing::WithParamInterface<CreditsCase> {};

TEST_P(OutOfCreditsTest, NoCoinsAsksForCreditsInsteadOfSpinning) {
    const CreditsCase c = GetParam();
    store().setScore(0);
    store().setBetAmount(5);
    enter();
    tapButton("spinButton");
    EXPECT_FALSE(spinning());
    EXPECT_EQ(store().stat("spins"), 0);
    ASSERT_TRUE(h.engine().alerts().isOpen());
    EXPECT_EQ(h.engine().alerts().title(), "Out of credits!");
    EXPECT_EQ(h.engine().alerts().buttons(), (std::vector<std::string>{"No", "Yes"}));
    ASSERT_TRUE(h.engine().alerts().choose(c.answer));
    h.advance(50);
    EXPECT_EQ(store().score(), c.coins);
    EXPECT_FALSE(spinning());
    // Set, not added: a second empty balance gets the same again.
    EXPECT_EQ(hudSent("update", "score").size(), 1u);
}
INSTANTIATE_TEST_SUITE_P(Answers, OutOfCreditsTest,
                         ::testing::Values(CreditsCase{"No", 500}, CreditsCase{"Yes", 10000}));

TEST_F(MachineTest, BetButtonsWalkTheLadderRaiseWrapsLowerStops) {
    struct Case {
        const char* button;
        int64_t from, to;
    };
    SceneMachine& s = enter();
    const auto& ladder = s.betLadder();
    ASSERT_EQ(ladder.size(), 14u);
    for (Case c : {Case{"betRaiseButton", 50000, 1}, Case{"betLowerButton", 1, 1},
                   Case{"betRaiseButton", 5, 10}, Case{"betLowerButton", 10, 5},
                   Case{"betRaiseButton", 7, ladder[1]}, Case{"betLowerButton", 7, ladder[0]}}) {
        SCOPED_TRACE(std::string(c.button) + " from " + std::to_string(c.from));
        store().setBetAmount(c.from);
        tapButton(c.button);
        EXPECT_EQ(store().betAmount(), c.to);
        EXPECT_EQ(s.betText(), number_format(static_cast<double>(c.to), 0));
    }
    // The balance plays no part: any step may be chosen.
    store().setScore(3);
    store().setBetAmount(25000);
    tapButton("betRaiseButton");
    EXPECT_EQ(store().betAmount(), 50000);
}

TEST_F(MachineTest, TheBetStaysBetweenItsButtonsAtEveryStep) {
    SceneMachine& s = enter();
    auto* text = dynamic_cast<eng::Text*>(h.findByName("betText"));
    ASSERT_NE(text, nullptr);
    eng::Box lower = s.button("betLowerButton")->box(), raise = s.button("betRaiseButton")->box();
    store().setBetAmount(1);
    tapButton("betLowerButton");
    EXPECT_FLOAT_EQ(text->style().size, 27.f); // a short bet keeps the machine's size
    // Up the ladder with the raise button, as a player does, to the largest bet.
    for (size_t step = 0; step < s.betLadder().size(); ++step) {
        if (step > 0) tapButton("betRaiseButton");
        ASSERT_EQ(store().betAmount(), s.betLadder()[step]);
        eng::Box box = text->contentBounds();
        EXPECT_GE(box.x, lower.x + lower.w) << s.betText();
        EXPECT_LE(box.x + box.w, raise.x) << s.betText();
        EXPECT_GE(text->style().size, 12.f) << s.betText() << ": still readable";
    }
    EXPECT_EQ(s.betText(), "50,000");
    EXPECT_LT(text->style().size, 27.f);
}

TEST_F(MachineTest, HoldingSpinStartsAutoSpinAndATapTwoSecondsLaterStopsIt) {
    store().setScore(100000);
    store().setBetAmount(1);
    store().setStat("spins", 0);
    enter();
    eng::Vec2 spin = centreOf("spinButton");
    h.press(spin);
    h.advance(900);
    EXPECT_FALSE(spinning()) << "not before a whole second";
    h.advance(150);
    EXPECT_TRUE(vars().flag("autoSpin"));
    EXPECT_TRUE(spinning()) << "auto spin starts with a spin at once";
    EXPECT_EQ(scene().button("spinButton")->shownPicture(), "slots/images/bottomBar/spin-auto.png");
    h.release(spin);
    EXPECT_TRUE(vars().flag("autoSpin")) << "the release that ends the hold does not stop it";
    // Spins follow one another by themselves.
    ASSERT_TRUE(h.waitUntil([&] { return store().stat("spins") >= 3; }, 30000));
    EXPECT_FALSE(vars().flag("userIdle"));
    tapButton("spinButton");
    EXPECT_FALSE(vars().flag("autoSpin"));
    EXPECT_EQ(scene().button("spinButton")->shownPicture(), "slots/images/bottomBar/spin.png");
    ASSERT_TRUE(waitIdle());
    int64_t spins = store().stat("spins");
    h.advance(5000);
    EXPECT_EQ(store().stat("spins"), spins) << "no spin after auto spin stopped";
}

TEST_F(MachineTest, OtherButtonsIgnoreTapsWhileTheReelsSpin) {
    store().setScore(1000);
    store().setBetAmount(5);
    SceneMachine& s = enter();
    tapButton("spinButton");
    ASSERT_TRUE(spinning());
    EXPECT_FLOAT_EQ(s.button("betRaiseButton")->alpha(), 0.5f);
    EXPECT_FLOAT_EQ(s.button("spinButton")->alpha(), 1.f);
    int64_t spins = store().stat("spins");
    for (const char* b :
         {"betRaiseButton", "betLowerButton", "paytableButton", "bonusesButton", "spinButton"})
        tapButton(b);
    EXPECT_EQ(store().betAmount(), 5);
    EXPECT_EQ(store().score(), 995);
    EXPECT_EQ(store().stat("spins"), spins);
    EXPECT_TRUE(game->currentOverlay().empty());
    ASSERT_TRUE(waitIdle());
    EXPECT_FLOAT_EQ(s.button("betRaiseButton")->alpha(), 1.f);
}

} // namespace
} // namespace vmtest
