// The opt-in rules in play: the offer and its sign-up numbers, opting in and the start, an offer that
// lapses, the offer after a seen end, a restart while opted in, damaged opt-in records, switching
// tournaments off and on, and the prize of a seen end kept once across a quit.
#include "tournamentFixture.h"

#include "engine/core/Clock.h"
#include "game/services/utilityAnalytics.h"
#include "game/tournaments/scriptTournamentB.h"
#include "game/tournaments/tournamentEvents.h"

namespace vmtest {
namespace {

int64_t numberOf(const json& j, const char* key) { return j.contains(key) ? j[key].get<int64_t>() : -1; }

class OptIn : public TournamentTest {
  protected:
    // The opt-in rules with 170 players and an offer that waits exactly 60 s.
    static json section(json extra = json::object()) {
        json s = {
            {"script", "scriptTournamentB"}, {"numOfPlayers", {170, 170}}, {"initOptInWaitTime", {60, 60}}};
        for (auto& [k, v] : extra.items())
            s[k] = v;
        return s;
    }
    TournamentRun& bootB(int64_t clockUtc = kClockUtc, json extra = json::object()) {
        auto& r = boot(RunSetup{clockUtc, section(std::move(extra))});
        EXPECT_EQ(r.engine().moduleName(), "scriptTournamentB");
        return r;
    }
    // How many analytics events of that name the run sent (with that value, when given).
    static int sent(TournamentRun& r, const std::string& name, std::optional<double> value = {}) {
        int n = 0;
        for (const vm::AnalyticsEvent& e : r.game().analytics().recording()->events())
            n += e.name == name && (!value || e.value.asNumber() == *value);
        return n;
    }
    static vm::ScriptTournamentB& rules(TournamentRun& r) {
        return dynamic_cast<vm::ScriptTournamentB&>(r.engine());
    }
    // Spins until the spin target brings the offer; answers the app time it was made.
    int64_t spinToOffer(TournamentRun& r) {
        for (int i = 0; i < 30 && !r.panel().availableUp(); ++i)
            r.spin();
        EXPECT_TRUE(r.panel().availableUp());
        return r.now();
    }
    // A new player's documents for the next case of a table.
    void wipe() {
        m_run.reset();
        std::filesystem::remove_all(m_documents);
        std::filesystem::create_directories(m_documents);
    }
    void tapOptIn(TournamentRun& r) {
        auto* button = r.panel().optInButton();
        ASSERT_NE(button, nullptr);
        r.tapCentre(*button);
        r.harness().frames(1);
    }
    static std::vector<std::string> block(const std::string& count, const std::string& first,
                                          const std::string& second, const std::string& third) {
        return {"Users Entered", count, "1st " + first, "2nd " + second, "3rd " + third};
    }
};

// 170 players and 60 s: two users a second, one step as the offer is made. Opting in after 30 s, with
// 62 entered, gives entry 63; the count goes on in the opted-in display up to all 170 in the last
// second, and the start turns the entry list into the score list.
TEST_F(OptIn, TheOfferCountsUsersInAndTheEntryNumberFollowsThem) {
    auto& r = bootB();
    r.openMachine();
    EXPECT_EQ(r.store()["version"], 2.3);
    const int64_t offered = spinToOffer(r);
    const int64_t start = offered + 60;
    EXPECT_EQ(rules(r).offerPlayers(), 170);
    EXPECT_EQ(rules(r).signUpStep(), 2);
    EXPECT_EQ(r.panel().countdownKind(), vm::CountdownKind::Avail);
    EXPECT_EQ(r.panel().countdown()->text(), "01:00");
    EXPECT_EQ(r.panel().signUpLines(), block("2 of 220", "0", "0", "0"));
    EXPECT_TRUE(r.record().contains("spinsToOptIn")) << "an offer is not saved";

    r.runUntil(offered + 30);
    EXPECT_EQ(r.panel().signUpLines(), block("62 of 220", "600", "300", "200"));
    tapOptIn(r);
    EXPECT_EQ(sent(r, "Tournament:Opted-In", 1), 1);
    ASSERT_TRUE(r.panel().optedInUp());
    EXPECT_FALSE(r.panel().availableUp());
    EXPECT_EQ(r.panel().playerRow()->placeText(), "63");
    EXPECT_EQ(r.panel().playerRow()->scoreText(), "Enrolled");

    json saved = r.savedStore()["tournaments"]["vellamire"];
    EXPECT_EQ(saved["status"], "waiting");
    EXPECT_FALSE(saved.contains("spinsToOptIn"));
    EXPECT_FALSE(saved.contains("scores"));
    EXPECT_EQ(numberOf(saved, "optedInTime"), offered + 30);
    EXPECT_EQ(numberOf(saved, "userEnrolledIndex"), 63);
    EXPECT_EQ(numberOf(saved, "startTime"), start);
    EXPECT_EQ(numberOf(saved, "endTime"), start + 300);
    EXPECT_EQ(numberOf(saved, "numOfPlayers"), 170);
    ASSERT_EQ(saved["chosenPlayers"].size(), 170u);
    for (size_t i = 0; i < 170; ++i)
        EXPECT_EQ(saved["chosenPlayers"][i][0] == "Your Score", i == 62) << i;

    // A spin while waiting neither starts nor counts anything.
    int completions = 0;
    r.spin(5, &completions);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(r.panel().optedInUp());

    r.runUntil(start - 1);
    EXPECT_EQ(r.panel().signUpLines(), block("170 of 220", "1,700", "900", "600"));
    r.runUntil(start + 1);
    ASSERT_EQ(r.record()["status"], "running") << "idle at the start: it starts at once";
    EXPECT_TRUE(r.panel().liveUp());
    EXPECT_FALSE(r.record().contains("chosenPlayers"));
    EXPECT_EQ(r.record()["scores"].size(), 170u);
    EXPECT_EQ(r.panel().shownPrize(), 1700);
}

// An offer the player lets run out lapses at its end, even in the middle of a spin, and the next one
// needs the missed number of spins. A start that comes during a spin waits under the idle cover for
// the end of that spin.
TEST_F(OptIn, ALapsedOfferNeedsTheMissedSpinsAndAStartMidSpinWaitsForItsEnd) {
    auto& r = bootB();
    r.openMachine();
    int64_t offered = spinToOffer(r);
    r.setIdle(false);
    r.runUntil(offered + 61);
    EXPECT_FALSE(r.panel().hasBase());
    ASSERT_EQ(r.record()["status"], "waiting");
    EXPECT_GE(numberOf(r.record(), "spinsToOptIn"), 10);
    EXPECT_LE(numberOf(r.record(), "spinsToOptIn"), 20);
    EXPECT_EQ(r.engine().spinCounter(), 0);

    r.setIdle(true);
    offered = spinToOffer(r);
    tapOptIn(r);
    r.setIdle(false);
    r.runUntil(offered + 61);
    EXPECT_TRUE(r.panel().idleCoverUp());
    EXPECT_EQ(r.record()["status"], "waiting");
    int completions = 0;
    r.spin(0, &completions);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(r.record()["status"], "running");
    EXPECT_TRUE(r.panel().liveUp());
    EXPECT_FALSE(r.panel().idleCoverUp());
}

// A restart while opted in brings the opted-in display back with the same entry number and the
// countdown that is left; the count is rebuilt from the time since opting in, never above the players.
// A restart after the whole tournament passed settles it as an end nobody saw.
TEST_F(OptIn, ARestartWhileOptedInResumesOrSettlesTheTournament) {
    struct Case {
        const char* what;
        int64_t later; // seconds after the opt-in
        std::string count;
    } cases[] = {
        {"20 s later", 20, "100 of 220"}, // step 170 / 30 = 5: 5 x 19, and one step as it shows
        {"29 s later", 29, "170 of 220"}, // the last second: every place taken
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        wipe();
        auto& first = bootB();
        first.openMachine();
        const int64_t offered = spinToOffer(first);
        first.runUntil(offered + 30);
        tapOptIn(first);
        const int64_t optedUtc = first.utcNow();

        auto& second = bootB(optedUtc + c.later);
        second.openMachine();
        ASSERT_TRUE(second.panel().optedInUp());
        EXPECT_EQ(second.panel().playerRow()->placeText(), "63");
        EXPECT_EQ(second.panel().countdown()->text(), vm::TournamentPanel::clockText(30 - c.later));
        EXPECT_EQ(rules(second).signUpStep(), 5);
        EXPECT_EQ(second.panel().signUpLines()[1], c.count);
    }

    wipe();
    auto& first = bootB();
    first.openMachine();
    spinToOffer(first);
    tapOptIn(first);
    auto& away = bootB(first.utcNow() + 60 + 300 + 100);
    away.openMachine();
    away.harness().frames(2);
    EXPECT_EQ(away.record()["status"], "waiting");
    EXPECT_GE(numberOf(away.record(), "spinsToOptIn"), 10) << "an unseen end: the missed number of spins";
    ASSERT_NE(away.endOverlay(), nullptr) << "autoShow is on";
    EXPECT_EQ(sent(away, "Tournament:User Rank"), 1);
}

// Damaged opt-in records: each gets a log line; what can be filled in is, and the entry is kept; a
// record whose start is no usable time is dropped for the normal spin target. Nothing crashes.
TEST_F(OptIn, ADamagedOptInRecordIsFilledInOrDropped) {
    struct Case {
        const char* what;
        std::vector<const char*> drop; // fields removed from a sound record
        json set;                      // fields overwritten
        const char* logged;
        bool kept;
        int64_t startIn = 20; // seconds from now to the start
    } cases[] = {
        {"no numOfPlayers", {"numOfPlayers"}, {}, "no usable numOfPlayers", true},
        {"no entry list", {"chosenPlayers"}, {}, "no usable chosenPlayers", true},
        {"no entry number", {"userEnrolledIndex"}, {}, "no usable userEnrolledIndex", true},
        {"no end", {"endTime"}, {}, "no usable endTime", true},
        {"no opt-in time", {"optedInTime"}, {}, "no usable optedInTime", true},
        {"players as text", {}, {{"numOfPlayers", "many"}}, "no usable numOfPlayers", true},
        {"an entry list of the wrong size",
         {},
         {{"chosenPlayers", json::array({json::array({"Your Score", 0})})}},
         "no usable chosenPlayers",
         true},
        {"a start as text", {}, {{"startTime", "soon"}}, "has no usable startTime", false},
        {"a start at 0", {}, {{"startTime", 0}}, "has no usable startTime", false},
        {"a start a year ahead", {}, {}, "has no usable startTime", false, 365 * 86400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        wipe();
        const int64_t appNow = eng::Clock::utcReadAsLocal(kClockUtc);
        json chosen = json::array();
        for (int i = 1; i <= 170; ++i)
            chosen.push_back(i == 63 ? json::array({"Your Score", 0}) : json::array({i % 110 + 1, 0}));
        json rec = {{"status", "waiting"},
                    {"optedInTime", appNow - 10},
                    {"userEnrolledIndex", 63},
                    {"startTime", appNow + c.startIn},
                    {"endTime", appNow + c.startIn + 300},
                    {"numOfPlayers", 170},
                    {"chosenPlayers", chosen}};
        for (const char* f : c.drop)
            rec.erase(f);
        for (auto& [k, v] : c.set.items())
            rec[k] = v;
        writeTournamentStore({{"version", 2.3}, {"autoShow", 1}, {"tournaments", {{"vellamire", rec}}}});
        auto& r = bootB();
        int completions = 0;
        r.openMachine();
        r.reenter(&completions);
        EXPECT_EQ(completions, 1);
        EXPECT_EQ(r.countLogged(c.logged), 1u);
        EXPECT_EQ(r.record()["status"], "waiting");
        if (!c.kept) {
            EXPECT_TRUE(r.record().contains("spinsToOptIn"));
            EXPECT_FALSE(r.panel().hasBase());
            continue;
        }
        ASSERT_TRUE(r.panel().optedInUp());
        json saved = r.savedStore()["tournaments"]["vellamire"];
        const int64_t players = numberOf(saved, "numOfPlayers");
        EXPECT_GE(players, 3);
        EXPECT_LE(players, 200);
        EXPECT_EQ(saved["chosenPlayers"].size(), static_cast<size_t>(players));
        EXPECT_EQ(saved["chosenPlayers"][numberOf(saved, "userEnrolledIndex") - 1][0], "Your Score");
        EXPECT_GT(numberOf(saved, "endTime"), numberOf(saved, "startTime"));
        EXPECT_LT(numberOf(saved, "optedInTime"), numberOf(saved, "startTime"));
        // And the tournament it holds is played.
        r.runUntil(numberOf(saved, "startTime") + 1);
        EXPECT_EQ(r.record()["status"], "running");
        EXPECT_EQ(r.record()["scores"].size(), static_cast<size_t>(players));
    }
}

// A machine without tournamentSetup: a log line, the panel at the left edge under the HUD bar, and the
// offer works as on any machine.
TEST_F(OptIn, AMachineWithoutTournamentSetupGetsThePanelsUsualPlace) {
    auto& r = bootB();
    auto bare = std::make_shared<vm::MachineConfig>(*vellamire());
    bare->tournamentSetup.reset();
    r.game().vars().set("machineName", std::string("vellamire"));
    r.setIdle(true);
    r.send("init", vm::Value::record({{"cfgMachineFile", vm::Value::any(vm::MachinePtr(bare))}}));
    r.send("checkStatus");
    EXPECT_EQ(r.countLogged("has no tournamentSetup"), 1u);
    EXPECT_EQ(r.engine().settings().x, vm::TournamentSettings::kDefaultX);
    EXPECT_EQ(r.engine().settings().y, vm::TournamentSettings::kDefaultY);
    spinToOffer(r);
    EXPECT_EQ(r.panel().base()->x(), vm::TournamentSettings::kDefaultX);
    EXPECT_EQ(r.panel().base()->y(), vm::TournamentSettings::kDefaultY);
}

// The settings screen's switch works on the opt-in rules in each of their states: off removes the panel
// and the record, on starts the whole store afresh at this rules' version.
TEST_F(OptIn, SwitchingOffAndOnFromTheOfferOrAnOptIn) {
    for (bool optedIn : {false, true}) {
        SCOPED_TRACE(optedIn ? "opted in" : "offer");
        wipe();
        auto& r = bootB();
        r.openMachine();
        spinToOffer(r);
        if (optedIn) tapOptIn(r);
        vm::tournament::disable(r.game().bus());
        EXPECT_FALSE(r.panel().hasBase());
        EXPECT_EQ(r.savedStore()["tournaments"]["vellamire"], json::object());
        int completions = 0;
        r.spin(3, &completions);
        EXPECT_EQ(completions, 1);
        r.runUntil(r.now() + 90);
        EXPECT_EQ(r.record(), json::object()) << "no countdown runs on";

        vm::tournament::enable(r.game().bus());
        json saved = r.savedStore();
        EXPECT_EQ(saved["version"], 2.3);
        EXPECT_EQ(saved["tournaments"]["vellamire"]["status"], "waiting");
        EXPECT_TRUE(saved["tournaments"]["vellamire"].contains("spinsToOptIn"));
        spinToOffer(r);
    }
}

// A seen end in first place: the prize is booked in the journal before the record is saved finished,
// the end display offers the next tournament (opting in there sends no analytics event), and a quit
// between the two saves pays the same prize once at the next start.
TEST_F(OptIn, ASeenEndOffersTheNextAndItsPrizeIsPaidOnceAcrossAQuit) {
    auto& r = bootB();
    r.openMachine();
    const int64_t offered = spinToOffer(r);
    tapOptIn(r);
    r.runUntil(offered + 61);
    ASSERT_EQ(r.record()["status"], "running");
    r.spin(1e6);
    r.setIdle(false);
    r.runUntil(numberOf(r.record(), "endTime") + 12);
    ASSERT_TRUE(r.panel().processingUp());
    // What a quit between the stop's two saves leaves: the prize booked, the tournament still running.
    json running = r.savedStore();
    const int64_t coins = r.game().store().score();
    r.spin(0);
    ASSERT_EQ(r.record()["status"], "finished");
    EXPECT_FALSE(r.record().contains("lastUpdate"));
    ASSERT_TRUE(r.panel().endUp());
    ASSERT_NE(r.panel().optInButton(), nullptr);
    EXPECT_EQ(r.panel().optInButton()->y(), vm::TournamentPanel::kEndOptInY);
    EXPECT_EQ(r.panel().rows().at(0)->place(), 1);
    const int64_t wait = *r.engine().countdownTarget() - r.now();
    EXPECT_GE(wait, 180);
    EXPECT_LE(wait, 300);
    r.harness().frames(2);
    ASSERT_NE(r.endOverlay(), nullptr);
    EXPECT_EQ(r.endOverlay()->winnings(), 1700);
    const std::string id =
        "tournament:vellamire:" + std::to_string(numberOf(running["tournaments"]["vellamire"], "startTime"));
    ASSERT_TRUE(r.game().store().journal().find(id).has_value());
    EXPECT_EQ(r.savedStoreTable()["creditJournal"]["pending"][0]["id"], id);

    // The player closes nothing and quits; the tournament store is as it was before the stop saved it.
    const int64_t quitUtc = r.utcNow();
    m_run.reset();
    writeTournamentStore(running);
    auto& again = bootB(quitUtc + 5);
    again.openMachine();
    again.harness().frames(2);
    auto* overlay = again.endOverlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->winnings(), 1700) << "the prize booked before the quit, not a second one";
    for (int i = 0; i < 400 && !(overlay->button() && overlay->button()->isVisible()); ++i)
        again.harness().frames(1);
    ASSERT_TRUE(overlay->button() && overlay->button()->isVisible());
    again.tapCentre(*overlay->button());
    again.harness().advance(1500);
    EXPECT_EQ(again.game().store().score(), coins + 1700);
    EXPECT_TRUE(again.game().store().journal().pending().empty());

    auto& third = bootB(quitUtc + 20);
    third.openMachine();
    third.harness().advance(6000);
    EXPECT_EQ(third.game().store().score(), coins + 1700) << "nothing is paid twice";
    EXPECT_EQ(third.endOverlay(), nullptr);
}

// Opting in from the end display: no analytics event, the entry number from the count so far, and the
// next tournament starts when the end display's countdown ends.
TEST_F(OptIn, OptingInFromTheEndDisplay) {
    auto& r = bootB();
    r.openMachine();
    const int64_t offered = spinToOffer(r);
    tapOptIn(r);
    r.runUntil(offered + 61);
    r.spin(0);
    r.runUntil(numberOf(r.record(), "endTime") + 12);
    r.spin(0);
    ASSERT_TRUE(r.panel().endUp());
    r.harness().frames(2);
    if (r.endOverlay()) r.game().hideOverlay();
    r.harness().advance(1000);
    const int64_t start = *r.engine().countdownTarget();
    r.runUntil(r.now() + 10);
    const int64_t entered = rules(r).usersEntered();
    tapOptIn(r);
    EXPECT_EQ(sent(r, "Tournament:Opted-In"), 1) << "only the first, from the offer";
    ASSERT_TRUE(r.panel().optedInUp());
    EXPECT_EQ(r.record()["status"], "waiting");
    EXPECT_EQ(numberOf(r.record(), "startTime"), start);
    EXPECT_EQ(numberOf(r.record(), "userEnrolledIndex"), entered + 1);
    r.runUntil(start + 1);
    EXPECT_EQ(r.record()["status"], "running");
}

} // namespace
} // namespace vmtest
