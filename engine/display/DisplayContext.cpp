#include "engine/display/DisplayContext.h"

#include <algorithm>

#include "engine/display/Sprite.h"

namespace eng {
namespace {
// Set only while a Group::add runs on this thread (see DisplayContext::Building).
thread_local DisplayContext* t_building = nullptr;
} // namespace

DisplayContext::Building::Building(DisplayContext* context) : m_previous(t_building) { t_building = context; }
DisplayContext::Building::~Building() { t_building = m_previous; }
DisplayContext* DisplayContext::Building::current() { return t_building; }

DisplayContext::~DisplayContext() {
    // Buried objects may still reach this context from their destructors (sprites, change marks).
    collectGraveyard();
}

void DisplayContext::bury(std::unique_ptr<DisplayObject> obj) {
    if (obj) m_graveyard.push_back(std::move(obj));
}

void DisplayContext::collectGraveyard() {
    // Freeing may run destructors that remove more objects; loop until empty.
    while (!m_graveyard.empty()) {
        auto dead = std::move(m_graveyard);
        m_graveyard.clear();
        dead.clear();
    }
}

void DisplayContext::addSprite(Sprite* sprite) {
    if (std::find(m_sprites.begin(), m_sprites.end(), sprite) == m_sprites.end()) m_sprites.push_back(sprite);
}

void DisplayContext::removeSprite(Sprite* sprite) { std::erase(m_sprites, sprite); }

void DisplayContext::updateSprites(double nowMs) {
    auto all = m_sprites; // an update never creates sprites, but be safe against it
    for (Sprite* s : all)
        if (s->isPlaying() && s->isOnStage()) s->update(nowMs);
}

} // namespace eng
