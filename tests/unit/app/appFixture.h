#pragma once
// A game booted headless for the shell's tests: a fresh documents folder, a fixed seed, clock and device
// id, deployment settings given as text, and every printed or logged line kept in `lines`.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Engine.h"
#include "engine/testing/Harness.h"
#include "game/app/game.h"
#include "game/configs/deploymentSettings.h"
#include "game/store/utilityEncode.h"

namespace vmtest {

struct AppSetup {
    std::string serverBase = "http://127.0.0.1:1"; // nothing listens there
    std::string deviceId = "device-4";             // version key "A"
    std::string debugUserA = "PlayerQ7x2kA", debugUserB = "PlayerQ7x2kB";
    bool simulator = false;
    bool debug = true; // print everything (checks read the printed lines)
    std::string launchNotificationJson;
    int serverTimeoutMs = 3000;
    std::filesystem::path documents; // empty: a fresh temporary folder
};

class AppRun {
  public:
    explicit AppRun(AppSetup setup = {}) : m_setup(std::move(setup)), m_harness(engineOptions(m_setup)) {}

    // Files written before boot() are what the game finds in its documents folder.
    void writeStore(const std::string& fileName, const nlohmann::ordered_json& record) {
        std::ofstream(m_harness.documents() / fileName) << vm::UtilityEncode::encode(record.dump());
    }
    nlohmann::ordered_json readStore(const std::string& fileName) const {
        std::ifstream in(m_harness.documents() / fileName);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        auto decoded = vm::UtilityEncode::decode(text);
        return decoded ? nlohmann::ordered_json::parse(*decoded, nullptr, false) : nlohmann::ordered_json();
    }

    vm::Game& boot() {
        vm::GameOptions o;
        std::string settings =
            nlohmann::json{{"serverBase", m_setup.serverBase},
                           {"debugUserNames", {{"A", m_setup.debugUserA}, {"B", m_setup.debugUserB}}}}
                .dump();
        o.settings = std::make_shared<const vm::DeploymentSettings>(vm::DeploymentSettings::fromText(
            settings, [](const char*) { return std::optional<std::string>(); }));
        o.console = [this](std::string_view l) { lines.emplace_back(l); };
        o.errorConsole = [this](std::string_view l) { errors.emplace_back(l); };
        o.launchNotificationJson = m_setup.launchNotificationJson;
        o.serverTimeoutMs = m_setup.serverTimeoutMs;
        m_game = std::make_unique<vm::Game>(m_harness.engine(), o);
        if (m_setup.debug) m_game->vars().set("isDebug", true);
        return *m_game;
    }
    vm::Game& bootAndStart() {
        boot().start();
        return *m_game;
    }

    // Runs frames until pred() holds or `seconds` of real time have passed (answers of the HTTP worker
    // arrive in real time, whatever the game's clock does).
    bool waitReal(const std::function<bool()>& pred, double seconds = 5) {
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > until) return false;
            m_harness.frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    vm::Game& game() { return *m_game; }
    eng::Harness& harness() { return m_harness; }
    eng::Engine& engine() { return m_harness.engine(); }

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

    std::vector<std::string> lines, errors;

  private:
    static eng::EngineOptions engineOptions(const AppSetup& s) {
        eng::EngineOptions o;
        o.resources = VELLAMIRE_RESOURCE_DIR;
        o.documents = s.documents;
        o.deviceId = s.deviceId;
        o.simulator = s.simulator;
        return o;
    }

    AppSetup m_setup;
    eng::Harness m_harness;
    std::unique_ptr<vm::Game> m_game;
};

} // namespace vmtest
