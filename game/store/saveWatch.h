#pragma once
// Keeps the player's progress on its way to disk when saves fail (a full disk, a documents folder that
// turned read-only). The save that failed has left the old file as it was; the watch tells the player
// once, that their progress cannot be saved, and then saves each failed store again every kRetryMs
// while its last save failed. Every save writes the store's whole record, so the first one that goes
// through (the game's own next save or a retry) puts all the progress made meanwhile on disk. When a
// store saves again, one log line says so. A fault that comes back after every store saved again is
// told again.
#include <functional>
#include <set>
#include <string>

#include "engine/anim/Timers.h"

namespace vm {

class SaveWatch {
  public:
    static constexpr const char* kMessage = "Your progress cannot be saved: the device is full or read-only";
    static constexpr double kRetryMs = 30000;

    struct Hooks {
        // Shows the player `text` (a toast). Called from a timer, so never in the middle of a save.
        std::function<void(const std::string& text)> tell;
        // Saves the store kept in `fileName` again (its result comes back through saved()).
        std::function<void(const std::string& fileName)> saveAgain;
    };

    SaveWatch(eng::Timers& timers, Hooks hooks);
    ~SaveWatch();
    SaveWatch(const SaveWatch&) = delete;
    SaveWatch& operator=(const SaveWatch&) = delete;

    // What writing `fileName` came to: every save that reached the disk reports here.
    void saved(const std::string& fileName, bool ok);

    // The game is ending: one more try for each failed store, and a log line for any that still fails,
    // as what it held since its last good save is lost.
    void lastTry();

    // The files whose last save failed.
    const std::set<std::string>& failing() const { return m_failing; }
    bool retrying() const { return static_cast<bool>(m_retry); }

  private:
    void retry();
    void stopRetrying();

    eng::Timers& m_timers;
    Hooks m_hooks;
    std::set<std::string> m_failing;
    bool m_told = false;
    eng::TimerId m_retry{};
    eng::TimerId m_tell{};
};

} // namespace vm
