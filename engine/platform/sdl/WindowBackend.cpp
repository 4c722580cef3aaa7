// The desktop backend: one resizable window with the content letterboxed into it, the mouse as the finger
// and the keyboard for the hardware keys. Redraws only when the display tree changed.
#include <SDL.h>

#include <cctype>
#include <cmath>
#include <memory>

#include "engine/core/Log.h"
#include "engine/display/Stage.h"
#include "engine/platform/Backend.h"
#include "engine/platform/sdl/Render.h"
#include "engine/platform/sdl/SdlDevice.h"

namespace eng {
namespace {

constexpr double kFrameSeconds = 1.0 / 60.0;

// Names a key for KeyDown and KeyUp. The range tests rely on SDL giving consecutive codes to a-z,
// 0-9, keypad 1-9 and F1-F12, so SDLK_F1 + 4 becomes "f5". Keypad digits share the names of the
// top row.
std::string keyName(SDL_Keycode k, bool textInput) {
    if (k >= SDLK_a && k <= SDLK_z) return std::string(1, static_cast<char>('a' + (k - SDLK_a)));
    if (k >= SDLK_0 && k <= SDLK_9) return std::string(1, static_cast<char>('0' + (k - SDLK_0)));
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return std::string(1, static_cast<char>('1' + (k - SDLK_KP_1)));
    if (k >= SDLK_F1 && k <= SDLK_F12) return "f" + std::to_string(1 + (k - SDLK_F1));
    switch (k) {
    // SDL places keypad 0 after keypad 9, so the '1'-based range above cannot cover it.
    case SDLK_KP_0:
        return "0";
    case SDLK_ESCAPE:
        return "back";
    case SDLK_AC_BACK:
        return "back";
    case SDLK_BACKSPACE:
        // Backspace doubles as the back key, except during text entry, where it has to delete
        // instead.
        return textInput ? "deleteBack" : "back";
    case SDLK_MENU:
    case SDLK_APPLICATION:
        return "menu";
    case SDLK_HOME:
    case SDLK_AC_HOME:
        return "home";
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return "enter";
    case SDLK_SPACE:
        return "space";
    case SDLK_TAB:
        return "tab";
    case SDLK_DELETE:
        return "deleteForward";
    case SDLK_UP:
        return "up";
    case SDLK_DOWN:
        return "down";
    case SDLK_LEFT:
        return "left";
    case SDLK_RIGHT:
        return "right";
    case SDLK_PAGEUP:
        return "pageUp";
    case SDLK_PAGEDOWN:
        return "pageDown";
    case SDLK_END:
        return "end";
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return "shift";
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return "ctrl";
    case SDLK_LALT:
    case SDLK_RALT:
        return "alt";
    default:
        break;
    }
    // Anything else by its printed name, lower case, without spaces ("volumeup", "=", ...).
    std::string n;
    // The cast to unsigned char matters: key names are UTF-8, and std::tolower is undefined for
    // negative char values. An empty name ends up as "unknown".
    for (const char* p = SDL_GetKeyName(k); p && *p; ++p)
        if (*p != ' ') n.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(*p))));
    return n.empty() ? "unknown" : n;
}

// Owns the window, its renderer and one SdlDevice that serves both the screen and the pixel
// captures. The caller alternates pollEvents and present; present decides whether to draw and also
// sets the pace of the loop.
class WindowBackend : public Backend {
  public:
    WindowBackend(const BackendOptions& o, SDL_Window* window, SDL_Renderer* renderer, bool vsync)
        : m_opts(o), m_window(window), m_renderer(renderer), m_vsync(vsync),
          m_device(std::make_unique<SdlDevice>(renderer)) {
        SDL_StopTextInput(); // on until a text field asks for it
        m_nextFrame = now();
    }

