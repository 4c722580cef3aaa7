#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "engine/display/DisplayObject.h"
#include "engine/display/Texture.h"

namespace eng {

class Assets;

enum class TextAlign { Left, Center, Right };

struct TextStyle {
    std::string font = "native.systemFont"; // a game font name; unknown names fall back with a log line
    float size = 20;
    TextAlign align = TextAlign::Left;
    float wrapWidth = 0; // 0: one line, no wrapping
};

// A text. Its box is the laid-out text; with a wrap width, lines wrap at word boundaries within it.
class Text : public DisplayObject {
  public:
    Text(std::string text, TextStyle style);
    const std::string& text() const { return m_text; }
    void setText(std::string t);
    const std::string* shownText() const override { return &m_text; }
    const TextStyle& style() const { return m_style; }
    void setFont(std::string font);
    void setFontSize(float size);
    void setAlign(TextAlign a);
    void setWrapWidth(float w); // 0: one line
    void setFillColor(Color c);
    void setFillGradient(Gradient g);
    const Paint& fill() const { return m_fill; }
    float width() const override;
    float height() const override;
    void setWidth(float) override {}
    void setHeight(float) override {}
    std::optional<double> getNumber(std::string_view prop) const override; // adds "size"
    bool setNumber(std::string_view prop, double value) override;

  protected:
    void drawSelf(RenderContext& ctx, const Affine& toContent, float alpha) const override;
    void enterContext(DisplayContext* context) override;

  private:
    Assets* assets() const;
    void relayout() const;
    std::string m_text;
    TextStyle m_style;
    Paint m_fill;
    mutable TextureRef m_texture; // rendered lines, made again when text or style change
    mutable bool m_dirty = true;
    mutable float m_layoutW = 0, m_layoutH = 0;
    mutable float m_textureScale = 0; // pixels per content unit the texture was rendered at
};

} // namespace eng
