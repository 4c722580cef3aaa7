/*
 * Plays spins for simulated players without showing them. The constructor pairs each reel set with
 * strips that fit it, an evaluator and the highest start of each column; spin then draws the
 * stops, fills a grid and adds up the wins. The work buffers are sized once and reused by every
 * spin, so two threads must not call spin on one object together.
 */
#include "game/tournaments/tournamentSimulation.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "game/slots/payoutEvaluator.h"

namespace vm {

namespace {

// Strips fit when there is one per column, none is empty and every id lies in 1 to symbolCount.
bool usable(const std::vector<Strip>& strips, const ReelSetConfig& config, int symbolCount) {
    if (strips.size() != config.regular.columns.size()) return false;
    for (const Strip& s : strips) {
        if (s.empty()) return false;
        for (int id : s)
            if (id < 1 || id > symbolCount) return false;
    }
    return true;
}

} // namespace

TournamentSimulation::TournamentSimulation(MachinePtr machine, std::vector<std::vector<Strip>> strips,
                                           eng::Random& random)
    : m_machine(std::move(machine)) {
    // Without a machine there are no sets: ready() is false and spin answers 0.
    if (!m_machine) return;
    size_t cells = 0;
    for (size_t i = 0; i < m_machine->machineSetup.size(); ++i) {
        const ReelSetConfig& config = m_machine->machineSetup[i];
        int columns = static_cast<int>(config.regular.columns.size());
        // Skipped sets take no slot, so an index into m_sets can be lower than the one in
        // machineSetup.
        if (columns == 0) continue;
        std::vector<Strip> own = i < strips.size() ? std::move(strips[i]) : std::vector<Strip>{};
        if (!usable(own, config, m_machine->symbolCount())) {
            // Strips that were not supplied are replaced silently; only supplied ones that do not
            // fit are worth a warning.
            if (!own.empty())
                eng::Log::warning("tournaments: the reel strips of " + m_machine->id + " set " +
                                  std::to_string(i + 1) + " do not fit the machine; using fresh strips");
            own = buildShuffledStrips(m_machine->reels, columns, random);
            if (!usable(own, config, m_machine->symbolCount())) {
                eng::Log::warning("tournaments: " + m_machine->id + " set " + std::to_string(i + 1) +
                                  " has an empty reel strip; its simulated spins pay nothing");
                continue;
            }
        }
        auto evaluator =
            std::make_shared<const PayoutEvaluator>(m_machine->reels, m_machine->payouts, config.cellCount());
        auto set = std::make_unique<SimReelSet>(config, own, std::move(evaluator));
        // A strip of 30 with 3 rows gives 25, so spin draws 1 to 25 and stops at 0 to 24. The
        // floor of 1 keeps the draw's range valid on short strips, which then stop at 0.
        for (int c = 0; c < set->columns(); ++c)
            m_highestStart.push_back(std::max(1, set->stripLength(c) - set->rows(c) - 2));
        cells = std::max(cells, static_cast<size_t>(set->cells()));
        m_sets.push_back(std::move(set));
    }
    // One grid, as large as the biggest set needs, serves all sets in turn; the stops have a slot
    // for every column of every set.
    m_grid.assign(cells, 0);
    m_stops.assign(m_highestStart.size(), 0);
}

double TournamentSimulation::spin(eng::Random& random) const {
    double total = 0;
    size_t k = 0;
    for (const auto& set : m_sets) {
        // Taken before k moves on: k counts columns across all sets, c only within this one.
        int* stops = m_stops.data() + k;
        for (int c = 0; c < set->columns(); ++c, ++k)
            stops[c] = static_cast<int>(random.range(1, m_highestStart[k])) - 1;
        set->fillGrid(stops, m_grid.data());
        // The win is read before the next set overwrites the shared grid.
        total += set->evaluator().winAmount(m_grid.data());
    }
    return total;
}

} // namespace vm