    // The order is fixed: device, renderer, window, video subsystem. Left to the automatic member
    // cleanup, m_device would go only after this body, when its renderer is already destroyed. The
    // final call balances SDL_InitSubSystem in makeWindowBackend.
    ~WindowBackend() override {
        m_device.reset(); // frees its textures while the renderer still exists
        SDL_DestroyRenderer(m_renderer);
        SDL_DestroyWindow(m_window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    bool isHeadless() const override { return false; }

    void pollEvents(std::vector<PlatformEvent>& out) override {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            switch (e.type) {
            case SDL_QUIT:
                out.push_back(AppQuit{});
                break;
            case SDL_WINDOWEVENT:
                windowEvent(e.window, out);
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button == SDL_BUTTON_LEFT) {
                    m_mouseDown = true;
                    out.push_back(PointerDown{toContent(e.button.x, e.button.y), 0});
                }
                break;
            case SDL_MOUSEMOTION:
                // Moves count only while the left button is held, since a finger has no hover.
                if (m_mouseDown) out.push_back(PointerMove{toContent(e.motion.x, e.motion.y), 0});
                break;
            case SDL_MOUSEBUTTONUP:
                // A release without a recorded press is dropped. This happens when windowEvent has
                // already ended the touch on focus loss, and it keeps PointerDown and PointerUp
                // paired.
                if (e.button.button == SDL_BUTTON_LEFT && m_mouseDown) {
                    m_mouseDown = false;
                    out.push_back(PointerUp{toContent(e.button.x, e.button.y), 0});
                }
                break;
            case SDL_KEYDOWN:
                // Auto-repeat is filtered out, so holding a key yields a single KeyDown.
                if (!e.key.repeat) out.push_back(KeyDown{keyName(e.key.keysym.sym, m_textInput)});
                break;
            case SDL_KEYUP:
                out.push_back(KeyUp{keyName(e.key.keysym.sym, m_textInput)});
                break;
            case SDL_TEXTINPUT:
                if (m_textInput) out.push_back(TextInput{e.text.text});
                break;
            case SDL_RENDER_TARGETS_RESET:
            case SDL_RENDER_DEVICE_RESET:
                // The lost pixels do not show in the stage's change counter, so the redraw has to
                // be forced.
                m_forceRedraw = true;
                break;
            default:
                break;
            }
        }
        drainInjected(out);
    }

    // Skips drawing when neither the counter nor the force flag asks for it, but paces every call,
    // so an idle loop does not spin.
    void present(const Stage& stage) override {
        uint64_t counter = stage.context().changeCounter();
        if (counter != m_lastCounter || m_forceRedraw) drawFrame(stage);
        pace();
    }

    void drawFrame(const Stage& stage) override {
        // Taken before drawing: a change counted while drawStage runs still differs from this
        // value and is drawn by the next present.
        m_lastCounter = stage.context().changeCounter();
        m_forceRedraw = false;
        drawStage(*m_device, stage, contentViewport());
        SDL_RenderPresent(m_renderer);
    }

    RenderDevice& renderDevice() override { return *m_device; }

    // Captures through the same device that draws the window, so the target is cleared afterwards
    // and the next present is made to redraw the window.
    PixelBuffer renderStage(const Stage& stage, float scale) override {
        m_forceRedraw = true;
        PixelBuffer px = renderStagePixels(*m_device, stage, scale);
        m_device->setTarget(nullptr);
        return px;
    }

    PixelBuffer renderObject(const DisplayObject& obj, float scale) override {
        m_forceRedraw = true;
        PixelBuffer px = renderObjectPixels(*m_device, obj, scale);
        m_device->setTarget(nullptr);
        return px;
    }

    // In renderer pixels, which on high-density screens outnumber the window points SDL uses for
    // the mouse.
    Vec2 windowSize() const override {
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(m_renderer, &w, &h);
        return {float(w), float(h)};
    }

    // Largest centred box with the content's aspect ratio. For 480x320 content in a 1920x1080
    // output the scale is min(4, 3.375) = 3.375, giving 1620x1080 at x = 150, y = 0. The origin is
    // floored to a whole pixel.
    Box contentViewport() const override {
        Vec2 out = windowSize();
        float cw = float(m_opts.contentWidth), ch = float(m_opts.contentHeight);
        float s = std::min(out.x / cw, out.y / ch);
        // Written as a negation so that NaN is caught as well as zero, for instance from an output
        // without area.
        if (!(s > 0)) s = 1;
        float w = cw * s, h = ch * s;
        return {std::floor((out.x - w) * 0.5f), std::floor((out.y - h) * 0.5f), w, h};
    }

    Vec2 contentSize() const override { return {float(m_opts.contentWidth), float(m_opts.contentHeight)}; }

