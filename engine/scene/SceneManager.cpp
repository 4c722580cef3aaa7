/*
 * Queues requests for scenes and overlays and carries them out in update(), which first moves the
 * running change by the clock and then takes requests while no change is running. Applying a go
 * to, show or hide sends the Will events and hands a Transition to start(); step() poses the two
 * views from the progress, and finish() restores them and sends the Did events. While m_transition
 * is set the queue waits, which keeps changes from overlapping. The current scene and the overlay
 * are remembered by name and looked up again when needed, so a dropped scene reads as null.
 */
#include "engine/scene/SceneManager.h"

#include <algorithm>
#include <exception>

#include "engine/anim/Easing.h"
#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/display/Stage.h"
#include "engine/input/Events.h"

namespace eng {
namespace {

constexpr double kDefaultEffectMs = 500;
constexpr float kMinScale = 0.001f; // a view scaled to nothing still has an invertible transform
constexpr const char* kModalBlocker = "modalBlocker";
constexpr const char* kChangeBlocker = "sceneChangeBlocker";

// SceneEvent holds a pointer to its params, so events without any need an object that outlives the
// call; they share this one.
const Values& noParams() {
    static const Values empty;
    return empty;
}

// A full-screen, invisible object that takes every touch and tap: below a modal overlay's content, and
// above the scenes a change is moving.
class InputBlocker : public DisplayObject {
  public:
    InputBlocker(float w, float h) : DisplayObject(NodeKind::Custom) {
        m_width = w;
        m_height = h;
        // With the anchor at 0 the blocker reaches from its parent's origin over the given width
        // and height.
        m_anchorX = m_anchorY = 0;
        setHitTestable(true);
        addTouchListener([](TouchEvent&) { return true; });
        addTapListener([](TapEvent&) { return true; });
    }
};

// How one side of a change looks at some point of it, relative to its resting pose.
struct Look {
    double dx = 0, dy = 0, sx = 1, sy = 1, alpha = 1;
    bool visible = true;
};

// In these effects the leaving side uses the first half of the time and the arriving side the
// second; in the others both run over the whole time.
bool twoPhase(Effect e) {
    switch (e) {
    case Effect::Fade:
    case Effect::ZoomOutIn:
    case Effect::ZoomOutInFade:
    case Effect::ZoomInOut:
    case Effect::ZoomInOutFade:
    case Effect::Flip:
        return true;
    default:
        return false;
    }
}

// The side leaving. `alone`: there is no other side (an overlay hiding), so it takes the whole time.
Look leaving(Effect e, double p, bool alone, double w, double h) {
    Look l;
    // With two sides, p = 0.25 gives q = 0.5, so ZoomOutIn has shrunk the old view to half size;
    // at p = 0.5 it is gone. Alone, q is simply p.
    const double q = (twoPhase(e) && !alone) ? std::min(1.0, 2 * p) : p; // progress of its own phase
    const double m = ease::outQuad(p);                                   // movement
    switch (e) {
    // The old view stays as it is until finish() swaps the two, which is how a time without an
    // effect delays the switch.
    case Effect::None:
        break;
    case Effect::Fade:
        l.alpha = 1 - q;
        break;
    case Effect::CrossFade:
        l.alpha = 1 - p;
        break;
    case Effect::ZoomOutIn:
        l.sx = l.sy = 1 - q;
        break;
    case Effect::ZoomOutInFade:
        l.sx = l.sy = l.alpha = 1 - q;
        break;
    case Effect::ZoomInOut:
        l.sx = l.sy = 1 + q;
        break;
    case Effect::ZoomInOutFade:
        l.sx = l.sy = 1 + q;
        l.alpha = 1 - q;
        break;
    case Effect::Flip:
        l.sx = 1 - q;
        break;
    case Effect::SlideLeft:
        // Both sides use the same easing, so a slide keeps them edge to edge: with w = 320 and p =
        // 0.5, outQuad gives 0.75, the old view is at -240 and the new one at 80, still 320 apart.
        l.dx = -w * m;
        break;
    case Effect::SlideRight:
        l.dx = w * m;
        break;
    case Effect::SlideUp:
        l.dy = -h * m;
        break;
    case Effect::SlideDown:
        l.dy = h * m;
        break;
    // The new view covers the old one, which stays; an overlay hidden alone leaves the way it came in.
    case Effect::FromRight:
        if (alone) l.dx = w * m;
        break;
    case Effect::FromLeft:
        if (alone) l.dx = -w * m;
        break;
    case Effect::FromTop:
        if (alone) l.dy = -h * m;
        break;
    case Effect::FromBottom:
        if (alone) l.dy = h * m;
        break;
    }
    // From the middle on the old view is hidden, while arriving() hides the new one before it; at
    // p = 0.5 exactly the new one is drawn. Without this, ZoomInOut would leave the old view on
    // screen at twice its size.
    if (twoPhase(e) && !alone && p >= 0.5) l.visible = false;
    return l;
}

Look arriving(Effect e, double p, bool alone, double w, double h) {
    Look l;
    // Stays at 0 through the first half, then runs to 1 in the second: p = 0.75 gives 0.5.
    const double q = (twoPhase(e) && !alone) ? std::max(0.0, 2 * p - 1) : p;
    const double m = 1 - ease::outQuad(p); // distance still to go
    switch (e) {
    case Effect::None:
        l.visible = false;
        break; // appears when the change ends
    case Effect::Fade:
        l.alpha = q;
        break;
    case Effect::CrossFade:
        l.alpha = p;
        break;
    case Effect::ZoomOutIn:
        l.sx = l.sy = q;
        break;
    case Effect::ZoomOutInFade:
        l.sx = l.sy = l.alpha = q;
        break;
    case Effect::ZoomInOut:
        // Runs from twice the size down to the resting size, picking up where the leaving side
        // stopped at 1 + q = 2.
        l.sx = l.sy = 2 - q;
        break;
    case Effect::ZoomInOutFade:
        l.sx = l.sy = 2 - q;
        l.alpha = q;
        break;
    case Effect::Flip:
        l.sx = q;
        break;
    // A slide and the matching cover bring the new view in the same way; they differ only in
    // leaving(), where the slide moves the old view too.
    case Effect::SlideLeft:
    case Effect::FromRight:
        l.dx = w * m;
        break;
    case Effect::SlideRight:
    case Effect::FromLeft:
        l.dx = -w * m;
        break;
    case Effect::SlideUp:
    case Effect::FromBottom:
        l.dy = h * m;
        break;
    case Effect::SlideDown:
    case Effect::FromTop:
        l.dy = -h * m;
        break;
    }
    if (twoPhase(e) && !alone && p < 0.5) l.visible = false;
    return l;
}

// Runs scene code and logs what it throws instead of passing it on. A throwing handler therefore
// doesn't stop a change halfway, with names already switched and a view still hidden.
template <class F> void guarded(const std::string& scene, const char* handler, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        Log::error("scene " + scene + ": " + handler + " failed: " + e.what());
    } catch (...) {
        Log::error("scene " + scene + ": " + handler + " failed");
    }
}

} // namespace

