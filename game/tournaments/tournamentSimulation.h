#pragma once
// The simulated players' spins: every reel set of the machine stopped at random places of its strips
// and evaluated on the machine's own pay table and pay lines. Nothing here draws.
#include <memory>
#include <vector>

#include "engine/core/Random.h"
#include "game/slots/machineConfig.h"
#include "game/slots/slotMath.h"

namespace vm {

class TournamentSimulation {
  public:
    TournamentSimulation() = default;
    // strips[i] holds the column strips of reel set i + 1 (machineSetup order). A set whose strips are
    // missing, of the wrong column count or hold ids the machine does not know gets strips built and
    // shuffled from the symbol counts instead, as a new reel set would have them.
    TournamentSimulation(MachinePtr machine, std::vector<std::vector<Strip>> strips, eng::Random& random);

    bool ready() const { return !m_sets.empty(); }
    const MachinePtr& machine() const { return m_machine; }
    int setCount() const { return static_cast<int>(m_sets.size()); }
    const SimReelSet& set(int i) const { return *m_sets[i]; }

    // One simulated spin: for each set and column a start place drawn from 1 to (strip length - rows - 2),
    // the rows symbols from there are the column's window. Answers the sum of the sets' wins in bet
    // multiples; 0 when nothing is ready.
    double spin(eng::Random& random) const;

  private:
    MachinePtr m_machine;
    std::vector<std::unique_ptr<SimReelSet>> m_sets;
    std::vector<int> m_highestStart; // per set and column, in set order
    mutable std::vector<uint8_t> m_grid;
    mutable std::vector<int> m_stops;
};

} // namespace vm
