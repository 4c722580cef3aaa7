// What happens after a spin has been paid: the free-spin runs (won, bought, and carried over a rebuild
// of the scene), the out-of-credits question under auto spin, the return report every hundred spins,
// the rank request, the wait while the menu is open and the continuations handed to the level logic
// and the tournament.
#include "machineFixture.h"

#include "engine/display/Objects.h"
#include "game/app/utilities.h"
#include "game/devtools/printLog.h"
#include "game/machine/coinCountUp.h"
#include "game/machine/overlayFreeSpinsWinnings.h"
#include "game/services/utilityAnalytics.h"

namespace vmtest {
namespace {

using namespace vm;

// Three jacks on the middle row pay `pays` bets on every spin.
MachinePtr jacksPaying(const std::string& id, double pays) {
    // Each column shows one fixed symbol, so every spin reads jack, jack, jack, king, king. The
    // third entry of the pay list is the one for three in a row.
    return fixedMachine(id, {"jack", "jack", "jack", "king", "king"}, {{"jack", {0, 0, pays, 0, 0}}},
                        {kMiddleRow});
}
// The table would pay three, four or five jacks in a row, but a king stands between each two
// jacks, so no spin wins.
MachinePtr neverPays(const std::string& id) {
    return fixedMachine(id, {"jack", "king", "jack", "king", "jack"}, {{"jack", {0, 0, 1, 2, 5}}},
                        {kMiddleRow});
}

// A stand-in for a module the sequence waits on: records what it was sent and keeps the continuation.
struct HeldListener {
    std::vector<Event> sent;
    // Holds the last continuation received. An event without one leaves it as it was, and a later
    // event with one replaces it.
    Value onComplete;
    // The listener captures this object's address, so the object must not be copied or moved after
    // attaching and expect the events to follow. It answers with an empty value and calls nothing
    // itself, which leaves the sender waiting until the test calls onComplete.
    void attach(Game& game, const std::string& name) {
        game.bus().listen(name, [this](const Event& e) {
            sent.push_back(e);
            if (e.params.get("onComplete").isCallback()) onComplete = e.params.get("onComplete");
            return Value();
        });
    }
    // Matches on the intent alone, whatever the event's type, so a test that cares about the type
    // checks it separately.
    int count(const std::string& intent) const {
        int n = 0;
        for (const Event& e : sent)
            n += e.intent == intent;
        return n;
    }
};

// Helpers for runs that play by themselves: one starts a run without a paid spin, one follows it
// to its winnings, and the others read the total on the overlay and the errors collected by the
// fixture.
class AfterSpinTest : public MachineTest {
  protected:
    // Plays until the free-spin run's winnings overlay is up, noting each large count as it appears.
    std::vector<std::string> playFreeSpinRun(SceneMachine& s, double ms = 120000) {
        std::vector<std::string> counts;
        // Remembers whether digits were up at the previous look, so a number that stays for many
        // frames is noted once. It starts false, so a count already on screen at the first look is
        // noted too.
        bool shown = false;
        // The result of the wait is not passed on: after a timeout the counts gathered so far are
        // returned, and callers notice through the overlay or its total.
        h.waitUntil(
            [&] {
                if (s.largeDigits() && !shown) counts.push_back(largeDigitsShown(s));
                shown = s.largeDigits() != nullptr;
                return game->currentOverlay() == OverlayFreeSpinsWinnings::kName;
            },
            ms);
        return counts;
    }
    // Reads the amount being counted up to, not the digits shown at the moment, so the count need
    // not have finished. With no winnings overlay or no count on it the result is -1, which cannot
    // pass for a total of 0.
    double winningsShown() {
        auto* o = dynamic_cast<OverlayFreeSpinsWinnings*>(h.engine().scenes().overlayScene());
        return o && o->countUp() ? o->countUp()->target() : -1;
    }
    int errorsContaining(const std::string& text) const {
        int n = 0;
        for (const auto& e : errors)
            n += e.find(text) != std::string::npos;
        return n;
    }
    void grantFreeSpins(int n) {
        Event e{SceneMachine::kListener, "freeSpins", "", "", n, Value::record()};
        // The continuation sends spinEnded to the machine once the grant is done, which sets the
        // run going without any tap on the spin button.
        e.params.set("onComplete", Callback([this](const Value&) {
                         return game->bus().send(SceneMachine::kListener, "spinEnded");
                     }));
        game->bus().send(e);
    }
};

TEST_F(AfterSpinTest, TenFreeSpinsCountDownCostNothingAndTheWinningsShowTheirSum) {
    addMachine(jacksPaying("freeRun", 2));
    store().setScore(1000);
    store().setBetAmount(10);
    SceneMachine& s = enter("freeRun");
    grantFreeSpins(10);
    ASSERT_TRUE(h.waitUntil([&] { return s.largeDigits() != nullptr; }, 5000));
    h.advance(1100);
    ASSERT_NE(s.freeSpinImage(), nullptr);
    EXPECT_FLOAT_EQ(s.freeSpinImage()->alpha(), 1.f);
    EXPECT_EQ(s.button("spinButton")->shownPicture(), "slots/images/bottomBar/free-spins.png");
    EXPECT_TRUE(s.button("spinButton")->locked());

    std::vector<std::string> counts = playFreeSpinRun(s);
    EXPECT_EQ(counts, (std::vector<std::string>{"10", "9", "8", "7", "6", "5", "4", "3", "2", "1"}));
    ASSERT_EQ(game->currentOverlay(), OverlayFreeSpinsWinnings::kName);
    // Ten spins at 2 bets of 10 coins each make 200.
    EXPECT_EQ(winningsShown(), 10 * 2 * 10);
    EXPECT_EQ(store().score(), 1000 + 200) << "each free spin paid, none charged";
    EXPECT_EQ(store().stat("spins"), 10);
    EXPECT_EQ(store().machineStat("betsPerMachine", "freeRun"), 0);
    EXPECT_TRUE(hudSent("update", "level").empty()) << "free spins earn no diamonds";

    ASSERT_TRUE(waitIdle(10000));
    EXPECT_FALSE(vars().has("freeSpins"));
    // The default of -1 tells a total that was reset to 0 from one that is missing.
    EXPECT_EQ(vars().number("freeSpinsWinnings", -1), 0);
    EXPECT_EQ(s.freeSpinImage(), nullptr);
    EXPECT_EQ(h.findByImage("slots/images/bonuses/freespins.png"), nullptr);
    EXPECT_EQ(s.button("spinButton")->shownPicture(), "slots/images/bottomBar/spin.png");
    EXPECT_FALSE(s.button("spinButton")->locked());
    h.advance(5000);
    EXPECT_EQ(store().stat("spins"), 10) << "nothing spins after the run";
}

TEST_F(AfterSpinTest, BoughtFreeSpinsPlayAtTheNinthBetAndTheBetComesBack) {
    addMachine(jacksPaying("boughtRun", 2));
    store().setScore(100000);
    store().setBetAmount(25);
    SceneMachine& s = enter("boughtRun");
    // The purchase arrives as a bonus item with the number of spins in its value, and unlike
    // grantFreeSpins it brings no continuation.
    Event e{SceneMachine::kListener,
            "bonusItem",
            "",
            "",
            {},
            Value::record({{"id", "Free Spins"}, {"value", 3}})};
    game->bus().send(e);
    ASSERT_TRUE(h.waitUntil([&] { return s.largeDigits() != nullptr; }, 5000));
    EXPECT_EQ(store().betAmount(), 1000);
    EXPECT_EQ(s.betText(), "1,000");
    // The player's own bet of 25 is kept here while the run plays at 1,000, and is put back from
    // here afterwards.
    EXPECT_EQ(vars().get<int64_t>("oldBetAmount", 0), 25);
    playFreeSpinRun(s);
    EXPECT_EQ(winningsShown(), 3 * 2 * 1000);
    EXPECT_EQ(store().betAmount(), 1000) << "the bet comes back only after the winnings";
    ASSERT_TRUE(waitIdle(10000));
    EXPECT_EQ(store().betAmount(), 25);
    EXPECT_EQ(s.betText(), "25");
    // Three spins at 2 bets of 1,000 add 6,000. Nothing is taken off at either bet.
    EXPECT_EQ(store().score(), 100000 + 6000);
    EXPECT_FALSE(vars().has("oldBetAmount"));
    EXPECT_FALSE(vars().flag("freeSpinsFromBonusesMenu"));
}

TEST_F(AfterSpinTest, AFreeSpinRunAndItsTotalSurviveARebuildOfTheScene) {
    addMachine(jacksPaying("carriedRun", 2));
    store().setScore(1000);
    store().setBetAmount(10);
    // Two spins of a run were left, with 300 coins won so far, when the scene went (the bonus game).
    vars().set("freeSpins", 2);
    // This is only the running total for the overlay. The 300 coins are not in the starting score
    // of 1000, and the run must not pay them again.
    vars().set("freeSpinsWinnings", 300.0);
    vars().set("afterSpinIndex", 0);
    vm::SceneChangeOptions go;
    go.params.set("machineName", std::string("carriedRun"));
    go.params.set("fromBonusMachine", true);
    game->gotoScene(SceneMachine::kName, std::move(go));
    h.advance(100);
    SceneMachine& s = scene();
    EXPECT_FALSE(s.button("betRaiseButton")->enabled()) << "the run's bet stays fixed";
    std::vector<std::string> counts = playFreeSpinRun(s);
    EXPECT_EQ(counts, (std::vector<std::string>{"2", "1"}));
    // The overlay adds the two spins played here, 2 bets of 10 coins each, to the 300 carried
    // over: 340. The score below grows by the 40 alone.
    EXPECT_EQ(winningsShown(), 300 + 2 * 20);
    ASSERT_TRUE(waitIdle(10000));
    EXPECT_EQ(store().score(), 1000 + 40);
}

TEST_F(AfterSpinTest, AutoSpinRunningOutOfCoinsStopsAtTheQuestionAndNoSpinFollowsNo) {
    addMachine(neverPays("drained"));
    // Ten coins pay for exactly two spins at 5, so the third cannot be paid and brings the
    // question.
    store().setScore(10);
    store().setBetAmount(5);
    SceneMachine& s = enter("drained");
    // Holding the button for 1.1 seconds, rather than tapping it, turns auto spin on.
    h.press(centreOf("spinButton"));
    h.advance(1100);
    h.release(centreOf("spinButton"));
    ASSERT_TRUE(vars().flag("autoSpin"));
    ASSERT_TRUE(h.waitUntil([&] { return h.engine().alerts().isOpen(); }, 30000));
    EXPECT_EQ(h.engine().alerts().title(), "Out of credits!");
    EXPECT_EQ(store().stat("spins"), 2);
    EXPECT_EQ(store().score(), 0);
    EXPECT_FALSE(vars().flag("autoSpin")) << "the question stops auto spin";
    EXPECT_EQ(s.button("spinButton")->shownPicture(), "slots/images/bottomBar/spin.png");
    EXPECT_FALSE(vars().flag("userIdle")) << "the sequence waits for the answer";
    ASSERT_TRUE(h.engine().alerts().choose("No"));
    ASSERT_TRUE(waitIdle(5000));
    // The balance goes from 0 to 500 coins even after No. That would pay for a hundred more spins,
    // so the wait below shows that auto spin is really off and not just short of coins.
    EXPECT_EQ(store().score(), 500);
    h.advance(10000);
    EXPECT_EQ(store().stat("spins"), 2);
    EXPECT_FALSE(h.engine().alerts().isOpen());
}

TEST_F(AfterSpinTest, EveryHundredthSpinOfAMachineReportsItsReturnAndStartsAfresh) {
    addMachine(neverPays("reported"));
    vars().set("isDebug", true); // printed lines are kept only in debug mode
    store().setScore(1000);
    store().setBetAmount(5);
    // Ninety-nine spins at 5 coins make the 495 staked. The tapped spin brings that to 500 and
    // wins nothing, so the report reads 400 / 500 = 80 %.
    store().setMachineStat("spinsPerMachine", "reported", 99);
    store().setMachineStat("betsPerMachine", "reported", 495);
    store().setMachineStat("winningsPerMachine", "reported", 400);
    enter("reported");
    game->printLog().clearPrints();
    tapButton("spinButton");
    ASSERT_TRUE(waitIdle());
    // Returns the printed lines whose text after the first " : " begins with the given head, with
    // everything up to that separator cut off. Lines without the separator are skipped.
    auto printed = [&](const std::string& head) {
        std::vector<std::string> out;
        for (const std::string& l : game->printLog().getPrintStatements())
            if (auto at = l.find(" : "); at != std::string::npos && l.compare(at + 3, head.size(), head) == 0)
                out.push_back(l.substr(at + 3));
        return out;
    };
    EXPECT_EQ(printed("RTP:"), (std::vector<std::string>{"RTP:    80    %"}));
    EXPECT_EQ(printed("SPINS:"), (std::vector<std::string>{"SPINS:    100"}));
    EXPECT_EQ(printed("BET AMOUNT:"), (std::vector<std::string>{"BET AMOUNT:    500"}));
    EXPECT_EQ(printed("WINNINGS:"), (std::vector<std::string>{"WINNINGS:    400"}));
    int reports = 0;
    for (const AnalyticsEvent& ev : game->analytics().recording()->events())
        if (ev.name == "Machines:RTP") {
            ++reports;
            EXPECT_EQ(ev.value.asNumber(), 80);
        }
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(store().machineStat("betsPerMachine", "reported"), 0);
    EXPECT_EQ(store().machineStat("winningsPerMachine", "reported"), 0);

    game->printLog().clearPrints();
    tapButton("spinButton");
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(printed("RTP:").empty()) << "the 101st spin reports nothing";
    // Only the stake of the 101st spin is in the sum, so counting began again from zero after the
    // report.
    EXPECT_EQ(store().machineStat("betsPerMachine", "reported"), 5);
}

TEST_F(AfterSpinTest, RankIsAskedForEveryFifteenthSpinOrEveryThirtiethInAutoSpin) {
    struct Case {
        bool autoSpin;
        int64_t spinsBefore;
        int requests;
    };
    addMachine(neverPays("ranked"));
    store().setScore(100000);
    store().setBetAmount(1);
    enter("ranked");
    // The tapped spin is counted before the check, so the totals tested are 15, 16, 30 and 15. The
    // last one would ask in manual play but must not in auto spin.
    for (Case c : {Case{false, 14, 1}, Case{false, 15, 0}, Case{true, 29, 1}, Case{true, 14, 0}}) {
        SCOPED_TRACE(std::to_string(c.spinsBefore) + (c.autoSpin ? " auto" : ""));
        store().setStat("spins", c.spinsBefore);
        // A rank request shows up here as an error naming currentRank, so the list is emptied to
        // count this case alone.
        errors.clear();
        if (c.autoSpin) {
            vars().set("autoSpin", true);
            vars().set("autoSpinStartTime", game->appNow());
        }
        tapButton("spinButton");
        // Auto spin pauses at the last step before its next spin.
        ASSERT_TRUE(h.waitUntil(
            [&] {
                return scene().afterSpinStep() == SceneMachine::kAfterSpinSteps || vars().flag("userIdle");
            },
            20000));
        EXPECT_EQ(errorsContaining("currentRank"), c.requests);
        // Without this the auto spin cases would go on to another spin instead of coming to rest.
        game->bus().send(SceneMachine::kListener, "disableAutoSpin");
        ASSERT_TRUE(waitIdle());
    }
}

TEST_F(AfterSpinTest, WaitsWhileTheMenuIsOpenThenHandsTheLevelAndTheTournamentTheirTurns) {
    addMachine(jacksPaying("waiting", 3));
    HeldListener level, tournament;
    level.attach(*game, "levelListener");
    tournament.attach(*game, "tournamentListener");
    store().setScore(1000);
    store().setBetAmount(10);
    SceneMachine& s = enter("waiting");
    // Set before the spin, so that the menu is already open when the sequence reaches step 2,
    // where it waits.
    vars().set("menuOverlay", true);
    tapButton("spinButton");
    ASSERT_TRUE(h.waitUntil([&] { return s.afterSpinStep() == 2; }, 20000));
    h.advance(5000);
    EXPECT_EQ(s.afterSpinStep(), 2);
    EXPECT_EQ(level.count("check"), 0);
    EXPECT_FALSE(vars().flag("userIdle"));
    // A copy is taken because the machine clears its own once it moves on, and the test calls this
    // one again later.
    std::function<void()> menuDone = vars().callback("menuOnComplete");
    ASSERT_TRUE(menuDone);

    vars().set("menuOverlay", false);
    menuDone();
    // No time is advanced after menuDone, so the level check must be sent within that very call.
    // The same holds for the tournament's event after levelDone.
    ASSERT_EQ(level.count("check"), 1);
    EXPECT_EQ(level.sent.back().type, "levelUp");
    EXPECT_FALSE(vars().callback("menuOnComplete")) << "moving on clears the menu's continuation";
    h.advance(2000);
    EXPECT_EQ(s.afterSpinStep(), 3) << "the level-up check holds the sequence until it calls back";
    EXPECT_EQ(tournament.count("spinEnded"), 0);
    // Kept apart from the listener's field, so the same continuation can be called a second time
    // below.
    Value levelDone = level.onComplete;
    levelDone.call();
    ASSERT_EQ(tournament.count("spinEnded"), 1);
    EXPECT_EQ(tournament.sent.back().params.get("totalWon").asNumber(), 3) << "the win in bets";
    // Late or repeated calls of a continuation already used change nothing.
    levelDone.call();
    menuDone();
    EXPECT_EQ(tournament.count("spinEnded"), 1);
    EXPECT_EQ(s.afterSpinStep(), 4);
    tournament.onComplete.call();
    ASSERT_TRUE(waitIdle(3000));
    // The step returns to 0 when the sequence has run out, ready for the next spin.
    EXPECT_EQ(s.afterSpinStep(), 0);
    EXPECT_EQ(store().score(), 1000 - 10 + 30);
}

} // namespace
} // namespace vmtest
