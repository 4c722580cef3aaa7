/*
 * Sends each log line to the one installed sink, or to stderr when none is set; a single mutex
 * guards the sink slot that setter and writer share.
 */
#include "engine/core/Log.h"

#include <cstdio>
#include <mutex>

namespace eng {
namespace {
std::mutex& sinkMutex() {
    static std::mutex m;
    return m;
}
Log::Sink& sinkSlot() {
    static Log::Sink s;
    return s;
}
const char* levelName(LogLevel level) {
    switch (level) {
    case LogLevel::Debug:
        return "debug";
    case LogLevel::Info:
        return "info";
    case LogLevel::Warning:
        return "warning";
    case LogLevel::Error:
        return "error";
    }
    return "?";
}
} // namespace

void Log::setSink(Sink sink) {
    std::lock_guard lock(sinkMutex());
    sinkSlot() = std::move(sink);
}

void Log::write(LogLevel level, std::string_view line) {
    // The sink is copied under the lock but called after its release, so a sink that itself logs
    // or installs another sink does not deadlock.
    Sink sink;
    {
        std::lock_guard lock(sinkMutex());
        sink = sinkSlot();
    }
    if (sink) {
        sink(level, line);
        return;
    }
    std::fprintf(stderr, "[%s] %.*s\n", levelName(level), static_cast<int>(line.size()), line.data());
}

} // namespace eng
