// One catch-up of the simulated tournament players: 20 rounds (five idle minutes) for the 199 rivals of a
// 200-player tournament on vellamire. Measured twice: the rounds alone (simulated spins on the machine's
// strips and pay table, then the sort), and the whole score update of the engine (the stored list read
// and written back, the sort and the save of the tournament store, on a RAM disk when there is one).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "engine/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "game/app/game.h"
#include "game/configs/configMain.h"
#include "game/configs/deploymentSettings.h"
#include "game/slots/machineLoader.h"
#include "game/store/storeTournament.h"
#include "game/tournaments/installTournaments.h"
#include "game/tournaments/tournamentEngine.h"

namespace {
namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

constexpr int kPlayers = 200;
constexpr int kRounds = 20;

vm::MachinePtr vellamire() {
    auto load = vm::loadMachineFolder(fs::path(VELLAMIRE_RESOURCE_DIR) / "slots/themes/vellamire");
    if (!load.ok()) eng::Log::error(load.errorText());
    return load.machine;
}

void BM_CatchUpRounds(benchmark::State& state) {
    eng::Random random(7);
    vm::TournamentSimulation sim(vellamire(), {}, random);
    auto scores = vm::buildScores(kPlayers, kPlayers / 2, random);
    for (auto _ : state) {
        for (auto& e : scores) {
            if (e.isPlayer()) continue;
            for (int r = 0; r < kRounds; ++r)
                e.score += sim.spin(random);
        }
        vm::sortScores(scores);
        benchmark::DoNotOptimize(scores.data());
    }
    state.counters["spins/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * (kPlayers - 1) * kRounds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CatchUpRounds)->Unit(benchmark::kMicrosecond);

void BM_CatchUpThroughTheEngine(benchmark::State& state) {
    fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    fs::path documents = base / ("vm_bench_tourney_" + std::to_string(::getpid()));
    fs::create_directories(documents);
    {
        eng::EngineOptions eo;
        eo.headless = true;
        eo.resources = VELLAMIRE_RESOURCE_DIR;
        eo.documents = documents;
        eo.seed = 7;
        eo.clockUtc = 1767225600;
        eng::Engine engine(eo);
        vm::GameOptions go;
        go.settings = std::make_shared<const vm::DeploymentSettings>(
            vm::DeploymentSettings::fromText("{}", [](const char*) { return std::optional<std::string>(); }));
        go.console = [](std::string_view) {};
        go.errorConsole = [](std::string_view) {};
        vm::Game game(engine, go);
        game.configMain().get("tournaments")["numOfPlayers"] = {kPlayers, kPlayers};
        vm::installTournaments(game);
        auto& tournaments = game.get<vm::TournamentEngine>();
        game.vars().set("machineName", std::string("vellamire"));
        tournaments.init(vellamire(), {});
        tournaments.checkStatus();       // the first check: a fresh store and a spin target
        tournaments.setNextTournament(); // a 200-player list, as the target's spin would set it up
        json& record = *tournaments.record();
        record["status"] = "running";
        int64_t now = tournaments.now();
        record["endTime"] = now + 3600;
        for (auto _ : state) {
            record["lastUpdate"] = now - kRounds * 15;
            bool ran = tournaments.checkScoreUpdate(0);
            benchmark::DoNotOptimize(ran);
        }
        tournaments.destroy();
    }
    fs::remove_all(documents);
}
BENCHMARK(BM_CatchUpThroughTheEngine)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
