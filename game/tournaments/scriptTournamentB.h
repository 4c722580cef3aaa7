#pragma once
// scriptTournamentB: tournaments the player signs up for. When the spin target is reached the panel
// offers the next tournament: a countdown to its start, the users signing up, the prizes so far and an
// Opt-In button. A player who opts in before the countdown ends plays the tournament when it does; an
// offer left alone lapses and the next one needs the missed number of spins. After a tournament whose
// end the player saw, the end display offers the next one the same way, with the longer wait.
//
// The offer lives in memory only; an opt-in is saved ("waiting" with optedInTime and the entry list)
// and comes back after a restart with the same entry number and the countdown that is left.
#include <cstdint>

#include "game/tournaments/tournamentEngine.h"

namespace vm {

class ScriptTournamentB : public TournamentEngine {
  public:
    static constexpr const char* kName = "scriptTournamentB";
    static constexpr double kRulesVersion = 2.3;

    explicit ScriptTournamentB(Game& game);

    void checkStatus(Completion onComplete = {}) override;

    // The player's tap on Opt-In, of the offer (`fromOffer`) or of the end display.
    void optedIn(bool fromOffer);

    // --- The offer in memory (tests and the panel read it) ----------------------------------------------
    int64_t offerPlayers() const { return m_offerPlayers; }
    int64_t usersEntered() const { return m_usersEntered; }
    int64_t signUpStep() const { return m_step; }

  protected:
    void onCountdownSecond() override;
    void onCountdownTarget() override;
    void startTournament() override;
    void stopTournament(Completion onComplete) override;

  private:
    // An offer with a wait drawn from `window`: its players, no users yet, the start and the sign-up
    // step. Nothing is saved.
    void prepareOffer(const DrawRange& window);
    // The spin target was reached: the offer display with the first sign-up step.
    void availableTournament();
    // An opt-in saved earlier whose start is ahead: the opted-in display with the sign-up rebuilt from
    // the time since opting in.
    void resumeOptedIn();
    // One sign-up step (all players in the last second), and the block redrawn.
    void updateTourneyInfo();
    void drawTourneyInfo();
    // Checks the saved opt-in and fills what is missing or damaged (logged), so that it can be resumed
    // and started. Answers false when it cannot be kept (its start is no usable time); the machine then
    // waits for the normal spin target.
    bool repairOptIn();

    int64_t m_offerPlayers = 0;
    int64_t m_usersEntered = 0;
    int64_t m_step = 1;
};

} // namespace vm
