#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/Random.h"
#include "game/store/storeTable.h"
#include "game/store/storeTournament.h"
#include "game/store/utilityEncode.h"
#include "support/localHttpServer.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using Server = vtest::LocalHttpServer;

constexpr int64_t kClock = 1767225600; // 2026-01-01T00:00:00Z

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// One run of the built program on its own documents folder.
struct ProgramRun {
    ProgramRun() {
        std::random_device rd;
        dir = fs::temp_directory_path() / ("vellamire-e2e-" + std::to_string(rd()));
        fs::create_directories(dir / "docs");
    }
    ~ProgramRun() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Runs `vellamire --headless --documents D --script S` with the extra arguments; answers the exit status.
    int run(const std::string& script, const std::string& extra, const std::string& env = "") {
        std::ofstream(dir / "script.txt") << script;
        std::string cmd = env + " '" + std::string(VELLAMIRE_BINARY_DIR) +
                          "/vellamire' --headless --documents '" + (dir / "docs").string() + "' --script '" +
                          (dir / "script.txt").string() + "' " + extra + " >'" + (dir / "out.txt").string() +
                          "' 2>'" + (dir / "err.txt").string() + "'";
        auto t0 = std::chrono::steady_clock::now();
        int rc = std::system(cmd.c_str());
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        out = slurp(dir / "out.txt");
        err = slurp(dir / "err.txt");
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    json decode(const std::string& file) const {
        std::string raw = slurp(dir / "docs" / file);
        EXPECT_TRUE(std::regex_match(raw, std::regex("[A-Za-z0-9+/]*=*")))
            << file << " is not standard Base64";
        auto text = vm::UtilityEncode::decode(raw);
        if (!text) return {};
        return json::parse(*text, nullptr, false);
    }
    fs::path dir;
    std::string out, err;
    double seconds = 0;
};

std::string refused() { return "--server http://127.0.0.1:" + std::to_string(Server::refusedPort()); }

TEST(VellamireProgram, FreshDocumentsGetTheDefaultStores) {
    ProgramRun p;
    // Stop while the load screen still waits to start its queue: the machine has not touched the store.
    ASSERT_EQ(p.run("wait 50\nexpect-scene sceneLoadScreen\n",
                    refused() + " --seed 7 --clock 2026-01-01T00:00:00Z --device-id dev-4"),
              0)
        << p.err;
    json store = p.decode("gamestore.json");
    ASSERT_TRUE(store.is_object());
    // The same defaults the store applies to nothing, with the same seed and clock.
    json want = json::object();
    eng::Random random(7);
    vm::StoreTable::applyDefaults(want, kClock, random);
    // The run's own traces: the session length and first-run figures saved at exit.
    store["stats"].erase("previousSessionLength");
    want["stats"].erase("previousSessionLength");
    EXPECT_EQ(store, want);
    EXPECT_EQ(store["score"], 1000);

    json tournaments = p.decode("tournamentstore.json");
    json wantT = json::object();
    vm::StoreTournament::applyDefaults(wantT);
    EXPECT_EQ(tournaments, wantT);
}

TEST(VellamireProgram, SilentServerCostsTheTimeoutPerBlockingCall) {
    Server silent;
    silent.setNeverAnswer(true);
    ProgramRun p;
    ASSERT_EQ(p.run("wait 300\n", "--server " + silent.url("")), 0) << p.err;
    // A first run asks twice (restore, then configuration), 3 s each, then goes on.
    EXPECT_EQ(silent.requestCount(), 2u);
    EXPECT_GT(p.seconds, 5.8);
    EXPECT_LT(p.seconds, 9.0);
    EXPECT_NE(p.err.find("fetch machine configs: no answer"), std::string::npos) << p.err;
    EXPECT_TRUE(p.decode("gamestore.json").is_object());
}

TEST(VellamireProgram, BadInputIsLoggedAndTheGameGoesOn) {
    struct Case {
        const char* what;
        std::string answer; // the configuration answer ("" : the server refuses)
        bool corruptSave;
        const char* logLine;
    } cases[] = {
        {"corrupt save", "", true, "gamestore.json.corrupt-"},
        {"non-JSON configuration", "<html>", false, "the answer is not JSON"},
        {"huge configuration", "{\"configs\": \"" + std::string(3 << 20, 'x') + "\"}", false, "no answer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Server server;
        if (!c.answer.empty())
            server.on("/get/vellamire/machinedata/dev-4/", Server::Response{200, {}, c.answer});
        ProgramRun p;
        if (c.corruptSave) std::ofstream(p.dir / "docs" / "gamestore.json") << "{{{ not a save";
        ASSERT_EQ(p.run("wait 500\n",
                        "--device-id dev-4 " + (c.answer.empty() ? refused() : "--server " + server.url(""))),
                  0)
            << p.err;
        EXPECT_NE(p.err.find(c.logLine), std::string::npos) << p.err;
        json store = p.decode("gamestore.json");
        EXPECT_EQ(store["score"], 1000);
        EXPECT_FALSE(store.contains("machineConfigs"));
    }
}

TEST(VellamireProgram, FailingScriptLineFailsTheRun) {
    ProgramRun p;
    EXPECT_NE(p.run("wait 100\nexpect-scene sceneNowhere\n", refused()), 0);
    EXPECT_NE(p.err.find("script.txt:2: expect-scene sceneNowhere"), std::string::npos) << p.err;
    EXPECT_NE(p.run("", "--seed nope"), 0);
}

TEST(VellamireProgram, DeploymentSettingsAreNeverPrintedOrSaved) {
    const std::string gameKey = "a1b2c3d4e5f60718293a4b5c6d7e8f90";
    const std::string secret = "0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c";
    const std::string userA = "SecretUserAA", userB = "SecretUserBB";
    int port = Server::refusedPort();
    std::string env = "VELLAMIRE_ANALYTICS_GAME_KEY=" + gameKey +
                      " VELLAMIRE_ANALYTICS_SECRET_KEY=" + secret + " VELLAMIRE_DEBUG_USER_A=" + userA +
                      " VELLAMIRE_DEBUG_USER_B=" + userB +
                      " VELLAMIRE_SERVER_BASE=http://localhost:" + std::to_string(port);
    ProgramRun p;
    // The simulator prints everything; a second run reads the stores the first one wrote.
    ASSERT_EQ(p.run("wait 500\nkey t\nkey r\nsuspend\nresume\n", "--simulator", env), 0) << p.err;
    ASSERT_NE(p.out.find("-- USERS STORE TABLE"), std::string::npos);
    ASSERT_NE(p.out.find("-- USERS TOURNAMENT TABLE"), std::string::npos);
    std::string files;
    for (const auto& f : fs::directory_iterator(p.dir / "docs")) {
        files += slurp(f.path());
        if (f.path().filename().string().ends_with(".json"))
            files += p.decode(f.path().filename().string()).dump();
    }
    for (const std::string& secretValue : {gameKey, secret, userA, userB, std::string("localhost")}) {
        SCOPED_TRACE(secretValue);
        EXPECT_EQ(p.out.find(secretValue), std::string::npos);
        EXPECT_EQ(p.err.find(secretValue), std::string::npos);
        EXPECT_EQ(files.find(secretValue), std::string::npos);
    }
}

} // namespace
