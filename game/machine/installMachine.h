#pragma once
// Registers the machine scene and its overlays with the game, and the modules they share.
namespace vm {

class Game;

void installMachine(Game& game);

} // namespace vm