// The four services are kept as references and must outlive the manager; the destructor still
// takes views off the stage.
SceneManager::SceneManager(Stage& stage, Tweens& tweens, Timers& timers, const Clock& clock)
    : m_stage(stage), m_tweens(tweens), m_timers(timers), m_clock(clock) {}

SceneManager::~SceneManager() {
    // No handlers at shutdown: what they would release may already be gone. Views still on the stage are
    // handed back to it.
    for (auto& [name, s] : m_scenes)
        if (DisplayObject* v = s->m_view.get()) v->removeSelf();
    if (m_transition)
        if (DisplayObject* b = m_transition->blocker.get()) b->removeSelf();
    // Overlays asked for but not yet run have a view on the stage that may belong to no scene yet,
    // so the loop over m_scenes would miss it.
    for (auto& op : m_queue)
        if (DisplayObject* v = op.pendingView.get()) v->removeSelf();
}

void SceneManager::registerScene(std::string name, Factory factory) {
    if (name.empty() || !factory) {
        Log::warning("scene registration without a name or a factory ignored");
        return;
    }
    // Registering a name again replaces its factory, but a scene object that already exists stays
    // in use until it is dropped.
    m_factories[std::move(name)] = std::move(factory);
}

bool SceneManager::isRegistered(std::string_view name) const {
    return m_factories.find(name) != m_factories.end();
}

