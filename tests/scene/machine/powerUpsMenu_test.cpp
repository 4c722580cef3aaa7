// The power-ups menu: what its rows say, the lock a take leaves in the store, one take per opening, a lock
// that runs out while the menu is open, damaged lock times, and the machine's answer to a take.
#include "machineFixture.h"

#include "engine/services/Notifier.h"
#include "game/machine/machineEvents.h"
#include "game/machine/overlayBonuses.h"
#include "game/services/utilityAnalytics.h"
#include "game/services/utilityNotifications.h"
#include "game/store/freeSpinRun.h"
#include "support/readFile.h"

namespace vmtest {
namespace {

using namespace vm;
using json = nlohmann::ordered_json;

class PowerUpsMenuTest : public MachineTest {
  protected:
    // Null when no overlay is up or when another overlay is in front, so tests also use it to
    // check that the menu is closed.
    OverlayBonuses* menu() { return dynamic_cast<OverlayBonuses*>(h.engine().scenes().overlayScene()); }
    // Needs the machine scene entered, because it taps the real button. The returned reference
    // belongs to the overlay on screen.
    OverlayBonuses& open() {
        tapButton("bonusesButton");
        h.advance(50);
        OverlayBonuses* m = menu();
        EXPECT_NE(m, nullptr);
        return *m;
    }
    // Call it only while the menu is open. The order is that of the rows: Double Diamonds, Double
    // Credits, Sticky Wilds, Free Spins, and the row numbers in the tests follow it.
    std::vector<std::string> statuses() {
        std::vector<std::string> out;
        for (const auto& r : menu()->rows())
            out.push_back(r.status);
        return out;
    }
    // The row is found by its name, built from the power-up's id, and its centre is worked out
    // from its bounds, so a tap follows the layout.
    eng::Vec2 rowCentre(size_t i) {
        eng::DisplayObject* row = h.findByName(std::string("powerUp:") + OverlayBonuses::powerUps()[i].id);
        EXPECT_NE(row, nullptr);
        eng::Box b = row ? row->contentBounds() : eng::Box{};
        return {b.x + b.w / 2, b.y + b.h / 2};
    }
    int analyticsCount(const std::string& name) {
        int n = 0;
        for (const AnalyticsEvent& ev : game->analytics().recording()->events())
            n += ev.name == name;
        return n;
    }
    // Reads the saved file and not the store in memory, so a lock that was set but never saved
    // gives 0.
    int64_t savedReplenish(const char* id) {
        json saved = run.readStore(StoreTable::kFileName);
        return saved["bonuses"]["replenish"].value(id, int64_t{0});
    }
};

TEST(PowerUpTimeText, WholeUnitsRoundedUpWithHoursPastAnHour) {
    struct Case {
        int64_t seconds;
        const char* text;
    };
    // Minutes hold up to and including 3600 seconds and hours start just past that. Both round up:
    // 61 seconds is 2 minutes, and 3601 seconds is already 2 hours.
    const Case cases[] = {{30, "1 Minutes"},     {60, "1 Minutes"},     {61, "2 Minutes"},
                          {3600, "60 Minutes"},  {3601, "2 Hours"},     {61 * 60, "2 Hours"},
                          {240 * 60, "4 Hours"}, {720 * 60, "12 Hours"}};
    for (const Case& c : cases)
        EXPECT_EQ(OverlayBonuses::timeText(c.seconds), c.text) << c.seconds << " s";
}

TEST_F(PowerUpsMenuTest, TakingDoubleCreditsLocksItsRowForFourHoursAndStartsItASecondLater) {
    SceneMachine& s = enter();
    open();
    EXPECT_EQ(statuses(),
              (std::vector<std::string>{"Replenishes every 12 Hours", "Replenishes every 4 Hours",
                                        "Replenishes every 24 Hours", "Replenishes every 6 Hours"}));
    // Taken before the tap, since the power-up's end is counted from this moment.
    const int64_t takenAt = game->appNow();
    h.tap(rowCentre(1));
    EXPECT_EQ(game->currentOverlay(), "") << "the menu closes";
    EXPECT_EQ(savedReplenish("Double Credits"), game->utcNow() + 240 * 60)
        << "the lock is in system-clock seconds, saved";
    // Unlike the lock, the end is in game time: one second of delay before the start plus five
    // minutes, so takenAt + 301.
    EXPECT_EQ(run.readStore(StoreTable::kFileName)["bonuses"]["doubleCredits"], takenAt + 1 + 5 * 60)
        << "saved with the lock it took";
    EXPECT_EQ(analyticsCount("Machines:Bonus Selected:Double Credits"), 1);
    EXPECT_EQ(s.badgeCount(), 0);
    // The spinning flag is raised during the one-second delay, which keeps the spin button from
    // starting a spin without the power-up.
    EXPECT_TRUE(spinning()) << "no spin starts before the power-up is on";
    h.advance(1000);
    EXPECT_EQ(s.badgeCount(), 1);
    EXPECT_FALSE(spinning());

    h.advance(500);
    open();
    EXPECT_EQ(statuses(),
              (std::vector<std::string>{"Replenishes every 12 Hours", "Available In 4 Hours",
                                        "Replenishes every 24 Hours", "Replenishes every 6 Hours"}));
    h.tap(rowCentre(1));
    EXPECT_EQ(game->currentOverlay(), OverlayBonuses::kName) << "a locked row takes no tap";
    EXPECT_EQ(analyticsCount("Machines:Bonus Selected:Double Credits"), 1);
}

TEST_F(PowerUpsMenuTest, TwoQuickTapsTakeOnlyTheFirst) {
    SceneMachine& s = enter();
    OverlayBonuses& m = open();
    h.tap(rowCentre(0));
    // The second tap reaches the row before the menu has faded out.
    m.take(3);
    h.tap(rowCentre(3));
    EXPECT_GT(store().replenish("Double Diamonds"), 0);
    EXPECT_FALSE(store().hasReplenish("Free Spins"));
    // Two seconds outlast the one-second start delay, so a second power-up, had it been accepted,
    // would show up in the checks below.
    h.advance(2000);
    EXPECT_EQ(analyticsCount("Machines:Bonus Selected:Free Spins"), 0);
    EXPECT_FALSE(vars().has("freeSpins"));
    EXPECT_EQ(s.badgeCount(), 1);
    EXPECT_GT(store().bonusEnd("doubleDiamonds"), game->appNow());
}

TEST_F(PowerUpsMenuTest, ALockThatRunsOutWhileTheMenuIsOpenComesBackAvailable) {
    enter();
    // The 90 seconds are traced through the steps below: 90 left reads 2 minutes, 59 left reads 1,
    // 30 left still reads 1, and after 91 seconds the lock has passed.
    store().setReplenish("Sticky Wilds", game->utcNow() + 90);
    store().save();
    OverlayBonuses& m = open();
    EXPECT_EQ(m.rows()[2].status, "Available In 2 Minutes");
    h.advance(31000);
    EXPECT_EQ(m.rows()[2].status, "Available In 1 Minutes");
    h.advance(29000);
    EXPECT_EQ(m.rows()[2].status, "Available In 1 Minutes") << "30 s are still left";
    h.advance(31000);
    // Comparing addresses shows that the same menu refreshed its row, with no closing and
    // reopening in between.
    ASSERT_EQ(menu(), &m) << "the menu stays open";
    EXPECT_FALSE(m.rows()[2].locked);
    EXPECT_EQ(m.rows()[2].status, "Replenishes every 24 Hours");
    EXPECT_FALSE(store().hasReplenish("Sticky Wilds")) << "a lock that has passed leaves the store";
    // The freed row can be taken in this same opening, and doing so sets a new lock.
    m.take(2);
    EXPECT_GT(store().replenish("Sticky Wilds"), game->utcNow());
}

TEST_F(PowerUpsMenuTest, DamagedLockTimesAreRepairedOrCutToTheLock) {
    json& d = store().data();
    // Three entries are no usable time: a text, a negative number and one far too large. The
    // fourth is a plausible time, but ten days ahead of a lock that lasts six hours.
    d["bonuses"]["replenish"] = {{"Double Diamonds", "soon"},
                                 {"Double Credits", -5},
                                 {"Sticky Wilds", 1e17},
                                 {"Free Spins", game->utcNow() + 10 * 24 * 3600}};
    store().save();
    // Reloading reads the damaged file back, and that is where the first three entries are
    // reported.
    store().reload();
    EXPECT_TRUE(run.logged("bonuses.replenish.Double Diamonds held \"soon\""));
    EXPECT_TRUE(run.logged("bonuses.replenish.Double Credits held -5"));
    EXPECT_TRUE(run.logged("bonuses.replenish.Sticky Wilds held"));
    enter();
    open();
    EXPECT_EQ(statuses(), (std::vector<std::string>{"Replenishes every 12 Hours", "Replenishes every 4 Hours",
                                                    "Replenishes every 24 Hours", "Available In 6 Hours"}));
    EXPECT_TRUE(run.logged("bonuses.replenish.Free Spins lies"));
    // The cut time is written back as a full lock from now, 360 minutes, so the row reads 6 hours
    // and the wait can't stretch to ten days.
    EXPECT_EQ(savedReplenish("Free Spins"), game->utcNow() + 360 * 60);
    EXPECT_FALSE(store().hasReplenish("Double Diamonds"));
}

TEST_F(PowerUpsMenuTest, BoughtFreeSpinsAreSavedAsARunWithTheLockAndPlayedOnce) {
    store().setScore(100000);
    store().setBetAmount(25);
    SceneMachine& s = enter();
    open();
    h.tap(rowCentre(3));
    // Before the power-up starts, the file already holds the run it bought: an exit now plays it at the
    // next start.
    json saved = run.readStore(StoreTable::kFileName);
    EXPECT_GT(saved["bonuses"]["replenish"].value("Free Spins", int64_t{0}), 0);
    const json kept = saved[FreeSpinRun::kField]["vellamire"];
    EXPECT_EQ(kept["freeSpins"], 10);
    // The bought run plays at a bet of 1000 whatever the player had chosen, so the player's own 25
    // is saved beside it to be put back afterwards.
    EXPECT_EQ(kept["bet"], 1000);
    EXPECT_EQ(kept["betToRestore"], 25);
    ASSERT_TRUE(h.waitUntil([&] { return s.largeDigits() != nullptr; }, 5000));
    // Had both the saved run and the started power-up granted spins, the digits would show 20.
    EXPECT_EQ(largeDigitsShown(s), "10") << "granted once";
    EXPECT_EQ(store().betAmount(), 1000);
}

} // namespace
} // namespace vmtest

