// Coins granted and not yet paid when the game goes away are paid on the next start, exactly once. Each
// test leaves the game at the moment a grant is on its way (a win counting up, the level-up or
// tournament-end overlay open, the out-of-credits question answered) in two ways: the game's own quit,
// and a kill (the documents folder copied as it is at that moment, which is all a killed process
// leaves). Both are started again, and then once more to see nothing is paid a second time.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/Clock.h"
#include "engine/scene/SceneManager.h"
#include "engine/ui/Alerts.h"
#include "engine/ui/Button.h"
#include "game/app/gameModules.h"
#include "game/core/numberFormat.h"
#include "game/hud/scenes/overlayLevelUp.h"
#include "game/hud/scripts/levelEvents.h"
#include "game/hud/scripts/scriptLevel.h"
#include "game/lobby/bonuses/horizontalWheel/sceneBonus.h"
#include "game/machine/machineButton.h"
#include "game/machine/restoredGrants.h"
#include "game/machine/sceneMachine.h"
#include "game/store/storeTable.h"
#include "game/store/storeTournament.h"
#include "game/store/utilityEncode.h"
#include "game/store/utilityLoadSave.h"
#include "game/tournaments/overlayTournamentEnd.h"
#include "game/tournaments/tournamentEngine.h"
#include "support/gameRun.h"

