/*
 * Spreads one seed over the generator's four state words and shapes raw draws into fractions and
 * 1-based integers.
 */
#include "engine/core/Random.h"

namespace eng {
namespace {
uint64_t splitmix(uint64_t& x) {
    uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}
} // namespace

void Random::reseed(uint64_t seed) {
    m_seed = seed;
    uint64_t x = seed;
    for (auto& s : m_s)
        s = splitmix(x);
}

// Keeps the top 53 bits, a double's precision, so the largest result is 1 - 2^-53 and never rounds
// to 1.
double Random::uniform() { return static_cast<double>(nextU64() >> 11) * 0x1.0p-53; }

int64_t Random::upTo(int64_t m) { return range(1, m < 1 ? 1 : m); }

} // namespace eng
