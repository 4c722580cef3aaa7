#pragma once
// Grants an earlier run left pending in the credit journal (the game quit or was killed before it paid
// them) are paid once, the first time the machine is shown in a run. A grant with a screen of its own
// shows that screen again and pays on its Collect as usual: the level-up overlay for a reward, the
// tournament-end overlay for a prize, one after the other whenever the machine is idle with no overlay
// up. The others (a spin's win, the scatter-win coins, the out-of-credits coins, a bonus wheel's prize
// and its run-of-days extra) are paid at once, each with the log line "Credit journal: restored <id>
// <amount> from an earlier run", and one toast names them all, a line each ("+1,700 coins from your
// last spin").
#include <cstddef>
#include <deque>
#include <string>

#include "engine/anim/Timers.h"
#include "game/store/creditJournal.h"

namespace vm {

class Game;

class RestoredGrants {
  public:
    static constexpr double kToastMs = 5000;
    static constexpr double kPollMs = 250;

    explicit RestoredGrants(Game& game);
    ~RestoredGrants();
    RestoredGrants(const RestoredGrants&) = delete;
    RestoredGrants& operator=(const RestoredGrants&) = delete;

    // The first call in a run pays or queues what was pending at load; later calls do nothing.
    void start();

    // The toast's line for a grant paid without its screen.
    static std::string toastLine(const GrantEntry& e);
    // Screens still to show.
    size_t screensWaiting() const { return m_screens.size(); }
    // The text of the last toast shown (empty: none).
    const std::string& toastText() const { return m_toastText; }

  private:
    bool hasScreen(const GrantEntry& e) const;
    void poll();
    void showScreen(const GrantEntry& e);

    Game& m_game;
    bool m_started = false;
    std::deque<GrantEntry> m_screens;
    eng::TimerId m_poll = {};
    std::string m_toastText;
};

} // namespace vm
