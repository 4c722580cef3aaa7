// The tournament panel: the rank window around the player's place, the rank-change arrows, the tab and
// autoShow, and the scores rescaled by the bet.
#include "tournamentFixture.h"

#include "game/app/utilities.h"

namespace vmtest {
namespace {

// Drives a booted run through its engine, store and taps, then reads the result back from the
// panel's rows, arrows, cover and position. The rank tests start from a live tournament and place
// the player directly instead of spinning up to a rank, while the others reach their state by
// spins, bets or taps. Animations move only as the harness advances time, so a check made between
// two advances sees a fixed moment of a slide or a rank change.
class Panel : public TournamentTest {
  protected:
    TournamentRun& running() {
        // Equal bounds pin the field at 170 players, which makes 170 the last place in the rank
        // window test.
        auto& r = boot(RunSetup{kClockUtc, json{{"numOfPlayers", {170, 170}}}});
        r.openMachine();
        r.spinToStart();
        return r;
    }
    // The player moves to `place` (with a score) and the rows are refreshed as after a spin.
    void refreshAt(TournamentRun& r, int place, double score) {
        r.placePlayer(place, score);
        r.engine().checkScoreUpdate(0);
        r.panel().updateLiveDisplay();
    }
    std::vector<int> shownPlaces(TournamentRun& r) {
        std::vector<int> places;
        for (auto* row : r.panel().rows())
            places.push_back(row->place());
        return places;
    }
};

TEST_F(Panel, TheRankWindowHoldsThePlayersPlaceBetweenItsNeighbours) {
    auto& r = running();
    struct Case {
        int place;
        std::vector<int> shown;
        int playerRow; // 0 top, 2 bottom
    };
    // At either end the window can't centre the player, so it stops at the edge: place 1 shows 1
    // to 3 with the player in row 0, place 170 shows 168 to 170 with the player in row 2. Place 50
    // has a neighbour on both sides and sits in row 1.
    for (const Case& c :
         std::vector<Case>{{1, {1, 2, 3}, 0}, {170, {168, 169, 170}, 2}, {50, {49, 50, 51}, 1}}) {
        SCOPED_TRACE(c.place);
        refreshAt(r, c.place, 10);
        EXPECT_EQ(shownPlaces(r), c.shown);
        auto rows = r.panel().rows();
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_TRUE(rows[c.playerRow]->isPlayer());
        auto* window = r.panel().rankWindow();
        for (int i = 0; i < 3; ++i) {
            if (i == c.playerRow) continue;
            // A higher index in the group is drawn further in front, so both the cover and the
            // player's row must come after the other two rows.
            EXPECT_GT(window->indexOf(*r.panel().rankCover()), window->indexOf(*rows[i]))
                << "the cover dims the others";
            EXPECT_GT(window->indexOf(*rows[c.playerRow]), window->indexOf(*rows[i]))
                << "the player's row in front";
        }
    }
}

TEST_F(Panel, RankArrowsShowForAClimbAndForADropOfTwoButNotOne) {
    enum class Arrows { None, Up, Down };
    struct Case {
        const char* what;
        int from, to;
        double score;
        bool autoShow;
        Arrows expect;
    };
    // A climb is a move to a smaller place number. The last two cases repeat the climb from 5 to
    // 4, which shows arrows in the first case, and change one condition each: a score of 0, then a
    // panel tucked away.
    const std::vector<Case> cases = {
        {"climb of one", 5, 4, 10, true, Arrows::Up},  {"climb of three", 6, 3, 10, true, Arrows::Up},
        {"drop of one", 4, 5, 10, true, Arrows::None}, {"drop of two", 4, 6, 10, true, Arrows::Down},
        {"score of 0", 5, 4, 0, true, Arrows::None},   {"panel tucked away", 5, 4, 10, false, Arrows::None},
    };
    auto& r = running();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        r.game().tournamentStore().setAutoShow(c.autoShow);
        refreshAt(r, c.from, c.score);
        // Moving to the starting place may itself set off a rank animation. 1500 ms outlasts the
        // 1300 ms within which the checks below expect one to end, so what is measured next
        // belongs to the move under test.
        r.harness().advance(1500);
        // All cases share one run, so the place to compare with is set explicitly rather than left
        // over from earlier moves.
        r.engine().setRememberedPlace(c.from);
        refreshAt(r, c.to, c.score);
        auto& panel = r.panel();
        EXPECT_EQ(panel.rankAnimating(), c.expect != Arrows::None);
        auto arrows = panel.rankArrows();
        if (c.expect == Arrows::None) {
            EXPECT_TRUE(arrows.empty());
            EXPECT_FALSE(panel.rankCover()->isVisible());
            continue;
        }
        ASSERT_EQ(arrows.size(), 2u);
        const char* file = c.expect == Arrows::Up ? "slots/images/tournament/Rank-Arrow-Up.png"
                                                  : "slots/images/tournament/Rank-Arrow-Down.png";
        EXPECT_EQ(arrows[0]->sourcePath(), file);
        EXPECT_TRUE(panel.rankCover()->isVisible());
        // Taken before time advances, as the direction check needs the arrow's starting height; y
        // grows downwards, so a rising arrow ends up with a smaller y.
        float startY = arrows[0]->y();
        r.harness().advance(500);
        EXPECT_NEAR(panel.playerRow()->xScale(), 1.2f, 0.02f);
        // The window widens with the player's row: 203 x 1.2 = 243.6, within the tolerance of 1
        // around 244.
        EXPECT_NEAR(panel.rankWindow()->width(), 244.f, 1.f);
        EXPECT_EQ(arrows[0]->y() < startY, c.expect == Arrows::Up);
        r.harness().advance(800);
        EXPECT_FALSE(panel.rankAnimating());
        EXPECT_TRUE(panel.rankArrows().empty());
        EXPECT_FALSE(panel.rankCover()->isVisible());
        EXPECT_FLOAT_EQ(panel.playerRow()->xScale(), 1.f);
        EXPECT_FLOAT_EQ(panel.rankWindow()->width(), 203.f);
    }
}

TEST_F(Panel, ScoresOnScreenFollowTheBet) {
    auto& r = boot();
    r.game().store().setBetAmount(10);
    r.openMachine();
    r.spinToStart();
    for (double won : {3.0, 0.0, 12.0})
        r.spin(won);
    auto* mine = r.panel().playerRow();
    ASSERT_NE(mine, nullptr);
    // The wins add up to 3 + 0 + 12 = 15, shown times the bet: 15 x 10 = 150 here and 15 x 25 =
    // 375 after the change below.
    EXPECT_EQ(mine->scoreText(), "150");
    r.game().store().setBetAmount(25);
    r.send("checkStatus");
    EXPECT_EQ(mine->scoreText(), "375");
    auto scores = r.engine().scores();
    // The engine's scores don't include the bet and are ordered by place, so the row for place 1
    // reads index 0.
    for (auto* row : r.panel().rows())
        EXPECT_EQ(row->scoreText(), vm::number_format(scores[row->place() - 1].score * 25, 0))
            << row->place();
}

TEST_F(Panel, TuckedAwayOnlyTheTabShowsAndATapSlidesThePanelIn) {
    // Written before boot so that the run starts from a saved autoShow of 0.
    writeTournamentStore(json{{"version", 1.1}, {"autoShow", 0}, {"tournaments", json::object()}});
    auto& r = boot();
    r.openMachine();
    r.spinToStart();
    auto& panel = r.panel();
    ASSERT_TRUE(panel.liveUp());
    // The base's x is 0 when the panel is out and minus the background's width when tucked away,
    // which leaves the tab reaching past the screen's left edge.
    EXPECT_FLOAT_EQ(panel.base()->x(), -panel.backgroundWidth());
    EXPECT_EQ(panel.tabArrow()->sourcePath(), "slots/images/tournament/Arrow-Forward.png");
    eng::Box tab = panel.tabArea()->contentBounds();
    EXPECT_GT(tab.x + tab.w, 0) << "the tab stays on screen";

    r.tapCentre(*panel.tabArea());
    // Caught partway at 100 ms; the slide has to be finished by 250 ms.
    r.harness().advance(100);
    EXPECT_GT(panel.base()->x(), -panel.backgroundWidth());
    EXPECT_LT(panel.base()->x(), 0);
    r.harness().advance(150);
    EXPECT_FLOAT_EQ(panel.base()->x(), 0);
    EXPECT_EQ(panel.tabArrow()->sourcePath(), "slots/images/tournament/Arrow-Backward.png");
    EXPECT_EQ(r.savedStore()["autoShow"], 1);

    // A second tap while the slide back runs, then a third: the last slide wins and ends in place.
    r.tapCentre(*panel.tabArea());
    r.harness().advance(50);
    r.tapCentre(*panel.tabArea());
    // If the interrupted slide kept running, it could leave the panel off screen instead of at 0.
    // The two taps also flip autoShow to 0 and back, so 1 is saved again.
    r.harness().advance(300);
    EXPECT_FLOAT_EQ(panel.base()->x(), 0);
    EXPECT_EQ(r.savedStore()["autoShow"], 1);
}

// The idle cover puts the panel away; the next tournament's live display slides it back.
TEST_F(Panel, TheIdleCoverHidesThePanelUntilTheNextLiveDisplay) {
    auto& r = running();
    // The tournament's end is reached in the middle of a spin, and the spin below has to finish
    // before the end display comes up.
    r.setIdle(false);
    r.runUntil(r.engine().recordNumber("endTime") + 12);
    r.spin(0);
    ASSERT_TRUE(r.panel().endUp());
    r.setIdle(false);
    // While the end display is up, the countdown target is the next tournament's start; it too is
    // passed during a spin.
    r.runUntil(*r.engine().countdownTarget() + 1);
    auto& panel = r.panel();
    EXPECT_TRUE(panel.idleCoverUp());
    EXPECT_FALSE(panel.base()->isVisible());
    EXPECT_EQ(r.record()["status"], "finished") << "the start waits for the end of the spin";
    r.spin(0);
    EXPECT_EQ(r.record()["status"], "running");
    EXPECT_TRUE(panel.liveUp());
    EXPECT_FALSE(panel.idleCoverUp());
    EXPECT_TRUE(panel.base()->isVisible());
    r.harness().advance(300);
    EXPECT_FLOAT_EQ(panel.base()->x(), 0);
}

} // namespace
} // namespace vmtest
