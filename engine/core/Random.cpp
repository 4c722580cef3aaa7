#include "engine/core/Random.h"

#include <utility>

namespace eng {
namespace {
uint64_t splitmix(uint64_t& x) {
    uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}
inline uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
} // namespace

void Random::reseed(uint64_t seed) {
    m_seed = seed;
    uint64_t x = seed;
    for (auto& s : m_s)
        s = splitmix(x);
}

uint64_t Random::nextU64() {
    uint64_t result = rotl(m_s[1] * 5, 7) * 9;
    uint64_t t = m_s[1] << 17;
    m_s[2] ^= m_s[0];
    m_s[3] ^= m_s[1];
    m_s[1] ^= m_s[2];
    m_s[0] ^= m_s[3];
    m_s[2] ^= t;
    m_s[3] = rotl(m_s[3], 45);
    return result;
}

double Random::uniform() { return static_cast<double>(nextU64() >> 11) * 0x1.0p-53; }

int64_t Random::range(int64_t lo, int64_t hi) {
    if (hi < lo) std::swap(lo, hi);
    uint64_t span = static_cast<uint64_t>(hi - lo) + 1;
    if (span == 0) return static_cast<int64_t>(nextU64());
    // Lemire's unbiased bounded draw.
    unsigned __int128 m = static_cast<unsigned __int128>(nextU64()) * span;
    uint64_t low = static_cast<uint64_t>(m);
    if (low < span) {
        uint64_t threshold = -span % span;
        while (low < threshold) {
            m = static_cast<unsigned __int128>(nextU64()) * span;
            low = static_cast<uint64_t>(m);
        }
    }
    return lo + static_cast<int64_t>(m >> 64);
}

int64_t Random::upTo(int64_t m) { return range(1, m < 1 ? 1 : m); }

} // namespace eng
