#pragma once
// Puts the tournaments into a game: the rules module named by `script` of configMain's tournaments
// section (installed as vm::TournamentEngine, so every reader finds it whatever the variant), which
// listens to tournamentListener, the per-frame clock and the app's suspend and resume; and the
// overlay overlayTournamentEnd.
//
// The rules read the tournaments section (their name and settings) once, when they are made, so the
// game makes them only after the start-up merge has laid the remote configuration over it: the app
// registers the overlay at start-up (registerTournamentScreens) and makes the rules when the machine
// scene is first made (installTournamentRules). installTournaments does both at once, for a game
// whose configuration is already final.
namespace vm {

class Game;
void installTournaments(Game& game);
void registerTournamentScreens(Game& game);
// Makes the rules from the configuration as it stands now; nothing when they are already installed.
void installTournamentRules(Game& game);

} // namespace vm
