#pragma once
// scriptLobbyBonus: whether the lobby bonus (a bonus wheel) is due, and when the next one comes. The
// time lives in the store's bonusTimer, in seconds of the app clock.
#include <cstdint>

namespace vm {

class Game;

class ScriptLobbyBonus {
  public:
    static constexpr int64_t kEverySeconds = 10800; // three hours
    explicit ScriptLobbyBonus(Game& game) : m_game(game) {}

    // Due once bonusTimer lies in the past, or when a tapped reminder asked for the hourly bonus
    // ("notificationEvent" with bonusType "hourBonus"), which a due check then uses up.
    bool check();
    // The next bonus, `seconds` from now; saved.
    void updateTimer(int64_t seconds);

  private:
    Game& m_game;
};

} // namespace vm
