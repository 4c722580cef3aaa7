#pragma once
// Puts the tournaments into a game: the rules module named by `script` of configMain's tournaments
// section (installed as vm::TournamentEngine, so every reader finds it whatever the variant), which
// listens to tournamentListener, the per-frame clock and the app's suspend and resume; and the
// overlay overlayTournamentEnd. Call once at start-up.
namespace vm {

class Game;
void installTournaments(Game& game);

} // namespace vm
