// Free-spin runs that outlive the game: a run quit at any moment plays on at the next start, exactly
// the spins that were left and at the run's bet; a bought run gives the player's own bet back at its
// end; the bet stays fixed while a run lasts; and a damaged saved run is dropped rather than played.
#include "machineFixture.h"

#include <fstream>
#include <functional>

#include "game/core/numberFormat.h"
#include "game/machine/coinCountUp.h"
#include "game/machine/overlayFreeSpins.h"
#include "game/machine/overlayFreeSpinsWinnings.h"
#include "game/services/utilityAnalytics.h"
#include "game/store/freeSpinRun.h"
#include "game/store/utilityEncode.h"

namespace vmtest {
namespace {

using namespace vm;
namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

constexpr const char* kMachine = "keptRun";
constexpr double kPays = 2; // bets won by every spin of the machine

// Three jacks on the middle row pay kPays bets on every spin.
MachinePtr payingMachine(const std::string& id) {
    // The third entry of the payout list is the pay for three of a kind, so the jacks on reels one
    // to three win kPays bets and the two kings add nothing. At a bet of 10 a spin wins 20 coins,
    // at 1000 it wins 2000.
    return fixedMachine(id, {"jack", "jack", "jack", "king", "king"}, {{"jack", {0, 0, kPays, 0, 0}}},
                        {kMiddleRow});
}

// One start of the game on a documents folder that outlives it; ending the session is the quit.
class Session {
  public:
    // The machine goes into the library before any scene is entered, because enter() looks it up
    // there by the id kMachine, which is also the key of its saved run.
    explicit Session(const fs::path& documents) : run(setup(documents)), h(run.harness()), game(run.boot()) {
        installMachine(game);
        machineModules(game).library.add(payingMachine(kMachine));
    }
    SceneMachine& enter() {
        vm::SceneChangeOptions go;
        go.params.set("machineName", std::string(kMachine));
        game.gotoScene(SceneMachine::kName, std::move(go));
        // The wait gives the scene time to come up before scene() looks for it.
        h.advance(100);
        return scene();
    }
    SceneMachine& scene() {
        // Call it after enter(): the result of the cast is dereferenced straight away, so the
        // machine scene has to exist.
        return *dynamic_cast<SceneMachine*>(h.engine().scenes().scene(SceneMachine::kName));
    }
    StoreTable& store() { return game.store(); }
    // Grants spins at the current bet. The completion callback sends "spinEnded" back to the
    // machine, and it captures this session, so the session has to live as long as the game that
    // may call it.
    void grant(int spins) {
        Event e{SceneMachine::kListener, "freeSpins", "", "", spins, Value::record()};
        e.params.set("onComplete", Callback([this](const Value&) {
                         return game.bus().send(SceneMachine::kListener, "spinEnded");
                     }));
        game.bus().send(e);
    }
    // Buys spins the way the bonus shop's item does: the count travels in the record, not in the
    // event's own value. The tests expect such a run to play at a bet of 1000 and to keep the
    // player's own bet aside.
    void buy(int spins) {
        game.bus().send(Event{SceneMachine::kListener,
                              "bonusItem",
                              "",
                              "",
                              {},
                              Value::record({{"id", "Free Spins"}, {"value", spins}})});
    }
    // Plays until the winnings overlay is up, noting each large count as it appears.
    std::vector<std::string> playToWinnings(double ms = 120000) {
        std::vector<std::string> counts;
        // Holds whether digits were up at the previous poll, so a count is noted once when it
        // appears and not again at each poll while it stays. This relies on the digits going away
        // between two spins.
        bool shown = false;
        SceneMachine& s = scene();
        h.waitUntil(
            [&] {
                if (s.largeDigits() && !shown) counts.push_back(largeDigitsShown(s));
                shown = s.largeDigits() != nullptr;
                return game.currentOverlay() == OverlayFreeSpinsWinnings::kName;
            },
            ms);
        // A timeout is not reported here: the counts gathered so far are returned, and the
        // caller's comparison with the expected list shows what is missing.
        return counts;
    }
    // Reads the number the count-up is heading for, so the result does not depend on how far the
    // animation has got. Without the overlay or its count-up it gives -1, which no expected win
    // can equal.
    double winningsShown() {
        auto* o = dynamic_cast<OverlayFreeSpinsWinnings*>(h.engine().scenes().overlayScene());
        return o && o->countUp() ? o->countUp()->target() : -1;
    }
    // Runs until the run is over (its winnings overlay closed) and the machine idle again.
    bool waitRunOver(double ms = 20000) {
        // The three conditions belong together: the run's variable is gone, the reels have stopped
        // and the player may act again. One alone could hold for a moment between two spins.
        eng::Values& v = game.vars();
        return h.waitUntil(
            [&] { return !v.has("freeSpins") && !v.flag("areReelsSpinning") && v.flag("userIdle"); }, ms);
    }
    bool logged(const std::string& text) const { return run.countLogged(text) > 0; }

