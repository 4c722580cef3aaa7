#pragma once
// overlayPayTable: the "Pay Table" help page. What each ordinary symbol pays, in coins at the current
// bet: a section per tag with a payout above 0, three to a row (the machine's layout says how many),
// each with the tag's symbols and one line per count ("x3   1,000").
#include "game/machine/payTablePage.h"

namespace vm {

class OverlayPayTable : public PayTablePage {
  public:
    static constexpr const char* kName = "overlayPayTable";
    explicit OverlayPayTable(Game& game) : PayTablePage(game, kName) {}

  protected:
    void build(eng::Group& content, float contentTop) override;
};

} // namespace vm
