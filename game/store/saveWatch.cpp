#include "game/store/saveWatch.h"

#include <vector>

#include "engine/core/Log.h"

namespace vm {

namespace {
std::string secondsText(double ms) { return std::to_string(static_cast<long long>(ms / 1000)); }
} // namespace

SaveWatch::SaveWatch(eng::Timers& timers, Hooks hooks) : m_timers(timers), m_hooks(std::move(hooks)) {}

SaveWatch::~SaveWatch() {
    if (m_retry) m_timers.cancel(m_retry);
    if (m_tell) m_timers.cancel(m_tell);
}

void SaveWatch::saved(const std::string& fileName, bool ok) {
    if (ok) {
        if (m_failing.erase(fileName) == 0) return;
        eng::Log::info("save: " + fileName + " saved again; the progress kept in memory is on disk");
        if (m_failing.empty()) stopRetrying();
        return;
    }
    if (!m_failing.insert(fileName).second) return;
    eng::Log::warning("save: " + fileName + " is kept in memory until it can be saved; trying again every " +
                      secondsText(kRetryMs) + " s");
    if (!m_told) {
        m_told = true;
        // Not from inside the save: the store that failed may be in the middle of loading.
        m_tell = m_timers.after(0, [this] {
            m_tell = {};
            if (m_hooks.tell) m_hooks.tell(kMessage);
        });
    }
    if (!m_retry) m_retry = m_timers.every(kRetryMs, [this](const eng::TimerEvent&) { retry(); });
}

void SaveWatch::retry() {
    // Each save reports back through saved(), which takes the file off the list once it went through.
    std::vector<std::string> files(m_failing.begin(), m_failing.end());
    for (const auto& f : files)
        if (m_hooks.saveAgain) m_hooks.saveAgain(f);
}

void SaveWatch::lastTry() {
    retry();
    for (const auto& f : m_failing)
        eng::Log::error("save: the game ends with " + f +
                        " not saved; what it gained since its last good save is lost");
}

void SaveWatch::stopRetrying() {
    if (m_retry) m_timers.cancel(m_retry);
    m_retry = {};
    // Everything is on disk again: a later fault is a new one, and the player hears of it.
    m_told = false;
}

} // namespace vm