namespace vmtest {
namespace {

// A power-up reminder the player tapped opens the menu once the machine shows, and only once; one that
// arrives while the machine is in front opens it at once.
TEST_F(PowerUpsMenuTest, AReminderOpensTheMenuOnce) {
    Value reminder = Value::record({{"bonusType", "Free Spins"}, {"fromScene", "machine"}});
    vars().set("localNotification", reminder); // what the start-up keeps from --launch-notification
    enter();
    h.advance(200);
    ASSERT_NE(menu(), nullptr) << "opened from the launch";
    // Either erasing the variable or leaving an empty value in it counts as used up.
    EXPECT_FALSE(vars().has("localNotification") && vars().get<Value>("localNotification").truthy());
    game->hideOverlay();
    h.advance(500);
    // The same prompt is sent again with no reminder waiting, so the menu has to stay closed.
    game->bus().send(vm::machine::event(vm::machine::kNotification));
    h.advance(200);
    EXPECT_EQ(menu(), nullptr) << "acted on once";

    // The same reminder now comes in through the notification service, marked as arriving while
    // the game is active.
    game->get<UtilityNotifications>().onNotification(
        Value::record({{"type", "local"}, {"custom", reminder}, {"applicationState", "active"}}));
    h.advance(200);
    EXPECT_NE(menu(), nullptr) << "arrived while the machine is in front";
}

// A reminder that falls due while the game runs is taken from the pending ones and delivered into it.
TEST_F(PowerUpsMenuTest, AReminderFallingDueWhileTheGameRunsOpensTheMenu) {
    enter();
    h.advance(200);
    auto& notes = game->get<UtilityNotifications>();
    ASSERT_TRUE(notes.scheduleNotification(
        game->utcNow() + 3,
        Value::record({{"alert", "Your Free Spins bonus is ready, click here to claim!"},
                       {"custom", Value::record({{"bonusType", "Free Spins"}, {"fromScene", "machine"}})}})));
    // Half of the three seconds have passed here; the next wait brings the total to 4.5 seconds,
    // past the due time.
    h.advance(1500);
    EXPECT_EQ(menu(), nullptr) << "not before its time";
    h.advance(3000);
    EXPECT_NE(menu(), nullptr);
    EXPECT_TRUE(notes.notifier().pending().empty());
    // The saved list is emptied as well as the one in memory, so a restart finds no reminder to
    // deliver a second time.
    EXPECT_EQ(readFile(run.documents() / eng::RecordingNotifier::kFileName), "[]\n");
}

} // namespace
} // namespace vmtest
