/*
 * Gives backends the parts they share: handing out queued events, saving rendered pixels as PNG,
 * and mapping points between window and content coordinates.
 */
#include "engine/platform/Backend.h"

namespace eng {

void Backend::drainInjected(std::vector<PlatformEvent>& out) {
    for (auto& e : m_injected)
        out.push_back(std::move(e));
    m_injected.clear();
}

bool Backend::renderStageToPng(const Stage& stage, const std::filesystem::path& file, float scale) {
    PixelBuffer px = renderStage(stage, scale);
    return !px.empty() && savePng(px, file);
}

bool Backend::renderObjectToPng(const DisplayObject& obj, const std::filesystem::path& file, float scale) {
    PixelBuffer px = renderObject(obj, scale);
    return !px.empty() && savePng(px, file);
}

Vec2 Backend::windowToContent(Vec2 windowPx) const {
    Box vp = contentViewport();
    Vec2 size = contentSize();
    if (vp.w <= 0 || vp.h <= 0) return windowPx;
    // With content 1280 wide in a viewport 640 wide at x 100, window x 420 gives (420 - 100) *
    // 1280 / 640 = 640; contentToWindow reverses this.
    return {(windowPx.x - vp.x) * size.x / vp.w, (windowPx.y - vp.y) * size.y / vp.h};
}

Vec2 Backend::contentToWindow(Vec2 content) const {
    Box vp = contentViewport();
    Vec2 size = contentSize();
    if (size.x <= 0 || size.y <= 0) return content;
    return {vp.x + content.x * vp.w / size.x, vp.y + content.y * vp.h / size.y};
}

} // namespace eng
