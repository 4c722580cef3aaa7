// The game's server answers as the game reads them: the player's rank, the restore of the player's
// data (with the repair and defaults a restored store gets) and the machine configuration, which
// start-up then merges into the game's configuration. A small server on 127.0.0.1 gives the input as
// its answer to every address; one game serves many inputs, its store and configuration put back
// before each input.
//
// The first byte picks the call (rank, restore, machine configuration); the rest is the answer's body.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/services/Http.h"
#include "fuzz/fuzzSupport.h"
#include "game/app/game.h"
#include "game/configs/configMain.h"
#include "game/configs/configMerge.h"
#include "game/services/utilityNetworkCalls.h"
#include "game/store/storeTable.h"
#include "support/gameRun.h"
#include "support/localHttpServer.h"

namespace {

using json = nlohmann::ordered_json;

struct World {
    vmtest::LocalHttpServer server;
    std::mutex bodyLock;
    std::string body;
    std::unique_ptr<vmtest::GameRun> run;
    json store;
    std::vector<json> sections;

    World() {
        vmtest::GameSetup setup;
        setup.documents = vmfuzz::scratchFolder("network");
        setup.deviceId = "device-4";
        setup.serverTimeoutMs = 2000;
        setup.settings = json{{"serverBase", server.url("")}}.dump();
        run = std::make_unique<vmtest::GameRun>(setup);
        vm::Game& game = run->boot();
        store = game.store().data();
        for (const char* section : vm::ConfigMain::kSections)
            sections.push_back(game.configMain().get(section));
        vm::UtilityNetworkCalls& net = game.network();
        const std::string base = server.url("");
        for (const std::string& url : {net.rankUrl(game.store().score()), net.restoreUrl(),
                                       net.machineDataUrl(), net.removeOverrideUrl()})
            server.on(url.substr(base.size()),
                      [this](const vmtest::LocalHttpServer::Request&) { return response(); });
    }

    // The answer for every path the game asks for.
    void answer(std::string_view text) {
        std::lock_guard<std::mutex> lock(bodyLock);
        body = text;
    }
    vmtest::LocalHttpServer::Response response() {
        std::lock_guard<std::mutex> lock(bodyLock);
        return {200, {{"Content-Type", "application/json"}}, body};
    }

    void reset() {
        vm::Game& game = run->game();
        game.store().data() = store;
        for (size_t i = 0; i < sections.size(); ++i)
            game.configMain().get(vm::ConfigMain::kSections[i]) = sections[i];
        run->lines.clear();
        run->errors.clear();
        server.clearRequests();
    }
};

// The game is booted once for many inputs, not per input. The test server keeps a thread for every
// connection until it is destroyed, so server and game are made afresh every so many inputs, long
// before the threads would run out.
constexpr int kInputsPerBoot = 2000;

World* g_world = nullptr;

World& world(bool next = false) {
    static int inputs = 0;
    if (next && ++inputs % kInputsPerBoot == 0) {
        delete g_world;
        g_world = nullptr;
    }
    if (!g_world) {
        // The last world goes before the process ends, so its HTTP worker has stopped (and freed what
        // it held) by the time the leak check runs.
        static const bool cleanUp = std::atexit([] {
                                        delete g_world;
                                        g_world = nullptr;
                                    }) == 0;
        (void)cleanUp;
        g_world = new World;
    }
    return *g_world;
}

// Delivers the answers of the requests on their way, as the frame loop does.
void deliverAnswers(eng::Http& http) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (http.pending() > 0 && std::chrono::steady_clock::now() < until) {
        http.pump();
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    http.pump();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vmfuzz::quietLogs();
    (void)world();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    World& w = world(true);
    w.reset();
    w.answer(vmfuzz::asText(data + 1, size - 1));
    vm::Game& game = w.run->game();
    vm::UtilityNetworkCalls& net = game.network();
    switch (data[0] % 3) {
    case 0:
        net.currentRank(game.store().score());
        deliverAnswers(game.engine().http());
        break;
    case 1:
        net.fetchUsersData();
        deliverAnswers(game.engine().http());
        break;
    default: {
        // Start-up's remote configuration step and the merge that follows it.
        vm::Value answer = net.getMachineConfigs();
        if (answer["forceUpdate"].isBool() && answer["forceUpdate"].asBool()) net.fetchUsersData();
        const json& data = game.store().data();
        if (auto it = data.find("machineConfigs"); it != data.end())
            (void)vm::applyStoredRemoteConfig(game.configMain(), game.optionsMain(), *it, std::nullopt,
                                              game.versionKey());
        deliverAnswers(game.engine().http());
        break;
    }
    }
    const json& after = game.store().data();
    vmfuzz::require(after.is_object(), "the store stays a record");
    vmfuzz::require(game.store().score() >= 0, "the player's coins are never negative");
    // A rank answer leaves the rank as it was (none) or makes it a place; a restored store's fields
    // are the store's repair to judge, and the store target checks that.
    const int64_t rank = game.store().currentRank();
    if (data[0] % 3 == 0)
        vmfuzz::require(rank == -1 || rank >= 1, "a rank answer gives none (-1) or a place from 1");
    return 0;
}
