/*
 * Turns script text into checked lines and plays them against the engine as injected touches,
 * keys, text and lifecycle events. parse() matches each line against a table of verbs and refuses
 * the whole script at the first bad one, so advance() can index and convert arguments without
 * checking them again. While running, each step() works on a single line: begin() stamps the start
 * time, then advance() is called once per step until it returns true. Every ending goes through
 * finish(), which detaches the frame listener and may ask the engine to quit.
 */
#include "engine/inputscript/InputScript.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

#include "engine/Engine.h"
#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/display/Stage.h"
#include "engine/input/Finder.h"
#include "engine/input/Input.h"
#include "engine/scene/SceneManager.h"
#include "engine/ui/Alerts.h"

namespace eng {
namespace {

// Also drops the '\r' of a Windows line ending, which parse() leaves on the line. The casts matter
// because isspace is undefined for negative char values, which UTF-8 bytes can be.
std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

std::vector<std::string> splitWords(std::string_view s) {
    std::vector<std::string> out;
    std::istringstream in{std::string(s)};
    std::string w;
    while (in >> w)
        out.push_back(w);
    return out;
}

// The entire string has to be a number: "5ms", "+5" and an empty string give nullopt. from_chars
// does accept "inf" and "nan", so isfinite turns those away.
std::optional<double> number(std::string_view s) {
    double v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// The fallback of 0 is never meant to show in a running script, since parseLine() has already
// checked each numeric argument.
double num(const std::string& s) { return number(s).value_or(0); }

// Splits "TEXT MS" where TEXT may hold spaces and MS is the last word.
bool splitTrailingNumber(std::string_view rest, std::string& text, std::string& ms) {
    // Cutting at the last blank keeps earlier numbers in the text: "Level 2 500" gives "Level 2"
    // and "500". A single word has no blank and is refused, even when it is a number.
    size_t sp = rest.find_last_of(" \t");
    if (sp == std::string_view::npos) return false;
    std::string_view last = rest.substr(sp + 1);
    if (!number(last)) return false;
    text = std::string(trim(rest.substr(0, sp)));
    ms = std::string(last);
    return !text.empty();
}

// The argument pattern of a verb, which decides how parseLine() cuts the rest of the line into
// ScriptLine::args. Only the Numbers kind compares its word count with `numbers`.
struct Shape {
    const char* verb;
    int numbers; // count of numeric arguments (after the text, for the text forms)
    enum { Numbers, Rest, RestThenMs, RestOptionalMs, Word, None } kind;
};

// A verb listed here also needs a branch in advance(); without one its lines load but fail when
// they are reached.
constexpr Shape kShapes[] = {
    {"wait", 1, Shape::Numbers},
    {"tap", 2, Shape::Numbers},
    {"press", 2, Shape::Numbers},
    {"release", 2, Shape::Numbers},
    {"hold", 3, Shape::Numbers},
    {"drag", 5, Shape::Numbers},
    {"tap-image", 0, Shape::Rest},
    {"tap-text", 0, Shape::Rest},
    {"wait-image", 1, Shape::RestThenMs},
    {"wait-text", 1, Shape::RestThenMs},
    {"wait-scene", 1, Shape::RestThenMs},
    {"key", 0, Shape::Word},
    {"type", 0, Shape::Rest},
    {"alert", 0, Shape::RestOptionalMs},
    {"suspend", 0, Shape::None},
    {"resume", 0, Shape::None},
    {"screenshot", 0, Shape::Rest},
    {"expect-scene", 0, Shape::Word},
    {"quit", 0, Shape::None},
};

std::string describe(const std::vector<std::string>& labels) {
    std::string s;
    for (auto& l : labels)
        s += (s.empty() ? "" : ", ") + l;
    return s.empty() ? "none" : s;
}

} // namespace

InputScript::InputScript(Engine& engine) : m_engine(engine) {}

// The listener captures `this`, so it must not outlive the script. After finish() it is already
// gone and m_attached is false.
InputScript::~InputScript() {
    if (m_attached) m_engine.removeFrameListener(m_listener);
}

double InputScript::now() const { return m_engine.clock().nowMs(); }

bool InputScript::load(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        m_lines.clear();
        m_error = file.string() + ": cannot read the script";
        Log::error(m_error);
        m_state = State::Failed;
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return parse(ss.str(), file.filename().string());
}

// Rewinds all progress, so one object can play several scripts in turn. m_attached is left alone:
// a listener still registered finds the state Idle and step() starts the new script.
bool InputScript::parse(std::string_view text, std::string origin) {
    m_origin = std::move(origin);
    m_lines.clear();
    m_pc = 0;
    m_begun = false;
    m_error.clear();
    m_state = State::Idle;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3); // editors may save a byte-order mark
    int number = 0;
    size_t pos = 0;
    // `<=` lets an empty text or one ending in a newline yield a last empty line, which
    // parseLine() skips.
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        std::string_view raw =
            text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        ++number;
        if (!parseLine(number, raw)) {
            // Lines accepted before the bad one are dropped as well, so a script never runs in
            // part.
            m_lines.clear();
            m_state = State::Failed;
            Log::error(m_error);
            return false;
        }
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
    return true;
}

// Returns true for blank lines and for lines starting with '#', without storing them. A '#'
// further along belongs to the arguments. On failure m_error is set and nothing is added.
bool InputScript::parseLine(int number, std::string_view raw) {
    std::string_view s = trim(raw);
    if (s.empty() || s.front() == '#') return true;
    size_t sp = s.find_first_of(" \t");
    std::string verb(s.substr(0, sp));
    std::string_view rest = sp == std::string_view::npos ? std::string_view{} : trim(s.substr(sp));
    auto bad = [&](const std::string& why) {
        m_error = m_origin + ":" + std::to_string(number) + ": " + std::string(s) + ": " + why;
        return false;
    };
    const std::string tooLong = "a time longer than " + std::to_string(static_cast<long>(kMaxWaitMs)) +
                                " ms (the longest a run without a script may take)";
    const Shape* shape = nullptr;
    for (auto& sh : kShapes)
        if (verb == sh.verb) shape = &sh;
    if (!shape) return bad("unknown command \"" + verb + "\"");

    ScriptLine line{number, std::string(s), verb, {}};
    switch (shape->kind) {
    case Shape::Numbers: {
        auto words = splitWords(rest);
        if (static_cast<int>(words.size()) != shape->numbers)
            return bad("expects " + std::to_string(shape->numbers) + " number(s)");
        for (auto& w : words) {
            // Qualified because the parameter `number` hides the function of that name.
            auto v = ::eng::number(w);
            if (!v) return bad("\"" + w + "\" is not a number");
            if (verb == "wait" && *v < 0) return bad("a wait cannot be negative");
            if (verb == "wait" && !(*v <= kMaxWaitMs)) return bad(tooLong);
        }
        // The time is the last number in both forms; the coordinates before it may be negative.
        if ((verb == "hold" || verb == "drag") && num(words.back()) < 0)
            return bad("a time cannot be negative");
        if ((verb == "hold" || verb == "drag") && !(num(words.back()) <= kMaxWaitMs)) return bad(tooLong);
        line.args = std::move(words);
        break;
    }
    case Shape::Rest:
        if (rest.empty()) return bad("is missing its argument");
        line.args = {std::string(rest)};
        break;
    case Shape::RestThenMs: {
        std::string what, ms;
        if (!splitTrailingNumber(rest, what, ms)) return bad("expects a name and a time in ms");
        if (num(ms) < 0) return bad("a time cannot be negative");
        if (!(num(ms) <= kMaxWaitMs)) return bad(tooLong);
        line.args = {what, ms};
        break;
    }
    case Shape::RestOptionalMs: {
        if (rest.empty()) return bad("is missing the button's label");
        std::string what, ms;
        // A trailing number is read as the time, so a label that itself ends in one needs a time
        // after it: "Level 2 0" looks for "Level 2". A negative number does not count as a time
        // and stays in the label.
        bool timed = splitTrailingNumber(rest, what, ms) && num(ms) >= 0;
        if (timed && !(num(ms) <= kMaxWaitMs)) return bad(tooLong);
        if (timed)
            line.args = {what, ms};
        else
            line.args = {std::string(rest), "0"};
        break;
    }
    case Shape::Word: {
        auto words = splitWords(rest);
        if (words.size() != 1) return bad("expects one word");
        line.args = std::move(words);
        break;
    }
    case Shape::None:
        if (!rest.empty()) return bad("takes no arguments");
        break;
    }
    m_lines.push_back(std::move(line));
    return true;
}

void InputScript::attach() {
    if (m_attached) return;
    m_attached = true;
    if (m_state == State::Idle) m_state = State::Running;
    m_listener = m_engine.addFrameListener([this](double) {
        if (!finished()) step();
    });
}

// A script that failed to load returns 1 before attaching, so no frame runs. Otherwise the frames
// call step() through the listener until the script is finished or something requests a quit.
int InputScript::runAll() {
    if (m_state == State::Failed) return exitStatus();
    attach();
    while (!finished() && !m_engine.quitRequested())
        m_engine.frame();
    if (!finished()) {
        // The game closed itself before the script was through.
        if (m_pc < m_lines.size()) {
            fail(m_lines[m_pc], "the game quit before this line could be carried out");
        } else {
            // Reached only by an empty script, because step() finishes in the same call that
            // completes the last line.
            finish(State::Done);
        }
    }
    if (m_state == State::Failed) return exitStatus();
    return m_engine.quitRequested() ? m_engine.exitStatus() : 0;
}

// Completes at most one line per call; the next one begins in the following step. On failure m_pc
// stays put, so current() still points at the line that failed.
InputScript::State InputScript::step() {
    if (m_state == State::Idle) m_state = State::Running;
    if (m_state != State::Running) return m_state;
    if (m_pc >= m_lines.size()) {
        finish(State::Done);
        return m_state;
    }
    const ScriptLine& line = m_lines[m_pc];
    if (!m_begun) begin(line);
    if (advance(line)) {
        if (m_state != State::Running) return m_state; // quit ends the run
        ++m_pc;
        m_begun = false;
        if (m_pc >= m_lines.size()) finish(State::Done);
    }
    return m_state;
}

void InputScript::begin(const ScriptLine& line) {
    m_begun = true;
    m_phase = 0;
    // Times given in a line count from its first step, not from the end of the line before.
    m_t0 = now();
    m_until = m_t0;
    Log::debug("script: " + std::to_string(line.number) + ": " + line.text);
}

// False means either "call again next step" or that fail() has ended the run; the caller tells
// them apart by m_state. m_phase is what a line remembers between calls.
bool InputScript::advance(const ScriptLine& line) {
    Input& input = m_engine.input();
    const std::string& v = line.verb;
    const auto& a = line.args;
    auto point = [&](size_t i) {
        return Vec2{static_cast<float>(num(a[i])), static_cast<float>(num(a[i + 1]))};
    };
    // Lets the finder's result be tapped over two steps (down now, up at the next frame).
    auto tapAt = [&](Vec2 p) {
        if (m_phase == 0) {
            m_from = p;
            input.touchDown(p);
            m_phase = 1;
            return false;
        }
        input.touchUp(m_from);
        return true;
    };

    if (v == "wait") {
        if (m_phase == 0) {
            m_until = m_t0 + num(a[0]);
            m_phase = 1;
        }
        // Half a frame of slack: frame times are sums of 1000/60 and do not land exactly.
        return now() >= m_until - kFrameMs / 2;
    }
    if (v == "tap") return tapAt(point(0));
    // The touch stays down over the following lines until a release, which lets a script do other
    // things with the finger pressed.
    if (v == "press") {
        input.touchDown(point(0));
        return true;
    }
    if (v == "release") {
        Vec2 p = point(0);
        if (input.activeTouches() == 0) {
            fail(line, "no touch is pressed");
            return false;
        }
        // Listeners see the finger arrive at the point before the touch ends there.
        input.touchMove(p);
        input.touchUp(p);
        return true;
    }
    if (v == "hold") {
        if (m_phase == 0) {
            m_from = point(0);
            input.touchDown(m_from);
            m_until = m_t0 + num(a[2]);
            m_phase = 1;
            return false;
        }
        // Even a hold of 0 ms is released one step after the press, never in the same one.
        if (now() < m_until - kFrameMs / 2) return false;
        input.touchUp(m_from);
        return true;
    }
    if (v == "drag") {
        Vec2 from = point(0), to = point(2);
        double ms = num(a[4]);
        if (m_phase == 0) {
            input.touchDown(from);
            m_phase = 1;
            return false;
        }
        // The position follows elapsed time, not a count of frames: "drag 0 0 100 0 200" is at x =
        // 25 after 50 ms. A time of 0 jumps to the end on the second step.
        double t = ms > 0 ? std::min(1.0, (now() - m_t0) / ms) : 1.0;
        // Snaps to the end within half a frame, so the last move lands on the target and no extra
        // frame is spent on a tiny remainder.
        if (ms > 0 && now() - m_t0 >= ms - kFrameMs / 2) t = 1.0;
        Vec2 p = from + (to - from) * static_cast<float>(t);
        input.touchMove(p);
        if (t < 1.0) return false;
        input.touchUp(to);
        return true;
    }
    if (v == "tap-image" || v == "tap-text") {
        if (m_phase == 0) {
            // The search happens once and does not wait; a wait-image or wait-text line before it
            // covers things that show up late. The release uses the stored point, so the object
            // may move or vanish in between.
            DisplayObject* o =
                v == "tap-image" ? findByImage(m_engine.stage(), a[0]) : findByText(m_engine.stage(), a[0]);
            if (!o) {
                fail(line, v == "tap-image" ? "nothing visible is drawn from \"" + a[0] + "\""
                                            : "no visible text shows \"" + a[0] + "\"");
                return false;
            }
            return tapAt(centreOf(*o));
        }
        return tapAt(m_from);
    }
    if (v == "wait-image" || v == "wait-text" || v == "wait-scene") {
        bool there = false;
        if (v == "wait-image")
            there = findByImage(m_engine.stage(), a[0]) != nullptr;
        else if (v == "wait-text")
            there = findByText(m_engine.stage(), a[0]) != nullptr;
        else
            // Current and fully on screen: the change that brings it in has ended.
            there = m_engine.scenes().currentName() == a[0] && !m_engine.scenes().isChanging();
        // Tested before the time limit, so something that appears on the very last step still
        // counts. With a time of 0 the line is a single check.
        if (there) return true;
        double ms = num(a[1]);
        if (now() - m_t0 >= ms - kFrameMs / 2) {
            std::string what = v == "wait-scene"   ? "the scene \"" + a[0] + "\" did not become current"
                               : v == "wait-image" ? "nothing drawn from \"" + a[0] + "\" became visible"
                                                   : "no text showing \"" + a[0] + "\" became visible";
            if (v == "wait-scene") what += " (current: \"" + m_engine.scenes().currentName() + "\")";
            fail(line, what + " within " + a[1] + " ms");
        }
        return false;
    }
    if (v == "key") {
        if (m_phase == 0) {
            // The results are ignored: a key nobody handles does not fail the line.
            input.dispatchKey(KeyEvent{a[0], KeyPhase::Down});
            m_phase = 1;
            return false;
        }
        input.dispatchKey(KeyEvent{a[0], KeyPhase::Up});
        return true;
    }
    if (v == "type") {
        if (!input.text(a[0])) {
            fail(line, "no text field has the keyboard");
            return false;
        }
        return true;
    }
    if (v == "alert") {
        Alerts& alerts = m_engine.alerts();
        if (alerts.isOpen()) {
            // The time only covers waiting for an alert to open. Once one is open, a label it
            // lacks fails at once.
            if (alerts.choose(a[0])) return true;
            fail(line, "the open alert \"" + alerts.title() + "\" has no button \"" + a[0] +
                           "\" (its buttons: " + describe(alerts.buttons()) + ")");
            return false;
        }
        // Without a time in the script the limit is 0, so the alert must already be open at the
        // line's first step.
        if (now() - m_t0 >= num(a[1]) - kFrameMs / 2) fail(line, "no alert opened within " + a[1] + " ms");
        return false;
    }
    if (v == "suspend") {
        input.handle(AppSuspend{});
        return true;
    }
    if (v == "resume") {
        input.handle(AppResume{});
        return true;
    }
    if (v == "screenshot") {
        std::filesystem::path file(a[0]);
        std::error_code ec;
        // The error code keeps create_directories from throwing; if the folder could not be made,
        // the failed save reports it.
        if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
        if (!m_engine.saveScreenshot(file)) {
            fail(line, "could not save the screenshot to \"" + a[0] + "\"");
            return false;
        }
        return true;
    }
    if (v == "expect-scene") {
        // Compares the name at this moment only and, unlike wait-scene, does not ask whether a
        // scene change is still under way.
        std::string cur = m_engine.scenes().currentName();
        if (cur != a[0]) {
            fail(line, "the current scene is \"" + cur + "\"");
            return false;
        }
        return true;
    }
    if (v == "quit") {
        // As the window's close button: the exit event, then the engine stops.
        input.handle(AppQuit{});
        // finish() requests the quit itself when m_quitWhenDone is set; the next line covers the
        // other case, so this verb stops the engine either way. Lines after it are not run and the
        // script counts as done.
        finish(State::Done);
        if (!m_quitWhenDone) m_engine.requestQuit(0);
        return true;
    }
    fail(line, "cannot be carried out");
    return false;
}

// Ends the run but not the calling function: advance() must still return false afterwards, or
// step() would treat the line as completed.
void InputScript::fail(const ScriptLine& line, const std::string& why) {
    m_error = m_origin + ":" + std::to_string(line.number) + ": " + line.text + ": " + why;
    Log::error("script failed at " + m_error);
    finish(State::Failed);
}

// The first ending wins and later calls do nothing. The state is set first because exitStatus()
// reads it for the quit request below.
void InputScript::finish(State s) {
    if (finished()) return;
    m_state = s;
    if (m_attached) {
        // Usually runs inside the very listener it removes, so the engine has to allow removal
        // while it is calling its frame listeners.
        m_engine.removeFrameListener(m_listener);
        m_attached = false;
    }
    if (s == State::Done) Log::info("script " + m_origin + ": done");
    if (m_quitWhenDone) m_engine.requestQuit(exitStatus());
}

} // namespace eng
