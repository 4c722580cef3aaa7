#pragma once
// The platform under the engine: events in, frames out. Two kinds exist, a desktop window and a headless
// one; the engine and the game never know which one runs. No platform type appears here.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Geometry.h"
#include "engine/display/RenderDevice.h"
#include "engine/platform/PlatformEvents.h"

namespace eng {

class Stage;
class DisplayObject;
class AudioDevice;

struct BackendOptions {
    int contentWidth = 1280;
    int contentHeight = 720;
    std::string windowTitle = "Vellamire";
    int windowWidth = 1280; // initial window size in pixels
    int windowHeight = 720;
    bool vsync = true;
};

class Backend {
  public:
    virtual ~Backend() = default;

    virtual bool isHeadless() const = 0;

    // Appends what happened since the last call, already in content coordinates.
    virtual void pollEvents(std::vector<PlatformEvent>& out) = 0;
    // Window: draws the stage when its context's change counter moved since the last present, swaps, and
    // keeps the loop at 60 frames per second. Headless: does nothing.
    virtual void present(const Stage& stage) = 0;

    // Draws the stage now, changed or not, without reading anything back (headless: in software into the
    // offscreen frame). For benchmarks and for backends driven frame by frame.
    virtual void drawFrame(const Stage& stage) = 0;

    virtual RenderDevice& renderDevice() = 0;

    // The whole screen (content size x scale pixels) or one object (its content bounds x scale), as
    // pixels or saved as a PNG file. Failures log one line and give an empty buffer / false.
    virtual PixelBuffer renderStage(const Stage& stage, float scale = 1.0f) = 0;
    virtual PixelBuffer renderObject(const DisplayObject& obj, float scale = 1.0f) = 0;
    bool renderStageToPng(const Stage& stage, const std::filesystem::path& file, float scale = 1.0f);
    bool renderObjectToPng(const DisplayObject& obj, const std::filesystem::path& file, float scale = 1.0f);

    // Window size in pixels (headless: the content size) and the letterboxed content area inside it.
    virtual Vec2 windowSize() const = 0;
    virtual Box contentViewport() const = 0;
    Vec2 windowToContent(Vec2 windowPx) const;
    Vec2 contentToWindow(Vec2 content) const;
    virtual Vec2 contentSize() const = 0;

    // Text input for the one-line text field (the window shows no on-screen keyboard). While it is on,
    // Backspace is "deleteBack" (it edits the text) instead of "back".
    virtual void startTextInput() { m_textInput = true; }
    virtual void stopTextInput() { m_textInput = false; }
    bool textInputActive() const { return m_textInput; }

    // Events made by code (scripted runs, tests): handed out by the next pollEvents(), after the
    // platform's own.
    void injectEvent(PlatformEvent e) { m_injected.push_back(std::move(e)); }

  protected:
    void drainInjected(std::vector<PlatformEvent>& out);
    std::vector<PlatformEvent> m_injected;
    bool m_textInput = false;
};

// Opens a resizable window with content letterboxed into it, 60 fps with vsync. Returns nullptr (with a log
// line) when no display is available.
std::unique_ptr<Backend> makeWindowBackend(const BackendOptions& options);
// No window, no audio device; rasterises only when pixels are asked for. Works without any display.
std::unique_ptr<Backend> makeHeadlessBackend(const BackendOptions& options);

// The system's sound output with `channels` mixing channels, for the mixer. Returns nullptr (with a log
// line) when no audio device can be opened; the mixer is silent then.
std::unique_ptr<AudioDevice> openAudioDevice(int channels);

// PNG files of pixel buffers (for screenshots and for tests that read them back).
bool savePng(const PixelBuffer& pixels, const std::filesystem::path& file);
PixelBuffer loadPng(const std::filesystem::path& file);
// A picture held in memory (PNG, JPEG, GIF, ...) decoded to pixels; empty when it is not one.
PixelBuffer decodeImage(std::string_view bytes);

} // namespace eng
