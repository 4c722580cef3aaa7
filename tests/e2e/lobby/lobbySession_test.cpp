// A lobby-mode session as a player has it: the game starts in the lobby, each machine is opened from
// its tile, spun and left, once with the back key and once with the HUD's home button; a machine is
// marked as a favourite and the row filtered by favourites. The coins must agree with the spins.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include <unistd.h>

#include "engine/input/Events.h"
#include "engine/input/Input.h"
#include "engine/services/Device.h"
#include "engine/ui/Button.h"
#include "game/core/numberFormat.h"
#include "game/hud/coreHud.h"
#include "game/lobby/bonuses/horizontalWheel/sceneBonus.h"
#include "game/lobby/bonuses/verticalWheel/sceneBonus.h"
#include "game/lobby/lobbyEvents.h"
#include "game/lobby/promotionStrip.h"
#include "game/lobby/sceneBonusWin.h"
#include "game/lobby/scripts/scriptFbIncentive.h"
#include "game/lobby/scripts/scriptFreeCoins.h"
#include "game/login/sceneSelectUser.h"
#include "game/machine/machineButton.h"
#include "game/machine/restoredGrants.h"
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

    auto spin = [&](int times) { lobby.spin(times); };
    auto backInLobby = [&] {
        return game.currentScene() == "sceneLobby" && !h.engine().scenes().isChanging() && lobby.settled();
    };

    for (const std::string name : {"vellamire", "twoMachines", "vampireMachine"}) {
        SCOPED_TRACE(name);
        lobby.tap(lobby.theme().tiles().at(name).tile);
        ASSERT_TRUE(h.waitUntil([&] { return lobby.machineIdle(); }, 5000));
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

// A seed, and the bonus wheel the debug key shows first after a start from it.
struct WheelSeed {
    uint64_t seed;
    const char* wheel;
};
const WheelSeed kWheelSeeds[] = {
    {5, "horizontalWheel/sceneBonus"},
    {3, "verticalWheel/sceneBonus"},
};

// The pending entries of the journal, by kind.
std::map<std::string, int64_t> pendingByKind(StoreTable& store) {
    std::map<std::string, int64_t> out;
    for (const GrantEntry& e : store.journal().pending())
        out[e.kind] += e.amount;
    return out;
}

class LobbyJourney : public ::testing::TestWithParam<WheelSeed> {};

// A new player's whole lobby: the user selection, the free coins, a forced bonus wheel to its end and
// the bonus win, the social page's reward, each machine spun; every coin accounted for.
TEST_P(LobbyJourney, ANewPlayersLobbyFromTheUserSelectionToEachMachinePaysEveryCoinOnce) {
    LobbySetup setup;
    setup.machines = {"vellamire", "twoMachines", "vampireMachine"};
    setup.level = 20;
    setup.firstRun = true;
    setup.seed = GetParam().seed;
    // A player on the third day of a run: the bonus win triples the wheel's prize.
    setup.install = [](Game& game) { game.store().data()["consecutiveDays"] = 3; };
    LobbyRun lobby(setup);
    eng::Harness& h = lobby.h;
    Game& game = *lobby.game;
    StoreTable& store = game.store();
    store.setBetAmount(1);
    store.save();
    const int64_t start = store.score();
    CoreHud& hud = game.get<CoreHud>();
    // The bar is up, answers taps and shows the stored coins.
    auto hudShowsTheCoins = [&] {
        EXPECT_TRUE(hud.bar() && hud.bar()->isVisible());
        EXPECT_FALSE(hud.menuDisabled());
        EXPECT_EQ(hud.shownText("txtScore"), comma_value(static_cast<double>(store.score())));
    };

    // The user selection comes first; the guest button hands the lobby to the player.
    ASSERT_EQ(game.currentOverlay(), SceneSelectUser::kName);
    h.advance(500);
    h.tap(640, SceneSelectUser::kGuestY);
    ASSERT_TRUE(h.waitUntil([&] { return lobby.inLobby(); }, 3000));
    h.advance(500);
    EXPECT_TRUE(lobby.theme().reelsMoving());

    // Twenty seconds of free coins, collected.
    auto& meter = game.get<ScriptFreeCoins>();
    h.advance(20000);
    ASSERT_NE(meter.collectButton(), nullptr);
    h.tap(LobbyRun::centre(meter.collectButton()));
    ASSERT_TRUE(
        h.waitUntil([&] { return store.score() > start && store.journal().pending().empty(); }, 5000));
    const int64_t freeCoins = store.score() - start;
    EXPECT_GE(freeCoins, 20);
    EXPECT_LE(freeCoins, 21);
    EXPECT_LT(meter.count(), 5) << "the meter starts again from 0";
    hudShowsTheCoins();

    // The debug key forces a wheel; it spins to its end and the bonus win multiplies its prize.
    const int64_t beforeBonus = store.score();
    h.key("b");
    h.frames(2);
    ASSERT_EQ(game.currentOverlay(), GetParam().wheel) << "the seed no longer picks this wheel";
    h.advance(1000);
    EXPECT_FALSE(lobby.theme().reelsMoving()) << "held while the wheel is up";
    ASSERT_TRUE(h.waitUntil([&] { return !pendingByKind(store).empty(); }, 60000)) << "the wheel stops";
    auto bonusWin = [&] { return dynamic_cast<SceneBonusWin*>(h.engine().scenes().overlayScene()); };
    ASSERT_TRUE(h.waitUntil([&] { return bonusWin() != nullptr; }, 30000));
    const int64_t prize = bonusWin()->winAmount();
    EXPECT_GT(prize, 0);
    EXPECT_EQ(bonusWin()->multiplier(), 3);
    ASSERT_TRUE(h.waitUntil([&] { return bonusWin() && bonusWin()->continueText()->isVisible(); }, 10000));
    EXPECT_EQ(store.score(), beforeBonus + prize * 3) << "the wheel's prize and the run-of-days extra";
    EXPECT_TRUE(store.journal().pending().empty());
    EXPECT_FALSE(lobby.theme().reelsMoving());
    h.tap(LobbyRun::centre(bonusWin()->continueText()));
    const int64_t continuedAt = game.appNow();
    ASSERT_TRUE(h.waitUntil([&] { return lobby.inLobby(); }, 3000));
    h.advance(1500);
    EXPECT_TRUE(lobby.theme().reelsMoving()) << "the miniature reels go on after Continue";
    hudShowsTheCoins();
    EXPECT_GE(store.bonusTimer(), continuedAt + 10800);
    EXPECT_LE(store.bonusTimer(), game.appNow() + 10800);
    EXPECT_EQ(lobby.run.readStore("gamestore.json")["bonusTimer"], store.bonusTimer());
    lobby::checkBonus(game.bus());
    h.frames(2);
    EXPECT_EQ(game.currentOverlay(), "") << "the next bonus is hours away";

    // The strip's social card: the page opens, and a return more than 10 s later pays the offer once.
    PromotionStrip* strip = lobby.theme().strip();
    ASSERT_NE(strip, nullptr);
    ASSERT_FALSE(strip->cardKinds().empty());
    ASSERT_EQ(strip->cardKinds().front(), "fbLike");
    auto& reward = game.get<ScriptFbIncentive>();
    const int64_t offer = reward.lastAmount();
    ASSERT_TRUE(h.waitUntil([&] { return strip->currentCard() == 0 && !strip->busy(); }, 20000));
    EXPECT_NE(h.findByText("Earn: " + std::to_string(offer) + " Coins"), nullptr);
    h.tap(LobbyRun::centre(strip->view()));
    EXPECT_EQ(h.engine().device().openedUrls().size(), 1u);
    const int64_t beforeReward = store.score();
    h.engine().input().systemEvent(eng::kApplicationSuspend);
    h.advance(11000);
    h.engine().input().systemEvent(eng::kApplicationResume);
    h.advance(100);
    EXPECT_EQ(store.score(), beforeReward + offer);
    strip = lobby.theme().strip();
    ASSERT_NE(strip, nullptr);
    const std::vector<std::string> cards = strip->cardKinds();
    EXPECT_EQ(std::count(cards.begin(), cards.end(), "fbLike"), 0);
    h.engine().input().systemEvent(eng::kApplicationSuspend);
    h.advance(11000);
    h.engine().input().systemEvent(eng::kApplicationResume);
    h.advance(100);
    EXPECT_EQ(store.score(), beforeReward + offer) << "paid once";
    h.advance(1000);
    hudShowsTheCoins();

    // Each machine, opened from its tile, spun and left.
    const int64_t beforeMachines = store.score();
    for (const std::string name : {"vellamire", "twoMachines", "vampireMachine"}) {
        SCOPED_TRACE(name);
        lobby.tap(lobby.theme().tiles().at(name).tile);
        ASSERT_TRUE(h.waitUntil([&] { return lobby.machineIdle(); }, 5000));
        EXPECT_EQ(game.vars().text("machineName"), name);
        lobby.spin(3);
        h.key("back");
        h.key("back");
        ASSERT_TRUE(h.waitUntil([&] { return lobby.inLobby(); }, 5000));
        EXPECT_EQ(store.machineStat("spinsPerMachine", name), 3);
    }
    EXPECT_EQ(game.currentOverlay(), "") << "no bonus on the arrivals from the machines";

    double won = 0, bet = 0;
    for (const char* m : {"vellamire", "twoMachines", "vampireMachine"}) {
        won += store.machineStat("winningsPerMachine", m);
        bet += store.machineStat("betsPerMachine", m);
    }
    EXPECT_EQ(bet, 9);
    EXPECT_EQ(static_cast<double>(store.score()), static_cast<double>(beforeMachines) + won - bet);
    EXPECT_EQ(static_cast<double>(store.score()),
              static_cast<double>(start + freeCoins + prize * 3 + offer) + won - bet);
    EXPECT_TRUE(store.journal().pending().empty());
    h.advance(1000);
    hudShowsTheCoins();
    const auto saved = lobby.run.readStore("gamestore.json");
    EXPECT_EQ(saved["score"], store.score());
    EXPECT_TRUE(saved["creditJournal"]["pending"].empty());
    EXPECT_EQ(saved["likeFacebook"], 1);
}

INSTANTIATE_TEST_SUITE_P(
    BothWheels, LobbyJourney, ::testing::ValuesIn(kWheelSeeds),
    [](const ::testing::TestParamInfo<WheelSeed>& i) {
        return std::string(i.param.wheel).substr(0, std::string(i.param.wheel).find('/'));
    });

} // namespace
} // namespace vmtest

