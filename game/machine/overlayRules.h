#pragma once
// overlayRules: the "Rules" help page. A section per special symbol (scatters and wilds) with its
// description and what it pays at the current bet, one under the other, then the machine's rules text.
#include "game/machine/payTablePage.h"

namespace vm {

class OverlayRules : public PayTablePage {
  public:
    static constexpr const char* kName = "overlayRules";
    static constexpr float kDescriptionWidth = 460;
    explicit OverlayRules(Game& game) : PayTablePage(game, kName) {}

  protected:
    void build(eng::Group& content, float contentTop) override;
};

} // namespace vm
