#pragma once
#include "engine/display/Group.h"

namespace eng {

// The root of what is drawn. Scenes (and their overlays) live in sceneLayer(); objects the game puts
// in root() after it (the HUD bar, the tournament panel) sit above every scene; topLayer() (alerts,
// toasts) sits above everything.
class Stage {
public:
    Stage(float contentWidth, float contentHeight);
    Group& root() { return m_root; }
    Group& sceneLayer() { return *m_sceneLayer; }
    Group& topLayer() { return *m_topLayer; }
    float contentWidth() const { return m_w; }
    float contentHeight() const { return m_h; }
    // Keeps the top layer above anything the game added to root().
    void raiseTopLayer();
    // Whether obj hangs from this stage's root.
    bool contains(const DisplayObject& obj) const;

private:
    float m_w, m_h;
    Group m_root;
    Group* m_sceneLayer;
    Group* m_topLayer;
};

} // namespace eng
