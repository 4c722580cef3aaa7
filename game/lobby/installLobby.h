#pragma once

namespace vm {

class Game;

// The lobby's overlays: the first-run welcome (which the machine scene opens in single-machine mode)
// and the two notices; the free-coins meter.
void installLobby(Game& game);

} // namespace vm
