#pragma once
// scriptTournamentA: tournaments that start by themselves. After a few spins on the machine a
// tournament begins and runs for tournamentTime seconds; when its end was seen, the next one starts when
// the end display's countdown runs out; when it ended unseen, the next one needs a number of spins.
#include "game/tournaments/tournamentEngine.h"

namespace vm {

class ScriptTournamentA : public TournamentEngine {
  public:
    static constexpr const char* kName = "scriptTournamentA";
    static constexpr double kRulesVersion = 1.1;

    explicit ScriptTournamentA(Game& game);

    void checkStatus(Completion onComplete = {}) override;

  protected:
    void onCountdownTarget() override;
    void stopTournament(Completion onComplete) override;
};

} // namespace vm
