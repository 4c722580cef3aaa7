#pragma once
#include <vector>

#include "engine/display/Group.h"

namespace eng {

// The root of what is drawn. Scenes (and their overlays) live in sceneLayer(); objects the game puts
// in root() after it (the HUD bar, the tournament panel) sit above every scene; topLayer() (alerts,
// toasts) sits above everything.
class Stage {
  public:
    Stage(float contentWidth, float contentHeight);
    Group& root() { return m_root; }
    const Group& root() const { return m_root; }
    Group& sceneLayer() { return *m_sceneLayer; }
    Group& topLayer() { return *m_topLayer; }
    float contentWidth() const { return m_w; }
    float contentHeight() const { return m_h; }
    // Keeps the top layer above anything the game added to root(). Drawing and objectsAt() treat the top
    // layer as topmost in any case.
    void raiseTopLayer();
    // Whether obj hangs from this stage's root.
    bool contains(const DisplayObject& obj) const;

    // Every object whose shape contains the content point, topmost first (reverse draw order). Objects
    // that are invisible or fully transparent, or under such a group, are skipped unless hit-testable;
    // so are points outside a clipping Container around them. A group (not the root) is listed right
    // after the objects hit inside it; a Container whenever the point is inside its box.
    std::vector<DisplayObject*> objectsAt(Vec2 contentPoint) const;

    // Draws the whole tree; ctx maps content units to the target's pixels.
    void draw(RenderContext& ctx) const;

  private:
    float m_w, m_h;
    Group m_root;
    Group* m_sceneLayer;
    Group* m_topLayer;
};

} // namespace eng
