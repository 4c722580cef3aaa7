#include "game/machine/spinCharge.h"

#include "game/store/storeTable.h"

namespace vm {

int64_t chargeSpin(StoreTable& store, const std::string& machine) {
    const int64_t bet = store.betAmount();
    // The store keeps new fields in the order they are first written: this order is the file's.
    store.setStat("spins", store.stat("spins") + 1);
    store.setMachineStat("spinsPerMachine", machine, store.machineStat("spinsPerMachine", machine) + 1);
    store.setMachineStat("betsPerMachine", machine,
                         store.machineStat("betsPerMachine", machine) + static_cast<double>(bet));
    store.journal().takeBet(bet);
    store.save();
    return bet;
}

} // namespace vm
