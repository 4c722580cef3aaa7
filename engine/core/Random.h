#pragma once
#include <cstdint>
#include <utility>

namespace eng {

// The app's one pseudo-random source (xoshiro256**), seeded once at start. Same seed, same sequence,
// on every machine.
class Random {
  public:
    explicit Random(uint64_t seed = 0) { reseed(seed); }
    void reseed(uint64_t seed);
    uint64_t seed() const { return m_seed; }

    // Inline: the simulations draw several numbers per spin.
    uint64_t nextU64() {
        const uint64_t result = rotl(m_s[1] * 5, 7) * 9;
        const uint64_t t = m_s[1] << 17;
        m_s[2] ^= m_s[0];
        m_s[3] ^= m_s[1];
        m_s[1] ^= m_s[2];
        m_s[0] ^= m_s[3];
        m_s[2] ^= t;
        m_s[3] = rotl(m_s[3], 45);
        return result;
    }
    // Uniform in [0, 1).
    double uniform();
    // Uniform integer in [1, m] (m >= 1), the game's random(m).
    int64_t upTo(int64_t m);
    // A bounded draw with its span fixed ahead (span >= 1): the rejection threshold, 2^64 mod span, is
    // worked out once instead of on the rare draw that needs it.
    struct Bound {
        explicit Bound(uint64_t span) : span(span), threshold(-span % span) {}
        uint64_t span;
        uint64_t threshold;
    };
    // Uniform integer in [0, bound.span - 1]: the very numbers range(0, span - 1) gives, draw for draw.
    // (range() redraws while the low word is below the threshold, looked at only when the low word is
    // below the span; the threshold is always below the span, so one test against it is the same.)
    uint64_t below(const Bound& bound) {
        unsigned __int128 m = static_cast<unsigned __int128>(nextU64()) * bound.span;
        while (static_cast<uint64_t>(m) < bound.threshold)
            m = static_cast<unsigned __int128>(nextU64()) * bound.span;
        return static_cast<uint64_t>(m >> 64);
    }
    // Uniform integer in [lo, hi], the game's random(lo, hi). Swaps the bounds when hi < lo.
    int64_t range(int64_t lo, int64_t hi) {
        if (hi < lo) std::swap(lo, hi);
        // In unsigned arithmetic: hi - lo overflows int64 when the bounds are far apart.
        const uint64_t span = static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo) + 1;
        if (span == 0) return static_cast<int64_t>(nextU64());
        // Lemire's unbiased bounded draw.
        unsigned __int128 m = static_cast<unsigned __int128>(nextU64()) * span;
        uint64_t low = static_cast<uint64_t>(m);
        if (low < span) {
            const uint64_t threshold = -span % span;
            while (low < threshold) {
                m = static_cast<unsigned __int128>(nextU64()) * span;
                low = static_cast<uint64_t>(m);
            }
        }
        return static_cast<int64_t>(static_cast<uint64_t>(lo) + static_cast<uint64_t>(m >> 64));
    }

  private:
    static uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    uint64_t m_s[4]{};
    uint64_t m_seed = 0;
};

} // namespace eng
