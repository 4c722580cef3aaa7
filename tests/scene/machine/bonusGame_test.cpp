// The bonus game, from the three gifts that start it to the return: the announcement, the slides into
// the bonus machine and back, the bonus machine playing its free spins by itself at the pay table of
// the machine it was entered from, more spins from scatters, the winnings (also of a bonus game that
// won nothing) and the after-spin sequence that runs again on the way back; and a bonus game cut short
// by an exit, which plays on at the next start without a coin paid twice.
#include "machineFixture.h"

#include "game/machine/coinCountUp.h"
#include "game/machine/overlayBonus.h"
#include "game/machine/overlayBonusWinnings.h"
#include "game/machine/overlayFreeSpins.h"
#include "game/machine/sceneSwapMachine.h"
#include "game/slots/scriptReels.h"
#include "game/store/freeSpinRun.h"

namespace vmtest {
namespace {

using namespace vm;
namespace fs = std::filesystem;

constexpr const char* kGiftsMachine = "gifts";
constexpr int64_t kBonusBet = 10;
// Four kings pay 4 bets on the machine the player comes from; in the bonus machine five kings (or four
// and a wild) pay 4 bets as well, by the same table.
const std::vector<std::pair<std::string, std::vector<double>>> kBonusPays{{"king", {0, 0, 0, 4, 4}},
                                                                          {"wild", {0, 0, 0, 0, 0}}};

// Four kings and a column of gifts: every spin pays 4 bets and starts a bonus game.
MachinePtr giftsMachine(bool tournamentSetup = true) {
    MachinePtr m = fixedMachine(kGiftsMachine, {"king", "king", "king", "king", "scatter bonus"}, kBonusPays,
                                {kMiddleRow});
    if (tournamentSetup) return m;
    auto copy = std::make_shared<MachineConfig>(*m);
    copy->tournamentSetup.reset();
    return copy;
}
// The bonus machine: five of the given symbols on every spin.
MachinePtr bonusMachine(const std::vector<std::string>& columns) {
    return fixedMachine("bonusMachine", columns, kBonusPays, {kMiddleRow});
}
const std::vector<std::string> kBonusKings{"king", "king", "king", "king", "king"};

// What a bonus game looks like from outside the machine: the scenes and overlays it passes through.
struct BonusRoute {
    std::vector<std::string> steps;
    eng::Effect slideIn = eng::Effect::None, slideOut = eng::Effect::None;
    void note(eng::Harness& h, Game& game) {
        std::string now = h.engine().scenes().currentName() + "/" + game.currentOverlay();
        if (steps.empty() || steps.back() != now) steps.push_back(now);
        if (auto* swap = dynamic_cast<SceneSwapMachine*>(h.engine().scenes().currentScene()))
            (steps.size() < 6 ? slideIn : slideOut) = swap->slide();
    }
};

class BonusGameTest : public MachineTest {
  protected:
    SceneMachine* machineScene() {
        return dynamic_cast<SceneMachine*>(h.engine().scenes().scene(SceneMachine::kName));
    }
    bool inBonusMachine() {
        SceneMachine* s = machineScene();
        return s && s->isBonusMachine() && h.engine().scenes().currentName() == SceneMachine::kName;
    }
    OverlayBonusWinnings* winnings() {
        return dynamic_cast<OverlayBonusWinnings*>(h.engine().scenes().overlayScene());
    }
    // Runs until the winnings overlay is up, tapping the spin button now and then as an impatient
    // player would.
    bool playToWinnings(BonusRoute& route, double ms = 120000) {
        int frame = 0;
        return h.waitUntil(
            [&] {
                route.note(h, *game);
                if (inBonusMachine() && ++frame % 40 == 0 && game->currentOverlay().empty())
                    machineScene()->handleButton("spinButton", eng::TouchPhase::Ended);
                return game->currentOverlay() == OverlayBonusWinnings::kName;
            },
            ms);
    }
    bool backHome(BonusRoute& route, double ms = 20000) {
        return h.waitUntil(
            [&] {
                route.note(h, *game);
                SceneMachine* s = machineScene();
                // The machine has come fully on screen (it removes the swap scene then) and its
                // sequence has run to the end.
                return s && !s->isBonusMachine() &&
                       h.engine().scenes().currentName() == SceneMachine::kName &&
                       !h.engine().scenes().scene(SceneSwapMachine::kName) && s->afterSpinStep() == 0 &&
                       !spinning() && vars().flag("userIdle");
            },
            ms);
    }
};

TEST_F(BonusGameTest, ThreeGiftsPlayTenFreeBonusSpinsAndComeBackThroughTheWholeSequence) {
    addMachine(giftsMachine());
    addMachine(bonusMachine(kBonusKings));
    store().setScore(1000);
    store().setBetAmount(kBonusBet);
    SceneMachine& origin = enter(kGiftsMachine);
    origin.handleButton("spinButton", eng::TouchPhase::Ended);
    ASSERT_TRUE(h.waitUntil([&] { return game->currentOverlay() == OverlayBonus::kName; }, 20000));
    // The spin's own line win is paid before the bonus game is announced, and auto spin is off.
    EXPECT_EQ(store().score(), 1000 - kBonusBet + 4 * kBonusBet);
    EXPECT_EQ(origin.afterSpinStep(), 0);
    EXPECT_NE(h.findByImage(OverlayBonus::kPicture), nullptr);
    // From the announcement on, the bonus game is in the store.
    auto kept = FreeSpinRun::load(store(), kGiftsMachine);
    ASSERT_TRUE(kept && kept->bonusGame());
    EXPECT_EQ(kept->bonusFreeSpins, 10);

    BonusRoute route;
    ASSERT_TRUE(playToWinnings(route));
    EXPECT_EQ(route.slideIn, eng::Effect::SlideLeft);
    // Ten free spins, each paid 4 bets by the table of the machine the player came from; none charged.
    ASSERT_NE(winnings()->countUp(), nullptr);
    EXPECT_EQ(winnings()->countUp()->target(), 10 * 4 * kBonusBet);
    EXPECT_EQ(store().score(), 1000 - kBonusBet + 4 * kBonusBet + 10 * 4 * kBonusBet);
    EXPECT_EQ(store().stat("spins"), 1 + 10);
    EXPECT_EQ(store().machineStat("spinsPerMachine", "bonusMachine"), 0);
    EXPECT_EQ(store().machineStat("betsPerMachine", "bonusMachine"), 0);
    EXPECT_FALSE(FreeSpinRun::load(store(), kGiftsMachine)) << "the bonus game leaves the store as it ends";
    MachineButton* spin = machineScene()->button("spinButton");
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->shownPicture(), "slots/images/bottomBar/bonus-game.png");

