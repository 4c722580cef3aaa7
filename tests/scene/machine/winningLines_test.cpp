// The winning-line display: one line repeats with its badge, several lines show together first and
// then take turns; a bet change clears them.
#include "machineFixture.h"

namespace vmtest {
namespace {

using namespace vm;

const std::vector<int> kTop{1, 4, 7, 10, 13}, kMiddle{2, 5, 8, 11, 14}, kBottom{3, 6, 9, 12, 15};

class WinningLinesTest : public MachineTest {
  protected:
    // Every cell shows a jack; jacks pay 1 for three, 2 for four. Lines are the three rows.
    SceneMachine& spinTo(std::vector<std::vector<int>> lines, std::vector<std::string> columns) {
        addMachine(fixedMachine("fixedLines", columns, {{"jack", {0, 0, 1, 2, 0}}}, lines));
        store().setScore(1000);
        store().setBetAmount(10);
        SceneMachine& s = enter("fixedLines");
        tapButton("spinButton");
        EXPECT_TRUE(h.waitUntil([&] { return s.winningLines().running(); }, 10000));
        return s;
    }
    float alphaAt(SceneMachine& s, int col, int row) { return s.reelView(1)->symbolAt(col, row)->alpha(); }
};

TEST_F(WinningLinesTest, OneLineShowsItsBadgeAtOnceAndRepeatsEveryPeriod) {
    SceneMachine& s = spinTo({kMiddle}, {"jack", "jack", "jack", "jack", "king"});
    WinningLines& w = s.winningLines();
    EXPECT_EQ(w.currentLine(), 1);
    ASSERT_NE(w.badge(), nullptr);
    EXPECT_EQ(w.linesDrawn(), 1);
    // Four in a row: the four jacks of the line are lit, the king and the other rows dimmed.
    for (int c = 1; c <= 4; ++c)
        EXPECT_FLOAT_EQ(alphaAt(s, c, 2), 1.f) << "column " << c;
    EXPECT_FLOAT_EQ(alphaAt(s, 5, 2), 0.3f);
    EXPECT_FLOAT_EQ(alphaAt(s, 1, 1), 0.3f);
    // The line is drawn across all five columns, from the first cell's left edge to the last's right.
    eng::Box badge = w.badge()->contentBounds();
    eng::Vec2 middle = s.reelView(1)->cellCentre(3, 2);
    EXPECT_NEAR(badge.x + badge.w / 2, middle.x, 2);
    h.advance(1500);
    EXPECT_EQ(w.currentLine(), 1);
    EXPECT_NE(w.badge(), nullptr);
    EXPECT_EQ(w.linesDrawn(), 1);
}

TEST_F(WinningLinesTest, ThreeLinesShowTogetherThenOneAfterAnother) {
    SceneMachine& s = spinTo({kTop, kMiddle, kBottom}, {"jack", "jack", "jack", "king", "king"});
    WinningLines& w = s.winningLines();
    EXPECT_EQ(w.currentLine(), 0);
    EXPECT_EQ(w.linesDrawn(), 3);
    EXPECT_EQ(w.badge(), nullptr) << "no badge while all lines show";
    EXPECT_FLOAT_EQ(alphaAt(s, 5, 1), 1.f) << "no dimming while all lines show";
    for (int expected : {1, 2, 3, 1}) {
        h.advance(1500);
        EXPECT_EQ(w.currentLine(), expected);
        EXPECT_EQ(w.linesDrawn(), 1);
        EXPECT_NE(w.badge(), nullptr);
    }
}

TEST_F(WinningLinesTest, ChangingTheBetClearsTheLinesAndTheSymbolsStayDimmed) {
    SceneMachine& s = spinTo({kMiddle}, {"jack", "jack", "jack", "king", "king"});
    ASSERT_TRUE(waitIdle());
    tapButton("betRaiseButton");
    WinningLines& w = s.winningLines();
    EXPECT_FALSE(w.running());
    EXPECT_EQ(w.linesDrawn(), 0);
    EXPECT_EQ(w.badge(), nullptr);
    EXPECT_FLOAT_EQ(alphaAt(s, 1, 1), 0.3f);
    h.advance(3000);
    EXPECT_EQ(w.linesDrawn(), 0);
    tapButton("spinButton");
    EXPECT_FLOAT_EQ(alphaAt(s, 1, 1), 1.f) << "the next spin lights every symbol again";
}

} // namespace
} // namespace vmtest
