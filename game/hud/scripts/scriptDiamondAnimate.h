#pragma once
// Small diamonds that lift off a strip (a button, a symbol), hover for a moment and fly into the HUD's
// level bar. All diamonds of one flight share their timings and arrive together; when the last one
// arrives they are removed and the flight's onComplete runs, once. Flights that run at the same time
// keep their own diamonds. A flight whose group was removed on the way ends silently: no onComplete.
#include <functional>
#include <memory>
#include <vector>

#include "engine/display/DisplayObject.h"

namespace eng {
class Engine;
}

namespace vm {

struct DiamondFlight {
    float destX = 0, destY = 0;
    eng::NodeRef parent; // the group the diamonds are drawn in
    float xOrigin = 0, xWidth = 0, yOrigin = 0;
    int number = 0;       // diamonds earned; at most kMaxDiamonds are drawn
    double delayMs = 0;   // before they rise
    double upY = 0;       // how far they rise
    double upSpeedMs = 0; // the rise
    double upPauseMs = 0; // the hover
    double speedMs = 0;   // the flight to the destination
    std::function<void()> onComplete;
};

class ScriptDiamondAnimate {
  public:
    static constexpr int kMaxDiamonds = 10;
    static constexpr const char* kPicture = "hud/images/miniDiamond.png";
    static constexpr float kHoverBand = 25;

    explicit ScriptDiamondAnimate(eng::Engine& engine);
    // Diamonds still in the air go with the module, and their flights end silently.
    ~ScriptDiamondAnimate();
    ScriptDiamondAnimate(const ScriptDiamondAnimate&) = delete;
    ScriptDiamondAnimate& operator=(const ScriptDiamondAnimate&) = delete;

    // Answers how many diamonds were drawn (0 also when the parent is gone).
    int animate(DiamondFlight flight);
    // Diamonds of every flight still in the air.
    int diamondsInFlight() const;

  private:
    struct Flight {
        std::vector<eng::NodeRef> diamonds;
        std::function<void()> onComplete;
    };
    eng::Engine& m_engine;
    std::vector<std::weak_ptr<Flight>> m_flights;
};

} // namespace vm
