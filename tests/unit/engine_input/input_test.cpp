// Touch routing, focus, taps, keys, text and lifecycle events of eng::Input on a bare stage.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/display/Objects.h"
#include "engine/display/Stage.h"
#include "engine/input/Input.h"

namespace vmtest {
namespace {

using namespace eng;

// Members are built in declaration order and destroyed in reverse, so the clock and the stage
// exist before the input that is constructed on both and outlast it. Keep `input` below them.
// Every test drives the input directly with stage coordinates, and the virtual clock leaves hold
// times and tap gaps to the test.
struct InputFixture : ::testing::Test {
    Clock clock{Clock::Mode::Virtual, 0};
    Stage stage{1280, 720};
    Input input{stage, clock};
    std::vector<std::string> log;

    // A 100 x 100 square centred at (x, y) that logs "name:phase" and claims touches when `claims`.
    Rect& square(const std::string& name, float x, float y, bool claims = true) {
        auto& r = stage.sceneLayer().add<Rect>(100, 100);
        r.setPosition(x, y);
        // The name and the claim flag are captured by value because the listener runs long after
        // square() has returned; only the fixture itself is held by pointer.
        r.addTouchListener([this, name, claims](TouchEvent& e) {
            // Indexed by the numeric value of TouchPhase, so the order of these names must match
            // the order of the enum.
            static const char* phases[] = {"began", "moved", "ended", "cancelled"};
            log.push_back(name + ":" + phases[static_cast<int>(e.phase)]);
            return claims;
        });
        return r;
    }
    // Moves the time without calling input.update(), so frame hooks and other per-frame work do
    // not run in between.
    void later(double ms) { clock.addVirtualMs(ms); }
};

// Objects added later lie on top, so the log shows the reverse of the order in which the squares
// are made.
TEST_F(InputFixture, BeganGoesTopmostFirstUntilClaimed) {
    square("below", 100, 100);
    square("middle", 100, 100, /*claims=*/false);
    square("top", 100, 100, /*claims=*/false);
    input.touchDown({100, 100});
    EXPECT_EQ(log, (std::vector<std::string>{"top:began", "middle:began", "below:began"}));

    log.clear();
    auto& cover = square("cover", 100, 100); // claims: nothing below hears the next touch
    (void)cover;
    // Ends the first touch so that the next touchDown is a new one. Whatever this release logs is
    // cleared before the check.
    input.touchUp({100, 100});
    log.clear();
    input.touchDown({100, 100});
    EXPECT_EQ(log, (std::vector<std::string>{"cover:began"}));
}

// Each case stacks a 100 x 100 object over an equal square, hides the upper one in its own way and
// looks at which of the two hears a down and an up.
TEST_F(InputFixture, HiddenObjectsLetTouchesThroughToTheOneBelow) {
    struct Case {
        const char* what;
        // A plain function pointer: the lambdas in the table may not capture anything and get the
        // object as their argument.
        void (*hide)(Rect&);
        bool topHears;
    };
    const Case cases[] = {
        {"invisible", [](Rect& r) { r.setVisible(false); }, false},
        {"transparent", [](Rect& r) { r.setAlpha(0); }, false},
        {"invisible but hit-testable",
         [](Rect& r) {
             r.setVisible(false);
             r.setHitTestable(true);
         },
         true},
        {"parent group hidden", [](Rect& r) { r.parent()->setVisible(false); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the objects of the previous case, which would otherwise still lie under the finger
        // and log.
        stage.sceneLayer().removeAll();
        log.clear();
        square("below", 300, 300);
        // The extra group gives the last case a parent to hide without hiding the layer, and with
        // it the square below.
        auto& holder = stage.sceneLayer().add<Group>();
        auto& top = holder.add<Rect>(100, 100);
        top.setPosition(300, 300);
        top.addTouchListener([this](TouchEvent&) {
            log.push_back("top");
            return true;
        });
        c.hide(top);
        // 10 units off the centre on both axes, well inside the half width of 50 of both objects.
        input.touchDown({310, 290});
        input.touchUp({310, 290});
        if (c.topHears)
            EXPECT_EQ(log, (std::vector<std::string>{"top", "top"}));
        else
            EXPECT_EQ(log, (std::vector<std::string>{"below:began", "below:ended"}));
    }
}

// Two listeners sit on the same object: the first takes the focus and declines the event, the
// second logs and claims it.
TEST_F(InputFixture, FocusedObjectGetsTheRestOfTheTouchAfterTheFingerLeaves) {
    auto& a = stage.sceneLayer().add<Rect>(100, 100);
    a.setPosition(100, 100);
    a.addTouchListener([](TouchEvent& e) {
        // The event carries the input that sent it and the id of its touch, so a listener can take
        // the focus for just this finger.
        if (e.phase == TouchPhase::Began) e.source->setFocus(e.target, e.id);
        return false; // the logging listener below claims it
    });
    square("b", 400, 100);
    // The logging listener of "a", on the same object.
    a.addTouchListener([this](TouchEvent& e) {
        static const char* phases[] = {"began", "moved", "ended", "cancelled"};
        log.push_back(std::string("a:") + phases[static_cast<int>(e.phase)]);
        return true;
    });
    input.touchDown({100, 100});
    EXPECT_EQ(input.focusOf(0), &a);
    // Object a spans x 50 to 150 and b spans 350 to 450, so by position alone this move would be
    // b's.
    input.touchMove({400, 100}); // over b now
    input.touchUp({400, 100});
    EXPECT_EQ(log, (std::vector<std::string>{"a:began", "a:moved", "a:ended"}));
    EXPECT_EQ(input.focusOf(0), nullptr);

    // Focus ended with the touch: the next one on b is b's.
    log.clear();
    input.touchDown({400, 100});
    input.touchUp({400, 100});
    EXPECT_EQ(log, (std::vector<std::string>{"b:began", "b:ended"}));
}

TEST_F(InputFixture, WithoutFocusMovesGoToWhateverIsUnderTheFinger) {
    square("a", 100, 100);
    square("b", 400, 100);
    input.touchDown({100, 100});
    input.touchMove({400, 100});
    input.touchUp({400, 100});
    EXPECT_EQ(log, (std::vector<std::string>{"a:began", "b:moved", "b:ended"}));
}

// Focus is set and cleared from outside a listener here, while the touch is down.
TEST_F(InputFixture, ClearingFocusAndSuspendCancellingTouches) {
    auto& a = square("a", 100, 100);
    square("b", 400, 100);
    input.touchDown({100, 100});
    input.setFocus(&a);
    input.setFocus(nullptr); // back to routing by position
    input.touchMove({400, 100});
    EXPECT_EQ(log.back(), "b:moved");

    // The finger is still over b. Giving the focus back to a shows that the cancel follows the
    // focus and not the position.
    input.setFocus(&a);
    input.systemEvent(kApplicationSuspend);
    EXPECT_EQ(log.back(), "a:cancelled");
    EXPECT_EQ(input.activeTouches(), 0);
    input.touchUp({400, 100}); // the backend's late release belongs to no touch
    EXPECT_EQ(log.back(), "a:cancelled");
}

// Removal takes effect for the dispatch in progress, while the test still holds references to both
// removed objects. The graveyard is collected only at the end, after the last event.
TEST_F(InputFixture, ObjectsRemovedDuringADispatchAreNotCalledAgain) {
    auto& below = square("below", 100, 100, false);
    auto& top = stage.sceneLayer().add<Rect>(100, 100);
    top.setPosition(100, 100);
    bool belowRemoved = false;
    top.addTouchListener([&](TouchEvent&) {
        below.removeSelf();
        belowRemoved = true;
        return false; // not claimed: the dispatch would go on to `below`
    });
    // A second listener on `top` that removes `top` itself: its own later listeners still run (they
    // belong to the dispatch in progress), but the object is never offered another event.
    int topCalls = 0;
    top.addTouchListener([&](TouchEvent& e) {
        ++topCalls;
        if (e.phase == TouchPhase::Began) e.target->removeSelf();
        return false;
    });
    input.touchDown({100, 100});
    EXPECT_TRUE(belowRemoved);
    // `below` has a logging listener, so an empty log proves that it was skipped although nothing
    // claimed the touch.
    EXPECT_TRUE(log.empty());
    // Still inside the square's former area, so only its removal can keep the listeners from being
    // called.
    input.touchMove({105, 100});
    input.touchUp({105, 100});
    EXPECT_EQ(topCalls, 1);
    stage.context().collectGraveyard();
}

TEST_F(InputFixture, TapsOnlyForShortStillTouches) {
    struct Case {
        const char* what;
        std::vector<Vec2> path; // moves after the down at (200, 200); the up is at the last point
        double heldMs;
        bool tap;
    };
    const Case cases[] = {
        {"still", {}, 50, true},
        {"small jitter", {{204, 203}, {206, 202}}, 100, true},
        {"drag", {{260, 200}}, 100, false},
        {"drag out and back", {{260, 200}, {200, 200}}, 100, false},
        {"long press", {}, kTapMaxMs + 100, false},
    };
    // Spans 50 to 350 on both axes, so even the drag to x = 260 stays on the object. What rules
    // out the tap is the distance moved, 60 units against about 6 for the jitter, and not leaving
    // the object.
    auto& r = stage.sceneLayer().add<Rect>(300, 300);
    r.setPosition(200, 200);
    int taps = 0;
    r.addTapListener([&](TapEvent& e) {
        ++taps;
        EXPECT_EQ(e.target, &r);
        return true;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        taps = 0;
        later(1000); // apart from the previous case: no double taps
        input.touchDown({200, 200});
        Vec2 end{200, 200};
        for (Vec2 p : c.path) {
            input.touchMove(p);
            end = p;
        }
        // The hold comes after the moves and before the release, so it counts towards the length
        // of the touch.
        later(c.heldMs);
        input.touchUp(end);
        EXPECT_EQ(taps, c.tap ? 1 : 0);
    }
}

// `top` has a touch listener that claims everything but no tap listener, so the tap has to pass it
// and land on `below`.
TEST_F(InputFixture, TapGoesToTheTopmostTapListenerAndCountsRepeats) {
    auto& below = stage.sceneLayer().add<Rect>(100, 100);
    below.setPosition(100, 100);
    auto& top = stage.sceneLayer().add<Rect>(100, 100);
    top.setPosition(100, 100);
    top.addTouchListener([](TouchEvent&) { return true; }); // a touch listener does not stop the tap
    std::vector<int> counts;
    below.addTapListener([&](TapEvent& e) {
        counts.push_back(e.numTaps);
        return true;
    });
    input.tap({100, 100});
    // 100 ms and 3 units apart still counts as a repeat, giving 2. The later gap of kMultiTapMs +
    // 50 is past the limit, so the count starts again at 1.
    later(100);
    input.tap({103, 100});
    later(kMultiTapMs + 50);
    input.tap({100, 100});
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 1}));
}

TEST_F(InputFixture, KeyListenersNewestFirstAndSafeToChangeWhileDispatching) {
    std::vector<std::string> calls;
    InputListenerId oldest = input.addKeyListener([&](const KeyEvent& e) {
        calls.push_back("oldest:" + e.keyName);
        return false;
    });
    input.addKeyListener([&](const KeyEvent& e) {
        calls.push_back("newest:" + e.keyName);
        if (e.phase == KeyPhase::Down) input.removeKeyListener(oldest); // removed mid-dispatch: not called
        return e.keyName == "back";
    });
    // Not claimed, since the newest listener returns true for "back" alone.
    EXPECT_FALSE(input.dispatchKey({"d", KeyPhase::Down}));
    EXPECT_EQ(calls, (std::vector<std::string>{"newest:d"}));
    calls.clear();
    // key() sends a down and an up, hence two entries. The down asks again to remove the listener
    // that is already gone, which must do no harm.
    EXPECT_TRUE(input.key("back"));
    EXPECT_EQ(calls, (std::vector<std::string>{"newest:back", "newest:back"}));
}

TEST_F(InputFixture, TextTargetTakesTypingButNotOtherKeys) {
    std::vector<std::string> keys;
    input.addKeyListener([&](const KeyEvent& e) {
        // Noting only the up phase gives one entry for each key() call.
        if (e.phase == KeyPhase::Up) keys.push_back(e.keyName);
        return false;
    });
    EXPECT_FALSE(input.text("x")); // nobody has the keyboard
    std::vector<bool> keyboard;
    input.setKeyboardListener([&](bool on) { keyboard.push_back(on); });

    auto& owner = stage.sceneLayer().add<Rect>(10, 10);
    std::string typed;
    int submits = 0, blurs = 0;
    // The callbacks are, in order, insert text, delete back, submit and blur. The owner is passed
    // as a reference that can expire, which ties the target to the object's life.
    input.setTextTarget(TextTarget{owner.ref(), [&](std::string_view s) { typed += s; },
                                   [&] {
                                       if (!typed.empty()) typed.pop_back();
                                   },
                                   [&] { ++submits; }, [&] { ++blurs; }});
    // Typing "ab" and then deleteBack leaves "a"; enter reaches the submit callback and not the
    // key listener.
    EXPECT_TRUE(input.text("ab"));
    input.key("a"); // a letter key while typing is not a debug key
    input.key("deleteBack");
    input.key("enter");
    input.key("back"); // still the hardware back key: the listeners get it
    EXPECT_EQ(typed, "a");
    EXPECT_EQ(submits, 1);
    EXPECT_EQ(keys, (std::vector<std::string>{"back"}));

    // The keyboard lets go of a removed owner without telling it.
    owner.removeSelf();
    EXPECT_FALSE(input.text("c"));
    EXPECT_FALSE(input.hasTextTarget());
    EXPECT_EQ(blurs, 0);
    // After this update the keyboard listener has heard exactly one on and one off, and letter
    // keys go to the key listeners again.
    input.update();
    EXPECT_EQ(keyboard, (std::vector<bool>{true, false}));
    input.key("a");
    EXPECT_EQ(keys.back(), "a");
    stage.context().collectGraveyard();
}

TEST_F(InputFixture, LifecycleEventsFromTheBackendAndTheFirstFrame) {
    std::vector<std::string> got;
    input.addSystemListener([&](const SystemEvent& e) { got.push_back(e.type); });
    // Two updates, but a single start event: only the first frame announces it.
    input.update();
    input.update();
    input.handle(AppSuspend{});
    input.handle(AppResume{});
    input.handle(AppQuit{});
    input.systemEvent(kApplicationStart); // once per run
    EXPECT_EQ(got, (std::vector<std::string>{kApplicationStart, kApplicationSuspend, kApplicationResume,
                                             kApplicationExit}));
}

TEST_F(InputFixture, FrameHooksRunWhileTheirOwnerLives) {
    auto& owner = stage.sceneLayer().add<Rect>(10, 10);
    int runs = 0;
    input.addFrameHook(owner.ref(), [&](double) { ++runs; });
    input.update();
    // The object is removed but not yet collected, so the second update must skip the hook because
    // the owner has left the stage, not because its memory is gone.
    owner.removeSelf();
    input.update();
    EXPECT_EQ(runs, 1);
    stage.context().collectGraveyard();
}

} // namespace
} // namespace vmtest
