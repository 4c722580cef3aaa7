// The vellamire program: reads the command line, builds the engine and the game, and runs it in a
// window or headless, with or without a script of inputs.
//
// A headless run without a script has nobody to end it: it runs the start-up to the end of the load
// screen and then kHeadlessIdleMs more of game time (at most kHeadlessLimitMs in all), and exits as the
// window's close does.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Engine.h"
#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/display/Assets.h"
#include "engine/inputscript/InputScript.h"
#include "game/app/game.h"
#include "game/app/gameModules.h"

namespace fs = std::filesystem;

namespace {

// Game time a headless run without a script is given after the load screen; a load screen done
// after 4000 ms ends the run near 14000 ms.
constexpr double kHeadlessIdleMs = 10000;
// Bounds only the wait for the load screen. The idle time is added after it, so a load screen that
// never ends lets the run stop near 120000 + 10000 = 130000 ms.
constexpr double kHeadlessLimitMs = 120000;

const char* kUsage =
    "usage: vellamire [options]\n"
    "  --headless                 no window, no audio device; frames run on the virtual clock\n"
    "  --documents DIR            the documents folder (default ~/.local/share/vellamire)\n"
    "  --resources DIR            the resources (default: the resources folder beside the program)\n"
    "  --script FILE              play a script of inputs\n"
    "  --seed N                   seed of the random source (default: the clock's whole seconds)\n"
    "  --clock ISO-TIME           start the wall clock at that UTC time (2026-01-01T12:00:00Z)\n"
    "  --simulator                behave as the simulator: debug mode, no analytics sent, no ads shown\n"
    "  --server URL               the game server's base address\n"
    "  --device-id ID             the device id the game reports\n"
    "  --platform android|ios     the platform the game reports\n"
    "  --launch-notification JSON start as if a notification with that custom data was tapped\n"
    "  --config-override JSON     settings merged over the configuration as a remote one is\n";

// What parse() read, before defaults. An empty optional means the option was not given; for the
// two JSON strings, empty text says the same. When an option is repeated, the last value wins.
struct CommandLine {
    bool headless = false;
    bool simulator = false;
    std::optional<fs::path> documents, resources, script;
    std::optional<uint64_t> seed;
    std::optional<int64_t> clockUtc;
    std::optional<std::string> server, deviceId;
    std::string platform = "android";
    std::string launchNotification;
    std::string configOverride;
};

// Reads a full time first and falls back to a bare date, which means midnight: 2026-01-01 gives
// 1767225600 and 2026-01-01T12:00:00Z gives 1767268800. Answers nothing when neither form fits or
// other text follows.
std::optional<int64_t> parseIsoUtc(const std::string& text) {
    std::tm tm{};
    std::istringstream in(text);
    in >> std::get_time(&tm, "%Y-%m-%dT%H:%M:%S");
    if (in.fail()) {
        std::istringstream date(text);
        tm = {};
        date >> std::get_time(&tm, "%Y-%m-%d");
        if (date.fail()) return std::nullopt;
        // The swap hands over the date stream with its read position, so the check below sees what
        // the date left unread. 2026-01-01T12:00 leaves T12:00 here and is refused instead of
        // passing as midnight.
        in.swap(date);
    }
    std::string rest;
    std::getline(in, rest);
    if (!rest.empty() && rest != "Z" && rest != "+00:00") return std::nullopt;
    // timegm takes the fields as UTC; mktime would shift them by the machine's time zone.
    return static_cast<int64_t>(timegm(&tm));
}

// Fills `cl`; answers an error text, empty when the line is good.
std::string parse(int argc, char** argv, CommandLine& cl) {
    std::vector<std::string> args(argv + 1, argv + argc);
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Moves i past the value, so the loop does not read it as an option; text starting with
        // dashes is taken too. The reference a still names the option afterwards.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--headless") {
            cl.headless = true;
        } else if (a == "--simulator") {
            cl.simulator = true;
        } else if (a == "--help" || a == "-h") {
            // Not an error but a marker that main() compares against to exit with 0. Arguments
            // after it are not looked at.
            return "help";
        } else if (a == "--documents" || a == "--resources" || a == "--script" || a == "--seed" ||
                   a == "--clock" || a == "--server" || a == "--device-id" || a == "--platform" ||
                   a == "--launch-notification" || a == "--config-override") {
            if (!value(v)) return a + " needs a value";
            if (a == "--documents") {
                cl.documents = v;
            } else if (a == "--resources") {
                cl.resources = v;
            } else if (a == "--script") {
                cl.script = v;
            } else if (a == "--seed") {
                try {
                    size_t used = 0;
                    cl.seed = std::stoull(v, &used);
                    // stoull stops at the first character it cannot use: 12x gives 12 with used =
                    // 2 against a size of 3, so it is refused. Text without a number and numbers
                    // too large throw instead.
                    if (used != v.size()) return "--seed needs a whole number, not " + v;
                } catch (...) {
                    return "--seed needs a whole number, not " + v;
                }
            } else if (a == "--clock") {
                cl.clockUtc = parseIsoUtc(v);
                if (!cl.clockUtc) return "--clock needs a UTC time such as 2026-01-01T12:00:00Z, not " + v;
            } else if (a == "--server") {
                cl.server = v;
            } else if (a == "--device-id") {
                cl.deviceId = v;
            } else if (a == "--platform") {
                if (v != "android" && v != "ios") return "--platform is android or ios, not " + v;
                cl.platform = v;
            } else if (a == "--config-override") {
                cl.configOverride = v;
            } else {
                // Only --launch-notification is left here. An option added to the list above
                // without its own branch would land in this field.
                cl.launchNotification = v;
            }
        } else {
            return "unknown option " + a;
        }
    }
    return {};
}

