/*
 * Passes each line to one sink under a mutex, so lines from several threads never mix; the default
 * sink stamps UTC time and flushes standard error.
 */
#include "server/log.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace vm::server {

Log::Log()
    : m_sink([](const std::string& line) {
          std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
          std::tm tm{};
          // gmtime_r fills this local tm, not a buffer shared between threads.
          gmtime_r(&t, &tm);
          char stamp[32];
          std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
          std::fprintf(stderr, "%s %s\n", stamp, line.c_str());
          std::fflush(stderr);
      }) {}

void Log::line(const std::string& text) {
    std::lock_guard lock(m_mutex);
    m_sink(text);
}

} // namespace vm::server
