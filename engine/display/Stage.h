#pragma once
#include <vector>

#include "engine/display/DisplayContext.h"
#include "engine/display/Group.h"

namespace eng {

// The root of what is drawn. Scenes (and their overlays) live in sceneLayer(); objects the game puts
// in root() after it (the HUD bar, the tournament panel) sit above every scene; topLayer() (alerts,
// toasts) sits above everything: the root keeps it its last child, whatever is added or brought to the
// front there. The stage owns the display context every object in its tree belongs to.
class Stage {
  public:
    Stage(float contentWidth, float contentHeight);
    ~Stage();
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;
    DisplayContext& context() { return m_context; }
    const DisplayContext& context() const { return m_context; }
    // Where the pictures and fonts of this stage's objects come from (the engine sets its own).
    void setAssets(Assets* assets) { m_context.setAssets(assets); }
    Group& root() { return m_root; }
    const Group& root() const { return m_root; }
    Group& sceneLayer() { return *m_sceneLayer; }
    Group& topLayer() { return *m_topLayer; }
    float contentWidth() const { return m_w; }
    float contentHeight() const { return m_h; }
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
    DisplayContext m_context; // declared before the root: outlives every object of the tree
    Group m_root;
    Group* m_sceneLayer;
    Group* m_topLayer;
};

} // namespace eng
