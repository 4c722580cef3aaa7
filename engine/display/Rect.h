/*
 * Declares a rectangle that keeps a fill, a stroke and a corner radius, and builds its shape from
 * them on each drawSelf, so no stored outline has to be kept in step with the setters. The stroke
 * starts with width 0, so setting only its colour shows nothing.
 */
#pragma once
#include <optional>
#include <string_view>

#include "engine/display/DisplayObject.h"

namespace eng {

struct Stroke {
    float width = 0;
    Paint paint{Color{0, 0, 0, 1}, std::nullopt};
};

// A filled rectangle, optionally with rounded corners, a stroke and vertical gradients.
class Rect : public DisplayObject {
  public:
    Rect(float width, float height, float cornerRadius = 0);
    void setFillColor(Color c);
    void setFillGradient(Gradient g);
    const Paint& fill() const { return m_fill; }
    void setStrokeColor(Color c);
    void setStrokeGradient(Gradient g);
    void setStrokeWidth(float w);
    const Stroke& stroke() const { return m_stroke; }
    float cornerRadius() const { return m_radius; }
    void setCornerRadius(float r);
    std::optional<double>
    getNumber(std::string_view prop) const override; // adds "strokeWidth", "cornerRadius"
    bool setNumber(std::string_view prop, double value) override;

  protected:
    void drawSelf(RenderContext& ctx, const Affine& toContent, float alpha) const override;

  private:
    float m_radius;
    // A gradient, when present, is drawn instead of the colour.
    Paint m_fill{Color{1, 1, 1, 1}, std::nullopt};
    Stroke m_stroke;
};

} // namespace eng
