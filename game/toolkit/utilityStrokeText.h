#pragma once
// Outlined text: one text drawn over copies of itself in the outline colour, shifted by every whole
// offset up to the outline width, all rendered once into a snapshot. The HUD's outlined fields and the
// level-up amounts use it. The snapshot's size is fixed when it is made: a text that later grows past
// it is cut off at the edge, so callers expecting longer texts give a width.
#include <optional>
#include <string>
#include <vector>

#include "engine/display/Objects.h"

namespace vm {

struct StrokeTextOptions {
    std::string text;
    std::string font = "native.systemFont";
    float fontSize = 20;
    float width = 0;  // the text's box; 0: as wide as the text (one line)
    float height = 0; // the least height of the canvas; 0: as high as the text
    eng::TextAlign align = eng::TextAlign::Left;
    float x = 0, y = 0; // where the finished canvas goes
    eng::Color color{1, 1, 1, 1};
    eng::Color strokeColor{0, 0, 0, 1};
    int strokeWidth = 1;
    std::optional<eng::Paint> fillColor; // a solid or gradient fill that replaces `color`
};

class StrokeText : public eng::Snapshot {
  public:
    explicit StrokeText(const StrokeTextOptions& options);

    // Changes the text of the fill and of every outline copy and redraws the canvas.
    void update(const std::string& text);
    const std::string& text() const { return m_text; }
    const std::string* shownText() const override { return &m_text; }

    eng::Text& unstroked() const { return *m_unstroked; }
    const std::vector<eng::Text*>& strokes() const { return m_strokes; }
    int strokeWidth() const { return m_strokeWidth; }

  private:
    std::string m_text;
    int m_strokeWidth;
    eng::Text* m_unstroked = nullptr; // owned by the snapshot's group
    std::vector<eng::Text*> m_strokes;
};

class UtilityStrokeText {
  public:
    // A new outlined text on top of `parent`.
    static StrokeText& newText(eng::Group& parent, const StrokeTextOptions& options);
};

} // namespace vm
