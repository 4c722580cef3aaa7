// The program itself in lobby mode, switched on from the command line: the machine named first opens,
// the back key leads to the lobby (with the user selection over it for a new player), a tile opens its
// machine and the back key brings the player back.
#include <gtest/gtest.h>

#include "support/localHttpServer.h"
#include "support/programRun.h"

namespace vmtest {
namespace {

TEST(LobbyProgram, TheBackKeyLeadsToTheLobbyAndATileIntoItsMachine) {
    ProgramRun p;
    const std::string script = "wait-scene sceneMachine 20000\n"
                               "wait 500\n"
                               "key back\n"
                               "key back\n"
                               "wait-scene sceneLobby 5000\n"
                               "wait-text Sort By: 3000\n"
                               // A new player chooses how to play first: as a guest.
                               "wait 500\n"
                               "tap 640 470\n"
                               "wait 1000\n"
                               "tap-image slots/themes/vellamire/images/machineBG.png\n"
                               "wait-scene sceneMachine 5000\n"
                               "wait 1000\n"
                               "key back\n"
                               "key back\n"
                               "wait-scene sceneLobby 5000\n"
                               "wait 1000\n"
                               "expect-scene sceneLobby\n"
                               "quit\n";
    const std::string args = "--server http://127.0.0.1:" + std::to_string(LocalHttpServer::refusedPort()) +
                             " --seed 3 --config-override '{\"main\": {\"mode\": \"lobby\"}}'";
    ASSERT_EQ(p.run(script, args), 0) << p.err;
    const auto store = p.store();
    EXPECT_EQ(store["stats"]["machinesPlayed"]["vellamire"], 1);
}

} // namespace
} // namespace vmtest
