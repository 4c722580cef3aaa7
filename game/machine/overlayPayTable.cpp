/*
 * Lays out the paying symbols as a table of equal sections, filled row by row from the left.
 * build() takes the sections for the current bet, works out each one's row and column from its
 * index, and adds a background, the symbols and the payout lines. A machine without such sections
 * gets a notice in place of the table.
 */
#include "game/machine/overlayPayTable.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/display/Objects.h"
#include "game/toolkit/utilityFitText.h"

namespace vm {

namespace {
constexpr const char* kSectionBackground = "slots/images/overlay/sectionBGSmall.png";
}

void OverlayPayTable::build(eng::Group& content, float contentTop) {
    const std::vector<PaySection> sections = payTableSections(*m_machine, bet());
    if (sections.empty()) {
        eng::Log::warning(std::string(kName) + ": the pay table of '" + m_machineName +
                          "' has no payout above 0; the page has no symbol to show");
        showNotice(content, "No symbol of this machine pays on a line.", contentTop + 150);
        return;
    }
    // Despite its name, the layout's `rows` is used as the number of sections in one row. It is a
    // divisor below, so it must not be 0.
    const int perRow = m_layout.rows;
    const float width = static_cast<float>(m_layout.sectionWidth());
    const float height = static_cast<float>(m_layout.sectionHeight);
    const float padding = static_cast<float>(m_layout.sectionPadding);
    const float icon = static_cast<float>(m_layout.iconWidth);
    // One size, chosen from the bet, serves every section, so the lines match across the table
    // unless one has to be fitted to its width.
    const float size = payTableFontSize(bet());
    const float textWidth = width - icon - 40;
    for (size_t i = 0; i < sections.size(); ++i) {
        const PaySection& s = sections[i];
        const int row = static_cast<int>(i) / perRow, column = static_cast<int>(i) % perRow;
        // A row with fewer sections than the others is centred.
        const int inRow = std::min<int>(perRow, static_cast<int>(sections.size()) - row * perRow);
        const float rowWidth = inRow * width + (inRow - 1) * padding;
        const float left = contentLeft() + (static_cast<float>(m_layout.contentWidth) - rowWidth) / 2 +
                           column * (width + padding);
        // cy is the middle of the section, and the background, symbols and text are all placed
        // from it.
        const float cy = contentTop + row * (height + static_cast<float>(m_layout.rowPadding)) + height / 2;

        auto& section = content.add<eng::Group>();
        section.setName("section:" + s.tag);
        auto& bg = section.add<eng::Image>(kSectionBackground, width, height);
        bg.setPosition(left + width / 2, cy);
        drawSymbols(section, s, left, cy);
        // The text begins after a margin of 8, the icon column and a gap of 40.
        const float x = left + 8 + icon + 40;
        // Centres the block of lines on cy: three lines of size 30 give top = cy - 45, with line
        // centres at cy - 30, cy and cy + 30.
        const float top = cy - size * static_cast<float>(s.lines.size()) / 2;
        for (size_t l = 0; l < s.lines.size(); ++l) {
            auto& line = section.add<eng::Text>(s.lines[l], eng::TextStyle{m_menu.font(), size});
            line.setAnchor(0, 0.5f);
            line.setPosition(x, top + size * (static_cast<float>(l) + 0.5f));
            fitTextWidth(line, size, textWidth);
        }
    }
}

} // namespace vm
