/*
 * Finds a bet's position by a linear search, then steps from there to a neighbouring entry of the
 * list.
 */
#include "game/machine/betLadder.h"

#include <algorithm>

namespace vm {

int64_t BetLadder::indexOf(int64_t bet) const {
    for (size_t i = 0; i < m_steps.size(); ++i)
        if (m_steps[i] == bet) return static_cast<int64_t>(i) + 1;
    return 0;
}

std::optional<int64_t> BetLadder::raised(int64_t bet) const {
    if (m_steps.empty()) return std::nullopt;
    const int64_t idx = indexOf(bet);
    // The 1-based index is already the zero-based slot of the next step: on 10, 20, 50, raising 20
    // reads slot 2, giving 50, and raising 50 reads 3 % 3 = 0, giving 10.
    const size_t next = idx == 0 ? 1 : static_cast<size_t>(idx);
    return m_steps[next % m_steps.size()];
}

std::optional<int64_t> BetLadder::lowered(int64_t bet) const {
    if (m_steps.empty()) return std::nullopt;
    const int64_t idx = indexOf(bet);
    return m_steps[idx <= 1 ? 0 : static_cast<size_t>(idx - 2)];
}

int64_t BetLadder::affordable(int64_t balance) const {
    if (m_steps.empty()) return balance;
    int64_t best = m_steps.front();
    for (int64_t step : m_steps)
        if (step <= balance) best = std::max(best, step);
    return best;
}

std::optional<int64_t> BetLadder::at(size_t position) const {
    if (position < 1 || position > m_steps.size()) return std::nullopt;
    return m_steps[position - 1];
}

} // namespace vm