Scene* SceneManager::scene(std::string_view name) const {
    auto it = m_scenes.find(name);
    return it == m_scenes.end() ? nullptr : it->second.get();
}

Scene* SceneManager::currentScene() const { return m_current.empty() ? nullptr : scene(m_current); }
Scene* SceneManager::overlayScene() const { return m_overlay.empty() ? nullptr : scene(m_overlay); }

void SceneManager::gotoScene(std::string name, GotoOptions opts) {
    if (!isRegistered(name) && !scene(name)) {
        Log::warning("go to unknown scene \"" + name + "\" ignored");
        return;
    }
    // Nothing changes here yet: currentName() keeps its value until update() applies the request.
    Op op(OpKind::Goto, std::move(name));
    op.effect = opts.effect;
    op.timeMs = opts.timeMs.value_or(opts.effect == Effect::None ? 0 : kDefaultEffectMs);
    op.params = std::move(opts.params);
    m_queue.push_back(std::move(op));
}

NodeRef SceneManager::showOverlay(std::string name, OverlayOptions opts) {
    if (!isRegistered(name) && !scene(name)) {
        Log::warning("overlay of unknown scene \"" + name + "\" ignored");
        return {};
    }
    // The scene that will be current when this request runs.
    std::string current = m_current;
    bool overlayLeaves = false;
    for (const auto& q : m_queue) {
        // The last queued go to decides: with "menu" current and "game" queued, an overlay "menu"
        // is accepted and "game" is refused.
        if (q.kind == OpKind::Goto) current = q.name;
        // Each of these takes the shown overlay away before this request runs.
        if (q.kind == OpKind::Goto || q.kind == OpKind::HideOverlay || q.kind == OpKind::ShowOverlay ||
            (q.kind == OpKind::Remove && q.name == m_overlay))
            overlayLeaves = true;
    }
    if (name == current) {
        Log::warning("scene \"" + name + "\" cannot be its own overlay");
        return {};
    }
    Scene* existing = scene(name);
    // Shown already and staying: the caller gets the existing view and nothing is queued, so the
    // options of this call are not applied.
    if (name == m_overlay && !overlayLeaves) return existing ? existing->m_view : NodeRef{};

    Op op(OpKind::ShowOverlay, std::move(name));
    op.isModal = opts.isModal;
    op.onTop = opts.onTop;
    op.effect = opts.effect;
    op.timeMs = opts.timeMs.value_or(opts.effect == Effect::None ? 0 : kDefaultEffectMs);
    op.params = std::move(opts.params);
    // A kept scene brings its own view. The scene shown as overlay right now is excepted: it gets
    // here only when a queued request takes it away first, and its view goes with it, so a new one
    // is made below.
    if (existing && existing->hasView() && op.name != m_overlay) {
        op.pendingView = existing->m_view;
    } else {
        // Made now so the caller can fill or move it; shown when the request runs.
        Group& parent = opts.onTop ? m_stage.root() : m_stage.sceneLayer();
        Group& v = parent.add<Group>();
        v.setName(op.name);
        v.setVisible(false);
        op.pendingView = v.ref();
    }
    // Copied out before the request is moved into the queue.
    NodeRef view = op.pendingView;
    m_queue.push_back(std::move(op));
    return view;
}

void SceneManager::hideOverlay(bool recycleOnly, Effect effect, std::optional<double> timeMs) {
    // Whether an overlay is shown is checked when the request runs, since the one meant may itself
    // still be waiting in the queue.
    Op op(OpKind::HideOverlay);
    op.recycleOnly = recycleOnly;
    op.effect = effect;
    op.timeMs = timeMs.value_or(effect == Effect::None ? 0 : kDefaultEffectMs);
    m_queue.push_back(std::move(op));
}

void SceneManager::removeScene(std::string name, bool recycleOnly) {
    Op op(OpKind::Remove, std::move(name));
    op.recycleOnly = recycleOnly;
    m_queue.push_back(std::move(op));
}

void SceneManager::removeHidden(bool recycleOnly) {
    Op op(OpKind::RemoveHidden);
    op.recycleOnly = recycleOnly;
    m_queue.push_back(std::move(op));
}

