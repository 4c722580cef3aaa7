#pragma once

namespace vm {

class Game;

// The user selection of lobby mode (sceneSelectUser).
void installLogin(Game& game);

} // namespace vm
