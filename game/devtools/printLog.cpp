/*
 * Takes lines from print() and from the engine's log sink, and drops them unless the debug test
 * says yes. Both paths meet in emit(), which writes to the console and then stores a stamped entry
 * at the front of a deque under the mutex. The sink holds a plain pointer to this object, so it is
 * taken down before the object dies.
 */
#include "game/devtools/printLog.h"

#include <cstdio>

#include "game/app/utilities.h"

namespace vm {

namespace {
// localtime_r fills our own struct; localtime would share one between threads.
std::tm systemLocalTime() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

// A string_view need not end in a zero byte, so the length is passed. The flush puts the line out
// at once.
void stdoutConsole(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The entry kept in place of a dumped record.
constexpr const char* kRecordEntry = "table:0x&fc96d6c8220";
} // namespace

// Filling both defaults lets emit() call them unchecked. isDebug may stay empty, which keeps
// printing silent.
PrintLog::PrintLog(Options options) : m_options(std::move(options)) {
    if (!m_options.localTime) m_options.localTime = systemLocalTime;
    if (!m_options.console) m_options.console = stdoutConsole;
}

PrintLog::~PrintLog() { uninstall(); }

void PrintLog::install() {
    eng::Log::setSink([this](eng::LogLevel, std::string_view line) { printLine(line); });
    m_installed = true;
}

void PrintLog::uninstall() {
    // Without this test, destroying a PrintLog that was not installed would clear a sink set by
    // someone else.
    if (!m_installed) return;
    eng::Log::setSink({});
    m_installed = false;
}

// 0 and empty texts are kept; only nil and false go.
std::string PrintLog::joinValues(const std::vector<Value>& values) {
    std::string line;
    bool first = true;
    for (const auto& v : values) {
        if (v.isNil() || (v.isBool() && !v.asBool())) continue;
        if (!first) line += "    ";
        line += identityText(v);
        first = false;
    }
    return line;
}

void PrintLog::print(std::initializer_list<Value> values) { print(std::vector<Value>(values)); }

void PrintLog::print(const std::vector<Value>& values) {
    if (!m_options.isDebug || !m_options.isDebug()) return;
    emit(joinValues(values), !values.empty() && values.front().isRecord());
}

void PrintLog::printLine(std::string_view line) {
    if (!m_options.isDebug || !m_options.isDebug()) return;
    emit(std::string(line), false);
}

// The console gets the full text even for a record; only the kept entry is replaced. An empty line
// reaches the console but is not kept.
void PrintLog::emit(const std::string& raw, bool firstIsRecord) {
    std::string line;
    line.reserve(raw.size());
    for (char c : raw) {
        if (c == '\t')
            line += "    ";
        else
            line.push_back(c);
    }
    m_options.console(line);
    if (line.empty()) return;

    std::tm tm = m_options.localTime();
    // On the 12-hour clock, 0 and 12 both show as 12, and 13 as 01.
    int hour = tm.tm_hour % 12;
    if (hour == 0) hour = 12;
    char stamp[16];
    std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d", hour, tm.tm_min, tm.tm_sec);
    std::string entry = std::string(stamp) + " : " + (firstIsRecord ? std::string(kRecordEntry) : line);

    // Locked only now, so the console and clock functions run without the mutex.
    std::lock_guard lock(m_mutex);
    m_entries.push_front(std::move(entry));
    if (m_options.maxEntries > 0 && m_entries.size() > m_options.maxEntries) m_entries.pop_back();
}

std::vector<std::string> PrintLog::getPrintStatements() const {
    std::lock_guard lock(m_mutex);
    return {m_entries.begin(), m_entries.end()};
}

void PrintLog::clearPrints() {
    std::lock_guard lock(m_mutex);
    m_entries.clear();
}

} // namespace vm
