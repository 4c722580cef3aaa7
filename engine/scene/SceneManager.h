#pragma once
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/display/DisplayObject.h"
#include "engine/scene/Effect.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Values.h"

namespace eng {

class Clock;
class Stage;
class Timers;
class Tweens;

struct GotoOptions {
    Effect effect = Effect::None;
    // How long the change takes; unset: 500 ms with an effect, at once without. A time without an effect
    // keeps the old scene on screen that long, then switches.
    std::optional<double> timeMs = {};
    Values params = {}; // handed to the new scene's create and show
};

struct OverlayOptions {
    bool isModal = false; // touches never reach what lies below the overlay
    Effect effect = Effect::None;
    std::optional<double> timeMs = {};
    Values params = {};
    // Place the view on the stage's root, above everything the game put there (below the top layer),
    // instead of the scene layer.
    bool onTop = false;
};

// Shows one scene at a time and at most one overlay above it. Every request (go to, show or hide an
// overlay, remove a scene) is queued and carried out in update(), one after the other: a request waits
// until the change before it has ended. While a change runs, touches to the scenes it moves are blocked.
// Scenes are kept (view and state) when left and are made again only after removeScene().
class SceneManager {
  public:
    using Factory = std::function<std::unique_ptr<Scene>()>;

    SceneManager(Stage& stage, Tweens& tweens, Timers& timers, const Clock& clock);
    ~SceneManager();
    SceneManager(const SceneManager&) = delete;
    SceneManager& operator=(const SceneManager&) = delete;

    void registerScene(std::string name, Factory factory);
    bool isRegistered(std::string_view name) const;

    void gotoScene(std::string name, GotoOptions opts = {});
    // Shows an overlay above the current scene, hiding (and removing) an overlay already shown. The
    // overlay's view is made at once and returned so the caller can decorate or move it before the overlay
    // is created in update(); an empty handle when the name is unknown or is the current scene.
    NodeRef showOverlay(std::string name, OverlayOptions opts = {});
    // Hides the overlay. Its view is removed (destroy runs); with recycleOnly the scene object is kept and
    // makes a new view when shown again, otherwise the scene object goes too.
    void hideOverlay(bool recycleOnly = false, Effect effect = Effect::None,
                     std::optional<double> timeMs = {});
    // Removes a scene's view (destroy runs) and, unless recycleOnly, the scene object. The current scene
    // cannot be removed; the overlay is hidden first.
    void removeScene(std::string name, bool recycleOnly = false);
    // Removes every scene that is neither current nor the overlay.
    void removeHidden(bool recycleOnly = false);

    // Names; empty when there is none.
    const std::string& currentName() const { return m_current; }
    const std::string& previousName() const { return m_previous; }
    const std::string& overlayName() const { return m_overlay; }
    Scene* currentScene() const;
    Scene* overlayScene() const;
    // The scene object of that name when it exists, else nullptr.
    Scene* scene(std::string_view name) const;
    // A request is queued or a change is running.
    bool isChanging() const { return m_transition.has_value() || !m_queue.empty(); }

    // App-wide named values that live for the run (not saved).
    Values& values() { return m_values; }
    const Values& values() const { return m_values; }

    Stage& stage() { return m_stage; }
    Tweens& tweens() { return m_tweens; }
    Timers& timers() { return m_timers; }

    // Moves the running change and carries out queued requests. The frame loop calls it once per frame.
    void update();

  private:
    enum class OpKind { Goto, ShowOverlay, HideOverlay, Remove, RemoveHidden };
    struct Op {
        explicit Op(OpKind k, std::string n = {}) : kind(k), name(std::move(n)) {}
        OpKind kind;
        std::string name;
        Effect effect = Effect::None;
        double timeMs = 0;
        Values params;
        bool isModal = false;
        bool onTop = false;
        bool recycleOnly = false;
        NodeRef pendingView;
    };
    struct Pose {
        float x = 0, y = 0, xScale = 1, yScale = 1, alpha = 1;
    };
    struct Transition {
        Transition(OpKind k, Effect e, double start, double time)
            : kind(k), effect(e), startMs(start), timeMs(time) {}
        OpKind kind;
        Effect effect;
        double startMs;
        double timeMs;
        std::string outName, inName;
        NodeRef outView, inView;
        Pose outPose, inPose;
        NodeRef blocker;
        bool recycleOnly = false;
        Values params;
    };

    Scene* instantiate(const std::string& name);
    Group& makeView(Scene& s, bool onTop);
    void ensureView(Scene& s, const Op& op);
    void apply(Op& op);
    void applyGoto(Op& op);
    void applyShowOverlay(Op& op);
    void applyHideOverlay(const Op& op);
    void applyRemove(const std::string& name, bool recycleOnly);
    void start(Transition t);
    void step(double progress);
    void finish();
    void hideOverlayNow(bool recycleOnly);
    void destroyView(Scene& s);
    void dropScene(const std::string& name);
    NodeRef addBlocker(Group& parent, const char* name);

    Stage& m_stage;
    Tweens& m_tweens;
    Timers& m_timers;
    const Clock& m_clock;
    std::map<std::string, Factory, std::less<>> m_factories;
    std::map<std::string, std::unique_ptr<Scene>, std::less<>> m_scenes;
    std::deque<Op> m_queue;
    std::optional<Transition> m_transition;
    std::string m_current, m_previous, m_overlay;
    Values m_values;
};

} // namespace eng
