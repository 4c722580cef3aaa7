#pragma once
#include <cstdint>
#include <optional>

namespace eng {

// One frame of the fixed 60 fps step, in milliseconds.
inline constexpr double kFrameMs = 1000.0 / 60.0;

// The one source of time. The frame clock counts milliseconds since start and drives timers, tweens and
// per-frame listeners. The wall clock gives UTC seconds; appSeconds() is the game's own "UTC read as
// local time" count. In virtual mode (headless runs, tests) time moves only when the frame loop steps it,
// and the wall clock starts at a chosen instant.
class Clock {
  public:
    enum class Mode { Real, Virtual };

    explicit Clock(Mode mode, std::optional<int64_t> wallStartUtc = std::nullopt);

    Mode mode() const { return m_mode; }

    // Milliseconds of the frame clock since start (fractional: frames are 1000/60 ms).
    double nowMs() const { return m_nowMs; }
    // Called once per frame by the frame loop. Virtual: adds exactly kFrameMs. Real: reads the
    // monotonic clock.
    void tick();
    // Virtual mode only: jump the frame clock (used by the loop when stepping many frames).
    void addVirtualMs(double ms);

    // Whole seconds of UTC now.
    int64_t wallUtcSeconds() const;
    // Milliseconds of UTC now (with the fraction the frame clock adds in virtual mode).
    double wallUtcMs() const;
    // Set the wall clock to this UTC instant (virtual mode, or to fake a date in a real run).
    void setWallUtc(int64_t utcSeconds);

    // The game's app clock: the current UTC calendar date and time converted to seconds as though it
    // were local time (runs ahead of or behind true UTC by the local offset).
    int64_t appSeconds() const;
    static int64_t utcReadAsLocal(int64_t utcSeconds);

  private:
    Mode m_mode;
    double m_nowMs = 0;
    double m_realStartMono = 0;
    std::optional<int64_t> m_wallOverrideUtc; // wall seconds at m_wallOverrideAtMs
    double m_wallOverrideAtMs = 0;
};

} // namespace eng