namespace vmtest {
namespace {

using namespace vm;
namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// A kill leaves the files as they are: a copy of the folder taken now is what the next start finds.
fs::path killedCopy(const fs::path& docs) {
    fs::path copy = keptDocuments("journal");
    fs::copy(docs, copy, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    return copy;
}

// One run of the whole game on a documents folder, from its start to the machine at rest.
class Session {
  public:
    explicit Session(const fs::path& docs, bool toIdle = true) : m_run(setup(docs)) {
        m_game = &m_run.boot();
        installGameModules(*m_game);
        m_game->start();
        EXPECT_TRUE(h().waitUntil([&] { return m_game->currentScene() == SceneMachine::kName; }, 20000));
        h().advance(300);
        if (toIdle) {
            EXPECT_TRUE(waitIdle());
        }
    }
    // The game's own quit: the run ends as the program ends it, every scene torn down.
    ~Session() {
        m_game->finish();
        h().frames(1);
    }

    Game& game() { return *m_game; }
    eng::Harness& h() { return m_run.harness(); }
    StoreTable& store() { return m_game->store(); }
    GameRun& run() { return m_run; }
    SceneMachine& machine() {
        return *dynamic_cast<SceneMachine*>(h().engine().scenes().scene(SceneMachine::kName));
    }
    bool idle() {
        return m_game->vars().flag("userIdle") && !m_game->vars().flag("areReelsSpinning") &&
               m_game->currentOverlay().empty();
    }
    bool waitIdle(double ms = 20000) {
        return h().waitUntil([&] { return idle(); }, ms);
    }
    void tapSpin() {
        eng::Box b = machine().button("spinButton")->box();
        h().tap(b.x + b.w / 2, b.y + b.h / 2);
    }
    bool overlayOpen(const char* name) { return m_game->currentOverlay() == name; }
    // Waits for the overlay's button to show and taps it.
    bool collect(const char* buttonName) {
        eng::DisplayObject* b = nullptr;
        if (!h().waitUntil(
                [&] {
                    b = h().findByName(buttonName);
                    return b && b->isVisible();
                },
                15000))
            return false;
        eng::Box box = b->contentBounds();
        h().tap(box.x + box.w / 2, box.y + box.h / 2);
        h().advance(1500);
        return true;
    }
    size_t restoredLines() const { return m_run.countLogged("from an earlier run"); }
    std::string toast() {
        RestoredGrants* r = m_game->find<RestoredGrants>();
        return r ? r->toastText() : std::string();
    }

  private:
    static GameSetup setup(const fs::path& docs) {
        GameSetup g;
        g.documents = docs;
        g.serverBase = std::string(); // no server: its calls are skipped
        g.debug = true;
        return g;
    }
    GameRun m_run;
    Game* m_game = nullptr;
};

void writeStoreFile(const fs::path& docs, const char* name, const json& record) {
    std::ofstream(docs / name) << UtilityEncode::encode(record.dump());
}

// A returning player's store, so no first-run screens come up.
void writeReturningPlayer(const fs::path& docs, json extra = json::object()) {
    json store = {{"score", 1000}, {"username", "Player123456"}};
    for (auto& [k, v] : extra.items())
        store[k] = v;
    writeStoreFile(docs, StoreTable::kFileName, store);
}

json pendingOf(const json& store) { return store["creditJournal"]["pending"]; }

// Starts again on `docs` twice: the first start pays through `pay` (a toast or a screen), the second
// pays nothing more. Answers the balance after the first.
template <class Pay> int64_t restartAndPayOnce(const fs::path& docs, int64_t expected, Pay pay) {
    int64_t paid = 0;
    {
        Session again(docs, false);
        pay(again);
        EXPECT_TRUE(again.waitIdle());
        paid = again.store().score();
        EXPECT_EQ(paid, expected);
        EXPECT_TRUE(again.store().journal().pending().empty());
    }
    Session third(docs);
    third.h().advance(3000);
    EXPECT_EQ(third.store().score(), expected) << "nothing is paid twice";
    EXPECT_EQ(third.restoredLines(), 0u);
    EXPECT_TRUE(third.game().currentOverlay().empty());
    return paid;
}

TEST(CreditJournalRestart, WinCountingUpIsPaidOnceAfterQuitOrKill) {
    fs::path docs = keptDocuments("journal");
    writeReturningPlayer(docs);
    fs::path killed;
    int64_t before = 0, coins = 0;
    std::string id;
    {
        Session s(docs);
        // Spin until a win counts up, and leave while it shows part of the coins.
        for (int i = 0; i < 60 && !s.machine().countingUp(); ++i) {
            s.tapSpin();
            s.h().waitUntil([&] { return s.machine().countingUp() || s.idle(); }, 15000);
            if (!s.machine().countingUp()) s.waitIdle();
        }
        ASSERT_TRUE(s.machine().countingUp());
        s.h().advance(300);
        ASSERT_TRUE(s.machine().countingUp());
        coins = static_cast<int64_t>(s.machine().countCoins());
        before = s.store().score();
        json pending = pendingOf(s.run().readStore(StoreTable::kFileName));
        ASSERT_EQ(pending.size(), 1u);
        EXPECT_EQ(pending[0]["kind"], "spin");
        EXPECT_EQ(pending[0]["amount"], coins);
        id = pending[0]["id"];
        killed = killedCopy(docs);
    }
    const std::string line =
        "Credit journal: restored " + id + " " + std::to_string(coins) + " from an earlier run";
    for (const fs::path& d : {docs, killed}) {
        SCOPED_TRACE(d == docs ? "quit" : "kill");
        restartAndPayOnce(d, before + coins, [&](Session& again) {
            EXPECT_EQ(again.run().countLogged(line), 1u);
            EXPECT_EQ(again.toast(),
                      "+" + comma_value(static_cast<double>(coins)) + " coins from your last spin");
        });
    }
    fs::remove_all(docs);
    fs::remove_all(killed);
}

// A win is paid at the end of its count-up without a save of its own: the payment rides the next save.
// Until then the file holds the win pending, so a kill leaves it to the next start, which pays it once;
// the game's own quit saves, and the next start has nothing to pay.
TEST(CreditJournalRestart, WinPaidAfterItsCountUpRidesTheNextSave) {
    fs::path docs = keptDocuments("journal");
    writeReturningPlayer(docs);
    fs::path killed;
    int64_t paid = 0, coins = 0;
    std::string id;
    {
        Session s(docs);
        for (int i = 0; i < 60 && !s.machine().countingUp(); ++i) {
            s.tapSpin();
            s.h().waitUntil([&] { return s.machine().countingUp() || s.idle(); }, 15000);
            if (!s.machine().countingUp()) s.waitIdle();
        }
        ASSERT_TRUE(s.machine().countingUp());
        coins = static_cast<int64_t>(s.machine().countCoins());
        ASSERT_TRUE(s.waitIdle());
        paid = s.store().score();
        EXPECT_TRUE(s.store().journal().pending().empty());
        json saved = s.run().readStore(StoreTable::kFileName);
        ASSERT_EQ(pendingOf(saved).size(), 1u);
        EXPECT_EQ(pendingOf(saved)[0]["amount"], coins);
        EXPECT_EQ(saved["score"], paid - coins);
        id = pendingOf(saved)[0]["id"];
        killed = killedCopy(docs);
    }
    json quit;
    ASSERT_EQ(UtilityLoadSave(docs).load(StoreTable::kFileName, quit), LoadStatus::Ok);
    EXPECT_EQ(quit["score"], paid);
    EXPECT_TRUE(pendingOf(quit).empty());
    const std::string line =
        "Credit journal: restored " + id + " " + std::to_string(coins) + " from an earlier run";
    restartAndPayOnce(killed, paid, [&](Session& again) {
        EXPECT_EQ(again.run().countLogged(line), 1u);
        EXPECT_EQ(again.toast(),
                  "+" + comma_value(static_cast<double>(coins)) + " coins from your last spin");
    });
    restartAndPayOnce(docs, paid, [&](Session& again) { EXPECT_EQ(again.restoredLines(), 0u); });
    fs::remove_all(docs);
    fs::remove_all(killed);
}

TEST(CreditJournalRestart, LevelUpOverlayLeftOpenComesBackAndPaysOnCollect) {
    fs::path docs = keptDocuments("journal");
    // One diamond short of level 2: the next spin's diamonds raise the level.
    writeReturningPlayer(docs,
                         {{"betAmount", 5}, {"diamonds", {{"levelDiamonds", ScriptLevel::goalFor(1)}}}});
    fs::path killed;
    int64_t before = 0;
    {
        Session s(docs);
        s.tapSpin();
        ASSERT_TRUE(s.h().waitUntil([&] { return s.overlayOpen(OverlayLevelUp::kName); }, 20000));
        EXPECT_EQ(s.store().level(), 2);
        ASSERT_TRUE(s.h().waitUntil([&] { return !s.machine().countingUp(); }, 10000));
        before = s.store().score();
        // Beside the reward, the spin's win may be pending: its payment rides the next save.
        json levelUps = json::array();
        for (const json& e : pendingOf(s.run().readStore(StoreTable::kFileName)))
            if (e["kind"] != "spin") levelUps.push_back(e);
        ASSERT_EQ(levelUps.size(), 1u);
        EXPECT_EQ(levelUps[0], json({{"id", "levelUp:2"},
                                     {"kind", "levelUp"},
                                     {"amount", 2000},
                                     {"info", {{"oldLevel", 1}, {"newLevel", 2}}}}));
        killed = killedCopy(docs);
    }
    for (const fs::path& d : {docs, killed}) {
        SCOPED_TRACE(d == docs ? "quit" : "kill");
        restartAndPayOnce(d, before + 2000, [&](Session& again) {
            ASSERT_TRUE(again.h().waitUntil([&] { return again.overlayOpen(OverlayLevelUp::kName); }, 5000));
            auto* ov = dynamic_cast<OverlayLevelUp*>(again.h().engine().scenes().overlayScene());
            ASSERT_NE(ov, nullptr);
            EXPECT_EQ(ov->rewardAmount(), 2000);
            EXPECT_EQ(again.store().score(), before) << "paid on Collect, not before";
            ASSERT_TRUE(again.collect("btnCollect"));
        });
    }
    fs::remove_all(docs);
    fs::remove_all(killed);
}

TEST(CreditJournalRestart, LevelsOfOneSpinAreOneEntryAndALevelReachedWhileItsOverlayIsOpenAnother) {
    fs::path docs = keptDocuments("journal");
    writeReturningPlayer(docs);
    {
        Session s(docs);
        EventBus& bus = s.game().bus();
        level::levelBeforeSpin(bus);
        level::creditDiamonds(bus, ScriptLevel::goalFor(1) + ScriptLevel::goalFor(2) + 5); // levels 2 and 3
        ASSERT_EQ(s.store().level(), 3);
        EXPECT_EQ(pendingOf(s.run().readStore(StoreTable::kFileName)),
                  json::array({{{"id", "levelUp:2"},
                                {"kind", "levelUp"},
                                {"amount", OverlayLevelUp::reward(1000, 1, 3)},
                                {"info", {{"oldLevel", 1}, {"newLevel", 3}}}}}));
        level::checkLevelUp(bus, {});
        ASSERT_TRUE(s.h().waitUntil([&] { return s.overlayOpen(OverlayLevelUp::kName); }, 2000));
        // Diamonds landing while the overlay shows: that level's reward is booked apart.
        level::creditDiamonds(bus, ScriptLevel::goalFor(3) + 1);
        ASSERT_EQ(s.store().level(), 4);
        ASSERT_TRUE(s.collect("btnCollect"));
        EXPECT_EQ(s.store().score(), 1000 + 6000);
        json pending = pendingOf(s.run().readStore(StoreTable::kFileName));
        ASSERT_EQ(pending.size(), 1u);
        EXPECT_EQ(pending[0]["id"], "levelUp:4");
        EXPECT_EQ(pending[0]["amount"], 4000);
    }
    restartAndPayOnce(docs, 1000 + 6000 + 4000, [&](Session& again) {
        ASSERT_TRUE(again.h().waitUntil([&] { return again.overlayOpen(OverlayLevelUp::kName); }, 5000));
        ASSERT_TRUE(again.collect("btnCollect"));
    });
    fs::remove_all(docs);
}

// A tournament of 170 that ended while the app was away, the player first: a prize of 1,700.
json endedTournament(int64_t appNow, double version = 1.1) {
    json scores = json::array({json::array({"Your Score", 500})});
    for (int i = 2; i <= 170; ++i)
        scores.push_back(json::array({i % 110 + 1, 0}));
    json rec = {{"status", "running"},     {"userEnrolledIndex", 1},    {"startTime", appNow - 1000},
                {"endTime", appNow - 700}, {"numOfPlayers", 170},       {"scores", scores},
                {"betAmount", 5},          {"lastUpdate", appNow - 700}};
    return {{"version", version}, {"autoShow", 1}, {"tournaments", {{"vellamire", rec}}}};
}

// Either tournament rules: the automatic ones, and the opt-in ones chosen by the stored configuration.
TEST(CreditJournalRestart, TournamentPrizeLeftOnItsOverlayIsPaidOnceWhereverTheExitFell) {
    for (bool optIn : {false, true}) {
        SCOPED_TRACE(optIn ? "scriptTournamentB" : "scriptTournamentA");
        fs::path docs = keptDocuments("journal");
        writeReturningPlayer(
            docs, optIn ? json{{"machineConfigs",
                                {{"configs", {{"tournaments", {{"script", "scriptTournamentB"}}}}}}}}
                        : json::object());
        const int64_t appNow = eng::Clock::utcReadAsLocal(kClockUtc);
        json tournament = endedTournament(appNow, optIn ? 2.3 : 1.1);
        writeStoreFile(docs, StoreTournament::kFileName, tournament);
        fs::path killed, between;
        {
            Session s(docs, false);
            ASSERT_TRUE(s.h().waitUntil([&] { return s.overlayOpen(OverlayTournamentEnd::kName); }, 5000));
            EXPECT_EQ(s.game().get<TournamentEngine>().moduleName(),
                      optIn ? "scriptTournamentB" : "scriptTournamentA");
            auto* ov = dynamic_cast<OverlayTournamentEnd*>(s.h().engine().scenes().overlayScene());
            ASSERT_NE(ov, nullptr);
            EXPECT_EQ(ov->winnings(), 1700);
            const std::string id = "tournament:vellamire:" + std::to_string(appNow - 1000);
            json pending = pendingOf(s.run().readStore(StoreTable::kFileName));
            ASSERT_EQ(pending.size(), 1u);
            EXPECT_EQ(pending[0]["id"], id);
            EXPECT_EQ(pending[0]["amount"], 1700);
            EXPECT_EQ(s.run().readStore(StoreTournament::kFileName)["tournaments"]["vellamire"]["status"],
                      "waiting");
            killed = killedCopy(docs);
            // The exit between the two saves: the prize booked, the tournament store not yet saved.
            between = killedCopy(docs);
            writeStoreFile(between, StoreTournament::kFileName, tournament);
        }
        for (const fs::path& d : {docs, killed, between}) {
            SCOPED_TRACE(d == docs ? "quit" : d == killed ? "kill" : "kill between the two saves");
            restartAndPayOnce(d, 2700, [&](Session& again) {
                ASSERT_TRUE(again.h().waitUntil(
                    [&] { return again.overlayOpen(OverlayTournamentEnd::kName); }, 5000));
                auto* ov = dynamic_cast<OverlayTournamentEnd*>(again.h().engine().scenes().overlayScene());
                ASSERT_NE(ov, nullptr);
                EXPECT_EQ(ov->winnings(), 1700);
                EXPECT_EQ(ov->rank(), 1);
                ASSERT_TRUE(
                    again.h().waitUntil([&] { return ov->button() && ov->button()->isVisible(); }, 10000));
                eng::Box b = ov->button()->contentBounds();
                again.h().tap(b.x + b.w / 2, b.y + b.h / 2);
                again.h().advance(1500);
                EXPECT_FALSE(again.overlayOpen(OverlayTournamentEnd::kName)) << "one overlay, not two";
            });
        }
        for (const fs::path& d : {docs, killed, between})
            fs::remove_all(d);
    }
}

// A running tournament of 170, the player 170th with nothing yet, started 10 s ago.
json runningTournament(int64_t appNow) {
    json scores = json::array();
    for (int i = 1; i < 170; ++i)
        scores.push_back(json::array({i % 110 + 1, 0}));
    scores.push_back(json::array({"Your Score", 0}));
    json rec = {{"status", "running"},     {"userEnrolledIndex", 170}, {"startTime", appNow - 10},
                {"endTime", appNow + 290}, {"numOfPlayers", 170},      {"scores", scores},
                {"betAmount", 5},          {"lastUpdate", appNow - 10}};
    return {{"version", 1.1}, {"autoShow", 1}, {"tournaments", {{"vellamire", rec}}}};
}

double playerScoreIn(const json& tournamentStore) {
    for (const json& e : tournamentStore["tournaments"]["vellamire"]["scores"])
        if (e[0] == "Your Score") return e[1].get<double>();
    ADD_FAILURE() << "no player entry";
    return -1;
}

// A winning spin in a running tournament counts once towards the player's score, wherever an exit falls:
// before its result is known (neither its coins nor its score), while its win counts up (its coins saved,
// the tournament store not yet), or after the sequence (its coins still pending in the file, the
// tournament store saved with the spin).
TEST(CreditJournalRestart, TournamentScoreOfAWinningSpinCountsOnceWhereverTheExitFell) {
    fs::path docs = keptDocuments("journal");
    writeReturningPlayer(docs);
    writeStoreFile(docs, StoreTournament::kFileName,
                   runningTournament(eng::Clock::utcReadAsLocal(kClockUtc)));
    fs::path beforeBooking, countingUp, afterSequence;
    int64_t before = 0, coins = 0;
    double multiples = 0, scoreBefore = 0;
    {
        Session s(docs);
        ASSERT_EQ(s.game().get<TournamentEngine>().status(), "running");
        for (int i = 0; i < 60 && !s.machine().countingUp(); ++i) {
            scoreBefore = playerScoreIn(s.run().readStore(StoreTournament::kFileName));
            before = s.store().score() - s.store().betAmount();
            s.tapSpin();
            s.h().frames(2);
            if (!beforeBooking.empty()) fs::remove_all(beforeBooking);
            beforeBooking = killedCopy(docs);
            s.h().waitUntil([&] { return s.machine().countingUp() || s.idle(); }, 15000);
            if (!s.machine().countingUp()) s.waitIdle();
        }
        ASSERT_TRUE(s.machine().countingUp());
        s.h().advance(300);
        ASSERT_TRUE(s.machine().countingUp());
        coins = static_cast<int64_t>(s.machine().countCoins());
        multiples = s.machine().spinWin();
        ASSERT_GT(multiples, 0);
        countingUp = killedCopy(docs);
        ASSERT_TRUE(s.waitIdle());
        EXPECT_EQ(s.store().score(), before + coins);
        EXPECT_EQ(s.game().get<TournamentEngine>().self().score, scoreBefore + multiples);
        afterSequence = killedCopy(docs);
    }
    struct Case {
        const char* name;
        fs::path docs;
        int64_t balance;
        double score;
    };
    const Case cases[] = {
        {"quit", docs, before + coins, scoreBefore + multiples},
        {"kill before the booking", beforeBooking, before, scoreBefore},
        {"kill during the count-up", countingUp, before + coins, scoreBefore + multiples},
        {"kill after the sequence", afterSequence, before + coins, scoreBefore + multiples},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int start = 0; start < 2; ++start) {
            Session again(c.docs);
            EXPECT_EQ(again.store().score(), c.balance);
            EXPECT_TRUE(again.store().journal().pending().empty());
            EXPECT_EQ(again.game().get<TournamentEngine>().self().score, c.score);
            EXPECT_EQ(playerScoreIn(again.run().readStore(StoreTournament::kFileName)), c.score);
        }
    }
    for (const Case& c : cases)
        fs::remove_all(c.docs);
}

TEST(CreditJournalRestart, OutOfCreditsCoinsAreThereOnceTheQuestionIsAnswered) {
    fs::path docs = keptDocuments("journal");
    writeReturningPlayer(docs, {{"score", 0}});
    fs::path unanswered, answered;
    {
        Session s(docs);
        s.tapSpin();
        ASSERT_TRUE(s.h().waitUntil([&] { return s.h().engine().alerts().isOpen(); }, 5000));
        EXPECT_EQ(s.h().engine().alerts().title(), "Out of credits!");
        unanswered = killedCopy(docs);
        ASSERT_TRUE(s.h().engine().alerts().choose("Yes"));
        s.h().frames(2);
        EXPECT_EQ(s.store().score(), 10000);
        answered = killedCopy(docs);
    }
    {
        // Left with the question open: nothing was granted, and the question comes again.
        Session again(unanswered);
        EXPECT_EQ(again.store().score(), 0);
        again.tapSpin();
        EXPECT_TRUE(again.h().waitUntil([&] { return again.h().engine().alerts().isOpen(); }, 5000));
    }
    for (const fs::path& d : {docs, answered}) {
        SCOPED_TRACE(d == docs ? "quit" : "kill");
        Session again(d);
        EXPECT_EQ(again.store().score(), 10000);
        EXPECT_EQ(again.restoredLines(), 0u);
        json applied = again.run().readStore(StoreTable::kFileName)["creditJournal"]["applied"];
        ASSERT_EQ(applied.size(), 1u);
        EXPECT_EQ(applied[0].get<std::string>().rfind("outOfCredits:", 0), 0u);
    }
    for (const fs::path& d : {docs, unanswered, answered})
        fs::remove_all(d);
}

TEST(CreditJournalRestart, ABonusWheelLeftAfterItsStopPaysItsPrizeAndItsRunOfDaysOnceAtTheNextStart) {
    fs::path docs = keptDocuments("journal");
    writeReturningPlayer(docs, {{"consecutiveDays", 2}});
    fs::path killed;
    int64_t before = 0, prize = 0;
    {
        Session s(docs);
        before = s.store().score();
        OverlayWrapOptions o;
        o.isModal = true;
        o.fadeBackground = true;
        s.game().showOverlay(horizontalWheel::SceneBonus::kName, std::move(o));
        auto wheel = [&] {
            return dynamic_cast<horizontalWheel::SceneBonus*>(s.h().engine().scenes().overlayScene());
        };
        ASSERT_TRUE(s.h().waitUntil([&] { return wheel() && wheel()->lastWedge() != 0; }, 20000));
        prize = wheel()->total();
        const json saved = s.run().readStore(StoreTable::kFileName);
        json pending = pendingOf(saved);
        ASSERT_EQ(pending.size(), 2u);
        EXPECT_EQ(pending[0]["kind"], "bonusWheel");
        EXPECT_EQ(pending[0]["amount"], prize);
        EXPECT_EQ(pending[1]["kind"], "bonusWin");
        EXPECT_EQ(pending[1]["amount"], prize) << "x2 for a run of two days";
        EXPECT_EQ(saved["score"], before) << "nothing paid before the wheel closes";
        EXPECT_EQ(saved["bonusTimer"], s.game().appNow() + 10800) << "not offered again before its time";
        killed = killedCopy(docs);
    }
    for (const fs::path& d : {docs, killed}) {
        SCOPED_TRACE(d == docs ? "quit" : "kill");
        restartAndPayOnce(d, before + 2 * prize, [&](Session& again) {
            EXPECT_EQ(again.restoredLines(), 2u);
            const std::string coins = "+" + comma_value(static_cast<double>(prize)) + " coins ";
            EXPECT_EQ(again.toast(), coins + "from your bonus wheel\n" + coins + "from your run of days");
        });
    }
    fs::remove_all(docs);
    fs::remove_all(killed);
}

} // namespace
} // namespace vmtest
