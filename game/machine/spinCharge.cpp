#include "game/machine/spinCharge.h"

#include "engine/core/Log.h"
#include "game/store/storeTable.h"

namespace vm {

int64_t chargeSpin(StoreTable& store, const std::string& machine) {
    const int64_t bet = store.betAmount();
    // The store keeps new fields in the order they are first written: this order is the file's.
    store.setStat("spins", store.stat("spins") + 1);
    store.setMachineStat("spinsPerMachine", machine, store.machineStat("spinsPerMachine", machine) + 1);
    store.setMachineStat("betsPerMachine", machine,
                         store.machineStat("betsPerMachine", machine) + static_cast<double>(bet));
    store.setScore(store.score() - bet);
    // The journal's line for the books: written before the save that takes the bet.
    eng::Log::info("Credit journal: bet " + std::to_string(bet) + " taken");
    store.save();
    return bet;
}

} // namespace vm
