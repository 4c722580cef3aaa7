#pragma once
// A game booted headless for tests: a harness (fresh temporary documents folder unless one is given,
// fixed seed and clock), the game made on it when boot() is called, and every printed line and every
// warning the game wrote kept for the checks.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Engine.h"
#include "engine/testing/Harness.h"
#include "game/app/game.h"
#include "support/clock.h"

namespace vmtest {

static_assert(kClockUtc == eng::kHarnessClockUtc, "tests and the harness start at the same instant");

struct GameSetup {
    std::filesystem::path documents; // empty: a fresh temporary folder, removed afterwards
    std::optional<int64_t> clockUtc; // empty: kClockUtc
    std::string deviceId;            // empty: the engine's own
    bool simulator = false;
    std::string platform = "android"; // what the device reports (--platform)
    // The deployment settings as JSON text; empty: the game reads the resources' and the environment's.
    std::optional<std::string> settings;
    std::optional<std::string> serverBase;
    std::string launchNotificationJson;
    std::string configOverrideJson; // as the command line's --config-override
    int serverTimeoutMs = 3000;
    bool debug = false; // isDebug on from the start: printed lines reach `lines`
    bool fonts = false; // the resources' font table registered, as the program does at start
};

// A fresh, empty folder under the system's temporary folder, named after `tag`, the process and a serial:
// the documents folder of a test that starts the game more than once on it (a quit or a kill, then the
// next start). It outlives the runs; the test removes it when it wants it gone.
std::filesystem::path keptDocuments(const std::string& tag);

class GameRun {
  public:
    explicit GameRun(GameSetup setup = {});
    virtual ~GameRun();
    GameRun(const GameRun&) = delete;
    GameRun& operator=(const GameRun&) = delete;

    // Makes the game. Files written before are what it finds in its documents folder.
    vm::Game& boot();

    vm::Game& game() { return *m_game; }
    const vm::Game& game() const { return *m_game; }
    eng::Harness& harness() { return m_harness; }
    eng::Engine& engine() { return m_harness.engine(); }
    const std::filesystem::path& documents() const { return m_harness.documents(); }

    // A store file as the game encodes it, and read back (null when missing or unreadable).
    void writeStore(const std::string& fileName, const nlohmann::ordered_json& record);
    nlohmann::ordered_json readStore(const std::string& fileName) const;
    // The same from a documents folder no game holds now (one a finished run left).
    static nlohmann::ordered_json readStoreIn(const std::filesystem::path& documents,
                                              const std::string& fileName);

    // Whether a printed line or a warning contains `text`, and how many do.
    bool logged(std::string_view text) const;
    size_t countLogged(std::string_view text) const;

    std::vector<std::string> lines, errors;

  private:
    GameSetup m_setup;
    eng::Harness m_harness;
    std::unique_ptr<vm::Game> m_game;
};

} // namespace vmtest