void SceneManager::update() {
    if (m_transition) {
        const double t = m_transition->timeMs;
        // Progress comes from elapsed time, not from a count of frames: 125 ms into a 500 ms
        // change gives 0.25, whatever the frame rate.
        const double p = t > 0 ? (m_clock.nowMs() - m_transition->startMs) / t : 1.0;
        // The small tolerance keeps a rounding error in the division from holding a completed
        // change for one more frame.
        if (p >= 1.0 - 1e-9)
            finish();
        else
            step(std::max(0.0, p));
    }
    // Requests made by the handlers of one change run right after it, still in this update, unless they
    // start a change of their own; a chain that never settles is cut off for the frame.
    int guard = 0;
    while (!m_transition && !m_queue.empty()) {
        // Changes that take no time end inside apply() and leave m_transition empty, so two scenes
        // whose show handlers go to each other would loop here forever. After 64 requests the rest
        // stay queued.
        if (++guard > 64) {
            Log::error("scene requests keep coming; the rest wait for the next frame");
            break;
        }
        // Taken off the queue before it runs, because handlers called from apply() add requests,
        // and showOverlay() reads the queue as what is still to come.
        Op op = std::move(m_queue.front());
        m_queue.pop_front();
        apply(op);
    }
}

void SceneManager::apply(Op& op) {
    switch (op.kind) {
    case OpKind::Goto:
        applyGoto(op);
        break;
    case OpKind::ShowOverlay:
        applyShowOverlay(op);
        break;
    case OpKind::HideOverlay:
        applyHideOverlay(op);
        break;
    case OpKind::Remove:
        applyRemove(op.name, op.recycleOnly);
        break;
    case OpKind::RemoveHidden: {
        // The names are collected first because applyRemove() can erase from m_scenes, which would
        // break the loop over it.
        std::vector<std::string> names;
        for (const auto& [n, s] : m_scenes)
            if (n != m_current && n != m_overlay) names.push_back(n);
        for (const auto& n : names)
            applyRemove(n, op.recycleOnly);
        break;
    }
    }
}

Scene* SceneManager::instantiate(const std::string& name) {
    // An existing scene is used again with its state; the factory runs only when there is none.
    if (Scene* s = scene(name)) return s;
    auto f = m_factories.find(name);
    if (f == m_factories.end()) {
        Log::warning("scene \"" + name + "\" is not registered");
        return nullptr;
    }
    std::unique_ptr<Scene> made;
    guarded(name, "factory", [&] { made = f->second(); });
    // A factory that threw and one that returned null both end here.
    if (!made) {
        Log::error("scene \"" + name + "\" could not be made");
        return nullptr;
    }
    // Name and manager are set after construction, so a scene's constructor can't use name() or
    // manager() yet; its handlers can.
    made->m_name = name;
    made->m_manager = this;
    Scene* s = made.get();
    // The map owns the scene through a unique_ptr, so this pointer stays valid as other scenes
    // come and go, until dropScene().
    m_scenes.emplace(name, std::move(made));
    return s;
}

Group& SceneManager::makeView(Scene& s, bool onTop) {
    Group& parent = onTop ? m_stage.root() : m_stage.sceneLayer();
    Group& v = parent.add<Group>();
    v.setName(s.m_name);
    s.m_view = v.ref();
    // A new view means create has to run again, even for a scene object that was kept.
    s.m_created = false;
    return v;
}

void SceneManager::ensureView(Scene& s, const Op& op) {
    if (s.hasView()) {
        // A scene has one view. A different group made in advance for this request is surplus and
        // is removed, or it would stay on the stage with no scene holding it.
        if (op.pendingView && !(op.pendingView == s.m_view)) op.pendingView.get()->removeSelf();
        return;
    }
    if (op.pendingView) {
        // The group handed out by showOverlay() becomes the scene's view, with whatever the caller
        // has put into it by now; create then builds into the same group.
        s.m_view = op.pendingView;
        s.m_created = false;
    } else {
        makeView(s, op.onTop);
    }
}

