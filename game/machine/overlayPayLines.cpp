/*
 * Draws the machine's pay lines as blocks of small squares with one or two coloured lines over
 * each. build() turns the grid size into a block size, has the blocks placed within the content
 * width, centres the set and then fills block after block. Within a block the first line's points
 * are kept, because the second line and its number are moved down where they would cover the
 * first. Positions that the grid does not know are left out and reported together at the end.
 */
#include "game/machine/overlayPayLines.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/display/Objects.h"
#include "game/app/game.h"
#include "game/machine/machineModules.h"
#include "game/toolkit/utilityColors.h"

namespace vm {

namespace {
const eng::Color kBlack{0, 0, 0, 1};
const eng::Color kWhite{1, 1, 1, 1};
} // namespace

void OverlayPayLines::build(eng::Group& content, float contentTop) {
    const PayLineGrid grid = payLineGrid(*m_machine);
    const std::vector<std::vector<int>>& lines = m_machine->payouts.paylines;
    const int columns = static_cast<int>(grid.rowsPerColumn.size());
    // Columns may differ in height, so the tallest decides the block height. The empty case is
    // tested first because max_element would give an end iterator that must not be read.
    const int rows = grid.rowsPerColumn.empty()
                         ? 0
                         : *std::max_element(grid.rowsPerColumn.begin(), grid.rowsPerColumn.end());
    // Nothing below can be laid out without a line, a column and a row, so the page shows a notice
    // instead.
    if (lines.empty() || columns == 0 || rows == 0) {
        eng::Log::warning(std::string(kName) + ": '" + m_machineName + "' has " +
                          (lines.empty() ? "no pay lines" : "no reels") + "; the page has no line to draw");
        showNotice(content, "This machine has no pay lines.", contentTop + 150);
        return;
    }
    UtilityColors& colors = machineModules(m_game).colors;
    const eng::Color red = colors.newColor("red"), blue = colors.newColor("blue");
    // 35 units at the left hold the line numbers. Five columns and three rows give a block of 35 +
    // 150 = 185 by 90.
    const float blockWidth = 35 + columns * kSquare;
    const float blockHeight = rows * kSquare;
    const float padding = static_cast<float>(m_layout.sectionPadding);
    const std::vector<PayLineBlockPlace> places = placePayLineBlocks(
        static_cast<int>(lines.size()), blockWidth, blockHeight, kBlockGap, m_layout.contentWidth);
    // The set is centred under the menu: the widest row decides.
    float setWidth = 0;
    // The right edge of the rightmost block is the width of the set: if that block starts at x =
    // 386 and is 185 wide, the set is 571 wide and begins 285.5 left of the centre.
    for (const PayLineBlockPlace& p : places)
        setWidth = std::max(setWidth, static_cast<float>(p.x) + blockWidth);
    const float setLeft = kScreenCentreX - setWidth / 2;
    int skipped = 0;

    for (const PayLineBlockPlace& place : places) {
        // place.first is the zero-based index of the block's first line. With five lines the last
        // block has first = 4, and 5 < 5 fails, so it holds a single line.
        const bool pair = place.first + 1 < static_cast<int>(lines.size());
        auto& block = content.add<eng::Group>();
        block.setName("payLines:" + std::to_string(place.first + 1));
        block.setPosition(setLeft + static_cast<float>(place.x),
                          contentTop + place.row * (blockHeight + padding));
        const float gridLeft = pair ? 35 : 30;
        // The squares are added before the lines, so that the lines are drawn over them.
        for (int c = 0; c < columns; ++c)
            for (int r = 0; r < grid.rowsPerColumn[c]; ++r) {
                auto& square = block.add<eng::Rect>(kSquare, kSquare);
                square.setAnchor(0, 0);
                square.setPosition(gridLeft + c * kSquare, r * kSquare);
                square.setFillColor(kWhite);
                square.setStrokeColor(kBlack);
                square.setStrokeWidth(1);
            }
        // The odd line's points, then the even line's (lower where they meet the odd line's).
        std::vector<eng::Vec2> odd;
        for (int k = 0; k < (pair ? 2 : 1); ++k) {
            const std::vector<int>& line = lines[place.first + k];
            std::vector<eng::Vec2> points;
            std::vector<std::pair<int, int>> cells;
            for (int position : line) {
                // A position outside the grid is dropped and counted, and the line joins the cells
                // that remain.
                if (auto cell = grid.cellOf(position))
                    cells.push_back(*cell);
                else
                    ++skipped;
            }
            // A line with no cell left gets neither a drawing nor a number. If it is the odd one,
            // `odd` stays empty and the even line is drawn without any shift.
            if (cells.empty()) continue;
            // The line runs from the left edge of its first cell through the centre of each cell
            // to the right edge of its last, which makes two points more than there are cells.
            for (size_t i = 0; i < cells.size(); ++i) {
                const float cx = gridLeft + cells[i].first * kSquare + kSquare / 2;
                float cy = cells[i].second * kSquare + kSquare / 2;
                // odd[0] is the edge point, so odd[i + 1] is the centre of the odd line's cell i.
                // If both lines pass row 1 there, cy goes from 45 to 53. The tolerance allows for
                // float rounding.
                if (k == 1 && i + 1 < odd.size() && std::abs(odd[i + 1].y - cy) < 0.01f) cy += kBlueOffset;
                if (i == 0) points.push_back({gridLeft + cells[i].first * kSquare, cy});
                points.push_back({cx, cy});
                if (i + 1 == cells.size())
                    points.push_back({gridLeft + cells[i].first * kSquare + kSquare, cy});
            }
            auto& drawn = block.add<eng::Polyline>(points, kLineWidth);
            drawn.setColor(k == 0 ? red : blue);
            drawn.setName(k == 0 ? "oddLine" : "evenLine");
            if (k == 0) odd = points;

            // Taken from the cell and not from the drawn point, so the shift of the even line does
            // not move its number. Two lines starting in row 1 have their numbers at 45 and 60.
            float numberY = cells.front().second * kSquare + kSquare / 2;
            // Two lines that start in the same row would write their numbers over each other.
            if (k == 1 && !odd.empty() && std::abs(odd.front().y - numberY) < 0.01f) numberY += kNumberSize;
            auto& number = block.add<eng::Text>(std::to_string(place.first + k + 1),
                                                eng::TextStyle{m_menu.font(), kNumberSize});
            // Against its own grid, clear of the block before.
            number.setAnchor(1, 0.5f);
            number.setPosition(gridLeft - kNumberGap, numberY);
            number.setFillColor(kWhite);
        }
    }
    // One warning for the whole page, however many positions were dropped.
    if (skipped > 0)
        eng::Log::warning(std::string(kName) + ": " + std::to_string(skipped) +
                          " positions of the pay lines of '" + m_machineName +
                          "' lie outside its grid; they are left out");
}

} // namespace vm
