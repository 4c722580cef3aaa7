#pragma once
#include <vector>

#include "engine/display/DisplayObject.h"

namespace eng {

// Connected line segments with a width, in the object's own coordinates (origin at x, y; no anchor).
class Polyline : public DisplayObject {
  public:
    explicit Polyline(std::vector<Vec2> points, float width = 1);
    void append(Vec2 p);
    const std::vector<Vec2>& points() const { return m_points; }
    void setColor(Color c);
    Color color() const { return m_color; }
    void setLineWidth(float w);
    float lineWidth() const { return m_lineWidth; }
    Box localBounds() const override;
    // Within half the line width of a segment.
    bool shapeContains(Vec2 localPoint) const override;

  protected:
    void drawSelf(RenderContext& ctx, const Affine& toContent, float alpha) const override;

  private:
    std::vector<Vec2> m_points;
    float m_lineWidth;
    Color m_color{1, 1, 1, 1};
};

} // namespace eng
