/*
 * Follows a local reminder from being scheduled to being tapped. The game picks a power-up and a
 * time and hands the request to a recording notifier, which keeps pending requests in a file in
 * the documents folder; the tests read that file to see what is scheduled. Others send a
 * notification into the game and check what it remembers and whom it tells. The last one looks at
 * the command line the desktop notifier would use, without running it.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/scene/Scene.h"
#include "engine/services/Notifier.h"
#include "game/configs/configMain.h"
#include "game/services/notificationEvents.h"
#include "game/services/utilityNotifications.h"
#include "game/store/storeTable.h"
#include "support/readFile.h"
#include "unit/app/appFixture.h"

namespace vmtest {
namespace {

using namespace vm;

struct EmptyScreen : eng::Scene {};

// The pending requests the recording twin keeps (null when the file is missing or unreadable).
nlohmann::json pendingFile(const AppRun& run) {
    // Parsing with exceptions off turns bad or missing text into a discarded value, which callers
    // test with is_discarded().
    auto text = readFile(run.documents() / eng::RecordingNotifier::kFileName);
    return nlohmann::json::parse(text, nullptr, false);
}

// The earliest time still ahead wins, and the reminder never fires sooner than one hour from now.
// So 5 h and 2 h ahead give 2 h, while 20 minutes ahead, 1200 s, is moved to 3600 s. Times in the
// past, or exactly now, do not count.
TEST(Notifications, ReminderNamesTheFirstReadyPowerUp) {
    constexpr int64_t kHour = 3600;
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, int64_t>> readyIn; // seconds from now
        int64_t firesIn;                                      // -1: nothing scheduled
        const char* names;
    } cases[] = {
        {"2 h and 5 h ahead",
         {{"Sticky Wilds", 5 * kHour}, {"Double Credits", 2 * kHour}},
         2 * kHour,
         "Double Credits"},
        {"20 minutes ahead waits the grace time", {{"Free Spins", 20 * 60}}, kHour, "Free Spins"},
        {"exactly the grace time ahead", {{"Free Spins", kHour}}, kHour, "Free Spins"},
        {"equal times: the first met",
         {{"Double Diamonds", 3 * kHour}, {"Free Spins", 3 * kHour}},
         3 * kHour,
         "Double Diamonds"},
        {"past ones are passed over",
         {{"Double Diamonds", -kHour}, {"Free Spins", 4 * kHour}},
         4 * kHour,
         "Free Spins"},
        {"all in the past", {{"Double Diamonds", -kHour}, {"Free Spins", 0}}, -1, nullptr},
        {"an empty map", {}, -1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AppRun run;
        Game& game = run.boot();
        // Read once, so the times put in the store and the expected fire time start from the same
        // second.
        int64_t now = game.utcNow();
        for (const auto& [name, in] : c.readyIn)
            game.store().setReplenish(name, now + in);
        notification::createLocal(game.bus());
        auto pending = pendingFile(run);
        if (c.firesIn < 0) {
            // Nothing scheduled can show in two ways: no readable file, or a list with no entries.
            EXPECT_TRUE(pending.is_discarded() || pending.empty()) << pending.dump();
            continue;
        }
        ASSERT_TRUE(pending.is_array());
        ASSERT_EQ(pending.size(), 1u);
        EXPECT_EQ(pending[0]["fireTime"], eng::utcIsoTime(now + c.firesIn));
        EXPECT_EQ(pending[0]["alert"],
                  std::string("Your ") + c.names + " bonus is ready, click here to claim!");
        // Compares the whole record, so an additional member would fail as well.
        EXPECT_EQ(pending[0]["custom"], (nlohmann::json{{"bonusType", c.names}, {"fromScene", "machine"}}));
    }
}

// Turning the setting off blocks new reminders but leaves the pending one; it still has to be
// possible to cancel that one.
TEST(Notifications, SettingOffStopsCreateButNotDestroy) {
    AppRun run;
    Game& game = run.boot();
    game.store().setReplenish("Double Credits", game.utcNow() + 7200);
    notification::createLocal(game.bus());
    ASSERT_EQ(pendingFile(run).size(), 1u);

    game.store().setSetting("notifications", false);
    notification::createLocal(game.bus());
    // The reminder from before the change is the one counted: create neither added to it nor
    // removed it.
    EXPECT_EQ(pendingFile(run).size(), 1u) << "create schedules nothing while off";
    notification::destroyLocal(game.bus());
    // Cancelling leaves a file with an empty list, not a missing file.
    EXPECT_EQ(pendingFile(run), nlohmann::json::array());

    // Push and unknown types are not ours.
    game.store().setSetting("notifications", true);
    // The setting is on again and the power-up is still 2 h ahead, so the type "push" is the one
    // thing that keeps this from scheduling.
    game.bus().send(Event{notification::kListener, notification::kCreate, "", "push", {}, {}});
    EXPECT_EQ(pendingFile(run), nlohmann::json::array());
}

TEST(Notifications, DebugPrintAndMissingTime) {
    AppRun run; // debug on
    Game& game = run.boot();
    auto& notes = game.get<UtilityNotifications>();
    // Without a time the call returns false, logs an error and leaves the pending list empty.
    EXPECT_FALSE(notes.scheduleNotification(std::nullopt, Value::record({{"alert", "x"}})));
    EXPECT_TRUE(run.logged("ERROR: Invalid time for notification"));
    EXPECT_TRUE(notes.notifier().pending().empty());

    // 2026-01-02 03:04:05 UTC
    EXPECT_TRUE(notes.scheduleNotification(1767323045, Value::record({{"alert", "Hello"}})));
    for (const char* line : {"CREATE NOTIFICATION", "Time set: ", "Options set: ", "Hello"})
        EXPECT_TRUE(run.logged(line)) << line;
    EXPECT_EQ(pendingFile(run)[0]["fireTime"], "2026-01-02T03:04:05Z");
}

// A game started with a reminder left pending by an earlier run.
TEST(Notifications, StartCancelsAndBackKeyExitSchedules) {
    AppRun run;
    // The file has to be in place before boot(), because the notifier reads earlier requests when
    // the game is built.
    std::filesystem::create_directories(run.documents());
    {
        std::ofstream out(run.documents() / eng::RecordingNotifier::kFileName);
        out << R"([{"fireTime": "2026-01-01T00:00:00Z", "alert": "old", "custom": {"bonusType": "Free Spins"}}])";
    }
    Game& game = run.boot();
    // Checked between boot() and start(): start() is what cancels, so the old request is still
    // there now.
    EXPECT_EQ(game.get<UtilityNotifications>().notifier().pending().size(), 1u) << "read back";
    game.registerScene("sceneLobby", [](Game&) { return std::make_unique<EmptyScreen>(); });
    game.configMain().get("main")["mode"] = "lobby";
    game.start();
    run.harness().advance(1000);
    EXPECT_EQ(pendingFile(run), nlohmann::json::array()) << "a start cancels";

    if (game.currentScene() != "sceneLobby") game.gotoScene("sceneLobby");
    run.harness().frames(2);
    // Gives the exit something to schedule, 5 h ahead and so beyond the one hour minimum.
    game.store().setReplenish("Sticky Wilds", game.utcNow() + 5 * 3600);
    auto& h = run.harness();
    h.key("back");
    h.advance(500);
    // 500 ms after the first press, within the 2 s that make it an exit.
    h.key("back");
    h.advance(500);
    ASSERT_TRUE(game.engine().device().closeRequested());
    auto pending = pendingFile(run);
    // The start emptied the list, so this single request was made by the exit.
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0]["custom"]["bonusType"], "Sticky Wilds");
}

// A local notification with usable custom data is remembered wherever the player is. The machine
// is told only if it is the current scene and the app was active. Custom data may be a record or
// JSON text; unreadable text is logged and dropped, while missing data is passed over without a
// log line.
TEST(Notifications, ArrivalIsRememberedAndReachesTheMachineInFront) {
    struct Case {
        const char* what;
        const char* scene;
        Value note;
        bool remembered, toldMachine, logged;
    };
    Value reminder = Value::record({{"bonusType", "Free Spins"}, {"fromScene", "machine"}});
    Case cases[] = {
        {"on the lobby", "sceneLobby",
         Value::record({{"type", "local"}, {"custom", reminder}, {"applicationState", "active"}}), true,
         false, false},
        {"on the machine, in front", "sceneMachine",
         Value::record({{"type", "local"}, {"custom", reminder}, {"applicationState", "active"}}), true, true,
         false},
        {"on the machine, in the background", "sceneMachine",
         Value::record({{"type", "local"}, {"custom", reminder}, {"applicationState", "inactive"}}), true,
         false, false},
        {"custom data as JSON text", "sceneMachine",
         Value::record({{"type", "local"},
                        {"custom", R"({"bonusType": "Free Spins", "fromScene": "machine"})"},
                        {"applicationState", "active"}}),
         true, true, false},
        {"custom data that is not JSON", "sceneMachine",
         Value::record({{"type", "local"}, {"custom", "{bonusType"}, {"applicationState", "active"}}), false,
         false, true},
        {"no custom data", "sceneMachine", Value::record({{"type", "local"}, {"applicationState", "active"}}),
         false, false, false},
        {"remote", "sceneMachine",
         Value::record({{"type", "remote"}, {"custom", reminder}, {"applicationState", "active"}}), false,
         false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AppRun run;
        Game& game = run.boot();
        for (const char* s : {"sceneMachine", "sceneLobby"})
            game.registerScene(s, [](Game&) { return std::make_unique<EmptyScreen>(); });
        // The game is booted but not started, so no start-up step changes the scene or sends
        // messages meanwhile.
        game.gotoScene(c.scene);
        run.harness().frames(2);
        int told = 0;
        // Only the intent "notification" is counted, since other messages could reach this
        // listener too.
        game.bus().listen("machineListener", [&](const Event& e) {
            if (e.intent == "notification") ++told;
            return Value();
        });
        game.get<UtilityNotifications>().onNotification(c.note);
        const Value* kept = game.vars().find<Value>("localNotification");
        EXPECT_EQ(kept != nullptr, c.remembered);
        if (kept) {
            // Reading a member works for the JSON text row as well, which shows that the text was
            // turned into a record before it was kept.
            EXPECT_EQ((*kept)["bonusType"].str(), "Free Spins");
        }
        EXPECT_EQ(told, c.toldMachine ? 1 : 0);
        EXPECT_EQ(run.logged("custom data is not a JSON record"), c.logged);
    }
}

TEST(Notifications, DesktopTimerRunsTheLauncherWithAnArgumentVector) {
    eng::NotificationRequest r;
    r.fireUtc = 1767323045;
    // Quotes, a semicolon and $(x) would all mean something to a shell. The vector must carry them
    // unchanged as one argument.
    r.alert = "Your \"Free Spins\" bonus; rm -rf ~ $(x)";
    r.customJson = R"({"bonusType":"Free Spins","fromScene":"machine"})";
    const std::vector<std::string> launcher{"/opt/vellamire/vellamire", "--documents", "/home/p/docs"};
    // Builds the arguments and starts nothing, so no timer is left on the machine that runs the
    // test.
    auto argv = eng::DesktopNotifier::timerCommand(r, launcher);
    ASSERT_GE(argv.size(), 3u);
    EXPECT_EQ(argv[0], "systemd-run");
    EXPECT_NE(std::find(argv.begin(), argv.end(), "--user"), argv.end());
    EXPECT_NE(std::find(argv.begin(), argv.end(), "--on-calendar=2026-01-02 03:04:05 UTC"), argv.end());
    // After "--": the game's launcher, then the alert and the data, each one argument, untouched.
    auto cmd = std::find(argv.begin(), argv.end(), "--");
    ASSERT_NE(cmd, argv.end());
    EXPECT_EQ(
        std::vector<std::string>(cmd + 1, argv.end()),
        (std::vector<std::string>{"/opt/vellamire/vellamire", "--documents", "/home/p/docs",
                                  "--show-notification", r.alert, "--launch-notification", r.customJson}));
    // With no game to start, the timer shows the alert alone.
    EXPECT_EQ(eng::DesktopNotifier::timerCommand(r, {}).back(), r.alert);
    EXPECT_EQ(eng::DesktopNotifier::cancelCommand().front(), "systemctl");
}

} // namespace
} // namespace vmtest
