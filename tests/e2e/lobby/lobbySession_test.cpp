// A lobby-mode session as a player has it: the game starts in the lobby, each machine is opened from
// its tile, spun and left, once with the back key and once with the HUD's home button; a machine is
// marked as a favourite and the row filtered by favourites. The coins must agree with the spins.
#include <gtest/gtest.h>

#include "game/machine/machineButton.h"
#include "game/machine/sceneMachine.h"
#include "support/lobbyRun.h"

namespace vmtest {
namespace {

using namespace vm;

TEST(LobbySession, EachMachineFromTheLobbyAndBackKeepsTheBooksStraight) {
    LobbySetup setup;
    setup.machines = {"vellamire", "twoMachines", "vampireMachine"}; // as configured
    setup.level = 20;                                                // every machine open
    LobbyRun lobby(setup);
    eng::Harness& h = lobby.h;
    Game& game = *lobby.game;
    StoreTable& store = game.store();
    store.setBetAmount(1);
    store.save();
    const int64_t start = store.score();
    EXPECT_EQ(lobby.rowNames(), (std::vector<std::string>{"vellamire", "twoMachines", "vampireMachine"}));
    EXPECT_EQ(lobby.theme().levelDots().size(), 8u + 9u) << "a trail after each machine but the last";

    auto machine = [&] {
        return dynamic_cast<SceneMachine*>(h.engine().scenes().scene(SceneMachine::kName));
    };
    auto idle = [&] {
        SceneMachine* m = machine();
        return m && game.currentOverlay().empty() && !game.vars().has("freeSpins") &&
               m->afterSpinStep() == 0 && game.vars().flag("userIdle") &&
               !game.vars().flag("areReelsSpinning") && !h.engine().scenes().isChanging();
    };
    auto spin = [&](int times) {
        for (int i = 0; i < times; ++i) {
            MachineButton* b = machine()->button("spinButton");
            ASSERT_NE(b, nullptr);
            eng::Box box = b->box();
            h.tap(box.x + box.w / 2, box.y + box.h / 2);
            ASSERT_TRUE(h.waitUntil(idle, 60000)) << "spin " << i;
        }
    };
    auto backInLobby = [&] {
        return game.currentScene() == "sceneLobby" && !h.engine().scenes().isChanging() && lobby.settled();
    };

    for (const std::string name : {"vellamire", "twoMachines", "vampireMachine"}) {
        SCOPED_TRACE(name);
        lobby.tap(lobby.theme().tiles().at(name).tile);
        ASSERT_TRUE(h.waitUntil(idle, 5000));
        EXPECT_EQ(game.vars().text("machineName"), name);
        spin(3);
        if (name != "twoMachines") {
            h.key("back");
            h.key("back");
        } else {
            auto* home = h.findByName("btnHome");
            ASSERT_NE(home, nullptr);
            ASSERT_TRUE(home->isVisible()) << "the home button shows in a machine in lobby mode";
            h.tap(LobbyRun::centre(home));
        }
        ASSERT_TRUE(h.waitUntil(backInLobby, 5000));
        h.advance(100);
        EXPECT_EQ(h.engine().scenes().scene(SceneMachine::kName), nullptr);
        EXPECT_EQ(h.findByName("btnHome"), nullptr) << "no home button in the lobby";
        EXPECT_EQ(store.machineStat("spinsPerMachine", name), 3);
        EXPECT_EQ(store.machineStat("machinesPlayed", name), 1);
    }

    lobby.tap(lobby.theme().tiles().at("twoMachines").star);
    lobby.tapFilter("Favorites");
    EXPECT_EQ(lobby.rowNames(), std::vector<std::string>{"twoMachines"});
    EXPECT_TRUE(lobby.starOn("twoMachines"));

    // Nothing but the spins moved the coins (no level was reached at a bet of 1).
    EXPECT_EQ(store.level(), 20);
    double won = 0, bet = 0;
    for (const char* m : {"vellamire", "twoMachines", "vampireMachine"}) {
        won += store.machineStat("winningsPerMachine", m);
        bet += store.machineStat("betsPerMachine", m);
    }
    EXPECT_EQ(bet, 9);
    EXPECT_EQ(static_cast<double>(store.score()), static_cast<double>(start) + won - bet);
    const auto saved = lobby.run.readStore("gamestore.json");
    EXPECT_EQ(saved["score"], store.score());
    EXPECT_EQ(saved["stats"]["favoriteMachines"], nlohmann::ordered_json({"twoMachines"}));
}

} // namespace
} // namespace vmtest
