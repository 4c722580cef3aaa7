#pragma once
// Puts the HUD and progression modules into the game: the coin and diamond flights, the bar
// (listening to "hudListener", published as the app-wide value "hud") and the level logic (listening
// to "levelListener"), and registers the level-up overlay scene. Call once, before Game::start().
namespace vm {

class Game;

void installHud(Game& game);

} // namespace vm
