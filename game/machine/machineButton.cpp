/*
 * Keeps one image node per picture path and switches between them by visibility, while a
 * transparent rectangle above them takes the touches. A touch goes through onTouch, which changes
 * the look first and then calls the scene's handler with the id and phase.
 */
#include "game/machine/machineButton.h"

#include "engine/input/Input.h"

namespace vm {

MachineButton::MachineButton(std::string id, std::string defaultImage, std::string overImage,
                             std::string autoSpinImage, Handler handler)
    : m_id(std::move(id)), m_defaultPath(std::move(defaultImage)), m_overPath(std::move(overImage)),
      m_autoPath(std::move(autoSpinImage)), m_handler(std::move(handler)) {
    // Without a pressed picture, showPressed draws the default one again and so changes nothing on
    // screen.
    if (m_overPath.empty()) m_overPath = m_defaultPath;
    setName(m_id);
    showPicture(m_defaultPath);
    auto* pic = m_picture.get();
    // The touch area is sized once from the default picture, or 10 by 10 if there is none; later
    // pictures do not resize it.
    auto& hit = add<eng::Rect>(pic ? pic->width() : 10.f, pic ? pic->height() : 10.f);
    hit.setAlpha(0);
    hit.setHitTestable(true);
    hit.setName(m_id + "Touch");
    hit.addTouchListener([this](eng::TouchEvent& e) { return onTouch(e); });
    m_hit = hit.ref();
}

void MachineButton::showPicture(const std::string& path) {
    // The path alone is not enough: if the node has gone, the picture has to be made again.
    if (path == m_shown && m_picture) return;
    if (auto* old = m_picture.get()) old->setVisible(false);
    eng::NodeRef next;
    for (auto& [p, ref] : m_pictures)
        if (p == path && ref) next = ref;
    if (!next) {
        auto& img = add<eng::Image>(path);
        next = img.ref();
        m_pictures.emplace_back(path, next);
        // A new image lands on top, so the touch rectangle is raised above it again. The
        // constructor's first call comes before the rectangle exists and skips this.
        if (auto* hit = m_hit.get()) moveToFront(*hit);
    }
    next.get()->setVisible(true);
    m_picture = next;
    m_shown = path;
}

eng::Box MachineButton::box() const {
    if (auto* p = m_picture.get()) return p->contentBounds();
    return contentBounds();
}

bool MachineButton::onTouch(eng::TouchEvent& e) {
    if (!m_enabled) return true;
    if (e.phase == eng::TouchPhase::Began) {
        if (e.source) e.source->setFocus(m_hit.get(), e.id);
        if (!m_locked) showPressed();
    } else if (e.phase == eng::TouchPhase::Ended || e.phase == eng::TouchPhase::Cancelled) {
        if (!m_locked) showDefault();
    }
    // The handler may rebuild this button's picture or leave the scene; it runs last.
    auto handler = m_handler;
    // Copies, so that the function and the id stay valid if the handler destroys this button.
    std::string id = m_id;
    if (handler) handler(id, e.phase);
    return true;
}

} // namespace vm
