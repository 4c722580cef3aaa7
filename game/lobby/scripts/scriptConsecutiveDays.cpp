/*
 * Turns two stored numbers, the run's length and the day last opened, into an updated run and from
 * it a multiplier. nextRun does the date arithmetic from its arguments alone, without touching the
 * store; determineDays feeds it the stored run and the current time, then writes both fields back
 * with one save. getMultiplier reads only the stored count, so determineDays has to run first for
 * today's opening to count.
 */
#include "game/lobby/scripts/scriptConsecutiveDays.h"

#include <ctime>
#include <iterator>

#include "engine/core/Log.h"
#include "game/app/game.h"
#include "game/store/storeTable.h"

namespace vm {

namespace {
constexpr const char* kDaysField = "consecutiveDays";
constexpr const char* kLastDayField = "lastDayOpened";

bool leapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }
} // namespace

ScriptConsecutiveDays::Run ScriptConsecutiveDays::nextRun(Run stored, int64_t utcSeconds) {
    const std::time_t t = static_cast<std::time_t>(utcSeconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    // tm_yday counts from 0, so 1 January becomes day 1 and the stored default of 0 matches
    // neither today nor yesterday: a first opening starts a run of 1.
    const int64_t today = tm.tm_yday + 1;
    const int year = tm.tm_year + 1900;
    // The day before today, as a day of its own year.
    const int64_t yesterday = today > 1 ? today - 1 : (leapYear(year - 1) ? 366 : 365);

    Run run = stored;
    if (stored.lastDayOpened == yesterday) {
        // An opening at 06:59 keeps the count but still records today below, so a later opening on
        // the same day leaves it unchanged too.
        if (tm.tm_hour >= kFirstHour) ++run.consecutiveDays;
    } else if (stored.lastDayOpened != today) {
        // A day or more was missed (or the year turned since the last opening).
        run.consecutiveDays = 1;
    }
    if (run.consecutiveDays < 1) run.consecutiveDays = 1;
    run.lastDayOpened = today;
    return run;
}

void ScriptConsecutiveDays::determineDays() {
    StoreTable& table = m_game.store();
    Store& store = table.store();
    const Run stored{store.integer({kDaysField}, 1), store.integer({kLastDayField}, 0)};
    const Run run = nextRun(stored, m_game.utcNow());
    store.setInteger({kDaysField}, run.consecutiveDays);
    store.setInteger({kLastDayField}, run.lastDayOpened);
    table.save();
    if (run.consecutiveDays != stored.consecutiveDays)
        eng::Log::info("Consecutive days: " + std::to_string(run.consecutiveDays));
}

int64_t ScriptConsecutiveDays::multiplierFor(int64_t consecutiveDays) {
    const int64_t n = static_cast<int64_t>(std::size(kMultipliers));
    if (consecutiveDays < 1) consecutiveDays = 1;
    // The list's last entry caps the result: day 12 with ten entries reads index 9 and gives 10.
    return kMultipliers[(consecutiveDays < n ? consecutiveDays : n) - 1];
}

int64_t ScriptConsecutiveDays::getMultiplier() const {
    return multiplierFor(m_game.store().store().integer({kDaysField}, 1));
}

std::vector<int64_t> ScriptConsecutiveDays::listMultipliers() {
    return {std::begin(kMultipliers), std::end(kMultipliers)};
}

} // namespace vm
