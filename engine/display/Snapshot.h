#pragma once
#include <cstdint>
#include <memory>

#include "engine/display/DisplayObject.h"
#include "engine/display/Group.h"
#include "engine/display/Texture.h"

namespace eng {

// Renders its own group of children into a texture and draws that texture. invalidate() asks for the
// texture to be drawn again at the next frame; otherwise it is drawn once. The group's origin sits at the
// centre of the snapshot's box.
class Snapshot : public DisplayObject {
  public:
    Snapshot(float width, float height);
    Group& group() { return *m_group; }
    void invalidate();
    bool needsRedraw() const { return m_dirty; }
    // How many times the children were rendered into the texture.
    uint64_t redrawCount() const { return m_redraws; }
    void setFillColor(Color tint);

  protected:
    void drawSelf(RenderContext& ctx, const Affine& toContent, float alpha) const override;
    void enterContext(DisplayContext* context) override;

  private:
    std::unique_ptr<Group> m_group;
    mutable TextureRef m_target;  // what the children are drawn into
    mutable TextureRef m_texture; // what is drawn on screen (the target, or a copy of it)
    mutable bool m_dirty = true;
    mutable float m_textureScale = 0;
    mutable uint64_t m_redraws = 0;
    Color m_tint{1, 1, 1, 1};
};

} // namespace eng
