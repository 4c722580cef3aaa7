#pragma once
// overlayPayLines: the "Pay Lines" help page. Every pay line drawn on a small grid of the machine's first
// reel set, two to a block: the odd line in red, the even one in blue (8 units lower where the two meet,
// so both stay visible), the line numbers at the left of each block.
#include "game/machine/payTablePage.h"

namespace vm {

class OverlayPayLines : public PayTablePage {
  public:
    static constexpr const char* kName = "overlayPayLines";
    static constexpr float kSquare = 30;
    static constexpr float kLineWidth = 3;
    static constexpr float kBlueOffset = 8;
    static constexpr float kNumberSize = 15;
    static constexpr float kNumberGap = 6; // from a line number to its grid
    static constexpr float kBlockGap = 8;  // between two blocks of a row
    explicit OverlayPayLines(Game& game) : PayTablePage(game, kName) {}

  protected:
    void build(eng::Group& content, float contentTop) override;
};

} // namespace vm
