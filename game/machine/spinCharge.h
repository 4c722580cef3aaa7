#pragma once
// spinCharge: what a paid spin costs the player. The spin is counted (all spins, the machine's spins),
// its bet is added to the machine's bets and taken from the balance, and then the store is saved, once:
// a crash at any moment after the charge finds the spin paid and counted in the file.
#include <cstdint>
#include <string>

namespace vm {

class StoreTable;

// Charges the store's current bet for a spin on `machine`; answers the bet taken.
int64_t chargeSpin(StoreTable& store, const std::string& machine);

} // namespace vm
