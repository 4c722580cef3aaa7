/*
 * Drives a `SceneManager` frame by frame and checks which scene handlers run, in which order and
 * in which frame. Factories registered through the fixture make `Recorder` scenes that write each
 * handler call to a shared list, and the tests take that list after each step. Requests to change
 * scenes or overlays are queued and carried out during the manager's update, so a test must run a
 * frame before it looks for their effect. Time is virtual and moves only with the fixture's
 * frames, so effects end at predictable steps. A last test covers the typed parameter store that
 * is handed to the scenes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/anim/Timers.h"
#include "engine/anim/Tweens.h"
#include "engine/core/Clock.h"
#include "engine/display/Stage.h"
#include "engine/scene/SceneManager.h"

namespace vmtest {
namespace {

using namespace eng;

using Calls = std::vector<std::string>;

// Records every handler call as "name:handler[:will|:did]".
class Recorder : public Scene {
  public:
    // The hook lets a test act from inside a handler, for example by asking the manager for
    // another change.
    Recorder(Calls& calls, std::function<void(Recorder&, const std::string&, const SceneEvent&)> hook = {})
        : m_calls(calls), m_hook(std::move(hook)) {}
    void create(const SceneEvent& e) override { note("create", e); }
    void show(const SceneEvent& e) override { note(e.phase == Phase::Will ? "show:will" : "show:did", e); }
    void hide(const SceneEvent& e) override { note(e.phase == Phase::Will ? "hide:will" : "hide:did", e); }
    void destroy(const SceneEvent& e) override { note("destroy", e); }
    // The counter is shared by all recorders of the process and never goes back, so tests compare
    // numbers and do not expect fixed ones.
    int instance = ++s_made;
    Values seen;
    static inline int s_made = 0;

  private:
    void note(const std::string& what, const SceneEvent& e) {
        // The call is recorded before the hook runs, so whatever the hook adds to the list comes
        // after the handler that caused it.
        m_calls.push_back(name() + ":" + what);
        if (what == "create") seen = e.p();
        if (m_hook) m_hook(*this, what, e);
    }
    Calls& m_calls;
    std::function<void(Recorder&, const std::string&, const SceneEvent&)> m_hook;
};

class SceneManagerTest : public ::testing::Test {
  protected:
    Clock clock{Clock::Mode::Virtual, int64_t{0}};
    Stage stage{1280, 720};
    Timers timers{clock};
    Tweens tweens{clock};
    // Takes the four members above, so it has to be declared after them.
    SceneManager scenes{stage, tweens, timers, clock};
    Calls calls;

    void add(const std::string& name,
             std::function<void(Recorder&, const std::string&, const SceneEvent&)> hook = {}) {
        // The factory keeps a copy of the hook and makes a new recorder each time, so a scene that
        // was removed and made again behaves as before.
        scenes.registerScene(name, [this, hook] { return std::make_unique<Recorder>(calls, hook); });
    }
    // One pass is one frame. The clock moves first so that everything after it sees the new time,
    // and discarded objects are collected last, when no update of this frame is still running.
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            clock.tick();
            timers.update();
            tweens.update();
            scenes.update();
            stage.context().collectGraveyard();
        }
    }
    // Rounds up to whole frames. The small subtraction absorbs rounding errors: if a frame is a
    // 60th of a second, 100 ms is 6 frames, and a quotient a hair above 6 must not become 7.
    void run(double ms) { frames(static_cast<int>(std::ceil(ms / kFrameMs - 1e-9))); }
    // Hands over the list and leaves it empty, so each check sees only the calls made since the
    // last one.
    Calls take() { return std::exchange(calls, {}); }
    // Null both when there is no such scene and when the scene exists without a view, as after
    // recycling.
    Group* view(const char* name) {
        Scene* s = scenes.scene(name);
        return s && s->hasView() ? &s->view() : nullptr;
    }
    // Name of the topmost object at a point, or an empty string if nothing there takes touches.
    std::string topAt(float x, float y) {
        auto hits = stage.objectsAt({x, y});
        return hits.empty() ? "" : hits.front()->name();
    }
};

TEST_F(SceneManagerTest, GoToWithAnEffectRunsTheHandlersInOrderAndKeepsTheLeftScene) {
    add("lobby");
    add("machine");
    scenes.gotoScene("lobby");
    frames(1);
    EXPECT_EQ(take(), (Calls{"lobby:create", "lobby:show:will", "lobby:show:did"}));

    scenes.gotoScene("machine",
                     {.effect = Effect::Fade, .timeMs = 400, .params = {{"machineName", "vellamire"}}});
    EXPECT_EQ(scenes.currentName(), "lobby"); // requests run in update()
    frames(1);
    // The new scene is created before the old one is told to hide. The current name changes when
    // the effect starts, not when it ends.
    EXPECT_EQ(take(), (Calls{"machine:create", "lobby:hide:will", "machine:show:will"}));
    EXPECT_EQ(scenes.currentName(), "machine");
    EXPECT_EQ(scenes.previousName(), "lobby");
    auto* m = static_cast<Recorder*>(scenes.scene("machine"));
    EXPECT_EQ(m->seen.text("machineName"), "vellamire");
    // While it runs, touches to both scenes are blocked.
    EXPECT_EQ(topAt(640, 360), "sceneChangeBlocker");
    // The fade takes 400 ms, so 100 ms is still within the first half of 200.
    run(100); // first half: the old scene fades out, the new one is not drawn yet
    EXPECT_LT(view("lobby")->alpha(), 1.0f);
    EXPECT_FALSE(view("machine")->isVisible());
    run(300);
    EXPECT_EQ(take(), (Calls{"lobby:hide:did", "machine:show:did"}));
    EXPECT_FALSE(view("lobby")->isVisible()); // kept, not drawn
    EXPECT_TRUE(view("machine")->isVisible());
    EXPECT_EQ(view("machine")->alpha(), 1.0f);
    // The blocker is gone as soon as the effect has ended.
    EXPECT_EQ(topAt(640, 360), "");

    // Back to a scene that was not removed: same object and view, no create.
    Group* lobbyView = view("lobby");
    scenes.gotoScene("lobby", {.effect = Effect::SlideLeft, .timeMs = 200});
    // The request needs one frame to start; the 100 ms after it are then half of the 200 ms slide.
    frames(1); // starts here
    run(100);
    // Halfway through a slide the two views sit side by side.
    EXPECT_LT(view("machine")->x(), 0);
    // The views stay one stage width apart while both move to the left.
    EXPECT_NEAR(lobbyView->x() - view("machine")->x(), 1280, 0.5);
    run(100);
    EXPECT_EQ(take(), (Calls{"machine:hide:will", "lobby:show:will", "machine:hide:did", "lobby:show:did"}));
    EXPECT_EQ(view("lobby"), lobbyView);
    EXPECT_EQ(lobbyView->x(), 0);

    // Removed, it is made again from its factory.
    const int before = m->instance;
    scenes.removeScene("machine");
    scenes.removeScene("lobby"); // the current scene stays
    frames(1);
    EXPECT_EQ(take(), (Calls{"machine:destroy"}));
    EXPECT_EQ(scenes.scene("machine"), nullptr);
    ASSERT_NE(scenes.scene("lobby"), nullptr);
    scenes.gotoScene("machine");
    frames(1);
    // Without an effect the whole change, including both "did" calls, fits into one frame.
    EXPECT_EQ(take(), (Calls{"machine:create", "lobby:hide:will", "machine:show:will", "lobby:hide:did",
                             "machine:show:did"}));
    EXPECT_GT(static_cast<Recorder*>(scenes.scene("machine"))->instance, before);
}

TEST_F(SceneManagerTest, OverlaysShowAboveTheSceneOneAtATimeAndGoWhenHidden) {
    add("machine");
    add("overlayPayTable");
    add("overlayMenu");
    scenes.gotoScene("machine");
    frames(1);
    take();

    NodeRef v = scenes.showOverlay("overlayPayTable", {.isModal = true,
                                                       .effect = Effect::ZoomInOutFade,
                                                       .timeMs = 300,
                                                       .params = {{"machineName", "vellamire"}}});
    ASSERT_TRUE(v); // made at once, so the caller can decorate it before it is created
    frames(1);
    EXPECT_EQ(take(), (Calls{"overlayPayTable:create", "overlayPayTable:show:will"}));
    EXPECT_EQ(static_cast<Recorder*>(scenes.overlayScene())->seen.text("machineName"), "vellamire");
    run(300);
    EXPECT_EQ(take(), (Calls{"overlayPayTable:show:did"}));
    EXPECT_EQ(scenes.overlayName(), "overlayPayTable");
    // The zoom must end at exactly full size, not merely close to it.
    EXPECT_EQ(v.get()->xScale(), 1.0f);
    // Modal: a touch anywhere lands on the overlay's blocker, not on the scene below.
    EXPECT_EQ(topAt(10, 700), "modalBlocker");

    // A second overlay takes the place of the first, which is removed.
    scenes.showOverlay("overlayMenu", {.effect = Effect::SlideLeft, .timeMs = 100});
    frames(1);
    // The first overlay is hidden and destroyed completely before the second is created, all in
    // one frame.
    EXPECT_EQ(take(), (Calls{"overlayPayTable:hide:will", "overlayPayTable:hide:did",
                             "overlayPayTable:destroy", "overlayMenu:create", "overlayMenu:show:will"}));
    // The reference turns false once its node is gone, so a caller can keep it and test it.
    EXPECT_FALSE(v);
    // Unlike a scene that was left, an overlay is not kept after it is hidden.
    EXPECT_EQ(scenes.scene("overlayPayTable"), nullptr);
    run(100);
    take();
    EXPECT_EQ(topAt(10, 700), ""); // not modal

    // Hidden with recycleOnly the object stays and builds a new view next time.
    auto* menu = scenes.overlayScene();
    scenes.hideOverlay(true, Effect::Fade, 200);
    frames(1);
    EXPECT_EQ(take(), (Calls{"overlayMenu:hide:will"}));
    // The overlay stops counting as shown when hiding starts, although its fade still has 200 ms
    // to run.
    EXPECT_EQ(scenes.overlayName(), "");
    run(200);
    EXPECT_EQ(take(), (Calls{"overlayMenu:hide:did", "overlayMenu:destroy"}));
    // The destroy handler ran, but only the view was dropped. The same object gets a second create
    // call when it is shown again.
    EXPECT_EQ(scenes.scene("overlayMenu"), menu);
    EXPECT_FALSE(menu->hasView());
    scenes.showOverlay("overlayMenu");
    frames(1);
    EXPECT_EQ(take(), (Calls{"overlayMenu:create", "overlayMenu:show:will", "overlayMenu:show:did"}));
    EXPECT_EQ(scenes.overlayScene(), menu);

    // Leaving the scene closes its overlay first.
    add("lobby");
    scenes.gotoScene("lobby");
    frames(1);
    // The overlay is gone before the lobby is even created, so the two never meet on the stage.
    EXPECT_EQ(take(),
              (Calls{"overlayMenu:hide:will", "overlayMenu:hide:did", "overlayMenu:destroy", "lobby:create",
                     "machine:hide:will", "lobby:show:will", "machine:hide:did", "lobby:show:did"}));
    EXPECT_EQ(scenes.overlayName(), "");
}

TEST_F(SceneManagerTest, ChangesAskedForInHandlersRunAfterTheHandlerAndInOrder) {
    // The bonus round trip: an overlay that hides itself and goes to a swap scene, which removes the
    // machine and goes back to it; the machine removes the swap scene once it has shown.
    add("machine", [this](Recorder& s, const std::string& what, const SceneEvent&) {
        // The check on the previous name makes this act only on the way back; at the first show
        // the machine was not reached from the swap scene.
        if (what == "show:did" && s.manager().previousName() == "swap") s.manager().removeScene("swap");
    });
    add("overlayBonus", [this](Recorder& s, const std::string& what, const SceneEvent&) {
        if (what != "show:did") return;
        s.manager().hideOverlay();
        s.manager().gotoScene("swap", {.timeMs = 100, .params = {{"isBonusMachine", true}}});
        // Comes before "overlayBonus:hide:will" in the expected list, which proves that the two
        // requests above wait until this handler has returned.
        calls.push_back("overlayBonus:asked");
    });
    add("swap", [this](Recorder& s, const std::string& what, const SceneEvent& e) {
        if (what == "create") {
            EXPECT_TRUE(e.p().flag("isBonusMachine"));
            // Asked for while the machine is still on its way out. The removal waits for the
            // change to finish, so the machine gets its hide calls before it is destroyed.
            s.manager().removeScene("machine");
        }
        if (what == "show:did")
            s.manager().gotoScene("machine", {.effect = Effect::SlideLeft, .timeMs = 500});
    });
    scenes.gotoScene("machine");
    frames(1);
    scenes.showOverlay("overlayBonus", {.isModal = true});
    frames(1);
    EXPECT_EQ(take(), (Calls{"machine:create", "machine:show:will", "machine:show:did", "overlayBonus:create",
                             "overlayBonus:show:will", "overlayBonus:show:did", "overlayBonus:asked",
                             "overlayBonus:hide:will", "overlayBonus:hide:did", "overlayBonus:destroy",
                             "swap:create", "machine:hide:will", "swap:show:will"}));
    run(100);
    // The end of one change and the start of the next fall into the same frame: the swap scene is
    // shown, the old machine destroyed, a new one created and the slide back begun.
    EXPECT_EQ(take(), (Calls{"machine:hide:did", "swap:show:did", "machine:destroy", "machine:create",
                             "swap:hide:will", "machine:show:will"}));
    EXPECT_TRUE(scenes.isChanging());
    run(500);
    // The swap scene can be removed here because the machine has become the current scene.
    EXPECT_EQ(take(), (Calls{"swap:hide:did", "machine:show:did", "swap:destroy"}));
    EXPECT_FALSE(scenes.isChanging());
    EXPECT_EQ(scenes.currentName(), "machine");
    EXPECT_EQ(scenes.previousName(), "swap");
    EXPECT_EQ(scenes.scene("swap"), nullptr);
}

TEST_F(SceneManagerTest, UnknownNamesAndImpossibleRequestsAreRefusedWithoutHarm) {
    add("machine");
    scenes.gotoScene("nowhere");
    // An unknown overlay gives an empty reference at once, without waiting for a frame.
    EXPECT_FALSE(scenes.showOverlay("nothing"));
    scenes.hideOverlay();
    scenes.removeScene("nobody");
    frames(1);
    EXPECT_EQ(scenes.currentName(), "");
    scenes.gotoScene("machine");
    frames(1);
    EXPECT_FALSE(scenes.showOverlay("machine")); // the current scene cannot lie above itself
    scenes.gotoScene("machine");
    frames(1);
    // The second request for the machine adds no calls, because going to the scene that is already
    // current does nothing.
    EXPECT_EQ(take(), (Calls{"machine:create", "machine:show:will", "machine:show:did"}));
}

TEST(Values, HoldAnyValueWithTypedReaders) {
    Values v{{"freeSpins", 10}, {"machineName", "vellamire"}, {"autoSpin", true}};
    int called = 0;
    v.set("onComplete", std::function<void()>([&] { ++called; }));
    v.set("rtp", 4.5);
    v.set("label", std::string_view("Spin"));
    EXPECT_EQ(v.integer("freeSpins"), 10);
    EXPECT_EQ(v.number("freeSpins"), 10.0); // stored as int, read as a number
    // 4.5 is rounded to 5, not cut to 4.
    EXPECT_EQ(v.integer("rtp"), 5);
    EXPECT_EQ(v.text("machineName"), "vellamire"); // literal kept as std::string
    // Set from a `string_view` but found as a `std::string`, so the store holds the text in its
    // own type.
    ASSERT_NE(v.find<std::string>("label"), nullptr);
    EXPECT_TRUE(v.flag("autoSpin"));
    EXPECT_FALSE(v.flag("missing"));
    EXPECT_EQ(v.text("freeSpins", "none"), "none"); // wrong type gives the fallback
    // `find` wants the exact stored type, while `number` above converts from int.
    EXPECT_EQ(v.find<double>("freeSpins"), nullptr);
    v.callback("onComplete")();
    EXPECT_EQ(called, 1);
    // An entry of another type gives an empty function, which tests as false and must not be
    // called.
    EXPECT_FALSE(v.callback("machineName"));
    v.erase("freeSpins");
    EXPECT_FALSE(v.has("freeSpins"));
    // After the erase the reader falls back to the default passed in, as it does for a name that
    // was never set.
    EXPECT_EQ(v.integer("freeSpins", -1), -1);
}

} // namespace
} // namespace vmtest