void SceneManager::applyGoto(Op& op) {
    if (op.name == m_current) {
        Log::info("already on scene \"" + op.name + "\"");
        return;
    }
    // Passing false drops the overlay's scene object too, so going to the scene that is the
    // overlay makes it afresh just below.
    if (!m_overlay.empty()) hideOverlayNow(false); // leaving the scene closes what lies above it
    Scene* in = instantiate(op.name);
    if (!in) return;
    ensureView(*in, op);
    // Kept hidden while the handlers build it; step() or finish() makes it visible.
    in->view().setVisible(false);
    const std::string outName = m_current;
    Scene* out = currentScene();

    if (!in->m_created) {
        // Set before the call, so a create that throws is not repeated for this view and destroy
        // still runs for it.
        in->m_created = true;
        guarded(in->m_name, "create", [&] { in->create(SceneEvent{Phase::Will, &op.params, nullptr}); });
    }
    // The names switch before the Will events, so both handlers already see the new scene as
    // current. The first go to has no old scene and leaves m_previous alone.
    if (!outName.empty()) m_previous = outName;
    m_current = op.name;
    if (out) guarded(outName, "hide", [&] { out->hide(SceneEvent{Phase::Will, &noParams(), nullptr}); });
    // A handler may have removed the view; the change then goes on without it.
    guarded(in->m_name, "show", [&] { in->show(SceneEvent{Phase::Will, &op.params, nullptr}); });

    // The clock is read after the handlers, so a slow create doesn't use up part of the change's
    // time.
    Transition t(OpKind::Goto, op.effect, m_clock.nowMs(), op.timeMs);
    t.outName = outName;
    t.inName = op.name;
    if (out) t.outView = out->m_view;
    t.inView = in->m_view;
    // Moved only now, since the events above pointed at op.params; the Did event of show reads
    // them from the transition.
    t.params = std::move(op.params);
    start(std::move(t));
}

void SceneManager::applyShowOverlay(Op& op) {
    // Checked again because requests that ran since showOverlay() may have made this scene current
    // or put it on screen.
    const bool refused = op.name == m_current || op.name == m_overlay;
    if (refused) {
        // The group made for this request is removed, unless it is the very view the scene is
        // using.
        if (op.pendingView && (!scene(op.name) || !(scene(op.name)->m_view == op.pendingView)))
            op.pendingView.get()->removeSelf();
        Log::info("overlay \"" + op.name + "\" is already on screen");
        return;
    }
    if (!m_overlay.empty()) hideOverlayNow(false); // one overlay at a time
    Scene* s = instantiate(op.name);
    if (!s) {
        if (DisplayObject* v = op.pendingView.get()) v->removeSelf();
        return;
    }
    ensureView(*s, op);
    Group& v = s->view();
    v.setVisible(false);
    // The blocker sits at index 0, below the content, so the first child tells whether a kept view
    // has one. It is matched to isModal at each showing, because the same view can come back with
    // the other setting.
    auto* blocker = dynamic_cast<InputBlocker*>(v.child(0));
    if (op.isModal && !blocker) {
        auto b = std::make_unique<InputBlocker>(m_stage.contentWidth(), m_stage.contentHeight());
        b->setName(kModalBlocker);
        v.insert(std::move(b), 0);
    } else if (!op.isModal && blocker) {
        blocker->removeSelf();
    }
    // Set before the handlers run, so they find themselves through overlayScene(). The parent they
    // are given is the current scene, or null when there is none.
    m_overlay = op.name;
    Scene* parent = currentScene();
    if (!s->m_created) {
        s->m_created = true;
        guarded(s->m_name, "create", [&] { s->create(SceneEvent{Phase::Will, &op.params, parent}); });
    }
    guarded(s->m_name, "show", [&] { s->show(SceneEvent{Phase::Will, &op.params, parent}); });

    Transition t(OpKind::ShowOverlay, op.effect, m_clock.nowMs(), op.timeMs);
    t.inName = op.name;
    t.inView = s->m_view;
    t.params = std::move(op.params);
    start(std::move(t));
}