    void startTextInput() override {
        Backend::startTextInput();
        SDL_StartTextInput();
    }
    void stopTextInput() override {
        Backend::stopTextInput();
        SDL_StopTextInput();
    }

  private:
    static double now() {
        return double(SDL_GetPerformanceCounter()) / double(SDL_GetPerformanceFrequency());
    }

    // Mouse positions come in window points; on high-density screens the renderer has more pixels.
    Vec2 toContent(int x, int y) const {
        int ww = 0, wh = 0;
        SDL_GetWindowSize(m_window, &ww, &wh);
        Vec2 out = windowSize();
        float fx = ww > 0 ? out.x / ww : 1.f, fy = wh > 0 ? out.y / wh : 1.f;
        return windowToContent({x * fx, y * fy});
    }

    // Minimising often brings a focus loss too, and restoring a focus gain. m_suspended folds each
    // pair into one AppSuspend or AppResume.
    void windowEvent(const SDL_WindowEvent& w, std::vector<PlatformEvent>& out) {
        switch (w.event) {
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
            if (!m_suspended) {
                m_suspended = true;
                if (m_mouseDown) {
                    // A touch cannot survive the app going away; end it where it was.
                    m_mouseDown = false;
                    int x = 0, y = 0;
                    // Window events carry no mouse position, so it is asked for here. The
                    // PointerUp goes out ahead of AppSuspend.
                    SDL_GetMouseState(&x, &y);
                    out.push_back(PointerUp{toContent(x, y), 0});
                }
                out.push_back(AppSuspend{});
            }
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            if (m_suspended) {
                m_suspended = false;
                out.push_back(AppResume{});
            }
            m_forceRedraw = true;
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
            // The tree is unchanged here, but the window's size or its visible contents may not
            // be.
            m_forceRedraw = true;
            break;
        default:
            break;
        }
    }

    // Holds the loop to 60 frames per second whether or not a frame was drawn (vsync alone does not
    // throttle frames that skip drawing, nor screens faster than 60 Hz).
    void pace() {
        // The deadline advances by a fixed step instead of restarting from the current time, so
        // small delays do not add up. A frame less than one step late is made up by a shorter
        // wait.
        m_nextFrame += kFrameSeconds;
        double t = now();
        if (m_nextFrame < t - kFrameSeconds) m_nextFrame = t; // fell behind: do not race to catch up
        double wait = m_nextFrame - t;
        // SDL_Delay takes whole milliseconds: a wait of 12.7 ms sleeps 12, and the loop below
        // spins through the rest for an exact deadline.
        if (wait > 0.0005) SDL_Delay(static_cast<Uint32>(wait * 1000.0));
        while (now() < m_nextFrame) {
        }
    }

    BackendOptions m_opts;
    SDL_Window* m_window;
    SDL_Renderer* m_renderer;
    bool m_vsync;
    std::unique_ptr<SdlDevice> m_device;
    uint64_t m_lastCounter = 0;
    // Starts true so that the first present draws even if the stage's counter is still 0.
    bool m_forceRedraw = true;
    bool m_mouseDown = false;
    bool m_suspended = false;
    double m_nextFrame = 0;
};

} // namespace

// Returns null after logging when no window can be drawn to; each failure path first undoes what
// was set up before it.
std::unique_ptr<Backend> makeWindowBackend(const BackendOptions& o) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        Log::error(std::string("window: no display available: ") + SDL_GetError());
        return nullptr;
    }
    // SDL reads this hint when a texture is created, so it is set before any exist.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_Window* window = SDL_CreateWindow(
        o.windowTitle.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, std::max(64, o.windowWidth),
        std::max(64, o.windowHeight), SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        Log::error(std::string("window: cannot open the window: ") + SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    Uint32 flags =
        SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE | (o.vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, flags);
    if (!renderer) {
        Log::warning(std::string("window: no accelerated renderer, drawing in software: ") + SDL_GetError());
        // The fallback omits vsync; pace still limits the frame rate.
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
    }
    if (!renderer) {
        Log::error(std::string("window: cannot draw into the window: ") + SDL_GetError());
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    SDL_SetWindowMinimumSize(window, 320, 180);
    // From here the backend owns the window, the renderer and the video subsystem reference.
    return std::make_unique<WindowBackend>(o, window, renderer, o.vsync);
}

} // namespace eng
