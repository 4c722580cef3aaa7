#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace eng {

enum class LogLevel { Debug, Info, Warning, Error };

// One process-wide log. The game installs a sink (its print takeover keeps lines for the debugger
// and decides whether they reach the console); without a sink lines go to stderr.
class Log {
  public:
    using Sink = std::function<void(LogLevel, std::string_view)>;

    static void setSink(Sink sink);
    static void write(LogLevel level, std::string_view line);
    static void debug(std::string_view line) { write(LogLevel::Debug, line); }
    static void info(std::string_view line) { write(LogLevel::Info, line); }
    static void warning(std::string_view line) { write(LogLevel::Warning, line); }
    static void error(std::string_view line) { write(LogLevel::Error, line); }
};

} // namespace eng