void SceneManager::applyHideOverlay(const Op& op) {
    Scene* s = overlayScene();
    if (!s) {
        Log::debug("hide overlay: no overlay is shown");
        return;
    }
    const std::string name = m_overlay;
    // Cleared as the hiding starts, so overlayName() is empty while the view is still moving out;
    // finish() finds the scene through outName.
    m_overlay.clear();
    guarded(name, "hide", [&] { s->hide(SceneEvent{Phase::Will, &noParams(), currentScene()}); });
    Transition t(OpKind::HideOverlay, op.effect, m_clock.nowMs(), op.timeMs);
    t.outName = name;
    t.outView = s->m_view;
    t.recycleOnly = op.recycleOnly;
    start(std::move(t));
}

// Hides the overlay without a transition, sending Will and Did back to back, for callers that need
// it gone before they go on. The scene is looked up before its name is cleared.
void SceneManager::hideOverlayNow(bool recycleOnly) {
    Scene* s = overlayScene();
    const std::string name = m_overlay;
    m_overlay.clear();
    if (!s) return;
    guarded(name, "hide", [&] { s->hide(SceneEvent{Phase::Will, &noParams(), currentScene()}); });
    if (DisplayObject* v = s->m_view.get()) v->setVisible(false);
    guarded(name, "hide", [&] { s->hide(SceneEvent{Phase::Did, &noParams(), currentScene()}); });
    destroyView(*s);
    if (!recycleOnly) dropScene(name);
}

void SceneManager::applyRemove(const std::string& name, bool recycleOnly) {
    Scene* s = scene(name);
    if (!s) return;
    if (name == m_current) {
        Log::warning("the current scene \"" + name + "\" cannot be removed");
        return;
    }
    if (name == m_overlay) {
        hideOverlayNow(recycleOnly);
        return;
    }
    destroyView(*s);
    if (!recycleOnly) dropScene(name);
}

void SceneManager::destroyView(Scene& s) {
    if (s.m_created) {
        // Cleared first, so destroy runs once per view, and not at all for a view create never ran
        // on. The view is still there during the handler and is removed after it.
        s.m_created = false;
        guarded(s.m_name, "destroy", [&] { s.destroy(SceneEvent{Phase::Did, &noParams(), nullptr}); });
    }
    if (DisplayObject* v = s.m_view.get()) v->removeSelf();
    // With the handle empty, hasView() is false and ensureView() gives the scene a new view next
    // time.
    s.m_view = {};
}

// Frees the scene object, so pointers to it are dead afterwards and callers do this last. Its
// factory stays registered, and a later request makes a new object.
void SceneManager::dropScene(const std::string& name) {
    auto it = m_scenes.find(name);
    if (it != m_scenes.end()) m_scenes.erase(it);
}

NodeRef SceneManager::addBlocker(Group& parent, const char* name) {
    auto& b = parent.add<InputBlocker>(m_stage.contentWidth(), m_stage.contentHeight());
    b.setName(name);
    return b.ref();
}

namespace {
// Leaves the array alone when there is no view, so the caller's defaults stand. It fills plain
// floats because Pose is private to SceneManager and can't be named here.
void savePose(const NodeRef& ref, float (&pose)[5]) {
    if (DisplayObject* v = ref.get()) {
        pose[0] = v->x();
        pose[1] = v->y();
        pose[2] = v->xScale();
        pose[3] = v->yScale();
        pose[4] = v->alpha();
    }
}
} // namespace

void SceneManager::start(Transition t) {
    float out[5] = {0, 0, 1, 1, 1}, in[5] = {0, 0, 1, 1, 1};
    // The resting poses are taken after create and show (Will), so a position or scale set there
    // is where the view ends up.
    savePose(t.outView, out);
    savePose(t.inView, in);
    t.outPose = {out[0], out[1], out[2], out[3], out[4]};
    t.inPose = {in[0], in[1], in[2], in[3], in[4]};
    // The new view has to be drawn over the old one, which the From effects leave in place.
    if (DisplayObject* v = t.inView.get()) v->toFront();
    // Stored before the test below, because finish() takes the change from m_transition.
    m_transition = std::move(t);
    if (m_transition->timeMs <= 0) {
        finish();
        return;
    }
    DisplayObject* top = m_transition->inView ? m_transition->inView.get() : m_transition->outView.get();
    // The blocker goes into the moving view's own parent: an overlay shown with onTop lies on the
    // root, where a blocker in the scene layer would not be above it.
    if (top && top->parent()) m_transition->blocker = addBlocker(*top->parent(), kChangeBlocker);
    // Sets the starting pose at once, so the first frame drawn shows the beginning of the effect.
    step(0);
}

