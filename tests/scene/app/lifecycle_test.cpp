/*
 * Checks how a running game reacts to keys and to system events: the back key pressed twice to
 * leave, session lengths stored on suspend and exit, and the debug keys. Most of it is observed
 * through BusSpy, which listens under four names on the game's bus and writes down what was sent
 * there. Showing brings a game to a wanted scene and mode with empty scenes and attaches the spy
 * last, so start-up messages do not mix with those of the test. Game time moves only when a test
 * steps the harness, which makes the gaps between presses and the session lengths exact.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/input/Input.h"
#include "engine/scene/Scene.h"
#include "engine/services/Device.h"
#include "game/app/appLifecycle.h"
#include "game/configs/configMain.h"
#include "game/devtools/utilityDebugger.h"
#include "game/store/storeTable.h"
#include "unit/app/appFixture.h"

namespace vmtest {
namespace {

namespace fs = std::filesystem;

// Nothing is drawn in it, so a text or object that a test finds comes from the shell and not from
// the scene.
struct Blank : eng::Scene {};

// Every event sent to the listeners the shell talks to, as "name intent type".
struct BusSpy {
    // The listeners capture this, so the spy must stay at one address while the game sends;
    // Showing therefore keeps it behind a pointer.
    explicit BusSpy(vm::Game& game) {
        for (const char* name :
             {"notificationListener", "machineListener", "onSystemEvent", "lobbyListener"}) {
            game.bus().listen(name, [this](const vm::Event& e) {
                // The type is added only when there is one: "notificationListener create local"
                // has three words, "onSystemEvent applicationStart" two.
                sent.push_back(e.name + " " + e.intent + (e.type.empty() ? "" : " " + e.type));
                events.push_back(e);
                return vm::Value();
            });
        }
    }
    bool has(const std::string& s) const { return std::find(sent.begin(), sent.end(), s) != sent.end(); }
    std::vector<std::string> sent;
    // Filled together with sent, but the tests clear only sent. After such a clear the indexes no
    // longer match, so the latest event is read with back().
    std::vector<vm::Event> events;
};

// A started game showing `scene` (registered as a blank stand-in) in the given mode.
struct Showing {
    // Scenes and mode are set between boot() and start(), since start-up uses them to choose where
    // to go.
    Showing(const std::string& scene, const std::string& mode) {
        vm::Game& game = run.boot();
        for (const char* s : {"sceneMachine", "sceneLobby", "sceneSettings"})
            game.registerScene(s, [](vm::Game&) { return std::make_unique<Blank>(); });
        game.configMain().get("main")["mode"] = mode;
        game.start();
        run.harness().advance(1000);
        // Start-up may already have ended on the wanted scene; going there again would add a
        // needless change.
        if (scene != game.currentScene()) game.gotoScene(scene);
        run.harness().frames(2);
        // Made after the scene is up, so sent begins empty.
        spy = std::make_unique<BusSpy>(game);
    }
    AppRun run;
    std::unique_ptr<BusSpy> spy;
};

constexpr const char* kHint = "Press click BACK again to exit";

// Two releases within 2 s leave the current place. On the machine in single mode, or on the lobby,
// that closes the app; on the machine in lobby mode it goes to the lobby; on the settings nothing
// happens. With a gap of 2500 ms the second press counts as a first one again.
TEST(BackKey, PressTwiceToLeave) {
    struct Case {
        const char* what;
        std::string scene, mode;
        double gapMs;       // between the two presses
        bool closes;        // the app asks to close
        const char* goesTo; // or the scene it goes to
    } cases[] = {
        {"twice within 2 s in single mode on the machine", "sceneMachine", "single", 1000, true,
         "sceneMachine"},
        {"twice within 2 s on the lobby", "sceneLobby", "lobby", 1500, true, "sceneLobby"},
        {"twice within 2 s on the machine in lobby mode", "sceneMachine", "lobby", 1000, false, "sceneLobby"},
        {"twice within 2 s on the settings in lobby mode", "sceneSettings", "lobby", 1000, false,
         "sceneSettings"},
        {"a second press after 2 s", "sceneMachine", "single", 2500, false, "sceneMachine"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Showing s(c.scene, c.mode);
        vm::Game& game = s.run.game();
        auto& h = s.run.harness();
        ASSERT_EQ(game.currentScene(), c.scene);

        EXPECT_TRUE(h.key("back"));
        EXPECT_NE(h.findByText(kHint), nullptr);
        EXPECT_TRUE(s.spy->sent.empty() || !s.spy->has("notificationListener create local"));
        h.advance(c.gapMs);
        EXPECT_TRUE(h.key("back"));
        // Gives a scene change time to finish before the current scene is compared.
        h.advance(500);
        EXPECT_EQ(game.engine().device().closeRequested(), c.closes);
        // Closing cancels the local reminders and schedules anew, so both messages must have been
        // sent. In the rows that do not close, at least one is absent.
        EXPECT_EQ(s.spy->has("notificationListener destroy local") &&
                      s.spy->has("notificationListener create local"),
                  c.closes);
        EXPECT_EQ(game.currentScene(), c.goesTo);
        if (c.gapMs > 2000) {
            // The hint came again and the game stays.
            EXPECT_EQ(s.run.count("~~~~~TOAST~~~~~    " + std::string(kHint)), 2u);
        }
    }
}

TEST(BackKey, OnlyReleasesOfTheThreeKeysAreTaken) {
    Showing s("sceneMachine", "single");
    eng::Input& input = s.run.engine().input();
    // Going down is left to others, since the action belongs to the release.
    EXPECT_FALSE(input.dispatchKey({"back", eng::KeyPhase::Down}));
    EXPECT_FALSE(input.dispatchKey({"x", eng::KeyPhase::Up}));
    // Upper case is accepted too. This press also arms the exit, and a different key of the three
    // completes it on the next line.
    EXPECT_TRUE(input.dispatchKey({"MENU", eng::KeyPhase::Up}));
    EXPECT_TRUE(input.dispatchKey({"home", eng::KeyPhase::Up})); // the second press: exit
    EXPECT_TRUE(s.run.engine().device().closeRequested());
}

TEST(BackKey, WithTheDebuggerUpItClosesTheDebuggerAndTheGameStays) {
    Showing s("sceneMachine", "single");
    vm::Game& game = s.run.game();
    auto& h = s.run.harness();
    // Start-up in this fixture does not supply the debugger, so the test registers it before
    // showing it.
    game.registerScene(vm::UtilityDebugger::kName,
                       [](vm::Game& g) { return std::make_unique<vm::UtilityDebugger>(g); });
    game.showOverlay(vm::UtilityDebugger::kName, vm::modalOverlay());
    h.frames(2);
    ASSERT_EQ(game.currentOverlay(), vm::UtilityDebugger::kName);

    EXPECT_TRUE(h.key("back"));
    // The overlay fades before it is removed, hence the fade time plus a margin of 100 ms.
    h.advance(vm::UtilityDebugger::kFadeMs + 100);
    EXPECT_EQ(game.currentOverlay(), "");
    EXPECT_EQ(h.findByText(kHint), nullptr) << "the exit is not armed";
    // With the debugger gone the key is the app's again.
    EXPECT_TRUE(h.key("back"));
    EXPECT_NE(h.findByText(kHint), nullptr);
    EXPECT_FALSE(game.engine().device().closeRequested());
}

// The length is whole seconds since the app started. Suspending after one frame stores 0, then 5 s
// suspended and 7 s resumed give 12, and 3 s more give 15 at finish().
TEST(Lifecycle, SessionLengthsAcrossSuspendAndResume) {
    AppRun run;
    vm::Game& game = run.bootAndStart();
    BusSpy spy(game);
    auto& h = run.harness();
    h.frames(1); // applicationStart
    EXPECT_TRUE(spy.has("onSystemEvent applicationStart"));
    EXPECT_TRUE(spy.has("notificationListener destroy local"));

    // Reads the file on disk and not the store in memory, so a value seen here has really been
    // saved.
    auto stored = [&] {
        return run.readStore("gamestore.json")["stats"]["previousSessionLength"].get<int64_t>();
    };
    auto& input = run.engine().input();
    input.systemEvent(eng::kApplicationSuspend);
    EXPECT_EQ(stored(), 0); // stored even when it is 0 s
    EXPECT_TRUE(run.printed("sessionLength    0", true));
    h.advance(5000);
    input.systemEvent(eng::kApplicationResume);
    // Resuming tells the machine to start its timers again.
    EXPECT_TRUE(spy.has("machineListener startTimers"));
    h.advance(7000);
    input.systemEvent(eng::kApplicationSuspend);
    // Counted from the start of the app, the time suspended included.
    EXPECT_EQ(stored(), 12);
    input.systemEvent(eng::kApplicationResume);
    h.advance(3000);
    game.finish();
    EXPECT_EQ(stored(), 15);
    EXPECT_TRUE(spy.has("onSystemEvent applicationExit"));
}

TEST(Lifecycle, AFailingSaveDoesNotStopSuspending) {
    AppRun run;
    vm::Game& game = run.bootAndStart();
    run.harness().frames(1);
    // A folder where the save file should be: writing it fails.
    fs::remove(run.harness().documents() / "gamestore.json");
    fs::create_directory(run.harness().documents() / "gamestore.json");
    BusSpy spy(game);
    run.engine().input().systemEvent(eng::kApplicationSuspend);
    // The listeners hear of the suspend although the save failed.
    EXPECT_TRUE(spy.has("onSystemEvent applicationSuspend"));
    EXPECT_TRUE(run.printed("could not be saved"));
    // A few more frames show that the game keeps running after the failure.
    run.harness().advance(100);
}

TEST(DebugKeys, EachKey) {
    // The load screen is chosen so that neither the machine nor the lobby shows, which is the
    // condition keys 2 and b are tested under first.
    Showing s("sceneLoadScreen", "single");
    vm::Game& game = s.run.game();
    auto& h = s.run.harness();
    // The debug keys look at this variable when a key arrives, so it can be switched on after
    // start-up.
    game.vars().set("isDebug", true);

    h.key("t");
    EXPECT_TRUE(s.run.printed("-- USERS STORE TABLE", true));
    EXPECT_TRUE(s.run.printed("[score] => 1000"));
    h.key("c");
    EXPECT_TRUE(s.run.printed("-- USERS DLC TABLE", true));
    EXPECT_TRUE(s.run.printed("dlctable.json: missing"));
    h.key("r");
    EXPECT_TRUE(s.run.printed("-- USERS TOURNAMENT TABLE", true));
    h.key("d");
    EXPECT_TRUE(game.vars().flag("debugDemo"));
    h.key("2"); // the machine does not show: nothing is sent
    h.key("3");
    h.key("5");
    h.key("o");
    h.key("7");
    // Key 2 sends nothing here, so one of the other five keys sends two messages. The order is
    // part of the check.
    EXPECT_EQ(s.spy->sent,
              (std::vector<std::string>{"machineListener demoMode", "machineListener wildBonus",
                                        "machineListener fiveOfKind", "machineListener odds",
                                        "machineListener disableAutoSpin", "machineListener scatterBonus"}));
    // The default of -1 tells a variable set to 0 from one that was never set.
    EXPECT_EQ(game.vars().integer("afterSpinIndex", -1), 0);
    h.key("6");
    EXPECT_TRUE(s.run.printed("overlay overlayLevelUp is missing"));
    h.key("b");
    EXPECT_TRUE(s.spy->sent.size() == 6u); // the lobby does not show

    game.gotoScene("sceneMachine");
    h.frames(2);
    // Cleared after the scene change so the next comparison holds key 4's message alone.
    s.spy->sent.clear();
    h.key("4");
    ASSERT_EQ(s.spy->sent, std::vector<std::string>{"machineListener freeSpins"});
    EXPECT_EQ(s.spy->events.back().value.asNumber(), 10);
    // No real machine is listening, so the test plays its part and calls the callback that came
    // with the event. That call is what sends runPayout.
    s.spy->events.back().params["onComplete"].call();
    EXPECT_EQ(s.spy->sent.back(), "machineListener runPayout");
    h.key("2");
    EXPECT_EQ(s.spy->sent.back(), "machineListener scatterWin");
    EXPECT_TRUE(s.run.printed("runtime", true));

    h.key("s");
    h.frames(1);
    EXPECT_NE(h.findByName("debugCapture"), nullptr);
    // The picture of the capture is shown for a while and then taken away; the file it leaves is
    // looked for below.
    h.advance(1200);
    EXPECT_EQ(h.findByName("debugCapture"), nullptr);
    bool captured = false;
    for (const auto& f : fs::directory_iterator(s.run.harness().documents()))
        captured |= f.path().filename().string().rfind("capture-", 0) == 0;
    EXPECT_TRUE(captured);

    // Once debug mode is off, the first key removes the handler for good.
    game.vars().set("isDebug", false);
    // This press finds debug mode off. Switching it on again afterwards must not bring the keys
    // back.
    h.key("d");
    game.vars().set("isDebug", true);
    // An earlier press of d had set it, so it is reset to let a handler that still worked show
    // itself.
    game.vars().set("debugDemo", false);
    s.spy->sent.clear();
    h.key("d");
    EXPECT_FALSE(game.vars().flag("debugDemo"));
    EXPECT_TRUE(s.spy->sent.empty());
}

// With the lobby in front key b does send, and it asks for the bonus regardless through
// forceBonus.
TEST(DebugKeys, LobbyBonusKey) {
    Showing s("sceneLobby", "lobby");
    s.run.game().vars().set("isDebug", true);
    s.run.harness().key("b");
    ASSERT_EQ(s.spy->sent, std::vector<std::string>{"lobbyListener checkBonus"});
    EXPECT_TRUE(s.spy->events[0].params["forceBonus"].asBool());
}

// No scenes are registered here, so keys b and 4 have nowhere to go: they log the missing scene
// and the game stays on the load screen.
TEST(DebugKeys, KeysForScenesNotBuiltYetSayWhy) {
    AppRun run;
    vm::Game& game = run.bootAndStart();
    run.harness().advance(500);
    run.harness().key("b");
    run.harness().key("4");
    EXPECT_TRUE(run.printed("debug key b: scene sceneLobby is missing"));
    EXPECT_TRUE(run.printed("debug key 4: scene sceneMachine is missing"));
    EXPECT_EQ(game.currentScene(), "sceneLoadScreen");
}

} // namespace
} // namespace vmtest
