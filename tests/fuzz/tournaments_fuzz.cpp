// The tournament store as the tournaments read it when a machine opens: the file loaded at start-up
// (decode, bounded parse, defaults), then the machine's record taken up by the tournament engine (its
// status check, the catch-up of the simulated players, one spin). One game is booted for the run with
// the tournaments installed; the store files are replaced before each input.
//
// The first byte picks the form of the rest, as for the store target: even, a record's text written as
// the game writes a store; odd, the file as it stands.
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "fuzz/fuzzSupport.h"
#include "game/store/storeTable.h"
#include "game/store/storeTournament.h"
#include "game/store/utilityEncode.h"
#include "scene/tournaments/tournamentFixture.h"

namespace {

struct World {
    vmtest::TournamentRun run{vmfuzz::scratchFolder("tournaments")};
    nlohmann::ordered_json gameStore = run.game().store().data();
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vmfuzz::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // Lives for the whole run: the game is booted once, not per input.
    static World* world = new World;
    vmtest::TournamentRun& run = world->run;
    vm::Game& game = run.game();
    run.lines.clear();
    run.errors.clear();
    game.store().data() = world->gameStore;

    std::string_view text = vmfuzz::asText(data + 1, size - 1);
    vmfuzz::writeFile(run.documents() / vm::StoreTournament::kFileName,
                      (data[0] & 1) ? std::string(text) : vm::UtilityEncode::encode(text));
    game.tournamentStore() = vm::StoreTournament(game.loadSave());

    // The machine opens, spins once and closes, as a player's visit does.
    run.openMachine();
    run.setIdle(false);
    run.send("spinReels");
    run.send("spinEnded",
             vm::Value::record(
                 {{"totalWon", vm::Value(10.0)},
                  {"onComplete", vm::Value(vm::Callback([](const vm::Value&) { return vm::Value(); }))}}));
    run.setIdle(true);
    run.harness().frames(2);
    run.send("destroy");
    run.harness().frames(1);
    run.hud.clear();
    run.hudNumbers.clear();

    vmfuzz::require(game.tournamentStore().tournaments().is_object(), "the tournaments stay a record");
    vmfuzz::require(run.engine().numOfPlayers() <= vm::TournamentEngine::kMostPlayers,
                    "no more players than the settings allow");
    vmfuzz::require(game.store().score() >= 0, "the player's coins are never negative");
    return 0;
}
