#pragma once
// The wall clock a test run starts at, unless it sets its own: the harness's default, and the same
// instant as the program's --clock takes it.
#include <cstdint>

namespace vmtest {

inline constexpr int64_t kClockUtc = 1767225600;
inline constexpr const char* kClockIso = "2026-01-01T00:00:00Z";

} // namespace vmtest
