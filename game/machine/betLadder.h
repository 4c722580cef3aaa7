#pragma once
// betLadder: the steps a bet can take (configMain's machine.betAmounts, lowest first) and what the bet
// buttons do with them. A bet's index is its 1-based position on the ladder; a bet that is no step
// (an old save, a changed config) has index 0 and counts as standing on the first step.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vm {

class BetLadder {
  public:
    BetLadder() = default;
    explicit BetLadder(std::vector<int64_t> steps) : m_steps(std::move(steps)) {}

    const std::vector<int64_t>& steps() const { return m_steps; }
    bool empty() const { return m_steps.empty(); }

    // 1-based position of `bet`, 0 when it is no step.
    int64_t indexOf(int64_t bet) const;
    // The next step up; raising the top step wraps round to the bottom. Nothing without steps.
    std::optional<int64_t> raised(int64_t bet) const;
    // The next step down; the bottom step stays. Nothing without steps.
    std::optional<int64_t> lowered(int64_t bet) const;
    // The bet for a balance that no longer covers the bet: the highest step the balance pays, never
    // below the first step (the spin then takes what is left); without steps, the balance itself.
    int64_t affordable(int64_t balance) const;
    // The step at 1-based `position`, when the ladder is that long.
    std::optional<int64_t> at(size_t position) const;

  private:
    std::vector<int64_t> m_steps;
};

} // namespace vm