    const size_t allUpdates = hudSent("update", "all").size();
    ASSERT_TRUE(backHome(route));
    EXPECT_EQ(route.slideOut, eng::Effect::SlideRight);
    EXPECT_EQ(hudSent("update", "all").size(), allUpdates + 1);
    // The way back passed through the winnings, the swap and a fresh machine, whose sequence ran from
    // its first step to the end; the next tap is a paid spin in the machine the player came from.
    EXPECT_EQ(vars().text("machineName"), kGiftsMachine);
    EXPECT_EQ(machineScene()->afterSpinStep(), 0);
    const int64_t before = store().score();
    machineScene()->handleButton("spinButton", eng::TouchPhase::Ended);
    EXPECT_EQ(store().score(), before - kBonusBet);
}

TEST_F(BonusGameTest, ABonusGameThatWinsNothingStillShowsZeroForFiveSeconds) {
    // The machine the player comes from has no tournament set-up: the way back says so and goes on.
    addMachine(giftsMachine(false));
    addMachine(bonusMachine({"queen", "queen", "jack", "queen", "queen"}));
    store().setScore(1000);
    store().setBetAmount(kBonusBet);
    enter(kGiftsMachine).handleButton("spinButton", eng::TouchPhase::Ended);
    BonusRoute route;
    ASSERT_TRUE(playToWinnings(route));
    const double shownAt = h.engine().clock().nowMs();
    ASSERT_TRUE(h.waitUntil([&] { return winnings()->countUp()->finished(); }, 3000));
    EXPECT_EQ(winnings()->countUp()->text(), "0");
    ASSERT_TRUE(h.waitUntil([&] { return game->currentOverlay() != OverlayBonusWinnings::kName; }, 8000));
    EXPECT_GE(h.engine().clock().nowMs() - shownAt, OverlayBonusWinnings::kStayMs - 100);
    ASSERT_TRUE(backHome(route));
    EXPECT_EQ(store().score(), 1000 - kBonusBet + 4 * kBonusBet);
    EXPECT_EQ(run.countLogged("has no tournamentSetup"), 1u);
}

TEST_F(BonusGameTest, ScatterSpinsInTheBonusMachineAddTenSpinsBeforeTheWinningsCome) {
    addMachine(giftsMachine());
    addMachine(bonusMachine({"king", "king", "king", "king", "scatter spins"}));
    store().setScore(1000);
    store().setBetAmount(kBonusBet);
    enter(kGiftsMachine).handleButton("spinButton", eng::TouchPhase::Ended);
    // The first bonus spin shows three scatters: 9 left and 10 more make 19.
    ASSERT_TRUE(h.waitUntil(
        [&] {
            auto* grant = dynamic_cast<OverlayFreeSpins*>(h.engine().scenes().overlayScene());
            return inBonusMachine() && grant && grant->shownCount() == 19;
        },
        60000));
    EXPECT_FALSE(vars().has("freeSpins")) << "the bonus machine's spins are its own";
    // From now on the scatters lie under sticky wilds, so the other 19 spins add no more.
    SceneMachine& bonus = *machineScene();
    for (int row = 1; row <= 3; ++row) {
        machineModules(*game).reels.replaceIconWithWild(bonus.handles().front(), 5, row);
        machineModules(*game).reels.addStickyReel(bonus.handles().front(), 5, row);
    }
    BonusRoute route;
    ASSERT_TRUE(playToWinnings(route));
    EXPECT_EQ(store().stat("spins"), 1 + 20);
    EXPECT_EQ(winnings()->countUp()->target(), 20 * 4 * kBonusBet);
    ASSERT_TRUE(backHome(route));
}

// One start of the game on a documents folder that outlives it; ending it is the quit.
struct BonusSession {
    explicit BonusSession(const fs::path& documents)
        : run([&] {
              GameSetup g;
              g.documents = documents;
              g.serverBase = std::string();
              return g;
          }()),
          h(run.harness()), game(run.boot()) {
        installMachine(game);
        machineModules(game).library.add(giftsMachine());
        machineModules(game).library.add(bonusMachine(kBonusKings));
    }
    void enter() {
        vm::SceneChangeOptions go;
        go.params.set("machineName", std::string(kGiftsMachine));
        game.gotoScene(SceneMachine::kName, std::move(go));
        h.advance(100);
    }
    SceneMachine* scene() {
        return dynamic_cast<SceneMachine*>(h.engine().scenes().scene(SceneMachine::kName));
    }
    bool inBonus() { return scene() && scene()->isBonusMachine(); }
    GameRun run;
    eng::Harness& h;
    Game& game;
};

TEST(BonusGameExit, ABonusGameQuitMidwayPlaysOnAtTheNextStartAndPaysEachSpinOnce) {
    struct Case {
        const char* moment;
        int bonusSpinsBefore; // bonus spins paid when the player quit
        bool duringAnnouncement = false;
        bool duringCountUp = false; // the next spin's win was counting up
    };
    const Case cases[] = {{"during the announcement", 0, true},
                          {"after four bonus spins", 4},
                          {"while the third spin's win counts up", 2, false, true},
                          {"with every spin played, before the winnings", 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moment);
        const fs::path docs = keptDocuments("bonusgame");
        {
            BonusSession first(docs);
            first.game.store().setScore(1000);
            first.game.store().setBetAmount(kBonusBet);
            first.game.store().save();
            first.enter();
            first.scene()->handleButton("spinButton", eng::TouchPhase::Ended);
            auto& g = first.game;
            auto& h = first.h;
            if (c.duringAnnouncement) {
                ASSERT_TRUE(h.waitUntil([&] { return g.currentOverlay() == OverlayBonus::kName; }, 20000));
            } else {
                // Quit once the last of those spins has been paid (or the next one counts up).
                const int started = c.bonusSpinsBefore + (c.duringCountUp ? 1 : 0);
                ASSERT_TRUE(h.waitUntil(
                    [&] {
                        return first.inBonus() && g.store().stat("spins") == 1 + started &&
                               first.scene()->bonusTotal() == c.bonusSpinsBefore * 4 * kBonusBet &&
                               first.scene()->countingUp() == c.duringCountUp;
                    },
                    120000));
            }
        }
        BonusSession second(docs);
        StoreTable& store = second.game.store();
        // What the first start booked: its own spin and the bonus spins it paid, and a win that was
        // counting up. That win, and the last one paid (its payment rides the next save), may still be
        // pending, and are paid once the machine shows.
        int64_t pending = 0;
        for (const GrantEntry& e : store.journal().pending())
            pending += e.amount;
        EXPECT_EQ(store.score() + pending,
                  1000 - kBonusBet + 4 * kBonusBet +
                      (c.bonusSpinsBefore + (c.duringCountUp ? 1 : 0)) * 4 * kBonusBet);
        second.enter();
        ASSERT_TRUE(second.h.waitUntil(
            [&] { return second.game.currentOverlay() == OverlayBonusWinnings::kName; }, 120000));
        auto* shown = dynamic_cast<OverlayBonusWinnings*>(second.h.engine().scenes().overlayScene());
        ASSERT_TRUE(shown && shown->countUp());
        // The winnings show the whole bonus game, across both starts; the balance has every spin once.
        EXPECT_EQ(shown->countUp()->target(), 10 * 4 * kBonusBet);
        EXPECT_EQ(store.score(), 1000 - kBonusBet + 4 * kBonusBet + 10 * 4 * kBonusBet);
        EXPECT_EQ(store.stat("spins"), 1 + 10);
        ASSERT_TRUE(second.h.waitUntil(
            [&] {
                auto& scenes = second.h.engine().scenes();
                return second.scene() && !second.inBonus() && !scenes.scene(SceneSwapMachine::kName) &&
                       second.scene()->afterSpinStep() == 0 && second.game.vars().flag("userIdle") &&
                       !second.game.vars().flag("areReelsSpinning");
            },
            20000));
        EXPECT_FALSE(FreeSpinRun::load(store, kGiftsMachine));
        fs::remove_all(docs);
    }
}

} // namespace
} // namespace vmtest
