// The run of days in a row: the next day from 07:00 UTC lengthens it, earlier that day only records the
// day, a missed day starts it again, and the turn of the year (also after a leap year's day 366) is the
// next day like any other. The multiplier follows the run up to 10.
#include <gtest/gtest.h>

#include <ctime>

#include "game/app/game.h"
#include "game/lobby/scripts/scriptConsecutiveDays.h"
#include "game/store/storeTable.h"
#include "support/gameRun.h"

namespace vmtest {
namespace {

using namespace vm;
using DayRun = ScriptConsecutiveDays::Run;

int64_t utcAt(int year, int month, int day, int hour) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    return static_cast<int64_t>(timegm(&tm));
}

TEST(ConsecutiveDays, OpeningOnADayMovesTheRunAsTheCalendarSays) {
    struct Case {
        const char* what;
        DayRun stored;
        int64_t at;
        DayRun expected;
    };
    // 2026: day 100 is 10 April. 2024 is a leap year, 2025 is not.
    const Case cases[] = {
        {"next day at 08:00", {4, 100}, utcAt(2026, 4, 11, 8), {5, 101}},
        {"next day at 07:00", {4, 100}, utcAt(2026, 4, 11, 7), {5, 101}},
        {"next day at 05:00: day recorded only", {4, 100}, utcAt(2026, 4, 11, 5), {4, 101}},
        {"same day", {4, 101}, utcAt(2026, 4, 11, 20), {4, 101}},
        {"a day missed", {4, 100}, utcAt(2026, 4, 13, 12), {1, 103}},
        {"31 December to 1 January", {6, 365}, utcAt(2026, 1, 1, 9), {7, 1}},
        {"a leap year's day 366 to 1 January", {6, 366}, utcAt(2025, 1, 1, 9), {7, 1}},
        {"30 December of a leap year to 1 January", {6, 365}, utcAt(2025, 1, 1, 9), {1, 1}},
        {"from late in the year to early in the next", {6, 300}, utcAt(2026, 1, 20, 9), {1, 20}},
        {"a damaged run of 0 on the next day", {0, 59}, utcAt(2026, 3, 1, 9), {1, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DayRun got = ScriptConsecutiveDays::nextRun(c.stored, c.at);
        EXPECT_EQ(got.consecutiveDays, c.expected.consecutiveDays);
        EXPECT_EQ(got.lastDayOpened, c.expected.lastDayOpened);
    }
}

TEST(ConsecutiveDays, TheMultiplierFollowsTheRunUpToTen) {
    for (auto [days, multiplier] : {std::pair<int64_t, int64_t>{1, 1}, {3, 3}, {10, 10}, {14, 10}, {0, 1}})
        EXPECT_EQ(ScriptConsecutiveDays::multiplierFor(days), multiplier) << days;
    EXPECT_EQ(ScriptConsecutiveDays::listMultipliers(),
              (std::vector<int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST(ConsecutiveDays, DetermineDaysUpdatesAndSavesTheStoredRun) {
    GameSetup setup;
    setup.clockUtc = utcAt(2026, 4, 11, 8);
    GameRun run(setup);
    Game& game = run.boot();
    game.store().store().setInteger({"consecutiveDays"}, 3);
    game.store().store().setInteger({"lastDayOpened"}, 100);
    ScriptConsecutiveDays days(game);
    days.determineDays();
    EXPECT_EQ(days.getMultiplier(), 4);
    const nlohmann::ordered_json saved = run.readStore(StoreTable::kFileName);
    EXPECT_EQ(saved["consecutiveDays"], 4);
    EXPECT_EQ(saved["lastDayOpened"], 101);
    days.determineDays();
    EXPECT_EQ(days.getMultiplier(), 4) << "a second opening that day changes nothing";
}

} // namespace
} // namespace vmtest
