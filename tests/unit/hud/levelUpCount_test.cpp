/*
 * Checks the arithmetic behind the level-up overlay's counter: the reward, the value the count
 * starts from, the step for what remains, and the font size for the number shown. These are static
 * functions, so no game is booted.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/app/utilities.h"
#include "game/hud/scenes/overlayLevelUp.h"

namespace vmtest {
namespace {

using namespace vm;

// The values the counter shows, tick after tick, from its start to the reward.
std::vector<std::string> countUp(int64_t base, int64_t oldLevel, int64_t newLevel) {
    int64_t reward = OverlayLevelUp::reward(base, oldLevel, newLevel);
    int64_t v = OverlayLevelUp::counterStart(base, oldLevel, newLevel);
    std::vector<std::string> shown;
    // The limit of 1000 ends the loop if a step of 0 or less ever came back before the reward was
    // reached.
    while (v < reward && shown.size() < 1000) {
        v += OverlayLevelUp::countStep(reward - v);
        shown.push_back(number_format(double(v), 0));
    }
    return shown;
}

TEST(LevelUpCount, OneLevelCountsFromZeroDigitByDigit) {
    EXPECT_EQ(OverlayLevelUp::reward(1000, 4, 5), 5000);
    // The step shrinks as the rest does: 5000 left gives 1000, 1000 left gives 500, 500 left gives
    // 100, and 50 left gives 10.
    EXPECT_EQ(countUp(1000, 4, 5), (std::vector<std::string>{"1,000", "2,000", "3,000", "4,000", "4,500",
                                                             "4,600", "4,700", "4,800", "4,900", "4,950",
                                                             "4,960", "4,970", "4,980", "4,990", "5,000"}));
}

TEST(LevelUpCount, SeveralLevelsStartFromWhatTheEarlierOnesAreWorth) {
    EXPECT_EQ(OverlayLevelUp::reward(1000, 3, 5), 12000);
    // The reward is 1000 * (3 + 4 + 5) and the count starts at 1000 * (3 + 4), leaving 5000 to
    // count.
    EXPECT_EQ(OverlayLevelUp::counterStart(1000, 3, 5), 7000);
    auto shown = countUp(1000, 3, 5);
    ASSERT_GE(shown.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 5),
              (std::vector<std::string>{"8,000", "9,000", "10,000", "11,000", "11,500"}));
    EXPECT_EQ(shown.back(), "12,000");
}

TEST(LevelUpCount, StepsAndFontSizesByMagnitude) {
    struct Row {
        int64_t remaining, step;
    };
    // Limits are exclusive from 50 up: 50 left still steps by 10, 51 by 50. At 10 the limit is
    // inclusive.
    for (Row r : {Row{0, 0}, Row{1, 1}, Row{9, 1}, Row{10, 10}, Row{50, 10}, Row{51, 50}, Row{101, 100},
                  Row{5000, 1000}, Row{5001, 5000}, Row{200000, 100000}, Row{20000000000, 10000000000}})
        EXPECT_EQ(OverlayLevelUp::countStep(r.remaining), r.step) << r.remaining;
    struct Size {
        double value;
        float size;
    };
    for (Size s : {Size{9999, 100}, Size{10000, 100 / 1.2f}, Size{100000, 100 / 1.3f},
                   Size{1200000, 100 / 1.4f}, Size{10000000, 100 / 1.5f}, Size{100000000, 50}})
        EXPECT_FLOAT_EQ(OverlayLevelUp::shrink(100, s.value), s.size) << s.value;
}

} // namespace
} // namespace vmtest
