/*
 * Sets a game up in two steps: the constructor makes the harness and registers the fonts, and
 * boot() then makes the game on the harness's engine, so store files written in between are there
 * when it starts. Console output is gathered through callbacks into two lists, which the logging
 * checks search. Store files pass through the same encoding in both directions.
 */
#include "support/gameRun.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>

#include "engine/display/Assets.h"
#include "game/configs/deploymentSettings.h"
#include "game/store/utilityEncode.h"
#include "support/readFile.h"

namespace vmtest {
namespace {

eng::EngineOptions engineOptions(const GameSetup& s) {
    eng::EngineOptions o;
    o.resources = VELLAMIRE_RESOURCE_DIR;
    o.documents = s.documents;
    o.clockUtc = s.clockUtc.value_or(kClockUtc);
    o.deviceId = s.deviceId;
    o.simulator = s.simulator;
    o.platform = s.platform;
    return o;
}

// Counts lines, not occurrences: a line holding the text twice adds one, and an empty text matches
// every line.
size_t countIn(const std::vector<std::string>& lines, std::string_view text) {
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

} // namespace

// The harness's options are read from m_setup, which works because m_setup is declared before
// m_harness and so is already filled.
GameRun::GameRun(GameSetup setup) : m_setup(std::move(setup)), m_harness(engineOptions(m_setup)) {
    if (!m_setup.fonts) return;
    const std::filesystem::path resources = VELLAMIRE_RESOURCE_DIR;
    auto fonts = nlohmann::json::parse(readFile(resources / "fonts.json"), nullptr, false);
    if (!fonts.is_object()) return;
    for (auto it = fonts.begin(); it != fonts.end(); ++it)
        if (it.value().is_string())
            engine().assets().registerFont(it.key(), resources / it.value().get<std::string>());
}

// The game uses the engine, and its console callbacks write to `lines` and `errors`, so it goes
// while they still exist.
GameRun::~GameRun() { m_game.reset(); }

vm::Game& GameRun::boot() {
    vm::GameOptions o;
    if (m_setup.settings)
        o.settings = std::make_shared<const vm::DeploymentSettings>(vm::DeploymentSettings::fromText(
            *m_setup.settings, [](const char*) { return std::optional<std::string>(); }));
    o.serverBase = m_setup.serverBase;
    o.launchNotificationJson = m_setup.launchNotificationJson;
    o.configOverrideJson = m_setup.configOverrideJson;
    o.serverTimeoutMs = m_setup.serverTimeoutMs;
    o.console = [this](std::string_view l) { lines.emplace_back(l); };
    o.errorConsole = [this](std::string_view l) { errors.emplace_back(l); };
    m_game = std::make_unique<vm::Game>(m_harness.engine(), o);
    if (m_setup.debug) m_game->vars().set("isDebug", true);
    return *m_game;
}

void GameRun::writeStore(const std::string& fileName, const nlohmann::ordered_json& record) {
    std::ofstream(documents() / fileName) << vm::UtilityEncode::encode(record.dump());
}

nlohmann::ordered_json GameRun::readStore(const std::string& fileName) const {
    return readStoreIn(documents(), fileName);
}

nlohmann::ordered_json GameRun::readStoreIn(const std::filesystem::path& documents,
                                            const std::string& fileName) {
    auto decoded = vm::UtilityEncode::decode(readFile(documents / fileName));
    // A failed decode gives null; text that decodes but is not JSON gives a discarded value
    // instead of throwing.
    return decoded ? nlohmann::ordered_json::parse(*decoded, nullptr, false) : nlohmann::ordered_json();
}

bool GameRun::logged(std::string_view text) const { return countLogged(text) > 0; }

size_t GameRun::countLogged(std::string_view text) const {
    return countIn(lines, text) + countIn(errors, text);
}

std::filesystem::path keptDocuments(const std::string& tag) {
    static std::atomic<int> serial{0};
    auto dir = std::filesystem::temp_directory_path() /
               ("vm-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    // Process ids come round again, so a folder of the same name may be left from an earlier
    // process.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

} // namespace vmtest
