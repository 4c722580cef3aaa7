// The backend of headless runs: no window, no audio device, no video subsystem. Nothing is rasterised until
// pixels are asked for; then the software renderer draws into an offscreen surface.
#include <memory>

#include "engine/display/Stage.h"
#include "engine/platform/Backend.h"
#include "engine/platform/sdl/Render.h"
#include "engine/platform/sdl/SdlDevice.h"

namespace eng {
namespace {

class HeadlessBackend : public Backend {
  public:
    explicit HeadlessBackend(const BackendOptions& o)
        : m_w(o.contentWidth), m_h(o.contentHeight), m_device(o.contentWidth, o.contentHeight) {}

    bool isHeadless() const override { return true; }
    void pollEvents(std::vector<PlatformEvent>& out) override { drainInjected(out); }
    void present(const Stage&) override {}
    void drawFrame(const Stage& stage) override {
        if (m_device.ensureRenderer()) drawStage(m_device, stage, contentViewport());
    }
    RenderDevice& renderDevice() override { return m_device; }
    PixelBuffer renderStage(const Stage& stage, float scale) override {
        return renderStagePixels(m_device, stage, scale);
    }
    PixelBuffer renderObject(const DisplayObject& obj, float scale) override {
        return renderObjectPixels(m_device, obj, scale);
    }
    Vec2 windowSize() const override { return {float(m_w), float(m_h)}; }
    Box contentViewport() const override { return {0, 0, float(m_w), float(m_h)}; }
    Vec2 contentSize() const override { return {float(m_w), float(m_h)}; }

  private:
    int m_w, m_h;
    SdlDevice m_device;
};

} // namespace

std::unique_ptr<Backend> makeHeadlessBackend(const BackendOptions& options) {
    return std::make_unique<HeadlessBackend>(options);
}

} // namespace eng