// The /proc link gives the program's path whatever the working directory is. If it cannot be read,
// a bare command name in argv0 yields the working directory.
fs::path executableDir(const char* argv0) {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) self = fs::absolute(argv0, ec);
    return self.parent_path();
}

// A variable set to empty text counts as unset. XDG_DATA_HOME=/data gives /data/vellamire; with
// neither variable the folder lies in the working directory.
fs::path defaultDocuments() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return fs::path(xdg) / "vellamire";
    if (const char* home = std::getenv("HOME"); home && *home)
        return fs::path(home) / ".local/share/vellamire";
    return fs::current_path() / "vellamire-data";
}

// A desktop has no device id of its own: one is made on the first run and kept in the documents folder.
std::string deviceIdFor(const fs::path& documents) {
    fs::path file = documents / ".deviceid";
    {
        std::ifstream in(file);
        std::string id;
        // Only the first line counts, and it must hold 1 to 64 characters; otherwise a new id is
        // made and written over the file.
        if (in && std::getline(in, id) && !id.empty() && id.size() <= 64) return id;
    }
    // Drawn apart from the engine's seed, so --seed does not affect the id. Each digit uses the
    // low 4 bits of a draw (10 gives a), and 32 digits make 128 bits.
    std::random_device rd;
    std::string id;
    const char* hex = "0123456789abcdef";
    for (int i = 0; i < 32; ++i)
        id.push_back(hex[rd() & 15]);
    std::error_code ec;
    fs::create_directories(documents, ec);
    std::ofstream out(file);
    out << id << "\n";
    if (!out)
        eng::Log::warning("the device id could not be kept in the documents folder; it changes next run");
    return id;
}

void registerFonts(eng::Engine& engine, const fs::path& resources) {
    std::ifstream in(resources / "fonts.json");
    if (!in) return;
    // With false as the last argument a syntax error gives a discarded value instead of an
    // exception, so a bad file costs the fonts and not the start.
    auto fonts = nlohmann::json::parse(in, nullptr, false);
    if (fonts.is_discarded() || !fonts.is_object()) {
        eng::Log::warning("fonts.json in the resources is not a JSON record; the system font serves");
        return;
    }
    for (auto it = fonts.begin(); it != fonts.end(); ++it) {
        if (!it.value().is_string()) continue;
        engine.assets().registerFont(it.key(), resources / it.value().get<std::string>());
    }
}

} // namespace

int main(int argc, char** argv) {
    CommandLine cl;
    std::string error = parse(argc, argv, cl);
    if (error == "help") {
        std::cout << kUsage;
        return 0;
    }
    if (!error.empty()) {
        std::cerr << "vellamire: " << error << "\n" << kUsage;
        return 2;
    }

    eng::EngineOptions options;
    options.headless = cl.headless;
    options.resources = cl.resources ? *cl.resources : executableDir(argv[0]) / "resources";
    options.documents = cl.documents ? *cl.documents : defaultDocuments();
    options.seed = cl.seed;
    options.clockUtc = cl.clockUtc;
    options.simulator = cl.simulator;
    options.platform = cl.platform;
    // Needs options.documents from above. With --device-id the kept id is neither read nor
    // created.
    options.deviceId = cl.deviceId ? *cl.deviceId : deviceIdFor(options.documents);

    eng::Engine engine(options);
    registerFonts(engine, options.resources);

    vm::GameOptions gameOptions;
    gameOptions.serverBase = cl.server;
    gameOptions.launchNotificationJson = cl.launchNotification;
    gameOptions.configOverrideJson = cl.configOverride;
    int status = 0;
    {
        // Declared after the engine it works on, and in a block of its own, so it is gone before
        // the engine is.
        vm::Game game(engine, gameOptions);
        vm::installGameModules(game);
        game.start();

        if (cl.script) {
            eng::InputScript runner(engine);
            if (!runner.load(*cl.script)) {
                std::cerr << "vellamire: " << runner.error() << "\n";
                return 1;
            }
            if (engine.headless()) {
                status = runner.runAll();
            } else {
                runner.attach();
                status = engine.run();
            }
            // A failed script makes the status 1 even when the run itself ended with 0.
            if (runner.state() == eng::InputScript::State::Failed) {
                std::cerr << "vellamire: " << runner.error() << "\n";
                status = 1;
            }
        } else if (engine.headless()) {
            double start = engine.clock().nowMs();
            while (!engine.quitRequested() && !game.loadScreenFinished() &&
                   engine.clock().nowMs() - start < kHeadlessLimitMs)
                engine.frame();
            if (!engine.quitRequested()) engine.advance(kHeadlessIdleMs);
            // Asked again, since a quit may also come during the advance; its exit status then
            // counts.
            status = engine.quitRequested() ? engine.exitStatus() : 0;
        } else {
            status = engine.run();
        }
        game.finish();
    }
    return status;
}
