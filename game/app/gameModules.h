#pragma once
// The one place where the program installs the game's subsystems on the Game context (HUD, machine,
// tournaments, notifications, ads, ...), in load order, before Game::start(). Each subsystem adds its
// line to installGameModules(); tests install only what they need.
namespace vm {

class Game;

void installGameModules(Game& game);

} // namespace vm
