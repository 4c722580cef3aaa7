// The tournaments with the real machine scene: the simulated players spin on the very strips the
// machine's reel sets were built with.
#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/scene/SceneManager.h"
#include "game/machine/installMachine.h"
#include "game/machine/sceneMachine.h"
#include "game/slots/scriptReels.h"
#include "game/store/storeTournament.h"
#include "game/tournaments/installTournaments.h"
#include "game/tournaments/tournamentEngine.h"
#include "support/gameRun.h"

#include <nlohmann/json.hpp>

namespace vmtest {
namespace {

using namespace vm;

// Boots a whole game, installs the machine and tournament modules, enters the machine scene by
// name and gives it 100 ms before a test looks at it. The test then reads the same strips twice,
// once from ScriptReels through the scene's reel handle and once through the tournament
// simulation's windows, and compares them stop by stop.
class InPlay : public ::testing::Test {
  protected:
    InPlay() : h(run.harness()), game(&run.boot()) {
        installMachine(*game);
        installTournaments(*game);
        vm::SceneChangeOptions to;
        to.params.set("machineName", std::string("vellamire"));
        game->gotoScene(SceneMachine::kName, std::move(to));
        h.advance(100);
    }
    SceneMachine& scene() {
        return *dynamic_cast<SceneMachine*>(h.engine().scenes().scene(SceneMachine::kName));
    }

    // Declared first because members are initialised in declaration order, and both h and game are
    // taken from run.
    GameRun run;
    eng::Harness& h;
    Game* game;
};

TEST_F(InPlay, SimulatedSpinsUseTheMachinesOwnStrips) {
    auto& t = game->get<TournamentEngine>();
    ASSERT_TRUE(t.attached());
    ASSERT_TRUE(t.simulation().ready());
    const auto& handles = scene().handles();
    ASSERT_EQ(static_cast<int>(handles.size()), t.simulation().setCount());
    const auto* strips = game->get<ScriptReels>().getReelStrips(handles[0]);
    ASSERT_NE(strips, nullptr);
    const SimReelSet& set = t.simulation().set(0);
    for (int c = 0; c < set.columns(); ++c) {
        ASSERT_EQ(set.stripLength(c), static_cast<int>((*strips)[c].size()));
        // Stops short of the strip's end so that k + r stays a valid index: with 20 stops and 3
        // rows, k ends at 16 and the highest index read is 18.
        for (int k = 0; k < set.stripLength(c) - set.rows(c); ++k)
            for (int r = 0; r < set.rows(c); ++r)
                ASSERT_EQ(set.window(c, k)[r], (*strips)[c][k + r]) << c << " " << k;
    }
    EXPECT_EQ(game->tournamentStore().tournaments()["vellamire"]["status"], "waiting");
}

} // namespace
} // namespace vmtest
