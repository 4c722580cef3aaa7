// Widgets and the alert on a bare stage, driven frame by frame on a virtual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/display/Objects.h"
#include "engine/display/Stage.h"
#include "engine/input/Finder.h"
#include "engine/input/Input.h"
#include "engine/ui/Alerts.h"
#include "engine/ui/Button.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Switch.h"
#include "engine/ui/TabBar.h"
#include "engine/ui/TextField.h"

namespace vmtest {
namespace {

using namespace eng;

// Drives buttons, scroll views, switches, tab bars, text fields and alerts through one Input on a
// 1280 x 720 stage. Time passes on a virtual clock as frames() ticks it, so a gesture is a series
// of touch calls with frames between them. The tests then read the widget's own state and the
// lists or counters that its callbacks filled. Where a check follows a touch call with no frame
// between, the effect has to be immediate. Stage coordinates are used throughout, so positions
// inside a scroll view must be shifted by the view and its content.
struct Widgets : ::testing::Test {
    Clock clock{Clock::Mode::Virtual, 0};
    Stage stage{1280, 720};
    // Built from the stage and the clock, so it has to be declared after both: members are
    // constructed in declaration order.
    Input input{stage, clock};

    // A destructor body runs before the members are destroyed, so removed objects are collected
    // while the stage, clock and input still exist.
    ~Widgets() override { stage.context().collectGraveyard(); }

    void frames(int n = 1) {
        for (int i = 0; i < n; ++i) {
            // The clock ticks first, so the update works with the new frame's time.
            clock.tick();
            input.update();
        }
    }
    void tap(Vec2 p) {
        input.touchDown(p);
        // The finger stays down for one frame, and another frame follows the lift before the
        // caller looks at the result.
        frames(1);
        input.touchUp(p);
        frames(1);
    }
    // A finger moving in a straight line, one step per frame, then lifted.
    void drag(Vec2 from, Vec2 to, int steps) {
        input.touchDown(from);
        frames(1);
        for (int i = 1; i <= steps; ++i) {
            // The cast keeps the division from being an integer one, which would give 0 until the
            // last step. From x 900 to 780 in 6 steps the finger visits 880, 860 and so on, and
            // the last step lands on the target itself.
            input.touchMove(from + (to - from) * (static_cast<float>(i) / steps));
            frames(1);
        }
        // No frame runs after the lift, so a caller can still read where the content stood at
        // release, before a fling moves it.
        input.touchUp(to);
    }
    // Runs frames until the view stops moving; returns how many it took (or -1 if it never did).
    int settle(const ScrollView& sv, int maxFrames = 1200) {
        for (int i = 0; i < maxFrames; ++i) {
            // Checked before the frame runs, so a view already at rest gives 0. Callers that ask
            // for more than 0 thereby demand that it really moved.
            if (!sv.isMoving()) return i;
            frames(1);
        }
        return -1;
    }

