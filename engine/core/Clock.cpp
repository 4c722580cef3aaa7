#include "engine/core/Clock.h"

#include <chrono>
#include <ctime>

namespace eng {
namespace {
double monoMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}
double systemUtcMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}
} // namespace

Clock::Clock(Mode mode, std::optional<int64_t> wallStartUtc) : m_mode(mode), m_realStartMono(monoMs()) {
    if (wallStartUtc) {
        setWallUtc(*wallStartUtc);
    } else if (mode == Mode::Virtual) {
        setWallUtc(static_cast<int64_t>(systemUtcMs() / 1000.0));
    }
}

void Clock::tick() {
    if (m_mode == Mode::Virtual) {
        m_nowMs += kFrameMs;
    } else {
        m_nowMs = monoMs() - m_realStartMono;
    }
}

void Clock::addVirtualMs(double ms) {
    if (m_mode == Mode::Virtual && ms > 0) m_nowMs += ms;
}

double Clock::wallUtcMs() const {
    if (m_wallOverrideUtc)
        return static_cast<double>(*m_wallOverrideUtc) * 1000.0 + (m_nowMs - m_wallOverrideAtMs);
    return systemUtcMs();
}

int64_t Clock::wallUtcSeconds() const {
    double ms = wallUtcMs();
    return static_cast<int64_t>(ms >= 0 ? ms / 1000.0 : (ms - 999.0) / 1000.0);
}

void Clock::setWallUtc(int64_t utcSeconds) {
    m_wallOverrideUtc = utcSeconds;
    m_wallOverrideAtMs = m_nowMs;
}

// mktime() looks the zone up again on every call (a stat of the zone file each time), and the app clock
// is read every frame. localtime_r() keeps the zone it loaded first, so within an hour of the calendar
// time the offset found last is checked with it instead: when the local time at (calendar seconds -
// offset) carries that same offset, that instant is the one mktime() would give. mktime() is asked, and
// its offset kept, at the first call of each hour (so a zone changed on the device is seen within the
// hour), after a jump of the clock, and when the check fails (a clock change, or a gap where the
// calendar time does not exist locally).
int64_t Clock::utcReadAsLocal(int64_t utcSeconds) {
    thread_local bool known = false;
    thread_local long offset = 0;
    thread_local int64_t hour = 0;
    const int64_t thisHour = utcSeconds >= 0 ? utcSeconds / 3600 : (utcSeconds - 3599) / 3600;
    if (known && thisHour == hour) {
        std::time_t guess = static_cast<std::time_t>(utcSeconds - offset);
        std::tm local{};
        if (localtime_r(&guess, &local) && local.tm_gmtoff == offset) return static_cast<int64_t>(guess);
    }
    std::time_t t = static_cast<std::time_t>(utcSeconds);
    std::tm utc{};
    gmtime_r(&t, &utc);
    utc.tm_isdst = -1;
    const std::time_t result = std::mktime(&utc);
    known = false;
    if (result != static_cast<std::time_t>(-1)) {
        std::tm local{};
        std::time_t at = result;
        // Keep the offset only where it reads back (not across a gap, where the result is shifted).
        if (localtime_r(&at, &local) && static_cast<int64_t>(result) + local.tm_gmtoff == utcSeconds) {
            offset = local.tm_gmtoff;
            hour = thisHour;
            known = true;
        }
    }
    return static_cast<int64_t>(result);
}

int64_t Clock::appSeconds() const { return utcReadAsLocal(wallUtcSeconds()); }

} // namespace eng
