// The slot math the game and slotmath spend their time on: one grid's evaluation and whole spins.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "engine/core/Random.h"
#include "game/slots/machineLoader.h"
#include "game/slots/payoutEvaluator.h"
#include "game/slots/slotMath.h"

namespace {

// Ends the process when the folder does not load, so the benchmarks below use the returned pointer
// without checking it.
vm::MachinePtr machine(const char* id) {
    auto load =
        vm::loadMachineFolder(std::filesystem::path(VELLAMIRE_SOURCE_DIR) / "assets/slots/themes" / id);
    if (!load.ok()) std::abort();
    return load.machine;
}

// getPayout on vellamire's 30 lines, over a pool of grids from shuffled strips so that branches and
// table reads see ordinary play rather than one grid.
void BM_GetPayout30Lines(benchmark::State& state) {
    auto m = machine("vellamire");
    vm::PayoutEvaluator ev(m->reels, m->payouts, 15);
    // The fixed seed gives each run the same strips and the same grids, which keeps timings
    // comparable between builds.
    eng::Random r(1);
    auto strips = vm::buildShuffledStrips(m->reels, 5, r);
    // The set takes its own copy of the evaluator and serves only to cut grids out of the strips;
    // the timed calls go to ev.
    vm::SimReelSet set(m->machineSetup[0], strips, std::make_shared<const vm::PayoutEvaluator>(ev));
    std::vector<std::array<uint8_t, 15>> grids(1024);
    for (auto& g : grids) {
        int stops[5];
        for (int c = 0; c < 5; ++c)
            stops[c] = static_cast<int>(r.range(0, set.stripLength(c) - 1));
        set.fillGrid(stops, g.data());
    }
    vm::PayoutResult result;
    // Room for 30 wins is taken before timing starts, so that growing the list does not count as
    // evaluation time.
    result.wins.reserve(30);
    size_t i = 0;
    for (auto _ : state) {
        // The mask wraps the index because 1024 is a power of two: i = 1024 reads grid 0 again. A
        // pool of another size needs another mask.
        ev.evaluate(grids[i++ & 1023], result);
        benchmark::DoNotOptimize(result.winAmount);
    }
}
BENCHMARK(BM_GetPayout30Lines);

// The win amount only, as the simulations use it.
void BM_WinAmount30Lines(benchmark::State& state) {
    auto m = machine("vellamire");
    vm::PayoutEvaluator ev(m->reels, m->payouts, 15);
    eng::Random r(1);
    // Each cell is drawn on its own, with no strips involved, so symbols turn up in other
    // proportions than in the pool above.
    std::vector<std::array<uint8_t, 15>> grids(1024);
    for (auto& g : grids)
        for (auto& id : g)
            id = static_cast<uint8_t>(r.range(1, 11));
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(ev.winAmount(grids[i++ & 1023].data()));
}
BENCHMARK(BM_WinAmount30Lines);

// Shared body of the two simulation benchmarks: both get the same strips, and walk picks which
// simulation is timed.
void simulate(benchmark::State& state, bool walk) {
    auto m = machine("vellamire");
    eng::Random r(1);
    auto strips = vm::buildShuffledStrips(m->reels, 5, r);
    vm::SimReelSet set(m->machineSetup[0], strips,
                       std::make_shared<const vm::PayoutEvaluator>(m->reels, m->payouts, 15));
    // Holds a plain pointer to the local set, which therefore has to outlive the loop.
    std::vector<const vm::SimReelSet*> sets{&set};
    // One row for the one set in sets, with a stop for each of the five reels.
    std::vector<std::vector<int>> pos{{4, 4, 4, 4, 4}};
    const uint64_t batch = 100000;
    for (auto _ : state) {
        vm::SimTotals t = walk ? vm::simulateWalk(sets, pos, batch) : vm::simulateRandom(sets, r, batch);
        benchmark::DoNotOptimize(t.totalPayout);
    }
    // An iteration is a whole batch, so 10 iterations count as 1,000,000 spins.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * batch));
    state.counters["spins/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * batch), benchmark::Counter::kIsRate);
}
void BM_SimulationWalk(benchmark::State& state) { simulate(state, true); }
void BM_SimulationRandom(benchmark::State& state) { simulate(state, false); }
BENCHMARK(BM_SimulationWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimulationRandom)->Unit(benchmark::kMillisecond);

// Uses the strips unshuffled and so needs no random source.
void BM_ExactLinePays(benchmark::State& state) {
    auto m = machine("vellamire");
    auto strips = vm::buildStrips(m->reels, 5);
    vm::SimReelSet set(m->machineSetup[0], strips,
                       std::make_shared<const vm::PayoutEvaluator>(m->reels, m->payouts, 15));
    for (auto _ : state)
        benchmark::DoNotOptimize(vm::exactLinePays(set).rtp);
}
BENCHMARK(BM_ExactLinePays)->Unit(benchmark::kMicrosecond);

// Hit frequency and win distribution of vellamire's 24,578,400 stop combinations on shuffled strips,
// column by column (the brute force over every combination takes about a second).
void BM_ExactDistribution(benchmark::State& state) {
    auto m = machine("vellamire");
    eng::Random r(5);
    auto strips = vm::buildShuffledStrips(m->reels, 5, r);
    vm::SimReelSet set(m->machineSetup[0], strips,
                       std::make_shared<const vm::PayoutEvaluator>(m->reels, m->payouts, 15));
    // The thread count comes from the Arg values at the registration: one run with 1, one with 2.
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(vm::distributeStops(set, threads).winning());
}
BENCHMARK(BM_ExactDistribution)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
