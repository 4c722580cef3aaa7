#pragma once
// Routes the backend's pointer, key, text and lifecycle events to display objects and listeners, and
// lets scripts and tests inject the same input in content coordinates.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Geometry.h"
#include "engine/display/DisplayObject.h"
#include "engine/input/Events.h"
#include "engine/platform/PlatformEvents.h"

namespace eng {

class Stage;
class Clock;

// A touch that ends within this distance of where it began, and within kTapMaxMs, is also a tap.
inline constexpr float kTapSlop = 10.f;
inline constexpr double kTapMaxMs = 600.0;
// A tap that follows the previous one within this time and distance counts as its second (third, ...)
// tap: TapEvent::numTaps.
inline constexpr double kMultiTapMs = 250.0;

using KeyListener = std::function<bool(const KeyEvent&)>; // true: handled, stop there
using SystemListener = std::function<void(const SystemEvent&)>;
using InputListenerId = uint64_t;

// Whoever owns the keyboard (a focused text field) receives typed text instead of the key listeners.
struct TextTarget {
    NodeRef owner;                                     // dropped automatically once this object is gone
    std::function<void(std::string_view utf8)> insert; // typed text
    std::function<void()> erase;                       // backspace
    std::function<void()> submit;                      // enter
    std::function<void()> blur;                        // the keyboard went to someone else or was closed
};

class Input {
  public:
    Input(Stage& stage, const Clock& clock);
    ~Input();
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    // The frame loop hands over every backend event, in order. Returns whether a listener handled it
    // (keys: a false "back" release may get the platform's default; other events: true when delivered).
    bool handle(const PlatformEvent& e);
    // Once per frame: sends "applicationStart" the first time (unless systemEvent() already did), runs
    // the frame hooks and forgets touches whose focused object is gone.
    void update();

    // --- Touches -----------------------------------------------------------------------------------
    // Began goes to the objects under the point, topmost first, until a listener returns true. Without
    // focus, moved and ended go the same way to the objects under the finger at that moment. With focus
    // the rest of the touch (moved, ended, cancelled) goes to the focused object only; focus ends with
    // the touch. nullptr clears it. The object must be on the stage.
    void setFocus(DisplayObject* obj, int touchId = 0);
    DisplayObject* focusOf(int touchId = 0) const;
    // Sends Cancelled to every touch in progress (to its focus, or to the objects under it) and forgets them.
    void cancelTouches();
    int activeTouches() const { return static_cast<int>(m_touches.size()); }

    // Injection (scripts, tests), in content coordinates. tap() is down and up at once.
    void touchDown(Vec2 pos, int id = 0);
    void touchMove(Vec2 pos, int id = 0);
    void touchUp(Vec2 pos, int id = 0);
    void tap(Vec2 pos, int id = 0);

    // --- Keys ----------------------------------------------------------------------------------------
    // Listeners are asked newest first; the first that returns true handles the key. Adding or removing
    // listeners inside a listener is safe: a removed listener is not called again, a new one waits for
    // the next key.
    InputListenerId addKeyListener(KeyListener fn);
    void removeKeyListener(InputListenerId id);
    // Dispatches one key phase. Returns whether someone handled it (a text target counts).
    bool dispatchKey(const KeyEvent& e);
    // Injection: down then up. Returns whether the release was handled.
    bool key(const std::string& name);

    // --- Text ------------------------------------------------------------------------------------------
    // While a text target is set, typed text goes to it, "deleteBack" (the window's Backspace while text
    // input is on) or "backspace" erases, "enter" submits, and letter and digit keys are kept from the key
    // listeners so typing never fires a debug key. "back" stays the hardware back key.
    void setTextTarget(TextTarget target);
    // Told true when something takes the keyboard and false when nothing has it any more: the frame loop
    // switches the backend's text input on and off with it.
    void setKeyboardListener(std::function<void(bool on)> fn) { m_keyboard = std::move(fn); }
    // Clears the target (only when owned by `owner`, if given) and tells it through blur.
    void clearTextTarget(const DisplayObject* owner = nullptr);
    bool hasTextTarget() const;
    DisplayObject* textTargetOwner() const;
    // Injection: text typed on the keyboard. Returns false when nothing has the keyboard.
    bool text(std::string_view utf8);

    // --- Lifecycle -------------------------------------------------------------------------------------
    InputListenerId addSystemListener(SystemListener fn);
    void removeSystemListener(InputListenerId id);
    // Sends one of the four lifecycle names of Events.h to every system listener (oldest first).
    // "applicationStart" and "applicationExit" are sent once per run; a repeat is ignored. Suspend cancels
    // the touches in progress.
    void systemEvent(const std::string& type);

    void setLaunchArgs(std::vector<std::string> args) { m_launchArgs = std::move(args); }
    const std::vector<std::string>& launchArgs() const { return m_launchArgs; }

    // --- Frame hooks -----------------------------------------------------------------------------------
    // Widgets that move by themselves (scroll momentum, a cursor blink) run here once per frame with the
    // frame clock, for as long as their owner lives.
    InputListenerId addFrameHook(NodeRef owner, std::function<void(double nowMs)> fn);
    void removeFrameHook(InputListenerId id);

    double nowMs() const;
    Stage& stage() { return m_stage; }

  private:
    struct Touch {
        int id = 0;
        Vec2 start, last;
        double startMs = 0;
        NodeRef focus;
        float maxDistance = 0; // farthest the finger got from the start
    };
    template <class Fn> struct Entry {
        InputListenerId id;
        std::shared_ptr<Fn> fn; // reset when removed, so a dispatch in progress skips it
    };
    struct Hook {
        InputListenerId id;
        NodeRef owner;
        std::shared_ptr<std::function<void(double)>> fn;
    };

    Touch* findTouch(int id);
    const Touch* findTouch(int id) const;
    // Offers the event to the objects under `pos`, topmost first; returns the one that took it.
    DisplayObject* dispatchUnder(Vec2 pos, TouchEvent& e);
    void deliver(Touch& t, TouchPhase phase, Vec2 pos);
    void sendTap(Vec2 pos);

    Stage& m_stage;
    const Clock& m_clock;
    std::vector<Touch> m_touches;
    std::vector<Entry<KeyListener>> m_keys;
    std::vector<Entry<SystemListener>> m_system;
    std::vector<Hook> m_hooks;
    std::vector<std::string> m_launchArgs;
    std::unique_ptr<TextTarget> m_textTarget;
    std::function<void(bool)> m_keyboard;
    bool m_keyboardOn = false;
    void keyboard(bool on);
    InputListenerId m_nextId = 1;
    bool m_startSent = false;
    bool m_exitSent = false;
    double m_lastTapMs = -1e9;
    Vec2 m_lastTapPos;
    int m_tapCount = 0;
};

} // namespace eng