    // The order of these three matters: members are initialised in the order of declaration, and
    // both references are taken from run, which therefore has to come first.
    GameRun run;
    eng::Harness& h;
    Game& game;

  private:
    // Static because the constructor calls it while the members are still being initialised.
    static GameSetup setup(const fs::path& documents) {
        GameSetup g;
        g.documents = documents;
        g.serverBase = std::string();
        return g;
    }
};

// Keeps one documents folder through a whole test while sessions come and go on it, at most one at
// a time. What a later session knows of an earlier one can only have come from that folder.
class FreeSpinRunTest : public ::testing::Test {
  protected:
    void SetUp() override { m_documents = keptDocuments("freespinrun"); }
    void TearDown() override {
        // The session ends first, so that no running game still uses the folder when it is
        // deleted.
        m_session.reset();
        fs::remove_all(m_documents);
    }
    // Quits the session running (if any) and starts the game again on the same documents folder.
    Session& restart() {
        // The explicit reset is needed: assigning the new session alone would build it before the
        // old one is destroyed, and two games would share the folder for a time.
        m_session.reset();
        m_session = std::make_unique<Session>(m_documents);
        return *m_session;
    }
    // Reads the store from disk, not from the running game. Text that cannot be decoded gives a
    // null value, and text that is not JSON gives a discarded one, since parsing is told not to
    // throw.
    json savedStore() const {
        auto decoded = UtilityEncode::decode(readFile(m_documents / StoreTable::kFileName));
        return decoded ? json::parse(*decoded, nullptr, false) : json();
    }
    // Encodes the data in the form the game loads. The stream is a temporary, so the file is
    // flushed and closed by the end of the statement, before a session can read it.
    void writeStore(const json& data) {
        std::ofstream(m_documents / StoreTable::kFileName) << UtilityEncode::encode(data.dump());
    }

