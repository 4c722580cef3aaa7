// Power-ups on the machine screen: the countdown badges and the sticky wilds of the wild bonus.
#include "machineFixture.h"

#include "game/machine/countdownBadge.h"
#include "game/slots/scriptReels.h"

namespace vmtest {
namespace {

using namespace vm;

TEST_F(MachineTest, RunningPowerUpsShowCountdownBadgesThatSlideInAndExpire) {
    setPowerUp("doubleCredits", 61);
    // The two durations are far apart so that each badge can be seen to expire alone: 5 seconds
    // here against 61 for the credits.
    setPowerUp("extraWilds", 5);
    SceneMachine& s = enter();
    EXPECT_EQ(s.badgeCount(), 2) << "double diamonds is not running";
    // Long enough for the slide to finish, yet under one second, so the 61 seconds still read
    // 01:01.
    h.advance(700);
    auto* credits = dynamic_cast<CountdownBadge*>(h.findByName("doubleCredits"));
    ASSERT_NE(credits, nullptr);
    eng::Box b = credits->contentBounds();
    EXPECT_NEAR(b.x + b.w, 1280, 2) << "it ends against the right edge";
    EXPECT_NEAR(credits->y(), 200, 0.5);
    EXPECT_EQ(credits->timeText().text(), "01:01");
    h.advance(400);
    EXPECT_EQ(credits->timeText().text(), "01:00") << "a second after it was made";
    // The advances now add up to 700 + 400 + 4600 = 5700 ms, past the 5 seconds but well short of
    // the 61.
    h.advance(4600);
    EXPECT_EQ(s.badgeCount(), 1) << "the sticky-wilds badge has run out";
    // This brings the total to 61700 ms, just past the longer countdown.
    h.advance(56000);
    EXPECT_EQ(s.badgeCount(), 0);
}

TEST_F(MachineTest, StickyWildsHoldTheirCellThroughTheSpinAndAreReleasedAfter) {
    store().setScore(10000);
    store().setBetAmount(5);
    SceneMachine& s = enter();
    // The bonus places wilds three times in ten; try until it does.
    for (int i = 0; i < 50 && s.stickyWildCount() == 0; ++i)
        s.wildBonus();
    // The loop can also end by running out of tries, and cells[0] below needs at least one wild.
    ASSERT_GT(s.stickyWildCount(), 0);
    ASSERT_LE(s.stickyWildCount(), 2);
    ScriptReels& reels = machineModules(*game).reels;
    const ReelSetModel* set = reels.returnReelTable(s.handles().front());
    const int wild = s.machine()->wildSymbolId();
    std::vector<std::pair<int, int>> cells;
    for (int c = 0; c < set->cols; ++c)
        for (int r = 0; r < 3; ++r)
            if (set->reelIcons[c].slots[r].stickyReel) {
                cells.emplace_back(c, r);
                EXPECT_EQ(set->reelIcons[c].slots[r].id, wild);
            }
    ASSERT_EQ(static_cast<int>(cells.size()), s.stickyWildCount());
    h.advance(50);
    // The model's cells count from zero and the view's from one, so model cell (0, 2) is read at
    // (1, 3).
    EXPECT_EQ(s.reelView(1)->imageAt(cells[0].first + 1, cells[0].second + 1)->sourcePath(),
              "slots/themes/vellamire/images/reels/" + std::to_string(wild) + ".png");
    tapButton("spinButton");
    // Waits only for the reels to stop, because by the time the machine is idle the wilds have
    // been released.
    ASSERT_TRUE(h.waitUntil([&] { return !set->spinInProgress; }, 10000));
    for (auto [c, r] : cells)
        EXPECT_EQ(set->reelIcons[c].slots[r].id, wild) << "still there when the reels stop";
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(s.stickyWildCount(), 0);
    // The cells noted before the spin are needed here, since the cleared flags no longer tell
    // which they were.
    for (auto [c, r] : cells)
        EXPECT_FALSE(set->reelIcons[c].slots[r].stickyReel);
}

} // namespace
} // namespace vmtest
