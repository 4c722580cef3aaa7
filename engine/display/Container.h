#pragma once
#include "engine/display/Group.h"

namespace eng {

// A group that clips its children to its box (width x height around its anchor) and only passes
// touches that land inside it.
class Container : public Group {
  public:
    Container(float width, float height);
    float width() const override { return m_width; }
    float height() const override { return m_height; }
    void setWidth(float w) override;
    void setHeight(float h) override;
    Box localBounds() const override;
    bool hitTest(Vec2 contentPoint) const override;
    bool clipContains(Vec2 contentPoint) const;
    void draw(RenderContext& ctx, const Affine& toContent, float alpha) const override;
};

} // namespace eng
