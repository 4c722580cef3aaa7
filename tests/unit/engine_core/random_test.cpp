// The game's one random source: bounded draws stay inside their bounds however far apart the bounds are.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "engine/core/Random.h"

namespace vmtest {
namespace {

TEST(Random, RangeKeepsToBoundsThatSpanMoreThanHalfTheIntegers) {
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    struct Case {
        int64_t lo, hi;
    } cases[] = {
        {kMin, kMin + (int64_t{1} << 62) * 3}, {kMin, -1}, {-5, kMax}, {kMin, kMax}, {kMax, kMin}, {7, 7}};
    for (const Case& c : cases) {
        eng::Random r(12345);
        const int64_t lo = std::min(c.lo, c.hi), hi = std::max(c.lo, c.hi);
        for (int i = 0; i < 2000; ++i) {
            const int64_t v = r.range(c.lo, c.hi);
            ASSERT_GE(v, lo) << c.lo << ".." << c.hi;
            ASSERT_LE(v, hi) << c.lo << ".." << c.hi;
        }
    }
}

} // namespace
} // namespace vmtest
