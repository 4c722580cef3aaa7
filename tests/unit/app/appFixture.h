#pragma once
// A game booted headless for the shell's tests: a fresh documents folder, a fixed seed, clock and device
// id, deployment settings given as text, and every printed or logged line kept in `lines`.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>

#include "support/gameRun.h"

namespace vmtest {

struct AppSetup {
    std::string serverBase = "http://127.0.0.1:1"; // nothing listens there
    std::string deviceId = "device-4";             // version key "A"
    std::string debugUserA = "PlayerQ7x2kA", debugUserB = "PlayerQ7x2kB";
    bool simulator = false;
    bool debug = true; // print everything (checks read the printed lines)
    std::string launchNotificationJson;
    std::string configOverrideJson;
    int serverTimeoutMs = 3000;
    std::filesystem::path documents; // empty: a fresh temporary folder
};

class AppRun : public GameRun {
  public:
    explicit AppRun(AppSetup setup = {}) : GameRun(gameSetup(setup)) {}

    vm::Game& bootAndStart() {
        boot().start();
        return game();
    }

    // Runs frames until pred() holds or `seconds` of real time have passed (answers of the HTTP worker
    // arrive in real time, whatever the game's clock does).
    bool waitReal(const std::function<bool()>& pred, double seconds = 5) {
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > until) return false;
            harness().frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Whether a printed line contains `text` (or equals it, with exact).
    bool printed(std::string_view text, bool exact = false) const {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            return exact ? l == text : l.find(text) != std::string::npos;
        });
    }
    size_t count(std::string_view text) const {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }

  private:
    static GameSetup gameSetup(const AppSetup& s) {
        GameSetup g;
        g.documents = s.documents;
        g.deviceId = s.deviceId;
        g.simulator = s.simulator;
        g.settings = nlohmann::json{{"serverBase", s.serverBase},
                                    {"debugUserNames", {{"A", s.debugUserA}, {"B", s.debugUserB}}}}
                         .dump();
        g.launchNotificationJson = s.launchNotificationJson;
        g.configOverrideJson = s.configOverrideJson;
        g.serverTimeoutMs = s.serverTimeoutMs;
        g.debug = s.debug;
        return g;
    }
};

} // namespace vmtest
