// Reading a record of many members: the bounded reader (one hash index per open record) beside the
// library's own ordered parse, whose insertion walks the record's list for every key.
#include <benchmark/benchmark.h>

#include <string>

#include <nlohmann/json.hpp>

#include "engine/data/JsonLimits.h"
#include "engine/data/JsonRead.h"

namespace {

std::string wideRecord(int members) {
    std::string s = "{";
    for (int i = 0; i < members; ++i) {
        if (i) s += ",";
        s += "\"k" + std::to_string(i) + "\":" + std::to_string(i);
    }
    return s + "}";
}

void BM_BoundedRead(benchmark::State& state) {
    const std::string text = wideRecord(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(eng::parseBoundedJson(text));
    state.SetComplexityN(state.range(0));
}
// Up to the most members a record may have; one more is refused before parsing.
BENCHMARK(BM_BoundedRead)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(eng::kMaxJsonRecordMembers)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

void BM_OrderedParse(benchmark::State& state) {
    const std::string text = wideRecord(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmann::ordered_json::parse(text));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_OrderedParse)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(eng::kMaxJsonRecordMembers)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

} // namespace

BENCHMARK_MAIN();
