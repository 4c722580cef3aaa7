// A machine's configuration files as the machine loader reads them, then, for a machine it accepts,
// the math the reels and the tournaments run on it: strips built and shuffled, a few spins evaluated.
// It stops with a report when the loader accepts a machine that the math cannot run.
//
// The input is the texts of configMachine.json, configPayouts.json, configButtons.json and
// configTextFields.json in that order, each ended by a NUL byte; files left out read as the loader's
// defaults.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/Random.h"
#include "fuzz/fuzzSupport.h"
#include "game/slots/machineLoader.h"
#include "game/slots/payoutEvaluator.h"
#include "game/slots/slotMath.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vmfuzz::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input = vmfuzz::asText(data, size);
    std::string_view files[4] = {"", "", "[]", "{}"};
    for (int i = 0; i < 4 && !input.empty(); ++i) {
        size_t end = input.find('\0');
        files[i] = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    }
    vm::MachineLoad load = vm::loadMachineTexts("fuzz", files[0], files[1], files[2], files[3]);
    if (!load.ok()) {
        vmfuzz::require(!load.issues.empty(), "a refused machine says why");
        return 0;
    }
    const vm::MachineConfig& m = *load.machine;
    // The loader leaves these to the payout module, which only warns: the game plays on with a machine
    // that fails them, so the math below must too.
    (void)vm::validateMachine(m);

    eng::Random random(11);
    std::vector<std::unique_ptr<vm::SimReelSet>> owned;
    std::vector<const vm::SimReelSet*> sets;
    for (const auto& set : m.machineSetup) {
        auto strips = vm::buildShuffledStrips(m.reels, static_cast<int>(set.regular.columns.size()), random);
        auto evaluator = std::make_shared<const vm::PayoutEvaluator>(m.reels, m.payouts, set.cellCount());
        owned.push_back(std::make_unique<vm::SimReelSet>(set, strips, evaluator));
        sets.push_back(owned.back().get());
    }
    vm::simulateRandom(sets, random, 20);
    std::vector<std::vector<int>> positions;
    for (const auto* set : sets)
        positions.emplace_back(set->columns(), 0);
    vm::simulateWalk(sets, positions, 20);
    (void)m.wildSymbolId();
    return 0;
}
