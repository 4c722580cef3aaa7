#pragma once

namespace vm {

class Game;

// The lobby's overlays: the first-run welcome (which the machine scene opens in single-machine mode)
// and the two notices; the lobby scene with its free-coins meter and the house ads it shows.
void installLobby(Game& game);

} // namespace vm
