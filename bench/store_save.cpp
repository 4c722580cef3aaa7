// One save of the game store as the game does it after every spin: JSON text, Base64, temporary file,
// rename over the old file. The sync is off and the folder is a RAM disk when one exists, so the figure
// is the game's own cost, not the disk's.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "game/store/storeTable.h"
#include "game/store/utilityEncode.h"
#include "game/store/utilityLoadSave.h"

namespace {
namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

fs::path benchFolder() {
    fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    fs::path dir = base / ("vm_bench_store_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir;
}

// A store as it looks after a long time of play: counters in the hundreds of thousands, statistics for
// every lobby machine, power-up timers, favourites and the stored remote configuration.
void playALot(vm::StoreTable& t) {
    t.setScore(987654321);
    t.setLevel(187);
    t.setLevelDiamonds(4521);
    t.setTotalDiamonds(1250331);
    t.setStat("spins", 250000);
    t.setStat("spinsPerSession", 412);
    for (const char* m : {"vellamire", "twoMachines", "vampireMachine", "bonusMachine"}) {
        t.setMachineStat("spinsPerMachine", m, 61234);
        t.setMachineStat("machinesPlayed", m, 812);
        t.setMachineStat("winningsPerMachine", m, 123456789.5);
        t.setMachineStat("betsPerMachine", m, 130000000);
    }
    t.data()["stats"]["favoriteMachines"] = {"vellamire", "twoMachines"};
    for (const char* b : {"doubleCredits", "doubleDiamonds", "extraWilds"})
        t.setBonusEnd(b, 1766403600);
    for (const char* p : {"Double Credits", "Double Diamonds", "Extra Wilds", "Free Spins"})
        t.setReplenish(p, 1766410800);
    t.data()["debug"]["machine"] = "vellamire";
    t.data()["machineConfigs"] = json::parse(R"({
      "forceUpdate": false,
      "configs": {"id": "default-A", "version": "A",
        "main": {"mode": "single"},
        "lobby": {"machinesPerPage": {"A": 5, "B": 6}, "levelsPerMachine": 10},
        "tournaments": {"tournamentTime": {"A": 300, "B": 240}, "numOfPlayers": [150, 200],
                        "updateAIScoresEvery": 15, "winMultiplier": 10},
        "analytics": {}, "hud": {}, "ads": {}},
      "ads": {"kestrel": {"banner": {"admob": 60, "facebook": 40},
                          "interstitial": {"admob": 30, "chartboost": 30, "applovin": 20, "facebook": 20},
                          "video": {"vungle": 50, "chartboost": 25, "applovin": 25}},
              "plover": {"banner": {"admob": 50, "facebook": 50},
                         "interstitial": {"admob": 25, "chartboost": 25, "applovin": 25, "facebook": 25},
                         "video": {"vungle": 34, "chartboost": 33, "applovin": 33}}}
    })");
}

void BM_StoreTableSave(benchmark::State& state) {
    eng::Log::setSink([](eng::LogLevel, std::string_view) {});
    fs::path dir = benchFolder();
    vm::UtilityLoadSave::Options options;
    options.sync = false;
    vm::UtilityLoadSave io(dir, options);
    eng::Random random(1);
    vm::StoreTable table(io, random, [] { return int64_t{1766400000}; }, {});
    playALot(table);
    int64_t spins = 250000;
    for (auto _ : state) {
        table.setStat("spins", ++spins); // every save follows a change, as in play
        benchmark::DoNotOptimize(table.save());
    }
    state.counters["bytes"] = static_cast<double>(fs::file_size(dir / vm::StoreTable::kFileName));
    fs::remove_all(dir);
    eng::Log::setSink({});
}
BENCHMARK(BM_StoreTableSave)->Unit(benchmark::kMicrosecond);

// The same store, only turned into its file text (no file system), to show where the time goes.
void BM_StoreTableEncodeOnly(benchmark::State& state) {
    eng::Log::setSink([](eng::LogLevel, std::string_view) {});
    fs::path dir = benchFolder();
    vm::UtilityLoadSave::Options options;
    options.sync = false;
    vm::UtilityLoadSave io(dir, options);
    eng::Random random(1);
    vm::StoreTable table(io, random, [] { return int64_t{1766400000}; }, {});
    playALot(table);
    for (auto _ : state) {
        std::string text = vm::UtilityEncode::encode(table.data().dump());
        benchmark::DoNotOptimize(text.data());
    }
    fs::remove_all(dir);
    eng::Log::setSink({});
}
BENCHMARK(BM_StoreTableEncodeOnly)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
