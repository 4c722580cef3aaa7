// The window backend on SDL's dummy video driver: a real window and renderer without a display.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <variant>

#include "engine/display/Objects.h"
#include "engine/display/Stage.h"
#include "engine/platform/Backend.h"

namespace vmtest {
namespace {

using namespace eng;

// Events are pushed into SDL's own queue and read back through the backend, so the tests cover the
// translation from SDL events to the engine's.
class WindowBackendTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // SDL reads these when it starts video and creates a renderer, so they must be set before
        // the backend is made. The last argument replaces a value that is already set.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1); // no GL driver to load (and none to leak)
        BackendOptions o;
        o.windowWidth = 1000; // square: the content is letterboxed with bars above and below
        o.windowHeight = 1000;
        m_backend = makeWindowBackend(o);
        // A skip in `SetUp` keeps the test body from running, so the tests can use the backend
        // without checking it for null.
        if (!m_backend) GTEST_SKIP() << "no dummy video driver";
    }
    std::vector<PlatformEvent> poll() {
        std::vector<PlatformEvent> out;
        m_backend->pollEvents(out);
        return out;
    }
    static void push(SDL_Event e) { SDL_PushEvent(&e); }
    // `SDL_Event` is a union, and motion and button events keep their position in different
    // places, so the member has to match the type. Motion events carry no button state here, which
    // means the backend has to remember the press from the button events.
    static void mouse(Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
        } else {
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = x;
            e.button.y = y;
        }
        push(e);
    }
    static void key(SDL_Keycode k) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = k;
        push(e);
    }
    static void window(Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        push(e);
    }
    std::unique_ptr<Backend> m_backend;
};

TEST_F(WindowBackendTest, MouseIsFingerZeroInLetterboxedContentUnits) {
    // The width limits the scale: 1000 / 1280 = 0.78125, so the height is 720 * 0.78125 = 562.5
    // and each bar is 218.75 high.
    Box vp = m_backend->contentViewport();
    EXPECT_FLOAT_EQ(vp.w, 1000);
    EXPECT_NEAR(vp.h, 562.5, 0.01);
    EXPECT_NEAR(vp.y, (1000 - 562.5) / 2, 1);

    mouse(SDL_MOUSEMOTION, 10, 10); // no button held: not a touch
    mouse(SDL_MOUSEBUTTONDOWN, 500, 500);
    mouse(SDL_MOUSEMOTION, 750, 500);
    mouse(SDL_MOUSEBUTTONUP, 1000, 500);
    auto ev = poll();
    // Four events went in and three come out, because the first motion came before the press.
    ASSERT_EQ(ev.size(), 3u);
    auto* down = std::get_if<PointerDown>(&ev[0]);
    auto* move = std::get_if<PointerMove>(&ev[1]);
    auto* up = std::get_if<PointerUp>(&ev[2]);
    ASSERT_TRUE(down && move && up);
    EXPECT_EQ(down->id, 0);
    // Window to content: x = 500 / 0.78125 = 640, and y = (500 - 218.75) / 0.78125 = 360. In the
    // same way 750 becomes 960 and 1000 becomes 1280.
    EXPECT_NEAR(down->pos.x, 640, 1);
    EXPECT_NEAR(down->pos.y, 360, 2);
    EXPECT_NEAR(move->pos.x, 960, 1);
    EXPECT_NEAR(up->pos.x, 1280, 1);
}

TEST_F(WindowBackendTest, KeysHaveTheGamesNames) {
    struct Case {
        SDL_Keycode key;
        bool typing;
        const char* name;
    };
    // Backspace appears twice because its name depends on whether text is being typed. The
    // keypad's 4 and the 4 of the main row share one name.
    const Case cases[] = {{SDLK_ESCAPE, false, "back"},
                          {SDLK_BACKSPACE, false, "back"},
                          {SDLK_BACKSPACE, true, "deleteBack"},
                          {SDLK_m, false, "m"},
                          {SDLK_4, false, "4"},
                          {SDLK_KP_4, false, "4"},
                          {SDLK_RETURN, false, "enter"},
                          {SDLK_F2, false, "f2"}};
    for (const Case& c : cases) {
        if (c.typing) m_backend->startTextInput();
        key(c.key);
        // Polled while text input is still on, since the key is named when it is read. Typing is
        // then switched off before the checks, which may leave the loop early.
        auto ev = poll();
        m_backend->stopTextInput();
        ASSERT_EQ(ev.size(), 1u) << c.name;
        auto* k = std::get_if<KeyDown>(&ev[0]);
        ASSERT_TRUE(k) << c.name;
        EXPECT_EQ(k->name, c.name);
    }
}

TEST_F(WindowBackendTest, LifecycleEvents) {
    window(SDL_WINDOWEVENT_MINIMIZED);
    window(SDL_WINDOWEVENT_FOCUS_LOST); // already suspended: no second event
    window(SDL_WINDOWEVENT_RESTORED);
    // The braces set the union's first member, the event type.
    push(SDL_Event{SDL_QUIT});
    auto ev = poll();
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_TRUE(std::holds_alternative<AppSuspend>(ev[0]));
    EXPECT_TRUE(std::holds_alternative<AppResume>(ev[1]));
    EXPECT_TRUE(std::holds_alternative<AppQuit>(ev[2]));
}

TEST_F(WindowBackendTest, RedrawsOnlyWhenSomethingChanged) {
    Stage stage(1280, 720);
    auto& r = stage.sceneLayer().add<Rect>(100, 100);
    poll();
    m_backend->present(stage); // first frame always draws
    RenderDevice& dev = m_backend->renderDevice();
    // Leaves the first frame out of the count, so that the check below sees only the idle ones.
    dev.resetDrawCalls();
    for (int i = 0; i < 3; ++i)
        m_backend->present(stage);
    EXPECT_EQ(dev.drawCalls(), 0u) << "idle frames are not drawn";
    // Moving an object is enough to make the next frame draw again.
    r.setX(200);
    m_backend->present(stage);
    EXPECT_GT(dev.drawCalls(), 0u);

    r.setFillColor(Color{0, 1, 0, 1});
    r.setPosition(640, 360);
    PixelBuffer px = m_backend->renderStage(stage, 0.5f);
    ASSERT_EQ(px.width, 640);
    // Content (640, 360) is pixel (320, 180) at half scale. The point is deep inside the
    // rectangle, so the colour is compared exactly.
    EXPECT_EQ(px.at(320, 180), (PixelBuffer::Rgba{0, 255, 0, 255}));
}

} // namespace
} // namespace vmtest
