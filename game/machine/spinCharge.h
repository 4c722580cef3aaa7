#pragma once
// spinCharge: what a paid spin costs the player. The spin is counted (all spins, the machine's spins),
// its bet is added to the machine's bets and taken from the balance, and then the store is saved, once:
// a crash at any moment after the charge finds the spin paid and counted in the file. The spin's win is
// not known yet (the reels stop where the frames leave them): it enters the credit journal when the
// reels have stopped and the payout starts (SceneMachine::bookWin).
#include <cstdint>
#include <string>

namespace vm {

class StoreTable;

// Charges the store's current bet for a spin on `machine`; answers the bet taken.
int64_t chargeSpin(StoreTable& store, const std::string& machine);

} // namespace vm
