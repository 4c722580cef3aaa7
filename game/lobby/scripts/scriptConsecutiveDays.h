#pragma once
// scriptConsecutiveDays: the player's run of days in a row, and the multiplier it gives the lobby
// bonus's win. The run (`consecutiveDays`) and the day of the UTC year last opened (`lastDayOpened`)
// live in the game store. determineDays runs once per start-up: opening on the day after the last one,
// from 07:00 UTC, lengthens the run; missing a day starts it again at 1. The last day of a year
// (365, or 366 in a leap year) is followed by the 1st of the next.
#include <cstdint>
#include <vector>

namespace vm {

class Game;

class ScriptConsecutiveDays {
  public:
    // Multipliers by day of the run; a run longer than the list keeps the last one.
    static constexpr int64_t kMultipliers[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // On the next day the run grows only from this UTC hour on.
    static constexpr int kFirstHour = 7;

    struct Run {
        int64_t consecutiveDays = 1;
        int64_t lastDayOpened = 0;
        bool operator==(const Run&) const = default;
    };

    explicit ScriptConsecutiveDays(Game& game) : m_game(game) {}

    // Updates the stored run for the current UTC time and saves.
    void determineDays();
    int64_t getMultiplier() const;
    static std::vector<int64_t> listMultipliers();

    // The run after opening the game at `utcSeconds`, from the stored one.
    static Run nextRun(Run stored, int64_t utcSeconds);
    static int64_t multiplierFor(int64_t consecutiveDays);

  private:
    Game& m_game;
};

} // namespace vm
