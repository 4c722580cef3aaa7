/*
 * Turns platform events into touch, tap, key, text and lifecycle calls on listeners. A touch is
 * stored when it begins, updated as it moves and removed before its end or cancellation is told;
 * its events go to the focused object if there is one, otherwise down the chain of objects hit
 * until a listener returns true. Listeners may call back in to change focus, listeners or the text
 * target, so dispatch works on copies and handles. update() sends the start event if it is still
 * due, drops touches and hooks whose objects are gone, and runs the frame hooks.
 */
#include "engine/input/Input.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/display/Group.h"
#include "engine/display/Stage.h"

namespace eng {
namespace {

float distance(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

bool isTypingKey(const std::string& name) {
    if (name.size() == 1) return true; // letters, digits, punctuation
    return name == "space" || name == "backspace" || name == "deleteBack" || name == "enter" ||
           name == "return" || name == "delete";
}

// Every object that may hear about a touch at a point, topmost first; a group comes right after the
// objects hit inside it. Handles, because listeners may remove objects while the list is walked.
std::vector<NodeRef> touchChain(Stage& stage, Vec2 pos) {
    std::vector<NodeRef> chain;
    for (DisplayObject* hit : stage.objectsAt(pos))
        chain.push_back(hit->ref());
    return chain;
}

} // namespace

Input::Input(Stage& stage, const Clock& clock) : m_stage(stage), m_clock(clock) {}
Input::~Input() = default;

double Input::nowMs() const { return m_clock.nowMs(); }

bool Input::handle(const PlatformEvent& e) {
    return std::visit(
        [this](const auto& ev) -> bool {
            using T = std::decay_t<decltype(ev)>;
            // Keys and text return what their handlers report; the other events count as handled
            // whether or not a listener took them.
            if constexpr (std::is_same_v<T, PointerDown>)
                touchDown(ev.pos, ev.id);
            else if constexpr (std::is_same_v<T, PointerMove>)
                touchMove(ev.pos, ev.id);
            else if constexpr (std::is_same_v<T, PointerUp>)
                touchUp(ev.pos, ev.id);
            else if constexpr (std::is_same_v<T, KeyDown>)
                return dispatchKey(KeyEvent{ev.name, KeyPhase::Down});
            else if constexpr (std::is_same_v<T, KeyUp>)
                return dispatchKey(KeyEvent{ev.name, KeyPhase::Up});
            else if constexpr (std::is_same_v<T, TextInput>)
                return text(ev.utf8);
            else if constexpr (std::is_same_v<T, AppSuspend>)
                systemEvent(kApplicationSuspend);
            else if constexpr (std::is_same_v<T, AppResume>)
                systemEvent(kApplicationResume);
            else if constexpr (std::is_same_v<T, AppQuit>)
                systemEvent(kApplicationExit);
            return true;
        },
        e);
}

void Input::update() {
    if (!m_startSent) systemEvent(kApplicationStart);

    // A touch whose focused object was removed has nobody left to finish it.
    std::erase_if(m_touches, [](const Touch& t) { return t.focus != NodeRef() && !t.focus; });
    // The owner went away without clearing its target. Its callbacks may rely on it, so blur is
    // not called and only the keyboard is put away.
    if (m_textTarget && !m_textTarget->owner) {
        m_textTarget.reset();
        keyboard(false);
    }

    // The loop walks a copy, so a hook may add others without upsetting it; those first run at the
    // next update. The copy also shares ownership of each function, which keeps it alive while it
    // runs.
    auto hooks = m_hooks;
    double now = nowMs();
    for (auto& h : hooks) {
        if (!h.fn || !*h.fn) continue;
        // Checked hook by hook, because one that ran before may have removed this owner.
        if (!h.owner) continue;
        (*h.fn)(now);
    }
    std::erase_if(m_hooks, [](const Hook& h) { return !h.fn || !h.owner; });
}

// --- Touches -----------------------------------------------------------------------------------------

Input::Touch* Input::findTouch(int id) {
    for (auto& t : m_touches)
        if (t.id == id) return &t;
    return nullptr;
}

const Input::Touch* Input::findTouch(int id) const {
    for (auto& t : m_touches)
        if (t.id == id) return &t;
    return nullptr;
}

void Input::setFocus(DisplayObject* obj, int touchId) {
    Touch* t = findTouch(touchId);
    if (!t) {
        if (obj) Log::debug("input: focus asked for a touch that is not in progress");
        return;
    }
    // No focus and a dead focus are different states: an empty handle lets events go to whatever
    // is under the finger, while a handle whose object was removed still differs from NodeRef()
    // and keeps them from going elsewhere.
    t->focus = obj ? obj->ref() : NodeRef();
}

DisplayObject* Input::focusOf(int touchId) const {
    const Touch* t = findTouch(touchId);
    return t ? t->focus.get() : nullptr;
}

DisplayObject* Input::dispatchUnder(Vec2 pos, TouchEvent& e) {
    for (const NodeRef& ref : touchChain(m_stage, pos)) {
        DisplayObject* o = ref.get(); // a listener before may have removed it
        if (!o || !o->hasTouchListeners()) continue;
        // True ends the chain. The handle is asked again because the listener may have removed its
        // own object, and then null is returned.
        if (o->dispatchTouch(e)) return ref.get() ? o : nullptr;
    }
    return nullptr;
}

void Input::deliver(Touch& t, TouchPhase phase, Vec2 pos) {
    TouchEvent e;
    e.phase = phase;
    e.pos = pos;
    e.start = t.start;
    e.id = t.id;
    e.timeMs = nowMs();
    e.source = this;
    NodeRef focus = t.focus;
    if (focus != NodeRef()) {
        // Focused: that object only, and only while it lives.
        if (DisplayObject* o = focus.get()) o->dispatchTouch(e);
        return;
    }
    dispatchUnder(pos, e);
}

void Input::touchDown(Vec2 pos, int id) {
    if (Touch* old = findTouch(id)) {
        // The backend lost an up (window focus change): finish the old touch first.
        Log::debug("input: a touch began twice; cancelling the first");
        // Copied out and erased before the dispatch: erasing makes the pointer stale, and a
        // listener that calls setFocus for this id must not find the old touch.
        Touch copy = *old;
        std::erase_if(m_touches, [id](const Touch& t) { return t.id == id; });
        deliver(copy, TouchPhase::Cancelled, copy.last);
    }
    // Stored before Began goes out, so that setFocus inside a listener finds it. Focus set there
    // rules from the next event on; Began itself still goes down the chain until a listener
    // returns true.
    m_touches.push_back(Touch{id, pos, pos, nowMs(), NodeRef(), 0.f});
    Touch t = m_touches.back();
    // setFocus inside the listeners writes to the stored touch; deliver works on a copy for the event.
    deliver(t, TouchPhase::Began, pos);
}

void Input::touchMove(Vec2 pos, int id) {
    Touch* t = findTouch(id);
    if (!t) return; // pointer motion without a button held
    if (t->last == pos) return;
    t->last = pos;
    // The farthest distance is kept, not the current one, so a finger that strays past kTapSlop
    // and comes back gives no tap.
    t->maxDistance = std::max(t->maxDistance, distance(pos, t->start));
    Touch copy = *t;
    deliver(copy, TouchPhase::Moved, pos);
}

void Input::touchUp(Vec2 pos, int id) {
    Touch* t = findTouch(id);
    if (!t) return;
    // An up at a new place counts towards the distance too, but sends no Moved of its own.
    if (!(t->last == pos)) {
        t->last = pos;
        t->maxDistance = std::max(t->maxDistance, distance(pos, t->start));
    }
    Touch copy = *t;
    // Focus ends with the touch, whatever its listener does.
    std::erase_if(m_touches, [id](const Touch& x) { return x.id == id; });
    deliver(copy, TouchPhase::Ended, pos);
    // The tap follows Ended whoever took that event. Its chain is built afresh, so an object
    // removed by an Ended listener gets no tap.
    if (copy.maxDistance <= kTapSlop && nowMs() - copy.startMs <= kTapMaxMs) sendTap(pos);
}

void Input::tap(Vec2 pos, int id) {
    touchDown(pos, id);
    touchUp(pos, id);
}

void Input::cancelTouches() {
    // The list is emptied before Cancelled goes out, so listeners find no touch in progress. The
    // clear() is there because a moved-from vector has no promised content.
    auto touches = std::move(m_touches);
    m_touches.clear();
    for (auto& t : touches)
        deliver(t, TouchPhase::Cancelled, t.last);
}

void Input::sendTap(Vec2 pos) {
    double now = nowMs();
    // Each tap is compared with the one just before, not with the first of the run: three taps,
    // each within kMultiTapMs and close enough to the last, count 1, 2, 3 even if the first and
    // third are further apart in time.
    if (now - m_lastTapMs <= kMultiTapMs && distance(pos, m_lastTapPos) <= kTapSlop * 2)
        ++m_tapCount;
    else
        m_tapCount = 1;
    m_lastTapMs = now;
    m_lastTapPos = pos;

    TapEvent e;
    e.pos = pos;
    e.numTaps = m_tapCount;
    e.source = this;
    // Focus plays no part in taps: they go down the chain at this point until a listener returns
    // true.
    for (const NodeRef& ref : touchChain(m_stage, pos)) {
        DisplayObject* o = ref.get();
        if (!o || !o->hasTapListeners()) continue;
        if (o->dispatchTap(e)) return;
    }
}

// --- Keys ----------------------------------------------------------------------------------------------

InputListenerId Input::addKeyListener(KeyListener fn) {
    // Key listeners, system listeners and frame hooks draw their ids from this one counter, so an
    // id never names entries in two of the lists.
    InputListenerId id = m_nextId++;
    // Newest first.
    m_keys.insert(m_keys.begin(), Entry<KeyListener>{id, std::make_shared<KeyListener>(std::move(fn))});
    return id;
}

void Input::removeKeyListener(InputListenerId id) {
    for (auto& e : m_keys)
        if (e.id == id) e.fn.reset();
    std::erase_if(m_keys, [id](const auto& e) { return e.id == id; });
}

bool Input::dispatchKey(const KeyEvent& e) {
    if (m_textTarget && !m_textTarget->owner) {
        m_textTarget.reset();
        keyboard(false);
    }
    // While a target is live, typing keys stop here in both phases, so key listeners do not see a
    // lone Up. Letters and space do nothing at this point; their characters come in through
    // text().
    if (m_textTarget && isTypingKey(e.keyName)) {
        if (e.phase == KeyPhase::Down) {
            // Copy the callbacks: they may move the keyboard elsewhere.
            TextTarget t = *m_textTarget;
            if (e.keyName == "backspace" || e.keyName == "deleteBack" || e.keyName == "delete") {
                if (t.erase) t.erase();
            } else if (e.keyName == "enter" || e.keyName == "return") {
                if (t.submit) t.submit();
            }
        }
        return true;
    }
    auto keys = m_keys; // a listener may add or remove listeners
    for (auto& k : keys) {
        auto fn = k.fn; // null once removed during this dispatch
        if (!fn) continue;
        // The copied entry holds its own pointer to the function, so only a look into m_keys shows
        // that an earlier listener removed this one.
        bool stillThere =
            std::any_of(m_keys.begin(), m_keys.end(), [&](const auto& x) { return x.id == k.id; });
        if (!stillThere || !*fn) continue;
        if ((*fn)(e)) return true;
    }
    return false;
}

bool Input::key(const std::string& name) {
    dispatchKey(KeyEvent{name, KeyPhase::Down});
    return dispatchKey(KeyEvent{name, KeyPhase::Up});
}

// --- Text --------------------------------------------------------------------------------------------------

void Input::keyboard(bool on) {
    // The callback hears changes only. The flag is set before the call, so a callback that asks
    // for the same state again returns at once.
    if (on == m_keyboardOn) return;
    m_keyboardOn = on;
    if (m_keyboard) m_keyboard(on);
}

void Input::setTextTarget(TextTarget target) {
    // The same owner may replace its callbacks without a blur; only a change of owner blurs the
    // old one. The keyboard stays on through the handover.
    if (m_textTarget && !(m_textTarget->owner == target.owner)) {
        // Moved out before the blur, so a blur callback that calls clearTextTarget finds nothing
        // to clear and does not call itself again.
        auto old = std::move(m_textTarget);
        if (old->owner && old->blur) old->blur();
    }
    m_textTarget = std::make_unique<TextTarget>(std::move(target));
    keyboard(true);
}

void Input::clearTextTarget(const DisplayObject* owner) {
    if (!m_textTarget) return;
    // With an owner given, only that owner's target is cleared, so a field that has already lost
    // the keyboard can't take it from the next one. Null clears whichever is set.
    if (owner && m_textTarget->owner.get() != owner) return;
    auto old = std::move(m_textTarget);
    m_textTarget.reset();
    keyboard(false);
    // Blur comes last, when the target is gone and the keyboard is off, so a new target set inside
    // it stays.
    if (old->owner && old->blur) old->blur();
}

bool Input::hasTextTarget() const { return m_textTarget && m_textTarget->owner; }

DisplayObject* Input::textTargetOwner() const { return m_textTarget ? m_textTarget->owner.get() : nullptr; }

bool Input::text(std::string_view utf8) {
    if (!hasTextTarget()) return false;
    // The copy keeps the callback alive if inserting replaces or clears the target. The text
    // counts as taken even when there is no insert callback.
    TextTarget t = *m_textTarget;
    if (t.insert) t.insert(utf8);
    return true;
}

// --- Lifecycle ---------------------------------------------------------------------------------------------

InputListenerId Input::addSystemListener(SystemListener fn) {
    InputListenerId id = m_nextId++;
    // Added at the end: system listeners run in the order they were added, while key listeners run
    // newest first.
    m_system.push_back(Entry<SystemListener>{id, std::make_shared<SystemListener>(std::move(fn))});
    return id;
}

void Input::removeSystemListener(InputListenerId id) {
    for (auto& e : m_system)
        if (e.id == id) e.fn.reset();
    std::erase_if(m_system, [id](const auto& e) { return e.id == id; });
}

void Input::systemEvent(const std::string& type) {
    if (type == kApplicationStart) {
        if (m_startSent) {
            Log::debug("input: applicationStart was already sent; ignoring another");
            return;
        }
        // Set before the listeners run, so a start asked for from inside one of them is ignored.
        m_startSent = true;
    }
    if (type == kApplicationExit) {
        // The window's close and the game's own request to close may both arrive: the game exits once.
        if (m_exitSent) return;
        m_exitSent = true;
    }
    // Touches are cancelled first, so by the time suspend listeners run the old touches are over.
    if (type == kApplicationSuspend) cancelTouches();
    SystemEvent e{type};
    auto listeners = m_system;
    for (auto& l : listeners) {
        auto fn = l.fn;
        if (!fn || !*fn) continue;
        // A listener removed by an earlier one during this event is skipped; one added now waits
        // for the next event.
        bool stillThere =
            std::any_of(m_system.begin(), m_system.end(), [&](const auto& x) { return x.id == l.id; });
        if (stillThere) (*fn)(e);
    }
}

// --- Frame hooks -------------------------------------------------------------------------------------------

InputListenerId Input::addFrameHook(NodeRef owner, std::function<void(double)> fn) {
    // A hook lives no longer than its owner: update() drops it once the handle is dead, so
    // removing it by id is needed only to stop it sooner.
    InputListenerId id = m_nextId++;
    m_hooks.push_back(
        Hook{id, std::move(owner), std::make_shared<std::function<void(double)>>(std::move(fn))});
    return id;
}

void Input::removeFrameHook(InputListenerId id) {
    for (auto& h : m_hooks)
        if (h.id == id) h.fn.reset();
    std::erase_if(m_hooks, [id](const Hook& h) { return h.id == id; });
}

} // namespace eng
