// The first-run welcome: the starting coins count up step by step, Collect comes when they are all
// shown, and the 25 free spins it grants are a free-spin run like any other: played at the bet of the
// moment with the bet locked, granted once, and kept over a quit, also one made with the welcome still
// on screen. The welcome's ten-second limit never closes what comes after it.
#include "scene/machine/machineFixture.h"

#include "game/lobby/installLobby.h"
#include "game/lobby/overlayWelcomeScreen.h"
#include "game/machine/coinCountUp.h"
#include "game/machine/overlayFreeSpins.h"
#include "game/store/freeSpinRun.h"

namespace vmtest {
namespace {

using namespace vm;
namespace fs = std::filesystem;

constexpr const char* kWelcomeMachine = "welcomeMachine";

// Nothing on the middle row ever pays, so the coins move only by the bets.
MachinePtr quietMachine() {
    return fixedMachine(kWelcomeMachine, {"jack", "king", "jack", "king", "jack"},
                        {{"jack", {0, 0, 1, 2, 5}}}, {kMiddleRow});
}

// An overlay that stays until it is hidden.
class StayingOverlay : public eng::Scene {};

// One start of the game on a documents folder that outlives it; ending it is the quit.
struct WelcomeSession {
    explicit WelcomeSession(const fs::path& documents)
        : run([&] {
              GameSetup g;
              g.documents = documents;
              g.serverBase = std::string();
              return g;
          }()),
          h(run.harness()), game(run.boot()) {
        installMachine(game);
        installLobby(game);
        machineModules(game).library.add(quietMachine());
        game.registerScene("stayingOverlay", [](Game&) { return std::make_unique<StayingOverlay>(); });
    }
    SceneMachine& enter() {
        vm::SceneChangeOptions go;
        go.params.set("machineName", std::string(kWelcomeMachine));
        game.gotoScene(SceneMachine::kName, std::move(go));
        h.advance(100);
        return *scene();
    }
    SceneMachine* scene() {
        return dynamic_cast<SceneMachine*>(h.engine().scenes().scene(SceneMachine::kName));
    }
    OverlayWelcomeScreen* welcome() {
        return dynamic_cast<OverlayWelcomeScreen*>(h.engine().scenes().overlayScene());
    }
    OverlayFreeSpins* grant() { return dynamic_cast<OverlayFreeSpins*>(h.engine().scenes().overlayScene()); }
    bool runOver() {
        return scene() && !game.vars().has("freeSpins") && !game.vars().flag("areReelsSpinning") &&
               game.vars().flag("userIdle") && game.currentOverlay().empty();
    }
    GameRun run;
    eng::Harness& h;
    Game& game;
};

TEST(Welcome, StartingCoinsCountUpInStepsThenCollectComes) {
    const fs::path docs = keptDocuments("welcome");
    WelcomeSession s(docs);
    ASSERT_EQ(s.game.store().score(), 1000);
    const double start = s.h.engine().clock().nowMs();
    s.enter();
    ASSERT_NE(s.welcome(), nullptr) << "a first run in single-machine mode is greeted";
    std::vector<std::string> shown;
    double firstStepAt = 0;
    bool collectEarly = false;
    ASSERT_TRUE(s.h.waitUntil(
        [&] {
            CoinCountUp* c = s.welcome() ? s.welcome()->counter() : nullptr;
            if (!c) return false;
            if (c->text() != "0" && (shown.empty() || shown.back() != c->text())) {
                if (shown.empty()) firstStepAt = s.h.engine().clock().nowMs() - start;
                shown.push_back(c->text());
                if (c->text() != "1,000" && s.welcome()->collectButton()->isVisible()) collectEarly = true;
            }
            return c->finished();
        },
        5000));
    EXPECT_EQ(shown, (std::vector<std::string>{"500", "600", "700", "800", "900", "950", "960", "970", "980",
                                               "990", "1,000"}));
    EXPECT_NEAR(firstStepAt, 1500 + 75, 100);
    EXPECT_FALSE(collectEarly);
    EXPECT_TRUE(s.welcome()->collectButton()->isVisible());
    EXPECT_FLOAT_EQ(s.welcome()->counter()->style().size, OverlayWelcomeScreen::kBaseSize);
    fs::remove_all(docs);
}

TEST(Welcome, CollectGrantsTwentyFiveFreeSpinsOnceAtTheBetOfTheMomentAndTheLimitSparesWhatFollows) {
    const fs::path docs = keptDocuments("welcome");
    WelcomeSession s(docs);
    SceneMachine& machine = s.enter();
    const int64_t bet = s.game.store().betAmount();
    s.h.advance(4000);
    ASSERT_NE(s.welcome(), nullptr);
    s.h.tap(640, 360 - 30 + 175);
    ASSERT_TRUE(s.h.waitUntil([&] { return s.grant(); }, 2000));
    EXPECT_EQ(s.grant()->shownCount(), 25);
    EXPECT_TRUE(machine.betLocked()) << "the bet is fixed from the grant on";
    // Whatever is up when the welcome's ten seconds run out stays up.
    s.h.waitUntil([&] { return s.game.currentOverlay().empty(); }, 3000);
    s.game.showOverlay("stayingOverlay");
    s.h.advance(7000);
    EXPECT_EQ(s.game.currentOverlay(), "stayingOverlay");
    s.game.hideOverlay();
    s.game.bus().send(machine::event(machine::kSpinEnded));
    ASSERT_TRUE(s.h.waitUntil([&] { return s.runOver(); }, 200000));
    const StoreTable& store = s.game.store();
    EXPECT_EQ(store.stat("spins"), 25);
    EXPECT_EQ(store.score(), 1000) << "no free spin took the bet";
    EXPECT_EQ(store.betAmount(), bet);
    EXPECT_FALSE(FreeSpinRun::load(store, kWelcomeMachine));
    // The welcome does not come again, nor do its spins.
    s.h.advance(12000);
    EXPECT_EQ(store.stat("spins"), 25);
    fs::remove_all(docs);
}

TEST(Welcome, TheWelcomeFreeSpinsSurviveAQuit) {
    struct Case {
        const char* moment;
        int playedBefore; // free spins played before the quit (-1: quit with the welcome up)
    };
    for (const Case& c : {Case{"with the welcome on screen", -1}, Case{"after five of the spins", 5}}) {
        SCOPED_TRACE(c.moment);
        const fs::path docs = keptDocuments("welcome");
        {
            WelcomeSession first(docs);
            first.enter();
            if (c.playedBefore < 0) {
                first.h.advance(2000);
                ASSERT_NE(first.welcome(), nullptr);
            } else {
                ASSERT_TRUE(first.h.waitUntil(
                    [&] { return first.game.store().stat("spins") == c.playedBefore + 1; }, 200000));
            }
        }
        WelcomeSession second(docs);
        SceneMachine& machine = second.enter();
        EXPECT_EQ(second.welcome(), nullptr) << "greeted once";
        ASSERT_TRUE(second.h.waitUntil([&] { return second.grant(); }, 1000));
        // A spin whose reels had started counts as played.
        const int left = c.playedBefore < 0 ? 25 : 25 - (c.playedBefore + 1);
        EXPECT_EQ(second.grant()->shownCount(), left);
        EXPECT_TRUE(machine.betLocked());
        ASSERT_TRUE(second.h.waitUntil([&] { return second.runOver(); }, 200000));
        EXPECT_EQ(second.game.store().stat("spins"), 25);
        EXPECT_EQ(second.game.store().score(), 1000);
        fs::remove_all(docs);
    }
}

} // namespace
} // namespace vmtest