    fs::path m_documents;
    std::unique_ptr<Session> m_session;
};

// Each case runs two sessions on one folder. The first starts a run and is ended as soon as
// quitNow holds; the file it left is then checked; the second only enters the machine, with no new
// grant, so whatever plays comes from the saved run.
TEST_F(FreeSpinRunTest, ARunQuitAtAnyMomentPlaysTheSpinsLeftAtItsBetAfterARestart) {
    struct Moment {
        const char* name;
        bool bought;
        int granted;
        int left; // spins still to play at the quit
        std::function<bool(Session&)> quitNow;
    };
    auto grantShowing = [](Session& s) {
        return s.game.currentOverlay() == OverlayFreeSpins::kName && s.game.vars().has("freeSpins");
    };
    // The digits show the spins left including the one about to start. Of five granted, "3" means
    // that two have been played and three are still owed, which is why that case has left = 3.
    auto digits = [](const char* shown) {
        return [shown](Session& s) { return largeDigitsShown(s.scene()) == shown; };
    };
    // The last spin credited (its win is in the saved run), the winnings overlay not yet open.
    auto lastCredited = [](Session& s) {
        const json& runs = s.store().data().value(FreeSpinRun::kField, json::object());
        // The check for the key comes first because indexing a const JSON object with a missing
        // key is undefined. The sum waited for is 5 spins x 2 bets x a bet of 10 = 100 coins.
        return runs.contains(kMachine) && runs[kMachine]["freeSpins"] == 0 &&
               runs[kMachine]["winnings"].get<double>() == 5 * kPays * 10;
    };
    const Moment moments[] = {
        {"after the grant, before the first spin", false, 5, 5, grantShowing},
        {"during the digits of the third spin", false, 5, 3, digits("3")},
        {"after the last spin's win, before the winnings", false, 5, 0, lastCredited},
        {"a bought run, after the grant, before its bet is set", true, 3, 3, grantShowing},
        {"a bought run, during the digits of its second spin", true, 3, 2, digits("2")},
    };
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.name);
        m_session.reset();
        // Without this a case would start from the store the previous one left, with its score,
        // statistics and bet.
        fs::remove(m_documents / StoreTable::kFileName);
        // A granted run plays at the player's bet of 10, so a spin pays 20. A bought run sets the
        // bet of 25 aside and plays at 1000, so a spin pays 2000. The two bets differ on purpose,
        // or a bet that was not given back would go unnoticed.
        const int64_t ownBet = m.bought ? 25 : 10;
        const int64_t runBet = m.bought ? 1000 : 10;
        const int64_t perSpin = static_cast<int64_t>(kPays) * runBet;
        {
            // The reference lives in this block only, because the session behind it is destroyed
            // right after.
            Session& first = restart();
            first.store().setScore(100000);
            first.store().setBetAmount(ownBet);
            first.store().save();
            first.enter();
            if (m.bought)
                first.buy(m.granted);
            else
                first.grant(m.granted);
            ASSERT_TRUE(first.h.waitUntil([&] { return m.quitNow(first); }, 120000));
        }
        // The session has to be over before the file is read, so that the check sees what the quit
        // itself left behind.
        m_session.reset();
        const json quit = savedStore();
        const int played = m.granted - m.left;
        // What the quit left on disk adds up: the coins (the last win paid may still be pending, its
        // payment riding the next save) and the run's winnings of the spins played.
        int64_t pending = 0;
        for (const json& e : quit["creditJournal"]["pending"])
            pending += e["amount"].get<int64_t>();
        // For the bought run quit during the digits "2", one of three spins is played: score and
        // pending credits together must be 100000 + 1 x 2000 = 102000.
        EXPECT_EQ(quit["score"].get<int64_t>() + pending, 100000 + played * perSpin);
        ASSERT_TRUE(quit[FreeSpinRun::kField].contains(kMachine));
        const json& kept = quit[FreeSpinRun::kField][kMachine];
        EXPECT_EQ(kept["freeSpins"], m.left);
        EXPECT_EQ(kept["winnings"].get<double>(), played * perSpin);
        EXPECT_EQ(kept["bet"], runBet);
        // Only a bought run has a bet to give back; a granted one plays at the player's own.
        EXPECT_EQ(kept.contains("betToRestore"), m.bought);

        Session& again = restart();
        SceneMachine& s = again.enter();
        // The lock must hold as soon as the machine is entered, before the first resumed spin, or
        // the bet could be changed under the run.
        EXPECT_TRUE(s.betLocked());
        EXPECT_EQ(again.store().betAmount(), runBet);
        // A run with no spins left has no grant to show and goes on to its winnings.
        if (m.left > 0) {
            // The grant overlay shows what is left, as it does for a fresh grant.
            auto grantOverlay = [&] {
                return dynamic_cast<OverlayFreeSpins*>(again.h.engine().scenes().overlayScene());
            };
            ASSERT_TRUE(again.h.waitUntil([&] { return grantOverlay() != nullptr; }, 1000));
            EXPECT_EQ(grantOverlay()->shownCount(), m.left);
        }
        std::vector<std::string> counts = again.playToWinnings();
        std::vector<std::string> expected;
        // Three spins left give "3", "2", "1". None left gives an empty list, so a spin played
        // again after the last win would fail the comparison.
        for (int n = m.left; n >= 1; --n)
            expected.push_back(std::to_string(n));
        EXPECT_EQ(counts, expected);
        // The total covers the spins of both sessions: the bought run quit at its second spin
        // still shows 3 x 2000 = 6000.
        EXPECT_EQ(again.winningsShown(), m.granted * perSpin) << "the winnings so far carry over";
        EXPECT_EQ(again.store().score(), 100000 + m.granted * perSpin) << "every spin paid at the run's bet";
        // Only the spins that were left may be added to the count the first session saved; a
        // replayed spin would make it too high.
        EXPECT_EQ(again.store().stat("spins"), quit["stats"]["spins"].get<int64_t>() + m.left);
        // The own bet comes back at the end of the run, so the checks below have to wait for it.
        ASSERT_TRUE(again.waitRunOver());
        EXPECT_EQ(again.store().betAmount(), ownBet) << "the player's own bet is back";
        EXPECT_EQ(s.betText(), number_format(static_cast<double>(ownBet), 0));
        EXPECT_FALSE(s.betLocked());
        EXPECT_FALSE(savedStore().contains(FreeSpinRun::kField)) << "the ended run leaves the store";
        // Leaves time for a stray spin to start and pay before the score is compared again.
        again.h.advance(5000);
        EXPECT_EQ(again.store().score(), 100000 + m.granted * perSpin) << "nothing plays after the run";
    }
}

