// Scripts of inputs played against a headless engine through the test harness.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/anim/Timers.h"
#include "engine/core/Clock.h"
#include "engine/display/Objects.h"
#include "engine/display/Stage.h"
#include "engine/input/Input.h"
#include "engine/inputscript/InputScript.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/testing/Harness.h"
#include "engine/ui/Alerts.h"
#include "engine/ui/Button.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/TextField.h"

namespace vmtest {
namespace {

using namespace eng;

// The shared settings for each harness below, so the scripts run against the same resource folder.
EngineOptions options() {
    EngineOptions o;
    o.resources = VELLAMIRE_RESOURCE_DIR;
    return o;
}

// A "Spin" button at (640, 600) that asks "Out of credits!" with "No" and "Yes"; the answers are kept.
struct CreditsScreen {
    // The button's handler keeps `this` and the engine by reference, so this object must stay
    // where it is for as long as a script can still release the button.
    explicit CreditsScreen(Engine& e) {
        auto& b = e.stage().sceneLayer().add<Button>(ButtonOptions{
            .width = 200, .height = 80, .label = "Spin", .onRelease = [this, &e](Button&, const TouchEvent&) {
                // Each release opens a new alert. The callback ignores the button's index and
                // keeps its label, so `answers` lists the choices in the order they were made.
                e.alerts().show("Out of credits!", "Would you like to view an ad to earn 10,000 credits?",
                                {"No", "Yes"},
                                [this](int, const std::string& label) { answers.push_back(label); });
            }});
        b.setPosition(640, 600);
    }
    std::vector<std::string> answers;
};

// Reaches the same button in two ways, by its text and then by its centre (640, 600), and answers
// one alert after each tap. The comment line and the blank line must be passed over, and the time
// after an alert's label may be left out.
TEST(Script, TapsAButtonAndAnswersItsAlert) {
    Harness h(options());
    CreditsScreen screen(h.engine());
    std::string error;
    EXPECT_EQ(h.runScript("# the spin button asks first\n"
                          "tap-text Spin\n"
                          "\n"
                          "alert Yes 500\n"
                          "tap 640 600\n"
                          "alert No\n",
                          &error),
              0)
        << error;
    EXPECT_EQ(screen.answers, (std::vector<std::string>{"Yes", "No"}));
    EXPECT_FALSE(h.engine().alerts().isOpen());
}

// Each case fails at one line, and the error must name that line by number and text and also give
// the reason.
TEST(Script, ALineThatCannotBeCarriedOutStopsTheRunNamingIt) {
    struct Case {
        const char* script;
        const char* message; // must appear in the error, after "script:<line>: <text>"
        const char* line;
    };
    const Case cases[] = {
        {"tap-text Spin\nalert Nope 500\ntap 640 600\n",
         "the open alert \"Out of credits!\" has no button \"Nope\" "
         "(its buttons: No, Yes)",
         "script:2: alert Nope 500"},
        {"wait 10\nalert OK 200\n", "no alert opened within 200 ms", "script:2: alert OK 200"},
        {"tap-text Nothing here\n", "no visible text shows \"Nothing here\"",
         "script:1: tap-text Nothing here"},
        {"wait-text Never 100\n", "within 100 ms", "script:1: wait-text Never 100"},
        {"type hello\n", "no text field has the keyboard", "script:1: type hello"},
        {"expect-scene sceneMachine\n", "the current scene is \"\"", "script:1: expect-scene sceneMachine"},
        {"wait 10\n\njump 1 2\n", "unknown command \"jump\"", "script:3: jump 1 2"},
        {"tap 1\n", "expects 2 number(s)", "script:1: tap 1"},
        // A time past the cap fails the load before anything runs, instead of running for ever.
        {"tap-text Spin\nwait 1e12\n", "a time longer than 120000 ms", "script:2: wait 1e12"},
        {"tap-text Spin\nwait-text X 1e308\n", "a time longer than 120000 ms", "script:2: wait-text X 1e308"},
        {"tap-text Spin\nwait-scene lobby 120001\n", "longer than 120000",
         "script:2: wait-scene lobby 120001"},
        {"tap-text Spin\nhold 1 2 1e9\n", "longer than 120000", "script:2: hold 1 2 1e9"},
        {"tap-text Spin\nalert Yes 1e300\n", "longer than 120000", "script:2: alert Yes 1e300"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // A new engine for each case, so that an alert left open by one script cannot answer for
        // the next.
        Harness h(options());
        CreditsScreen screen(h.engine());
        std::string error;
        EXPECT_NE(h.runScript(c.script, &error), 0);
        EXPECT_NE(error.find(c.line), std::string::npos) << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_TRUE(screen.answers.empty()) << "nothing after the failing line runs";
    }
}

// Plays one script through dragging, waiting, holding, a key, suspend and resume, a screenshot and
// quit. The listeners write to one list, so the final comparison checks the order across all of
// them.
TEST(Script, TouchKeyLifecycleAndTimeLines) {
    Harness h(options());
    Engine& e = h.engine();
    auto& sv = e.stage().sceneLayer().add<ScrollView>(
        e.input(), ScrollViewOptions{.width = 1280, .height = 300, .friction = 0.5f});
    sv.setPosition(0, 0);
    // Eight tiles 300 apart put the last one at x = 2100, well past the 1280 wide view, so a drag
    // of 600 has room to scroll.
    for (int i = 0; i < 8; ++i) {
        auto& tile = sv.content().add<Text>("tile " + std::to_string(i), TextStyle{});
        tile.setAnchor(0, 0);
        tile.setPosition(300.f * i, 100);
    }
    std::vector<std::string> got;
    e.input().addKeyListener([&](const KeyEvent& k) {
        // Only the release is kept, so a key line that presses and releases leaves a single entry.
        if (k.phase == KeyPhase::Up) got.push_back("key " + k.keyName);
        return true;
    });
    // The start event heads the expected list, so the engine has to send it after this listener is
    // added, once the script is running.
    e.input().addSystemListener([&](const SystemEvent& s) { got.push_back(s.type); });
    auto& hold = e.stage().sceneLayer().add<Rect>(100, 100);
    hold.setPosition(640, 600);
    double downAt = -1;
    hold.addTouchListener([&](TouchEvent& t) {
        // The length of the hold is taken from the times in the touch events themselves, then
        // rounded to whole milliseconds to give "held 500".
        if (t.phase == TouchPhase::Began) downAt = t.timeMs;
        if (t.phase == TouchPhase::Ended)
            got.push_back("held " + std::to_string(std::lround(t.timeMs - downAt)));
        return true;
    });
    const auto shot = h.documents() / "shots" / "screen.png";

    const double t0 = e.clock().nowMs();
    // The runner is used directly instead of through the harness, because the test needs to ask it
    // where it stopped.
    InputScript runner(e);
    ASSERT_TRUE(runner.parse("drag 1000 150 400 150 200\n"
                             "wait 1000\n"
                             "hold 640 600 500\n"
                             "key back\n"
                             "suspend\n"
                             "resume\n"
                             "screenshot " +
                             shot.string() +
                             "\n"
                             "quit\n"
                             "tap 1 1\n"))
        << runner.error();
    EXPECT_EQ(runner.runAll(), 0) << runner.error();
    EXPECT_TRUE(e.quitRequested());
    // The index counts from 0: drag is 0, wait 1, hold 2, key 3, suspend 4, resume 5, screenshot 6
    // and quit 7. The tap at index 8 is never reached.
    EXPECT_EQ(runner.current(), 7u) << "quit ends the script";

    // The finger goes from 1000 to 400, which moves the content by about -600; the limit leaves 10
    // units of slack.
    EXPECT_LT(sv.contentPosition().x, -590) << "the drag scrolled the row";
    // The timed lines alone add up to 200 + 1000 + 500 = 1700 ms on the engine's clock.
    EXPECT_GE(e.clock().nowMs() - t0, 1700);
    EXPECT_EQ(got, (std::vector<std::string>{kApplicationStart, "held 500", "key back", kApplicationSuspend,
                                             kApplicationResume, kApplicationExit}));
    EXPECT_TRUE(std::filesystem::exists(shot));
}

// A scene that shows a coin picture, a "Ready" text and a name field.
struct LobbyScene : Scene {
    // The counter and the field pointer belong to the test and are held by reference, so the test
    // can read them without reaching into the scene.
    LobbyScene(Input& input, int& coinTaps, TextField*& field)
        : m_input(input), m_taps(coinTaps), m_field(field) {}
    void create(const SceneEvent&) override {
        auto& coin = view().add<Image>("hud/images/coin.png", 64, 64);
        coin.setPosition(200, 200);
        // Counts the tap and returns true in one expression, since the count is above 0 after the
        // increment.
        coin.addTapListener([this](TapEvent&) { return ++m_taps > 0; });
        view().add<Text>("Ready", TextStyle{}).setPosition(640, 100);
        // Writes through the reference into the test's own pointer, which stays null until the
        // scene is created.
        m_field = &view().add<TextField>(m_input, TextFieldOptions{.placeholder = "Your name"});
        m_field->setPosition(640, 400);
    }
    Input& m_input;
    int& m_taps;
    TextField*& m_field;
};

TEST(Script, WaitsForWhatTheGameShowsThenTapsAndTypes) {
    Harness h(options());
    Engine& e = h.engine();
    int coinTaps = 0;
    TextField* field = nullptr;
    e.scenes().registerScene("sceneLobby",
                             [&] { return std::make_unique<LobbyScene>(e.input(), coinTaps, field); });
    // The change comes 300 ms into the run, so the first script line really has to wait, well
    // inside its limit of 1000 ms.
    e.timers().after(300, [&] { e.scenes().gotoScene("sceneLobby"); });
    std::string error;
    // The order matters: the field is found by its placeholder, and tapping it gives it the
    // keyboard, without which a type line fails. The name holds a letter outside ASCII to show
    // that such text arrives whole.
    EXPECT_EQ(h.runScript("wait-scene sceneLobby 1000\n"
                          "expect-scene sceneLobby\n"
                          "wait-text Ready 500\n"
                          "tap-image hud/images/coin.png\n"
                          "tap-text Your name\n"
                          "type Zoë\n",
                          &error),
              0)
        << error;
    EXPECT_EQ(coinTaps, 1);
    // Stops here if the scene was never created, before the pointer is used.
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "Zoë");
}

TEST(HarnessBoot, FreshDocumentsFixedClockAndCleanUp) {
    // Declared outside the block so that the path is still known after the harness has been
    // destroyed.
    std::filesystem::path docs;
    {
        Harness h(options());
        docs = h.documents();
        ASSERT_TRUE(std::filesystem::is_directory(docs));
        EXPECT_TRUE(std::filesystem::is_empty(docs));
        EXPECT_EQ(h.engine().clock().wallUtcSeconds(), kHarnessClockUtc);
        h.advance(1500);
        // At 60 frames a second, 1500 ms is 1500 * 60 / 1000 = 90 frames.
        EXPECT_EQ(h.engine().frameCount(), 90u);
        // This reading is in whole seconds, so 1.5 s moves it on by 1.
        EXPECT_EQ(h.engine().clock().wallUtcSeconds(), kHarnessClockUtc + 1);

        auto& label = h.engine().stage().sceneLayer().add<Text>("Collect", TextStyle{});
        label.setPosition(300, 300);
        int taps = 0;
        label.addTapListener([&](TapEvent&) { return ++taps > 0; });
        EXPECT_TRUE(h.tapText("Collect"));
        // Once hidden, the label must be neither found nor tapped, so the count stays at 1.
        label.setVisible(false);
        EXPECT_FALSE(h.tapText("Collect")) << "hidden objects are not found";
        EXPECT_EQ(taps, 1);
    }
    EXPECT_FALSE(std::filesystem::exists(docs));
}

} // namespace
} // namespace vmtest
