// The tournament engine in play: the store's version reset, the spin target, idle rounds, a restart in
// the middle of a tournament, the seen and unseen ends, the corruption rebuild and switching tournaments
// off and on.
#include "tournamentFixture.h"

#include "engine/ui/Button.h"
#include "game/machine/coinCountUp.h"
#include "game/tournaments/tournamentSpinEntry.h"

namespace vmtest {
namespace {

// A missing key gives -1, so a range check such as spinsToOptIn >= 3 fails with a readable value
// instead of an exception. A key that holds text still throws in the conversion.
int64_t num(const json& j, const char* key) { return j.contains(key) ? j[key].get<int64_t>() : -1; }

// Total of every simulated player's score.
double rivalsTotal(const json& record) {
    // Score entries are pairs of name and score. Only the player's name is a string, so leaving
    // out the entries with a string name leaves the rivals.
    double sum = 0;
    for (const auto& e : record["scores"])
        if (!e[0].is_string()) sum += e[1].get<double>();
    return sum;
}

// A healthy record holds the player exactly once, so callers expect 1: a 0 means that a rebuild or
// start lost the player, a 2 that it added the player again.
int playerEntries(const json& record) {
    int n = 0;
    for (const auto& e : record["scores"])
        n += e[0].is_string() && e[0] == "Your Score";
    return n;
}

TEST_F(TournamentTest, FirstCheckResetsAStoreOfOtherRulesAndKeepsAutoShow) {
    struct Case {
        const char* what;
        std::optional<json> file;
        int64_t autoShow;
    };
    const std::vector<Case> cases = {
        {"first start", std::nullopt, 1},
        {"older rules, panel tucked away",
         json{{"version", 2.3},
              {"autoShow", 0},
              {"tournaments",
               {{"vellamire", {{"status", "running"}, {"endTime", 1}}},
                {"twoMachines", {{"status", "waiting"}}}}}},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case begins with an empty documents folder, so that a store saved by the case
        // before it cannot be read.
        std::filesystem::remove_all(m_documents);
        std::filesystem::create_directories(m_documents);
        if (c.file) writeTournamentStore(*c.file);
        auto& r = boot();
        if (!c.file) {
            // Booting alone writes a blank store with version 0. The rules version and the first
            // tournament record appear only when a machine is opened.
            json first = r.savedStore();
            EXPECT_EQ(first["version"], 0);
            EXPECT_EQ(first["autoShow"], 1);
            EXPECT_EQ(first["tournaments"], json::object());
        }
        r.openMachine();
        json saved = r.savedStore();
        // Both version 0 and version 2.3 end up at 1.1, so a store with a higher number is reset
        // as well as one with a lower number.
        EXPECT_DOUBLE_EQ(saved["version"].get<double>(), 1.1);
        EXPECT_EQ(saved["autoShow"], c.autoShow);
        // Only one record is left: twoMachines is gone, and the running vellamire of the old file
        // has been replaced by a waiting one.
        ASSERT_EQ(saved["tournaments"].size(), 1u) << saved.dump();
        const json& rec = saved["tournaments"]["vellamire"];
        EXPECT_EQ(rec["status"], "waiting");
        EXPECT_GE(num(rec, "spinsToOptIn"), 3);
        EXPECT_LE(num(rec, "spinsToOptIn"), 5);
        EXPECT_FALSE(r.panel().hasBase());
    }
}

// The target's spin starts a 300 s tournament at its end; the spin counter is not saved, so after a
// restart the full target is needed again.
TEST_F(TournamentTest, TheSpinTargetStartsATournamentAndACounterIsNotSaved) {
    auto& first = boot();
    first.openMachine();
    int64_t target = num(first.record(), "spinsToOptIn");
    int completions = 0;
    // One spin short of the target, so the tournament must still be waiting; the continuations are
    // counted to show that ordinary spins run theirs too.
    for (int i = 0; i < target - 1; ++i)
        first.spin(0, &completions);
    EXPECT_EQ(first.record()["status"], "waiting");
    EXPECT_EQ(completions, target - 1);

    auto& second = boot(RunSetup{first.utcNow() + 5, std::nullopt});
    second.openMachine();
    // The target itself comes back from the saved record. Only the progress towards it is lost,
    // which is why target - 1 further spins are again not enough.
    ASSERT_EQ(num(second.record(), "spinsToOptIn"), target);
    completions = 0;
    for (int i = 0; i < target - 1; ++i)
        second.spin(0, &completions);
    EXPECT_EQ(second.record()["status"], "waiting") << "the counter restarted from 0";
    second.spin(0, &completions);
    EXPECT_EQ(completions, target) << "every spin end's continuation runs once, at once";

    const json& rec = second.record();
    ASSERT_EQ(rec["status"], "running");
    EXPECT_FALSE(rec.contains("spinsToOptIn"));
    // The number of players is a multiple of ten from 150 to 200, and the score list has one entry
    // for each, the player included.
    int64_t players = num(rec, "numOfPlayers");
    EXPECT_GE(players, 150);
    EXPECT_LE(players, 200);
    EXPECT_EQ(players % 10, 0);
    EXPECT_EQ(static_cast<int64_t>(rec["scores"].size()), players);
    EXPECT_EQ(playerEntries(rec), 1);
    EXPECT_EQ(num(rec, "endTime") - num(rec, "startTime"), 300);
    // No round has been played since the start, so the first idle round falls due 15 s after
    // startTime.
    EXPECT_EQ(num(rec, "lastUpdate"), num(rec, "startTime"));
    EXPECT_GT(rivalsTotal(rec), 0) << "every simulated player starts with one simulated spin";
    // The new record must already be on disk at this point, because a restart can resume only what
    // was saved.
    EXPECT_EQ(second.savedStore()["tournaments"]["vellamire"], rec);

    auto& panel = second.panel();
    ASSERT_TRUE(panel.liveUp());
    EXPECT_EQ(panel.countdown()->text(), "05:00");
    // The prize grows with the number of players: the same rule gives 1700 for the 170 players of
    // the SeenEnd tests.
    EXPECT_EQ(panel.shownPrize(), vm::firstPrize(players, 10));
    EXPECT_EQ(panel.rows().size(), 3u);
}

TEST_F(TournamentTest, AnIdlePlayersRivalsAdvanceOneRoundEvery15Seconds) {
    auto& r = boot();
    r.openMachine();
    r.spinToStart();
    r.setIdle(true);
    int64_t start = num(r.record(), "startTime");
    std::vector<int64_t> updates;
    std::vector<double> totals{rivalsTotal(r.record())};
    // Steps of 250 ms are much finer than a round, so each new lastUpdate is seen and noted once.
    // The value from the start is skipped, and 50 s leaves room for three rounds, the fourth being
    // due at 60 s.
    while (r.now() < start + 50) {
        r.harness().advance(250);
        int64_t last = num(r.record(), "lastUpdate");
        if (last != start && (updates.empty() || updates.back() != last)) {
            updates.push_back(last);
            totals.push_back(rivalsTotal(r.record()));
            // The rows are refreshed with each round.
            auto* mine = r.panel().playerRow();
            ASSERT_NE(mine, nullptr);
            EXPECT_EQ(mine->place(), r.engine().self().place);
        }
    }
    EXPECT_EQ(updates, (std::vector<int64_t>{start + 15, start + 30, start + 45}));
    // Rivals only gain points, so their total may stay level between rounds but must not fall.
    EXPECT_TRUE(std::is_sorted(totals.begin(), totals.end()));
    EXPECT_EQ(r.panel().countdown()->text(),
              vm::TournamentPanel::clockText(num(r.record(), "endTime") - r.now()));
}

TEST_F(TournamentTest, ARestartInTheMiddleResumesWithCaughtUpScores) {
    auto& first = boot();
    first.openMachine();
    first.spinToStart();
    first.spin(5);
    json before = first.record();
    // The old stamp and the copy of the record are taken before the second boot, to be compared
    // with what the resumed run makes of them.
    int64_t lastBefore = num(before, "lastUpdate");
    int64_t restartUtc = first.utcNow() + 100;

    auto& second = boot(RunSetup{restartUtc, std::nullopt});
    second.openMachine();
    const json& rec = second.record();
    ASSERT_EQ(rec["status"], "running");
    // Catching up stamps the present moment, so the rounds just replayed are not due again.
    EXPECT_EQ(num(rec, "lastUpdate"), second.now());
    EXPECT_GE(second.now() - lastBefore, 100);
    // About seven rounds for every rival; the player keeps the 5 won before the restart.
    EXPECT_GT(rivalsTotal(rec), rivalsTotal(before));
    for (const auto& e : rec["scores"])
        if (e[0] == "Your Score") {
            EXPECT_EQ(e[1], 5);
        }
    ASSERT_TRUE(second.panel().liveUp());
    EXPECT_EQ(second.panel().countdown()->text(),
              vm::TournamentPanel::clockText(num(rec, "endTime") - second.now()));
    EXPECT_EQ(second.panel().playerRow()->place(), second.engine().self().place);
}

// A winning spin's entry kept in the game store with its win (the exit came before the spin's end had
// counted it) counts at the next start, once, and before the tournament is settled; one the tournament
// had counted already, or one of an earlier tournament, adds nothing.
TEST_F(TournamentTest, ASpinLeftBeforeItsEndCountsOnceAtTheNextStart) {
    struct Case {
        const char* what;
        bool countedBeforeExit;
        bool otherTournament;
        bool damaged;
        int64_t awaySeconds;
        double expected;
    };
    // The player has 5 points before the kept spin, which is worth 7, so a spin that counts gives
    // 12 and one that is dropped leaves 5. A tournament lasts 300 s: after 20 s away it is still
    // running, after 400 s it is over.
    const Case cases[] = {
        {"left during its count-up", false, false, false, 20, 12},
        {"left during its count-up, back after the end", false, false, false, 400, 12},
        {"left after the tournament counted it", true, false, false, 20, 12},
        {"another tournament has started since", false, true, false, 20, 5},
        {"a damaged entry", false, false, true, 20, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(m_documents);
        std::filesystem::create_directories(m_documents);
        // Equal lower and upper bounds fix the number of players at 170, so each case plays
        // against a field of the same size.
        auto& first = boot(RunSetup{kClockUtc, json{{"numOfPlayers", {170, 170}}}});
        first.openMachine();
        first.spinToStart();
        first.spin(5);
        // The next spin wins 7: its entry is saved with its win, as the machine does when the payout
        // begins.
        first.send("spinReels");
        // The engine builds the entry while the tournament runs, and the test then stores it by
        // hand, as a spin that is paying out but has not ended.
        vm::Value entry = first.send("spinEntry", vm::Value::record({{"totalWon", 7}}));
        ASSERT_TRUE(entry.isRecord());
        json kept = entry.toJson();
        // The points turn from a number into text, which must cause the entry to be dropped and
        // not converted.
        if (c.damaged) kept["add"] = "7";
        vm::TournamentSpinEntry::keep(first.game().store(), kept);
        first.game().store().save();
        // The spin's end counts the 7 although the entry was saved earlier, so the next start must
        // recognise it: the score stays 12 and does not become 19.
        if (c.countedBeforeExit) first.spin(7);
        if (c.otherTournament) {
            // Moving the saved startTime by one second is enough to make this a different
            // tournament from the one the entry was made for.
            json saved = first.savedStore();
            saved["tournaments"]["vellamire"]["startTime"] =
                num(saved["tournaments"]["vellamire"], "startTime") - 1;
            writeTournamentStore(saved);
        }
        const int64_t back = first.utcNow() + c.awaySeconds;
        // The second start uses the same clock time as the first. An entry that was still kept
        // after being counted would now raise 12 to 19.
        for (int start = 0; start < 2; ++start) {
            auto& again = boot(RunSetup{back, json{{"numOfPlayers", {170, 170}}}});
            again.openMachine();
            // The message is expected at the first start only, when the damaged entry is met and
            // dropped.
            if (c.damaged && start == 0) {
                EXPECT_EQ(again.countLogged("Tournament: dropped a damaged tournamentSpin"), 1u);
            }
            if (c.awaySeconds < 300) {
                EXPECT_EQ(again.record()["status"], "running");
                // After the long absence the first start has already settled the tournament, so
                // the score is checked then and not at the second start.
                EXPECT_EQ(again.engine().self().score, c.expected);
            } else if (start == 0) {
                // Settled on return, with the spin among the player's points.
                EXPECT_EQ(again.record()["status"], "waiting");
                EXPECT_EQ(again.engine().self().score, c.expected);
            }
        }
    }
}

class SeenEnd : public TournamentTest {
  protected:
    // A 170-player tournament in which the player wins far ahead of everyone, played to its end with
    // the player spinning: the processing cover is up and its countdown has run out.
    TournamentRun& playToProcessedEnd() {
        auto& r = boot(RunSetup{kClockUtc, json{{"numOfPlayers", {170, 170}}}});
        r.openMachine();
        r.spinToStart();
        // A win of a million points puts the player far beyond the simulated rivals, so first
        // place does not depend on their random scores.
        r.spin(1e6);
        EXPECT_EQ(r.engine().self().place, 1);
        r.setIdle(false);
        int64_t end = num(r.record(), "endTime");
        r.runUntil(end - 15);
        EXPECT_FALSE(r.panel().blinking());
        r.runUntil(end - 5);
        EXPECT_TRUE(r.panel().blinking()) << "the last 10 seconds blink";
        r.runUntil(end + 1);
        EXPECT_TRUE(r.panel().processingUp());
        EXPECT_TRUE(r.panel().indicatorTurning());
        EXPECT_EQ(r.panel().countdown()->text(), "--:--");
        r.runUntil(r.now() + 11);
        EXPECT_EQ(r.record()["status"], "running") << "the stop waits for the end of the spin";
        // Taken before the closing spin, so that tests can check the payment as a difference from
        // this balance.
        m_coins = r.game().store().score();
        return r;
    }
    int64_t m_coins = 0;
};

TEST_F(SeenEnd, FirstOf170WinsAPrizeOf1700PaidWhenCollected) {
    auto& r = playToProcessedEnd();
    int completions = 0;
    // This spin's end lets the tournament stop. Its continuation is held back while the overlay is
    // up, so completions stays at 0 until the prize is collected.
    r.spin(0, &completions);
    EXPECT_EQ(r.record()["status"], "finished");
    EXPECT_TRUE(r.panel().endUp());
    EXPECT_EQ(r.panel().rows().at(0)->place(), 1);
    // The target is now the start of the next tournament, between three and five minutes away.
    int64_t wait = *r.engine().countdownTarget() - r.now();
    EXPECT_GE(wait, 180);
    EXPECT_LE(wait, 300);
    r.harness().frames(2);
    auto* overlay = r.endOverlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->prizeForm());
    EXPECT_EQ(overlay->rank(), 1);
    EXPECT_EQ(overlay->placeText(), "1st");
    // The prize is ten coins for each of the 170 players.
    EXPECT_EQ(overlay->winnings(), 1700);
    EXPECT_EQ(completions, 0) << "the machine waits for the player to collect";

    // COLLECT shows only once the count-up shows the whole prize.
    auto* count = overlay->countUp();
    auto* collect = overlay->button();
    ASSERT_TRUE(count && collect);
    bool sawCounting = false;
    // The limit of 400 frames makes a button that does not appear a failed check and not an
    // endless loop. Values strictly between 0 and 1700 prove that the number really counted up.
    for (int i = 0; i < 400 && !collect->isVisible(); ++i) {
        sawCounting = sawCounting || (count->shown() > 0 && count->shown() < 1700);
        r.harness().frames(1);
    }
    EXPECT_TRUE(sawCounting);
    ASSERT_TRUE(collect->isVisible());
    EXPECT_EQ(count->text(), "1,700");
    EXPECT_EQ(r.game().store().score(), m_coins) << "nothing is paid before the overlay closes";

    r.tapCentre(*collect);
    r.harness().advance(1000);
    EXPECT_EQ(r.endOverlay(), nullptr);
    EXPECT_EQ(r.game().store().score(), m_coins + 1700);
    // The payment must reach the saved store too, or a restart would lose it.
    EXPECT_EQ(r.savedStoreTable()["score"], m_coins + 1700);
    EXPECT_EQ(completions, 1);
    std::vector<std::string> asked;
    for (const auto& h : r.hud)
        if (h != "showOverlay" && h != "hideOverlay") asked.push_back(h); // the overlay wrapper's own
    EXPECT_EQ(asked, (std::vector<std::string>{"hide", "show", "update:score"}));
    EXPECT_EQ(r.hudNumbers, std::vector<int64_t>{m_coins + 1700});
    // The plain overlay closes itself after 5 s. Waiting longer than that shows that no late close
    // pays the prize or runs the continuation a second time.
    r.harness().advance(6000);
    EXPECT_EQ(r.game().store().score(), m_coins + 1700);
    EXPECT_EQ(completions, 1);
}

TEST_F(SeenEnd, TheNextTournamentClosesAnUncollectedOverlayAndPaysIt) {
    auto& r = playToProcessedEnd();
    int completions = 0;
    r.spin(0, &completions);
    r.harness().frames(2);
    ASSERT_NE(r.endOverlay(), nullptr);
    // With the player idle there is no spin to wait for, so the next tournament can start as soon
    // as the countdown runs out.
    r.setIdle(true);
    r.runUntil(*r.engine().countdownTarget() + 1);
    r.harness().advance(1000);
    EXPECT_EQ(r.record()["status"], "running");
    EXPECT_TRUE(r.panel().liveUp());
    EXPECT_EQ(r.endOverlay(), nullptr);
    // The prize is paid and the held continuation runs although COLLECT was not tapped: closing
    // the overlay does both, whoever closes it.
    EXPECT_EQ(r.game().store().score(), m_coins + 1700);
    EXPECT_EQ(completions, 1);
}

TEST_F(SeenEnd, AFourthPlaceShowsNoOverlayAndTheNextStartsWhenTheWaitEndsIdle) {
    auto& r = playToProcessedEnd();
    // Fourth is the first place without a prize. After an end seen at the machine such a place
    // brings up no overlay, so the continuation runs at once; the unseen end below does show one
    // for seventh place.
    r.placePlayer(4, 1e6);
    int completions = 0;
    r.spin(0, &completions);
    EXPECT_EQ(r.engine().self().place, 4);
    EXPECT_EQ(completions, 1);
    r.harness().frames(2);
    EXPECT_EQ(r.endOverlay(), nullptr);
    r.setIdle(true);
    r.runUntil(*r.engine().countdownTarget() + 1);
    EXPECT_EQ(r.record()["status"], "running");
}

TEST_F(TournamentTest, AnUnseenEndSettlesOnReturnAndThePlainOverlayClosesItselfAfter5s) {
    auto& r = boot();
    r.openMachine();
    r.spinToStart();
    r.spin(1000);
    // Six rivals far ahead: the player ends 7th.
    r.placePlayer(7, 1000);
    // Leaving the machine takes the panel down, and the clock then passes the end with nobody
    // there, so the settling is left to the return.
    r.send("destroy");
    EXPECT_FALSE(r.panel().hasBase());
    int64_t end = num(r.record(), "endTime");
    r.runUntil(end + 100);
    // Read before the return, to show at the end that the plain overlay pays nothing.
    int64_t coins = r.game().store().score();

    int completions = 0;
    r.reenter(&completions);
    const json& rec = r.record();
    EXPECT_EQ(rec["status"], "waiting");
    // After a tournament has been played the target is 10 to 20 spins, higher than the 3 to 5 of a
    // fresh store.
    EXPECT_GE(num(rec, "spinsToOptIn"), 10);
    EXPECT_LE(num(rec, "spinsToOptIn"), 20);
    EXPECT_FALSE(r.panel().hasBase());
    r.harness().frames(2);
    auto* overlay = r.endOverlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_FALSE(overlay->prizeForm());
    EXPECT_EQ(overlay->placeText(), "7th");
    ASSERT_TRUE(overlay->button() && overlay->button()->isVisible());
    EXPECT_EQ(overlay->button()->id(), "CONTINUE");
    EXPECT_EQ(completions, 0);
    // Just short of the 5 s after which the overlay closes itself, so it must still be the same
    // one; the next 1.5 s cover the close and its transition.
    r.harness().advance(4700);
    EXPECT_EQ(r.endOverlay(), overlay);
    r.harness().advance(1500);
    EXPECT_EQ(r.endOverlay(), nullptr);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(r.game().store().score(), coins);
}

TEST_F(TournamentTest, ContinueClosesOnceAndTheLaterSelfCloseLeavesOtherOverlaysAlone) {
    auto& r = boot();
    r.openMachine();
    r.spinToStart();
    r.placePlayer(7, 1000);
    r.send("destroy");
    r.runUntil(num(r.record(), "endTime") + 1);
    int completions = 0;
    r.reenter(&completions);
    r.harness().frames(2);
    auto* overlay = r.endOverlay();
    ASSERT_NE(overlay, nullptr);
    r.harness().advance(1000);
    // Tapped after about one second, which leaves the timer for the self-close still due some four
    // seconds later.
    r.tapCentre(*overlay->button());
    r.harness().advance(1000);
    EXPECT_EQ(r.endOverlay(), nullptr);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(r.hudCount("show"), 1);
    EXPECT_EQ(r.hudCount("update:score"), 0) << "no prize, no score update";

    // Another overlay takes the place of the closed one, and the clock then passes the old timer's
    // time. The timer must neither close this overlay nor run the continuation again.
    r.game().showOverlay("testOverlay");
    r.harness().advance(6000);
    EXPECT_EQ(r.game().currentOverlay(), "testOverlay");
    EXPECT_EQ(r.game().engine().scenes().overlayName(), "testOverlay");
    EXPECT_EQ(completions, 1);
}

// While suspended the clock stands; on resume at the machine the rounds missed are caught up at once.
TEST_F(TournamentTest, ResumeCatchesUpWhatTheSuspensionMissed) {
    auto& r = boot();
    r.openMachine();
    r.spinToStart();
    r.setIdle(true);
    auto& input = r.game().engine().input();
    // Stamp and text are noted after the suspension. The clock then moves 61 s, in which four
    // rounds of 15 s would have been due, and neither may change.
    input.systemEvent(eng::kApplicationSuspend);
    int64_t stamp = num(r.record(), "lastUpdate");
    std::string shown = r.panel().countdown()->text();
    r.runUntil(r.now() + 61);
    EXPECT_EQ(num(r.record(), "lastUpdate"), stamp);
    EXPECT_EQ(r.panel().countdown()->text(), shown);
    input.systemEvent(eng::kApplicationResume);
    // The scores are caught up within the resume event itself, before a frame is drawn; the
    // countdown text is read only after the next frame.
    EXPECT_EQ(num(r.record(), "lastUpdate"), r.now());
    r.harness().frames(1);
    EXPECT_EQ(r.panel().countdown()->text(),
              vm::TournamentPanel::clockText(num(r.record(), "endTime") - r.now()));

    // Away from the machine nothing comes back by itself.
    r.send("destroy");
    input.systemEvent(eng::kApplicationSuspend);
    r.runUntil(r.now() + 30);
    input.systemEvent(eng::kApplicationResume);
    r.harness().frames(2);
    EXPECT_FALSE(r.panel().hasBase());
}

// A running record without lastUpdate is rebuilt once; catch-ups then stay off for the run while spin
// ends still count.
TEST_F(TournamentTest, ACorruptRecordIsRebuiltAndCatchUpsStopUntilRestart) {
    auto& first = boot();
    first.openMachine();
    first.spinToStart();
    // The record is damaged in the running engine and saved at once, so the next boot reads a
    // tournament that runs but does not say when it was last updated.
    first.record().erase("lastUpdate");
    first.game().tournamentStore().save();
    int64_t later = first.utcNow() + 40;

    auto& r = boot(RunSetup{later, std::nullopt});
    r.openMachine();
    EXPECT_TRUE(r.logged("NOTICE: tournament data corruption detected"));
    EXPECT_TRUE(r.logged("Tournament data corruption detected, attempting to rebuild. Please restart app."));
    json saved = r.savedStore()["tournaments"]["vellamire"];
    // The rebuilt record is already saved with the present time, so a further restart finds a
    // complete record and has no reason to rebuild it again.
    EXPECT_EQ(num(saved, "lastUpdate"), r.now());
    EXPECT_EQ(playerEntries(saved), 1);
    for (const auto& e : saved["scores"])
        if (e[0] == "Your Score") {
            EXPECT_EQ(e[1], 0);
        }

    r.setIdle(true);
    int64_t stamp = num(r.record(), "lastUpdate");
    // The 17 s include a point where an idle round would be due. The stamp stays put and the log
    // shows that the update was turned away.
    r.runUntil(r.now() + 17);
    EXPECT_EQ(num(r.record(), "lastUpdate"), stamp);
    EXPECT_TRUE(r.logged("TOURNAMENT SCORES ARE ALREADY UPDATING"));
    // Spin ends take another path than the idle rounds: the rebuilt score of 0 becomes 7.
    r.spin(7);
    for (const auto& e : r.record()["scores"])
        if (e[0] == "Your Score") {
            EXPECT_EQ(e[1], 7);
        }
}

// A damaged time in a running record means a rebuild at start-up, never a catch-up of
// millions of rounds from a time the tournament never saw.
TEST_F(TournamentTest, ADamagedTimeIsRebuiltNotReplayed) {
    struct Case {
        const char* key;
        json value;
        bool rebuilt;
    };
    // The values cover a wrong type, zero, a negative time and times far in the future. The value
    // 1e300 does not even fit a 64-bit integer, so it has to be refused before it is converted.
    const Case cases[] = {
        {"lastUpdate", "yesterday", true},
        {"lastUpdate", 0, true},
        {"lastUpdate", -86400, true},
        {"lastUpdate", 9007199254740994LL, true},
        {"lastUpdate", 1e300, true},
        // The start is damaged too and the last update gone: nothing is replayed from the start.
        {"startTime", -1000000000000LL, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value.dump());
        std::filesystem::remove_all(m_documents);
        std::filesystem::create_directories(m_documents);
        auto& first = boot();
        first.openMachine();
        first.spinToStart();
        // With lastUpdate gone, the start would be the only time left to count rounds from. This
        // case therefore expects no rebuild message, only that no rounds are replayed from the
        // damaged start.
        if (std::string(c.key) == "startTime") first.record().erase("lastUpdate");
        first.record()[c.key] = c.value;
        first.game().tournamentStore().save();

        auto& r = boot(RunSetup{first.utcNow() + 40, std::nullopt});
        r.openMachine();
        EXPECT_EQ(r.logged("NOTICE: tournament data corruption detected"), c.rebuilt);
        json saved = r.savedStore()["tournaments"]["vellamire"];
        if (c.rebuilt) {
            // The stamp must be the time of this boot, which shows that the damaged value was
            // replaced and not carried along.
            EXPECT_EQ(num(saved, "lastUpdate"), r.now());
        }
        // Three rounds of 15 s were due at most: no rival's score grew beyond what a few spins pay.
        EXPECT_LT(rivalsTotal(saved), 1e9);
    }
}

TEST_F(TournamentTest, SwitchingOffRemovesTheTournamentAndSwitchingOnResetsTheStore) {
    auto& r = boot();
    r.openMachine();
    // A second record is planted in the store to show the difference between the two switches:
    // switching off empties only the current tournament, switching on clears the others as well.
    r.store()["tournaments"]["twoMachines"] = {{"status", "waiting"}, {"spinsToOptIn", 4}};
    r.spinToStart();
    ASSERT_TRUE(r.panel().liveUp());
    r.send("disable");
    EXPECT_FALSE(r.panel().hasBase());
    // The key stays with an empty object as its value, which is also what a spin in the disabled
    // state must leave behind.
    EXPECT_EQ(r.savedStore()["tournaments"]["vellamire"], json::object());
    int completions = 0;
    // The engine is off, so the spin's 3 points go nowhere, but the machine still waits for the
    // continuation and must get it.
    r.spin(3, &completions);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(r.record(), json::object());

    r.send("enable");
    json saved = r.savedStore();
    EXPECT_FALSE(saved["tournaments"].contains("twoMachines")) << "the whole store starts afresh";
    EXPECT_EQ(saved["tournaments"]["vellamire"]["status"], "waiting");
}

// The continuation handed to the engine runs once whatever the engine does with it.
TEST_F(TournamentTest, OnCompleteRunsOnceWhenThereIsNothingToDo) {
    auto& r = boot();
    int completions = 0;
    // Each call builds a new record with its own callback, and all of them add to the same
    // counter, so a continuation that ran twice or not at all would upset the total.
    auto counted = [&] {
        return vm::Value::record({{"onComplete", vm::Value(vm::Callback([&](const vm::Value&) {
                                       ++completions;
                                       return vm::Value();
                                   }))}});
    };
    r.send("spinEnded", counted()); // before any machine was opened: disabled
    r.send("checkStatus", counted());
    r.send("anUnknownIntent", counted());
    // The setting is turned off before the machine is opened, so opening it does not enable the
    // engine and no record is created.
    r.game().store().setSetting("tournaments", false);
    r.openMachine();
    EXPECT_FALSE(r.engine().enabled());
    r.send("spinEnded", counted());
    r.send("checkStatus", counted());
    // Three continuations come from before the machine was opened, the unknown intent among them,
    // and two from after it.
    EXPECT_EQ(completions, 5);
    EXPECT_EQ(r.record(), json::object()) << "a disabled engine leaves the store alone";
}

} // namespace
} // namespace vmtest
