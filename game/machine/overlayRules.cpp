/*
 * Stacks full-width sections for the special symbols and puts the machine's rules text under them.
 * A running y carries the layout down the page: each section is placed from it and then moves it
 * on. In a section the symbols stand at the left, an optional description follows, and the payout
 * lines come last, with a text size that depends on the description's.
 */
#include "game/machine/overlayRules.h"

#include "engine/display/Objects.h"
#include "game/toolkit/utilityFitText.h"

namespace vm {

namespace {
constexpr const char* kSectionBackground = "slots/images/overlay/sectionBGLarge.png";
}

void OverlayRules::build(eng::Group& content, float contentTop) {
    const std::vector<PaySection> sections = rulesSections(*m_machine, bet());
    const float width = static_cast<float>(m_layout.contentWidth);
    const float height = static_cast<float>(m_layout.sectionHeight);
    const float icon = static_cast<float>(m_layout.iconWidth);
    const float left = contentLeft();
    // Top edge of the next item. With no sections it stays at contentTop, and the rules text
    // starts there.
    float y = contentTop;
    for (const PaySection& s : sections) {
        const float cy = y + height / 2;
        auto& section = content.add<eng::Group>();
        section.setName("section:" + s.tag);
        auto& bg = section.add<eng::Image>(kSectionBackground, width, height);
        bg.setPosition(left + width / 2, cy);
        drawSymbols(section, s, left, cy);
        const float textLeft = left + 8 + icon + 40;
        // Stands in for a description's size when there is none, because the size of the payout
        // lines is worked out from it.
        float descriptionSize = 30;
        if (s.description) {
            // The size is chosen from the text itself, so it can differ from section to section.
            descriptionSize = descriptionFontSize(*s.description);
            auto& d = section.add<eng::Text>(
                *s.description,
                eng::TextStyle{m_menu.font(), descriptionSize, eng::TextAlign::Left, kDescriptionWidth});
            d.setName("description");
            d.setAnchor(0, 0.5f);
            d.setPosition(textLeft, cy);
        }
        // Has to come after the description's size is settled.
        const float size = rulesLineFontSize(bet(), descriptionSize);
        // Without a description the lines take its place rather than leave a gap.
        const float linesLeft =
            s.description ? textLeft + kDescriptionWidth + 25 + static_cast<float>(m_layout.sectionPadding)
                          : textLeft;
        // Half of the lines' total height above cy, so any number of lines is centred beside the
        // symbols: two lines of size 24 have their centres at cy - 12 and cy + 12.
        const float top = cy - size * static_cast<float>(s.lines.size()) / 2;
        for (size_t l = 0; l < s.lines.size(); ++l) {
            auto& line = section.add<eng::Text>(s.lines[l], eng::TextStyle{m_menu.font(), size});
            line.setAnchor(0, 0.5f);
            line.setPosition(linesLeft, top + size * (static_cast<float>(l) + 0.5f));
            // The room left up to 10 units before the section's right edge. With left 0, width
            // 1100 and lines starting at 653, that is 437.
            fitTextWidth(line, size, left + width - 10 - linesLeft);
        }
        y += height + static_cast<float>(m_layout.rowPadding);
    }
    // y already includes the row padding after the last section, so the text needs no gap of its
    // own. Anchored at its top left corner, it runs down from there.
    auto& rules = content.add<eng::Text>(
        m_layout.rulesCopy, eng::TextStyle{m_menu.font(), static_cast<float>(m_layout.rulesFontSize),
                                           eng::TextAlign::Left, width});
    rules.setName("rulesCopy");
    rules.setAnchor(0, 0);
    rules.setPosition(left, y);
}

} // namespace vm
