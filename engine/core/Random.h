#pragma once
#include <cstdint>

namespace eng {

// The app's one pseudo-random source (xoshiro256**), seeded once at start. Same seed, same sequence,
// on every machine.
class Random {
  public:
    explicit Random(uint64_t seed = 0) { reseed(seed); }
    void reseed(uint64_t seed);
    uint64_t seed() const { return m_seed; }

    uint64_t nextU64();
    // Uniform in [0, 1).
    double uniform();
    // Uniform integer in [1, m] (m >= 1), the game's random(m).
    int64_t upTo(int64_t m);
    // Uniform integer in [lo, hi], the game's random(lo, hi). Swaps the bounds when hi < lo.
    int64_t range(int64_t lo, int64_t hi);

  private:
    uint64_t m_s[4]{};
    uint64_t m_seed = 0;
};

} // namespace eng