namespace vmtest {
namespace {
using namespace vm;
// A run that ends with a bonus wheel's prize won but not yet paid: after its stop, or while it turns
// again for a free spin.
struct QuitCase {
    const char* name;
    uint64_t seed; // picks the wheel, and where it stops
    const char* wheel;
    bool turningAgain;
};
const QuitCase kQuitCases[] = {
    {"horizontalAfterItsStop", 1, "horizontalWheel/sceneBonus", false},
    {"horizontalTurningAgain", 5, "horizontalWheel/sceneBonus", true},
    {"verticalAfterItsStop", 2, "verticalWheel/sceneBonus", false},
};

class LobbyRestart : public ::testing::TestWithParam<QuitCase> {
  protected:
    void SetUp() override {
        docs = fs::temp_directory_path() /
               ("vellamire-lobbyRestart-" + std::to_string(::getpid()) + "-" + GetParam().name);
        fs::remove_all(docs);
    }
    void TearDown() override { fs::remove_all(docs); }
    LobbySetup setup(std::optional<uint64_t> seed = {}) {
        LobbySetup s;
        s.documents = docs;
        s.seed = seed;
        s.install = [](Game& game) { game.store().data()["consecutiveDays"] = 3; };
        return s;
    }
    fs::path docs;
};

TEST_P(LobbyRestart, AWheelPrizeLeftByAQuitIsPaidOnceAtTheNextStartInTheLobby) {
    const QuitCase c = GetParam();
    int64_t before = 0, prize = 0;
    {
        LobbyRun first(setup(c.seed));
        eng::Harness& h = first.h;
        StoreTable& store = first.game->store();
        before = store.score();
        h.advance(500);
        h.key("b");
        h.frames(2);
        ASSERT_EQ(first.game->currentOverlay(), c.wheel) << "the seed no longer picks this wheel";
        ASSERT_TRUE(h.waitUntil([&] { return pendingByKind(store).count(grant::kBonusWheel) != 0; }, 30000));
        prize = pendingByKind(store)[grant::kBonusWheel];
        if (c.turningAgain) {
            auto* wheel = dynamic_cast<horizontalWheel::SceneBonus*>(h.engine().scenes().overlayScene());
            ASSERT_NE(wheel, nullptr);
            ASSERT_TRUE(wheel->freeSpinWon()) << "the seed no longer stops on a free spin";
            ASSERT_TRUE(h.waitUntil([&] { return wheel->spinning(); }, 8000));
            h.advance(300);
        } else {
            h.advance(500);
        }
        ASSERT_EQ(first.game->currentOverlay(), c.wheel) << "quit before the bonus win";
        EXPECT_EQ(store.score(), before);
    } // the run ends here, as a kill would end it: nothing more is saved
    const nlohmann::ordered_json left = GameRun::readStoreIn(docs, "gamestore.json");
    ASSERT_EQ(left["creditJournal"]["pending"].size(), 2u) << left["creditJournal"].dump();
    EXPECT_EQ(left["score"], before);

    int64_t paid = 0;
    {
        LobbyRun second(setup());
        eng::Harness& h = second.h;
        StoreTable& store = second.game->store();
        h.advance(500);
        EXPECT_EQ(second.game->currentScene(), SceneLobby::kName);
        EXPECT_EQ(second.game->currentOverlay(), "") << "no bonus due: the wheel set the next one";
        EXPECT_EQ(store.score(), before + prize * 3) << "the prize and its run-of-days extra";
        EXPECT_TRUE(store.journal().pending().empty());
        auto* restored = second.game->find<RestoredGrants>();
        ASSERT_NE(restored, nullptr);
        EXPECT_NE(restored->toastText().find("from your bonus wheel"), std::string::npos);
        EXPECT_EQ(second.run.countLogged("from an earlier run"), 2u);
        paid = store.score();
        EXPECT_EQ(second.run.readStore("gamestore.json")["score"], paid);
    }
    LobbyRun third(setup());
    third.h.advance(500);
    EXPECT_EQ(third.game->store().score(), paid) << "paid once";
    EXPECT_EQ(third.run.countLogged("from an earlier run"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Quit, LobbyRestart, ::testing::ValuesIn(kQuitCases),
                         [](const ::testing::TestParamInfo<QuitCase>& i) {
                             return std::string(i.param.name);
                         });

} // namespace
} // namespace vmtest
