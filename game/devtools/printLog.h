#pragma once
// The print takeover: every line the game prints (and every engine log line) comes here. While the
// debug flag is set a line goes to the console and a time-stamped copy is kept, newest first, for the
// debugger's Print page; otherwise printing is silent.
#include <ctime>
#include <deque>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Log.h"
#include "game/core/value.h"

namespace vm {

class PrintLog {
  public:
    struct Options {
        std::function<bool()> isDebug;                 // read at every line
        std::function<std::tm()> localTime;            // default: the system's local time now
        std::function<void(std::string_view)> console; // default: stdout, flushed
        size_t maxEntries = 0;                         // 0 keeps every line
    };

    explicit PrintLog(Options options);
    ~PrintLog();
    PrintLog(const PrintLog&) = delete;
    PrintLog& operator=(const PrintLog&) = delete;

    // Makes this the sink of eng::Log until it is destroyed or uninstalled.
    void install();
    void uninstall();

    // The game's print: the values that are present (nil and false skipped) as text, four spaces
    // between them, tabs turned into four spaces.
    void print(std::initializer_list<Value> values);
    void print(const std::vector<Value>& values);
    // One ready line (what the log sink receives).
    void printLine(std::string_view line);

    // The entries, newest first: "hh:mm:ss : line" on the 12-hour clock.
    std::vector<std::string> getPrintStatements() const;
    void clearPrints();

    // The line print() makes of the values.
    static std::string joinValues(const std::vector<Value>& values);

  private:
    void emit(const std::string& line, bool firstIsRecord);

    Options m_options;
    mutable std::mutex m_mutex;
    std::deque<std::string> m_entries;
    bool m_installed = false;
};

} // namespace vm
