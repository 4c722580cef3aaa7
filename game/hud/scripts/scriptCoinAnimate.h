#pragma once
// Spinning coins that fly from a point on the screen into the HUD's coin count. Coin i leaves 100 x i ms
// after the start and lands `time` ms later, so the last of n coins lands at 100 x n + time. The module
// only animates: whoever asks credits the coins in the callbacks (an interim count per landing coin
// but the last, the final count when the last one lands). One flight runs at a time.
#include <functional>
#include <map>

#include "engine/display/DisplayObject.h"

namespace eng {
class Engine;
class Group;
class Sprite;
} // namespace eng

namespace vm {

class StoreTable;

struct CoinFlight {
    float xOrigin = 0, yOrigin = 0;
    int count = 0;
    double timeMs = 1000;
    // Called as each coin but the last lands, with the running value (starting at the stored coins);
    // answers the next running value.
    std::function<double(double running)> perNumber;
    // Called when the last coin lands.
    std::function<void()> onComplete;
};

class ScriptCoinAnimate {
  public:
    static constexpr float kDestX = 425, kDestY = 31;
    static constexpr double kFlipMs = 300;
    static constexpr double kLaunchStepMs = 100;
    static constexpr const char* kSheet = "hud/images/miniCoin.png";

    ScriptCoinAnimate(eng::Engine& engine, const StoreTable& store);
    // Coins still in the air go with the module (their callbacks may reach modules that are gone).
    ~ScriptCoinAnimate();
    ScriptCoinAnimate(const ScriptCoinAnimate&) = delete;
    ScriptCoinAnimate& operator=(const ScriptCoinAnimate&) = delete;

    // Draws the coins on top of `layer` (content coordinates).
    void animate(eng::Group& layer, CoinFlight flight);
    // Removes coin `position` (1-based) of the current flight.
    void destroy(int position);
    // Makes coin `position` transparent at scale 1, back at its start height.
    void reset(int position);

    // Coin `position` while it is in the air, else nullptr.
    eng::Sprite* coin(int position) const;
    int coinsInFlight() const;
    double runningValue() const { return m_running; }

  private:
    struct Coin {
        eng::NodeRef node;
        float startX = 0, startY = 0;
    };
    void launch(int position, int count, double timeMs);
    void land(int position, int count);

    eng::Engine& m_engine;
    const StoreTable& m_store;
    std::map<int, Coin> m_coins;
    std::function<double(double)> m_perNumber;
    std::function<void()> m_onComplete;
    double m_running = 0;
    unsigned m_flight = 0; // bumped by every animate(), so a coin of an earlier flight only removes itself
};

} // namespace vm
