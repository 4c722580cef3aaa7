// The lobby in lobby mode: the row of machine tiles by the player's level, the filters and pages, the
// stars, the taps on tiles and padlocks, and the way into a machine and back.
#include "lobbyFixture.h"

namespace vmtest {
namespace {

using namespace vm;

TEST(LobbyRow, PadlocksAndLevelDotsFollowThePlayersLevel) {
    struct Case {
        int64_t level;
        std::string lockB, lockC; // "" when the machine is open
        std::vector<int> dotsOn;
    };
    const Case cases[] = {
        {1, "Level 10", "Level 20", {}},
        {5, "Level 10", "Level 20", {2, 3, 4, 5}},
        {10, "", "Level 20", {2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level));
        LobbySetup setup;
        setup.level = c.level;
        LobbyRun lobby(setup);
        EXPECT_EQ(lobby.rowNames(), kThreeMachines);
        EXPECT_EQ(lobby.lockText("vellamire"), "");
        EXPECT_EQ(lobby.lockText("twoMachines"), c.lockB);
        EXPECT_EQ(lobby.lockText("bonusMachine"), c.lockC);
        // After A the dots stand for levels 2 to 9, after B for 11 to 19; none after the last machine.
        std::vector<int> levels;
        for (const auto& [level, dot] : lobby.theme().levelDots())
            levels.push_back(level);
        std::vector<int> expected{2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19};
        EXPECT_EQ(levels, expected);
        EXPECT_EQ(lobby.dotsOn(), c.dotsOn);
        EXPECT_EQ(lobby.theme().arrow(true), nullptr);
        EXPECT_EQ(lobby.theme().arrow(false), nullptr);
        // Every tile spins its miniature reels: one set each, two for twoMachines.
        EXPECT_EQ(lobby.theme().reelSets().size(), 4u);
    }
}

} // namespace
} // namespace vmtest
