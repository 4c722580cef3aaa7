/*
 * Drives a headless engine from test code by feeding it input and stepping its frames by hand. The
 * constructor fills in the folder, seed and clock that the options leave open, then builds the
 * engine from them. The touch and key helpers run frames after the input they send, so the engine
 * has handled it by the time they return. Finders look through the stage, and the tap helpers
 * built on them send an ordinary touch to the object's centre.
 */
#include "engine/testing/Harness.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/display/Stage.h"
#include "engine/input/Finder.h"
#include "engine/input/Input.h"
#include "engine/inputscript/InputScript.h"

namespace eng {
namespace {

std::filesystem::path makeTempFolder() {
    // mkdtemp replaces the six X's in place, so the text must be a writable string, and `pattern`
    // then holds the real folder name.
    std::string pattern = (std::filesystem::temp_directory_path() / "vellamire-docs-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        Log::error("harness: cannot make a temporary documents folder");
        return {};
    }
    return pattern;
}

} // namespace

Harness::Harness(EngineOptions options) {
    options.headless = true;
    if (options.documents.empty()) {
        m_documents = makeTempFolder();
        m_ownsDocuments = true;
        options.documents = m_documents;
    } else {
        m_documents = options.documents;
    }
    if (!options.seed) options.seed = kHarnessSeed;
    if (!options.clockUtc) options.clockUtc = kHarnessClockUtc;
    m_engine = std::make_unique<Engine>(std::move(options));
}

Harness::~Harness() {
    // The engine goes first, so that it is no longer using the folder when the folder is removed.
    // A folder the caller named is never deleted.
    m_engine.reset();
    if (m_ownsDocuments && !m_keep && !m_documents.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_documents, ec);
    }
}

void Harness::frames(int n) {
    for (int i = 0; i < n; ++i)
        m_engine->frame();
}

// A part of a frame counts as a whole one: with 60 frames a second, 17 ms run two frames.
void Harness::advance(double ms) {
    if (ms <= 0) return;
    // Whole frames; a hair of tolerance keeps 1000 ms at 60 frames rather than 61.
    frames(static_cast<int>(std::ceil(ms / kFrameMs - 1e-6)));
}

bool Harness::waitUntil(const std::function<bool()>& pred, double ms) {
    if (pred()) return true;
    double end = m_engine->clock().nowMs() + ms;
    // The half frame of slack keeps rounding in the clock from adding a frame at the end. The
    // condition is tested before the first frame, so a wait of 0 ms still answers for the present
    // state.
    while (m_engine->clock().nowMs() < end - kFrameMs / 2) {
        m_engine->frame();
        if (pred()) return true;
    }
    return false;
}

void Harness::tap(Vec2 p) {
    m_engine->input().touchDown(p);
    frames(1);
    m_engine->input().touchUp(p);
    frames(1);
}

void Harness::press(Vec2 p) {
    m_engine->input().touchDown(p);
    frames(1);
}

void Harness::release(Vec2 p) {
    // The move comes first so that the touch has reached p before it ends there, wherever press()
    // began it.
    m_engine->input().touchMove(p);
    m_engine->input().touchUp(p);
    frames(1);
}

void Harness::drag(Vec2 from, Vec2 to, double ms) {
    Input& in = m_engine->input();
    in.touchDown(from);
    frames(1);
    // At least one step, so a drag of 0 ms still moves. The count starts at 1 and ends at `steps`:
    // with three steps the touch goes to one third, two thirds and the whole way.
    int steps = std::max(1, static_cast<int>(std::ceil(ms / kFrameMs - 1e-6)));
    for (int i = 1; i <= steps; ++i) {
        in.touchMove(from + (to - from) * (static_cast<float>(i) / steps));
        frames(1);
    }
    in.touchUp(to);
    frames(1);
}

bool Harness::key(const std::string& name) {
    // Whether the press was handled is dropped; the answer comes from the release alone.
    m_engine->input().dispatchKey(KeyEvent{name, KeyPhase::Down});
    frames(1);
    bool handled = m_engine->input().dispatchKey(KeyEvent{name, KeyPhase::Up});
    frames(1);
    return handled;
}

bool Harness::type(std::string_view utf8) {
    bool ok = m_engine->input().text(utf8);
    frames(1);
    return ok;
}

DisplayObject* Harness::findByText(const std::string& text) {
    // The eng:: prefix is needed: inside the class the bare name means this method, not the free
    // function that searches a stage.
    return eng::findByText(m_engine->stage(), text);
}
DisplayObject* Harness::findByImage(const std::string& path) {
    return eng::findByImage(m_engine->stage(), path);
}
DisplayObject* Harness::findByName(const std::string& name) {
    return eng::findByName(m_engine->stage(), name);
}

bool Harness::tapText(const std::string& text) {
    DisplayObject* o = findByText(text);
    if (!o) return false;
    tap(centreOf(*o));
    return true;
}

bool Harness::tapImage(const std::string& path) {
    DisplayObject* o = findByImage(path);
    if (!o) return false;
    tap(centreOf(*o));
    return true;
}

bool Harness::screenshot(const std::filesystem::path& file, float scale) {
    return m_engine->saveScreenshot(file, scale);
}

int Harness::runScript(std::string_view script, std::string* error) {
    InputScript runner(*m_engine);
    runner.setQuitWhenDone(false);
    // A script that does not parse is not run, and its status comes from the runner. The error
    // text is copied on either path, so it also replaces what the caller's string held before.
    int status = runner.parse(script, "script") ? runner.runAll() : runner.exitStatus();
    if (error) *error = runner.error();
    return status;
}

} // namespace eng
