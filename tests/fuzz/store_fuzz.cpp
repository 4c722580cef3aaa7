// The save files as start-up reads them: the game store and the tournament store, each loaded through
// the documents folder (decode, bounded parse, repair, defaults, save), then read back.
//
// The first byte picks the form of the rest: even, the rest is a record's text and is written as the
// game writes a store (Base64); odd, the rest is written as it stands, so the decoder sees it too.
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/Random.h"
#include "fuzz/fuzzSupport.h"
#include "game/store/storeTable.h"
#include "game/store/storeTournament.h"
#include "game/store/utilityEncode.h"
#include "game/store/utilityLoadSave.h"

namespace {

constexpr int64_t kUtcNow = 1767225600; // 2026-01-01 00:00 UTC
const vm::ReservedUserNames kReserved{"reservedA", "reservedB"};

int64_t utcNow() { return kUtcNow; }

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vmfuzz::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto& documents = vmfuzz::scratchFolder("store");
    static const vm::UtilityLoadSave io(documents, {.sync = false, .utcNow = utcNow});
    if (size == 0) return 0;
    vmfuzz::emptyFolder(documents);

    std::string_view text = vmfuzz::asText(data + 1, size - 1);
    std::string bytes = (data[0] & 1) ? std::string(text) : vm::UtilityEncode::encode(text);
    vmfuzz::writeFile(documents / vm::StoreTable::kFileName, bytes);
    vmfuzz::writeFile(documents / vm::StoreTournament::kFileName, bytes);

    eng::Random random(7);
    vm::StoreTable table(io, random, utcNow, kReserved);
    // The reads the game makes at once after the load.
    (void)table.score();
    (void)table.level();
    (void)table.betAmount();
    (void)table.username();
    (void)table.avatar();
    (void)table.debugMachine();
    for (const char* name : {"doubleCredits", "doubleDiamonds", "extraWilds"})
        (void)table.bonusEnd(name);

    // What the load made of the file needs no further repair, and reads back as it was saved.
    nlohmann::ordered_json loaded = table.data();
    nlohmann::ordered_json again = loaded;
    vmfuzz::require(vm::StoreTable::repairFields(again).empty(), "a loaded game store needs no repair");
    vm::StoreTable reread(io, random, utcNow, kReserved);
    vmfuzz::require(reread.data() == loaded, "the game store reads back as start-up saved it");

    vm::StoreTournament tournaments(io);
    (void)tournaments.version();
    (void)tournaments.autoShow();
    vmfuzz::require(tournaments.tournaments().is_object(), "the tournaments are a record");
    vm::StoreTournament tournamentsAgain(io);
    vmfuzz::require(tournamentsAgain.data() == tournaments.data(),
                    "the tournament store reads back as start-up saved it");
    return 0;
}
