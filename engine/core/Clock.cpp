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

int64_t Clock::utcReadAsLocal(int64_t utcSeconds) {
    std::time_t t = static_cast<std::time_t>(utcSeconds);
    std::tm utc{};
    gmtime_r(&t, &utc);
    utc.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&utc));
}

int64_t Clock::appSeconds() const { return utcReadAsLocal(wallUtcSeconds()); }

} // namespace eng