void SceneManager::step(double p) {
    Transition& t = *m_transition;
    const double w = m_stage.contentWidth(), h = m_stage.contentHeight();
    // True for overlays and for the first go to, which has no old scene; the single view then uses
    // the whole time instead of half.
    const bool alone = !(t.outView && t.inView);
    // Each step starts from the saved pose, not from the view's present values, so nothing adds up
    // from frame to frame. Changes made to these properties elsewhere during a change are
    // overwritten.
    auto pose = [&](DisplayObject* v, const Pose& base, const Look& l) {
        // The shift below uses the limited scale, so the two agree: with w = 320 and sx = 0.5 the
        // view moves right by 80 and covers 80 to 240, still centred on 160.
        const float sx = std::max(kMinScale, static_cast<float>(l.sx));
        const float sy = std::max(kMinScale, static_cast<float>(l.sy));
        // Scaled about the middle of the screen.
        v->setX(base.x + static_cast<float>(l.dx + w / 2 * (1 - sx)));
        v->setY(base.y + static_cast<float>(l.dy + h / 2 * (1 - sy)));
        v->setXScale(base.xScale * sx);
        v->setYScale(base.yScale * sy);
        // Fades relative to the resting alpha: a view resting at 0.5 is at 0.25 halfway through a
        // CrossFade.
        v->setAlpha(base.alpha * static_cast<float>(std::clamp(l.alpha, 0.0, 1.0)));
        v->setVisible(l.visible);
    };
    if (DisplayObject* v = t.outView.get()) pose(v, t.outPose, leaving(t.effect, p, alone, w, h));
    if (DisplayObject* v = t.inView.get()) pose(v, t.inPose, arriving(t.effect, p, alone, w, h));
}

void SceneManager::finish() {
    // Moved out and reset before any handler runs, so the change no longer counts as running in
    // the Did events, while its names and params stay usable here.
    Transition t = std::move(*m_transition);
    m_transition.reset();
    if (DisplayObject* b = t.blocker.get()) b->removeSelf();
    // Puts both views back exactly as saved. The old view is kept for later, and without this it
    // would come back shrunk, faded or off screen.
    auto rest = [](DisplayObject* v, const Pose& p, bool visible) {
        v->setPosition(p.x, p.y);
        v->setScale(p.xScale, p.yScale);
        v->setAlpha(p.alpha);
        v->setVisible(visible);
    };
    if (DisplayObject* v = t.outView.get()) rest(v, t.outPose, false);
    if (DisplayObject* v = t.inView.get()) rest(v, t.inPose, true);

    switch (t.kind) {
    case OpKind::Goto: {
        // The old scene hears that it is hidden before the new one hears that it is shown. Both
        // are looked up by name, and one that no longer exists is skipped.
        if (Scene* out = t.outName.empty() ? nullptr : scene(t.outName))
            guarded(t.outName, "hide", [&] { out->hide(SceneEvent{Phase::Did, &noParams(), nullptr}); });
        if (Scene* in = scene(t.inName))
            guarded(t.inName, "show", [&] { in->show(SceneEvent{Phase::Did, &t.params, nullptr}); });
        break;
    }
    case OpKind::ShowOverlay:
        if (Scene* in = scene(t.inName))
            guarded(t.inName, "show", [&] { in->show(SceneEvent{Phase::Did, &t.params, currentScene()}); });
        break;
    case OpKind::HideOverlay:
        if (Scene* out = scene(t.outName)) {
            guarded(t.outName, "hide", [&] {
                out->hide(SceneEvent{Phase::Did, &noParams(), currentScene()});
            });
            // Runs after the Did event, so the hide handler can still use the view. Without
            // recycleOnly the scene is freed next, and `out` must not be used after that.
            destroyView(*out);
            if (!t.recycleOnly) dropScene(t.outName);
        }
        break;
    // The two remove kinds never start a transition, so they don't get here.
    default:
        break;
    }
}

} // namespace eng
