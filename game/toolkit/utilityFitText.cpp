#include "game/toolkit/utilityFitText.h"

#include <algorithm>
#include <cmath>

#include "engine/display/Text.h"

namespace vm {

void fitTextWidth(eng::Text& text, float fontSize, float maxWidth) {
    if (!(maxWidth > 0) || !(fontSize > 0)) return;
    text.setFontSize(fontSize);
    float width = text.width();
    if (width <= maxWidth) return;
    // A text's width grows about in step with its size; glyph rounding can leave it a little over, so
    // a few smaller steps follow.
    float size = std::max(kFitTextMinSize, std::floor(fontSize * maxWidth / width * 2) / 2);
    text.setFontSize(size);
    for (int i = 0; i < 16 && size > kFitTextMinSize && text.width() > maxWidth; ++i) {
        size = std::max(kFitTextMinSize, size - 0.5f);
        text.setFontSize(size);
    }
}

} // namespace vm