TEST_F(MachineTest, BetAndPowerUpButtonsDuringTheDigitsOfABoughtRunChangeNothing) {
    addMachine(payingMachine("lockedBet"));
    store().setScore(100000);
    store().setBetAmount(25);
    SceneMachine& s = enter("lockedBet");
    EXPECT_FALSE(s.betLocked());
    game->bus().send(Event{SceneMachine::kListener,
                           "bonusItem",
                           "",
                           "",
                           {},
                           Value::record({{"id", "Free Spins"}, {"value", 2}})});
    // The digits come up before the reels turn. At this moment only the run itself can be what
    // locks the buttons, as the check for still reels below confirms.
    ASSERT_TRUE(h.waitUntil([&] { return s.largeDigits() != nullptr; }, 5000));
    ASSERT_EQ(largeDigitsShown(s), "2");
    ASSERT_FALSE(spinning()) << "the run starts from an idle machine";
    EXPECT_TRUE(s.betLocked());
    for (const char* id : {"betRaiseButton", "betLowerButton", "bonusesButton"}) {
        EXPECT_FLOAT_EQ(s.button(id)->alpha(), 0.5f) << id;
        EXPECT_FALSE(s.button(id)->enabled()) << id;
    }
    // A copy, not a reference, so that it can be compared with the live run after the taps.
    const json runBefore = store().data()[FreeSpinRun::kField]["lockedBet"];
    for (int i = 0; i < 3; ++i) {
        tapButton("betRaiseButton");
        tapButton("betLowerButton");
        // Calling the handler directly goes past the disabled button, so the handler has to refuse
        // the change by itself.
        s.handleButton("betRaiseButton", eng::TouchPhase::Ended);
    }
    // More spins bought now would switch the run to a bet of their own.
    tapButton("bonusesButton");
    s.handleButton("bonusesButton", eng::TouchPhase::Ended);
    // A press that was acted on would leave this event in the recording.
    for (const AnalyticsEvent& ev : game->analytics().recording()->events())
        EXPECT_NE(ev.name, "Machines:Buttons:Bonuses");
    EXPECT_EQ(store().betAmount(), 1000);
    EXPECT_EQ(s.betText(), "1,000");
    // The bet is checked in the saved file too, since a restart would go by that one.
    EXPECT_EQ(run.readStore(StoreTable::kFileName)["betAmount"], 1000);
    EXPECT_EQ(store().data()[FreeSpinRun::kField]["lockedBet"], runBefore);
    EXPECT_EQ(runBefore["bet"], 1000);
    EXPECT_EQ(runBefore["betToRestore"], 25);

    ASSERT_TRUE(
        h.waitUntil([&] { return game->currentOverlay() == OverlayFreeSpinsWinnings::kName; }, 60000));
    EXPECT_TRUE(s.betLocked()) << "fixed until the winnings overlay has closed";
    // Two spins of 2 bets at 1000 add 4000 to the starting 100000.
    EXPECT_EQ(store().score(), 100000 + 2 * 2 * 1000);
    ASSERT_TRUE(waitIdle());
    // Only now, with the winnings overlay closed and the machine idle, is the bet of 25 back.
    EXPECT_EQ(store().betAmount(), 25);
    EXPECT_FLOAT_EQ(s.button("betRaiseButton")->alpha(), 1.f);
    tapButton("betRaiseButton");
    EXPECT_EQ(store().betAmount(), 50) << "the buttons work again";
}

