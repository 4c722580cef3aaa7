#pragma once

namespace vm {

class Game;

// The lobby scene and its overlays: the first-run welcome (which the machine scene opens in
// single-machine mode), the two notices, the two bonus wheels and the bonus win; the house ads the lobby
// shows, the free-coins meter, the run of days and the social page's reward.
void installLobby(Game& game);

} // namespace vm
