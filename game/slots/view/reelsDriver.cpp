/*
 * One frame listener steps the shared reel model and then syncs each view still alive, so the
 * pictures show the positions of that same frame.
 */
#include "game/slots/view/reelsDriver.h"

#include <algorithm>

#include "game/slots/scriptReels.h"

namespace vm {

ReelsDriver::ReelsDriver(eng::Engine& engine, ScriptReels& reels) : m_engine(engine), m_reels(reels) {
    // The callback holds this driver's address, so the destructor has to remove it.
    m_listener = m_engine.addFrameListener([this](double now) { step(now); });
}

ReelsDriver::~ReelsDriver() { m_engine.removeFrameListener(m_listener); }

ReelSetView& ReelsDriver::attach(eng::Group& parent, ReelSetViewOptions options) {
    // Replaces an earlier view with this handle. Views sit behind unique_ptr, so the returned
    // reference survives growth of the vector.
    detach(options.handle);
    m_views.push_back(std::make_unique<ReelSetView>(m_reels, parent, std::move(options)));
    return *m_views.back();
}

void ReelsDriver::detach(int handle) {
    std::erase_if(m_views, [handle](const auto& v) { return v->handle() == handle; });
}

ReelSetView* ReelsDriver::view(int handle) const {
    for (const auto& v : m_views)
        if (v->handle() == handle && v->alive()) return v.get();
    return nullptr;
}

void ReelsDriver::step(double nowMs) {
    m_reels.update();
    // The model's callbacks may have destroyed sets or scenes; their views go without drawing.
    std::erase_if(m_views, [](const auto& v) { return !v->alive(); });
    for (const auto& v : m_views)
        v->sync(nowMs);
}

} // namespace vm