    // A 1280 x 400 horizontal view at (0, 100) holding ten 180 x 180 tiles 200 apart: 1980 wide.
    ScrollView& row(std::vector<int>* tapped = nullptr) {
        auto& sv = stage.sceneLayer().add<ScrollView>(
            input,
            ScrollViewOptions{
                .width = 1280, .height = 400, .leftPadding = 50, .rightPadding = 50, .friction = 0.95f});
        sv.setPosition(0, 100);
        for (int i = 0; i < 10; ++i) {
            auto& tile = sv.content().add<Rect>(180, 180);
            // With the corner as anchor, tile i covers 200 * i to 200 * i + 180 in the content.
            // The last one ends at 1800 + 180 = 1980, and on the stage the tiles span y 200 to
            // 380, which is why touches at y 300 hit them.
            tile.setAnchor(0, 0);
            tile.setPosition(200.f * i, 100);
            // Without a list the tiles get no listener. Pointer and index are captured by value
            // because the loop variable is gone when a tap arrives; the list itself must outlive
            // the taps.
            if (tapped)
                tile.addTapListener([tapped, i](TapEvent&) {
                    tapped->push_back(i);
                    return true;
                });
        }
        return sv;
    }
};

TEST_F(Widgets, ButtonReleasesOnlyOverItselfAndNotWhenDisabled) {
    int below = 0;
    // Larger than the button and added before it, so it still lies under (300, 450), a point the
    // 80-high button does not reach.
    auto& under = stage.sceneLayer().add<Rect>(400, 400);
    under.setPosition(300, 300);
    under.addTouchListener([&](TouchEvent& e) {
        // Counts only the start of a touch, so a tap adds one whatever moves and lifts follow.
        if (e.phase == TouchPhase::Began) ++below;
        return true;
    });
    std::vector<std::string> got;
    auto& b = stage.sceneLayer().add<Button>(
        ButtonOptions{.width = 200,
                      .height = 80,
                      .label = "Spin",
                      .onPress = [&](Button&, const TouchEvent&) { got.push_back("press"); },
                      .onRelease = [&](Button&, const TouchEvent&) { got.push_back("release"); }});
    b.setPosition(300, 300);

    // Touch calls reach the button at once; no frame is needed before its state is read.
    input.touchDown({300, 300});
    EXPECT_TRUE(b.isPressed());
    input.touchMove({320, 310});
    input.touchUp({320, 310});
    EXPECT_EQ(got, (std::vector<std::string>{"press", "release"}));
    EXPECT_FALSE(b.isPressed());

    // Slide off before lifting: pressed look goes, no release; the focus keeps the touch away from below.
    got.clear();
    input.touchDown({300, 300});
    input.touchMove({300, 450});
    EXPECT_FALSE(b.isPressed());
    input.touchUp({300, 450});
    EXPECT_EQ(got, (std::vector<std::string>{"press"}));
    EXPECT_EQ(below, 0);

    got.clear();
    b.setEnabled(false);
    input.tap({300, 300});
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(below, 1); // a disabled button lets the touch through
}

TEST_F(Widgets, ScrollViewFlingComesToRestAndChildrenStayTappable) {
    std::vector<int> tapped;
    auto& sv = row(&tapped);
    // The starting place is the left padding, not 0, so every later position is counted from 50.
    EXPECT_EQ(sv.contentPosition().x, 50);

    // A 120-unit swipe to the left over 6 frames (1.2 units per ms).
    drag({900, 300}, {780, 300}, 6);
    float released = sv.contentPosition().x;
    // The content follows the finger one to one: 50 - 120 = -70.
    EXPECT_FLOAT_EQ(released, 50 - 120);
    EXPECT_TRUE(sv.isMoving());
    int took = settle(sv);
    ASSERT_GT(took, 0);
    float rest = sv.contentPosition().x;
    EXPECT_LT(rest, released - 100) << "a fling carries on after the finger lifts";
    // The far end is the view's width less the right padding and the content's width: 1280 - 50 -
    // 1980 = -750. The fling must therefore rest between -750 and -170.
    EXPECT_GT(rest, 1280 - 50 - 1980) << "this fling stops before the far end";
    // Half a second more shows that a view which reports rest does not creep on.
    frames(30);
    EXPECT_EQ(sv.contentPosition().x, rest);
    EXPECT_TRUE(tapped.empty()) << "a swipe is not a tap";

    // A still tap lands on the tile under the finger and does not scroll.
    const float contentX = sv.contentPosition().x;
    // The tile is worked out from wherever the fling ended. With the content at -400, (640 + 400)
    // / 200 is 5.2, so tile 5, and adding 90 aims at its middle, -400 + 1000 + 90 = 690, clear of
    // the 20-wide gaps.
    int expected = static_cast<int>((640 - contentX) / 200);
    tap({contentX + 200.f * expected + 90, 300});
    EXPECT_EQ(tapped, (std::vector<int>{expected}));
    EXPECT_EQ(sv.contentPosition().x, contentX);
}

TEST_F(Widgets, ScrollViewStopsAtItsEndsAndSpringsBack) {
    auto& sv = row();
    // A hard fling to the left ends exactly at the far end.
    drag({1200, 300}, {200, 300}, 2);
    // The 1000-unit drag alone would take the content from 50 to -950, beyond the far end at -750,
    // so settling has to bring it to the limit itself.
    ASSERT_GT(settle(sv), 0);
    EXPECT_FLOAT_EQ(sv.contentPosition().x, 1280 - 50 - 1980);

    // Pulling the start past its end stretches at half speed, then springs back.
    sv.scrollToPosition(50, std::nullopt);
    input.touchDown({300, 300});
    frames(1);
    input.touchMove({500, 300});
    // The finger moved 200 past the start and half of it counts: 50 + 200 / 2 = 150.
    EXPECT_FLOAT_EQ(sv.contentPosition().x, 150);
    frames(30); // resting before lifting: no fling
    input.touchUp({500, 300});
    ASSERT_GT(settle(sv), 0);
    EXPECT_FLOAT_EQ(sv.contentPosition().x, 50);

    // Locked: a drag moves nothing.
    sv.setIsLocked(true);
    drag({900, 300}, {600, 300}, 3);
    // A fling let through by the lock would show in these frames, after the finger has lifted.
    frames(10);
    EXPECT_FLOAT_EQ(sv.contentPosition().x, 50);
}

TEST_F(Widgets, ScrollViewTimedScrollArrivesOnTime) {
    auto& sv = row();
    int done = 0;
    sv.scrollToPosition(-300, std::nullopt, 500, [&] { ++done; });
    frames(15); // 250 ms: on its way
    EXPECT_LT(sv.contentPosition().x, 50);
    EXPECT_GT(sv.contentPosition().x, -300);
    // 31 frames in all are about 517 ms, just past the 500 asked for.
    frames(16);
    EXPECT_FLOAT_EQ(sv.contentPosition().x, -300);
    // Counted rather than flagged, so a callback that ran again on a later frame would show.
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(sv.isMoving());
}

TEST_F(Widgets, ButtonInAScrollViewHandsOverADrag) {
    auto& sv = row();
    int releases = 0;
    auto& b = sv.content().add<Button>(ButtonOptions{
        .width = 150, .height = 60, .onRelease = [&](Button&, const TouchEvent&) { ++releases; }});
    b.setPosition(700, 50);
    // The content starts at x 50 in a view at y 100, so the button's (700, 50) in the content is
    // (750, 150) on the stage.
    const Vec2 onButton{700 + 50, 150};

    tap(onButton);
    EXPECT_EQ(releases, 1);

    drag(onButton, onButton + Vec2{-200, 0}, 4);
    EXPECT_EQ(releases, 1) << "dragging across the button scrolls instead";
    EXPECT_FALSE(b.isPressed());
    // The 200-unit drag could bring the content to -150. Being past -100 is enough, so some travel
    // may be spent before the view takes the touch over from the button.
    EXPECT_LT(sv.contentPosition().x, 50 - 150);
}

TEST_F(Widgets, SwitchAndTabBarFollowTaps) {
    std::vector<bool> flips;
    // Starts on, so the first tap reports false and the second true.
    auto& sw = stage.sceneLayer().add<Switch>(
        SwitchOptions{.id = "sound", .on = true, .onChange = [&](Switch&, bool on) { flips.push_back(on); }});
    sw.setPosition(100, 100);
    tap({100, 100});
    EXPECT_FALSE(sw.isOn());
    frames(30); // not a double tap
    tap({100, 100});
    EXPECT_EQ(flips, (std::vector<bool>{false, true}));
    sw.setState(false); // no callback for a state set by code
    EXPECT_EQ(flips.size(), 2u);

    std::vector<std::string> picked;
    auto& bar = stage.sceneLayer().add<TabBar>(TabBarOptions{
        .width = 900,
        .height = 50,
        .buttons = {{"store", "StoreTable"}, {"tour", "TournamentTable"}, {"config", "Config", "", "", true}},
        .onSelect = [&](TabBar&, int index, const std::string& id) {
            picked.push_back(std::to_string(index) + id);
        }});
    bar.setPosition(0, 600);
    // Tabs count from 1, and the true at the end of the third entry makes it the starting choice.
    EXPECT_EQ(bar.selected(), 3);
    tap({450, 625}); // the middle third
    EXPECT_EQ(bar.selected(), 2);
    EXPECT_EQ(bar.selectedId(), "tour");
    // One entry only: the starting choice was not reported through onSelect.
    EXPECT_EQ(picked, (std::vector<std::string>{"2tour"}));
}

TEST_F(Widgets, TextFieldTakesTheKeyboardOnTap) {
    std::vector<TextFieldPhase> phases;
    std::string submitted;
    auto& f = stage.sceneLayer().add<TextField>(
        input, TextFieldOptions{.placeholder = "Your name",
                                .maxLength = 5,
                                .listener = [&](TextField& tf, TextFieldPhase p) {
                                    phases.push_back(p);
                                    // The text is copied at the moment of submission, so the later
                                    // check does not depend on what the field holds after it loses
                                    // focus.
                                    if (p == TextFieldPhase::Submitted) submitted = tf.text();
                                }});
    f.setPosition(640, 360);
    EXPECT_TRUE(findByText(stage, "Your name"));
    // No field has the focus yet, so nothing takes the text and the call returns false.
    EXPECT_FALSE(input.text("x"));

    tap({640, 360});
    ASSERT_TRUE(f.isFocused());
    input.text("Zoë"); // UTF-8 counts as characters: 3 of 5
    input.text("xyz"); // only 2 more fit
    EXPECT_EQ(f.text(), "Zoëxy");
    input.key("deleteBack");
    input.key("deleteBack");
    input.key("deleteBack"); // removes the two-byte ë whole
    EXPECT_EQ(f.text(), "Zo");
    // Enter submits and also gives up the focus, so Ended comes after Submitted.
    input.key("enter");
    EXPECT_EQ(submitted, "Zo");
    EXPECT_FALSE(f.isFocused());
    EXPECT_EQ(phases.front(), TextFieldPhase::Began);
    EXPECT_EQ(phases.back(), TextFieldPhase::Ended);
}

TEST_F(Widgets, AlertIsModalAndAnswersOnce) {
    // A local of the test body, so it is destroyed before the fixture's stage that it was given.
    Alerts alerts(stage);
    int below = 0;
    auto& under = stage.sceneLayer().add<Rect>(1280, 720);
    under.setAnchor(0, 0);
    under.addTouchListener([&](TouchEvent& e) {
        if (e.phase == TouchPhase::Began) ++below;
        return true;
    });
    // Counts the finished tap besides the touch above, so one tap that gets through adds 2. That
    // is the 2 expected at the end of the test.
    under.addTapListener([&](TapEvent&) { return ++below > 0; });

    std::vector<std::string> answers;
    alerts.show(
        "Out of credits!", "Would you like to view an ad to earn 10,000 credits?", {"No", "Yes"},
        [&](int index, const std::string& label) { answers.push_back(std::to_string(index) + label); });
    ASSERT_TRUE(alerts.isOpen());
    EXPECT_EQ(alerts.buttons(), (std::vector<std::string>{"No", "Yes"}));

    tap({20, 20}); // outside the panel
    EXPECT_EQ(below, 0);
    EXPECT_TRUE(alerts.isOpen());

    // Buttons count from 1, as does the index given to the callback: "Yes" is 2.
    DisplayObject* yes = alerts.buttonObject(2);
    ASSERT_NE(yes, nullptr);
    tap(centreOf(*yes));
    EXPECT_EQ(answers, (std::vector<std::string>{"2Yes"}));
    EXPECT_FALSE(alerts.isOpen());
    EXPECT_FALSE(findByText(stage, "Out of credits!"));
    // With no alert open there is nothing to choose, and the answer list stays as it was.
    EXPECT_FALSE(alerts.choose("Yes"));

    // A second alert waits behind the first; an unknown label changes nothing.
    alerts.show("A", "", {"OK"}, [&](int, const std::string& l) { answers.push_back("A" + l); });
    alerts.show("B", "", {}, [&](int, const std::string& l) { answers.push_back("B" + l); });
    EXPECT_FALSE(alerts.choose("Nope"));
    EXPECT_TRUE(alerts.choose("OK"));
    // B is up as soon as A is answered, with no frame between.
    EXPECT_EQ(alerts.title(), "B");
    EXPECT_TRUE(alerts.choose("OK")); // an alert without buttons gets "OK"
    EXPECT_EQ(answers, (std::vector<std::string>{"2Yes", "AOK", "BOK"}));
    frames(30);
    tap({20, 20});
    EXPECT_EQ(below, 2) << "closed: touches reach the stage again";
}

TEST_F(Widgets, AlertIsDrawnInItsStyle) {
    Alerts alerts(stage);
    AlertStyle style;
    style.titleFont = "Title Face";
    style.messageFont = "Body Face";
    style.buttonFont = "Button Face";
    style.titleColor = {1, 0.8f, 0.4f, 1};
    style.panelImage = "frame.png";
    style.buttonImage = "button.png";
    // Set before show(), so that the alert is built with it.
    alerts.setStyle(style);
    std::vector<std::string> answers;
    alerts.show("Out of credits!", "Would you like to view an ad to earn 10,000 credits?", {"No", "Yes"},
                [&](int, const std::string& label) { answers.push_back(label); });

    // The cast gives null when nothing was found and also when the object found is not a Text, so
    // the asserts below cover both.
    auto* title = dynamic_cast<Text*>(findByText(stage, "Out of credits!"));
    auto* message =
        dynamic_cast<Text*>(findByText(stage, "Would you like to view an ad to earn 10,000 credits?"));
    ASSERT_NE(title, nullptr);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(title->style().font, "Title Face");
    EXPECT_EQ(message->style().font, "Body Face");
    EXPECT_EQ(title->fill().color, style.titleColor);
    auto* yesLabel = dynamic_cast<Text*>(findByText(stage, "Yes"));
    ASSERT_NE(yesLabel, nullptr);
    EXPECT_EQ(yesLabel->style().font, "Button Face");

    // The frame lies under the texts, as wide as the panel; each button's face is the button picture.
    DisplayObject* frame = findByImage(stage, "frame.png");
    ASSERT_NE(frame, nullptr);
    EXPECT_FLOAT_EQ(frame->width(), style.panelWidth);
    // A lower index in the same parent is drawn earlier, and so lies beneath.
    EXPECT_LT(frame->parent()->indexOf(*frame), frame->parent()->indexOf(*title));
    for (int i : {1, 2}) {
        DisplayObject* face = alerts.buttonObject(i);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->sourcePath(), "button.png");
        EXPECT_FLOAT_EQ(face->height(), style.buttonHeight);
    }
    // The picture face has to answer taps just as a plain button does.
    tap(centreOf(*alerts.buttonObject(1)));
    EXPECT_EQ(answers, std::vector<std::string>{"No"});
}

} // namespace
} // namespace vmtest