TEST_F(FreeSpinRunTest, ADamagedSavedRunIsDroppedWithALogLineAndNeverPlays) {
    // Undamaged, this run would play four spins at a bet of 10. Each case below changes it in one
    // respect, so a failure points to the check that let it through.
    const json good = {{"freeSpins", 4}, {"bonusFreeSpins", 0}, {"winnings", 0}, {"bet", 10}};
    // Works on a copy, so the cases do not affect each other; a key that is not there yet is
    // added.
    auto with = [&](const char* key, json value) {
        json r = good;
        r[key] = std::move(value);
        return r;
    };
    struct Case {
        const char* name;
        json runs; // the whole freeSpinRuns field
        const char* logged;
        bool afterLoad = false; // written into the store after its load
    };
    // A brace list of key and value pairs becomes a JSON object keyed by the machine. The case
    // that needs a list instead of a record has to ask for json::array by name.
    const Case cases[] = {
        {"a count written as text", {{kMachine, with("freeSpins", "4")}}, "freeSpinRuns.keptRun held"},
        {"a negative count", {{kMachine, with("freeSpins", -3)}}, "freeSpinRuns.keptRun held"},
        {"a huge count", {{kMachine, with("freeSpins", 1e12)}}, "freeSpinRuns.keptRun held"},
        {"a part of a spin", {{kMachine, with("bonusFreeSpins", 0.5)}}, "freeSpinRuns.keptRun held"},
        {"negative winnings", {{kMachine, with("winnings", -100)}}, "freeSpinRuns.keptRun held"},
        {"no bet",
         {{kMachine, json{{"freeSpins", 4}, {"bonusFreeSpins", 0}, {"winnings", 0}}}},
         "bet is missing"},
        {"a run that is no record", {{kMachine, 4}}, "freeSpinRuns.keptRun held"},
        {"bonus winnings written as text", {{kMachine, with("bonusWinnings", "300")}}, "bonusWinnings is"},
        {"an ordinary-run mark that is no flag", {{kMachine, with("ordinaryRun", 0)}}, "ordinaryRun is 0"},
        {"a bonus game alone without its winnings",
         {{kMachine, with("ordinaryRun", false)}},
         "neither a run nor a bonus game"},
        {"runs that are no record", json::array({good}), "freeSpinRuns held"},
        {"a bet off the ladder", {{kMachine, with("bet", 7)}}, "the bet 7 is no step of the bet ladder"},
        {"a bet to restore off the ladder",
         {{kMachine, with("betToRestore", 12345)}},
         "the bet 12345 is no step"},
        {"a negative count brought after the load",
         {{kMachine, with("freeSpins", -1)}},
         "freeSpins is -1; the saved run is dropped",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json data = {{"score", 1000}, {"betAmount", 10}, {"username", "Player60000"}};
        data[FreeSpinRun::kField] = c.runs;
        // A sound run of another machine stays.
        if (c.runs.is_object()) data[FreeSpinRun::kField]["otherMachine"] = good;
        m_session.reset();
        // For a run brought after the load, the file holds no runs at first. The damage then
        // arrives through overwrite(), so a check made while loading cannot catch it and a later
        // one has to.
        writeStore(c.afterLoad ? json{{"score", 1000}, {"betAmount", 10}} : data);
        Session& s = restart();
        if (c.afterLoad) s.store().overwrite(data);
        SceneMachine& scene = s.enter();
        // Long enough for a wrongly accepted run to show its overlay and start spinning, which the
        // checks below would see.
        s.h.advance(15000);
        EXPECT_TRUE(s.logged(c.logged));
        EXPECT_EQ(s.store().stat("spins"), 0) << "no spin of the damaged run played";
        EXPECT_EQ(s.store().score(), 1000);
        EXPECT_NE(s.game.currentOverlay(), OverlayFreeSpins::kName);
        EXPECT_FALSE(scene.betLocked());
        const json saved = savedStore();
        // The field may be gone altogether once its last run is dropped, hence the empty default.
        EXPECT_FALSE(saved.value(FreeSpinRun::kField, json::object()).contains(kMachine));
        // Dropping one damaged run must not cost the player the others. When the whole field was a
        // list, no other run was added, so none is expected.
        EXPECT_EQ(saved.value(FreeSpinRun::kField, json::object()).contains("otherMachine"),
                  c.runs.is_object());
    }
}

} // namespace
} // namespace vmtest
