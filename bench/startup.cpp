// Start-up, headless: from building the engine and the game to the end of the load screen's queue,
// with a game server that refuses connections. A first run (fresh documents folder: restore and
// configuration are both asked for) and a returning player (the stores exist; only the configuration).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/Engine.h"
#include "engine/display/Assets.h"
#include "game/app/game.h"
#include "game/app/gameModules.h"

namespace {

namespace fs = std::filesystem;

int refusedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

fs::path freshFolder() {
    std::random_device rd;
    fs::path p = fs::temp_directory_path() / ("vellamire-bench-" + std::to_string(rd()));
    fs::create_directories(p);
    return p;
}

// Frames run until the load screen has left (or 5 s of game time, which would be a fault).
void startOnce(const fs::path& documents, const std::string& server) {
    eng::EngineOptions o;
    o.headless = true;
    o.resources = VELLAMIRE_RESOURCE_DIR;
    o.documents = documents;
    o.seed = 1;
    o.deviceId = "bench-4";
    eng::Engine engine(o);
    vm::GameOptions go;
    go.serverBase = server;
    go.console = [](std::string_view) {};
    go.errorConsole = [](std::string_view) {};
    vm::Game game(engine, go);
    vm::installGameModules(game);
    game.start();
    for (int i = 0; i < 300 && !game.loadScreenFinished(); ++i)
        engine.frame();
    if (!game.loadScreenFinished()) std::abort();
    benchmark::DoNotOptimize(game.currentScene());
}

void BM_StartUpFirstRun(benchmark::State& state) {
    std::string server = "http://127.0.0.1:" + std::to_string(refusedPort());
    for (auto _ : state) {
        state.PauseTiming();
        fs::path docs = freshFolder();
        state.ResumeTiming();
        startOnce(docs, server);
        state.PauseTiming();
        fs::remove_all(docs);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartUpFirstRun)->Unit(benchmark::kMillisecond);

void BM_StartUpReturningPlayer(benchmark::State& state) {
    std::string server = "http://127.0.0.1:" + std::to_string(refusedPort());
    fs::path docs = freshFolder();
    startOnce(docs, server);
    for (auto _ : state)
        startOnce(docs, server);
    fs::remove_all(docs);
}
BENCHMARK(BM_StartUpReturningPlayer)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
