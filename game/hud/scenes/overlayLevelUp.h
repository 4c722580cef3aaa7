#pragma once
// The level-up overlay, shown at the end of a spin that raised the level. It shows the reward as
// "Base Amount" x "Level", flips the star from the old level to the new one, counts the reward up and
// waits for Collect. The coins are paid when it has closed, never earlier, and exactly once; then the
// caller goes on and an interstitial advert is asked for.
//
// Params: baseAmount (coins per level, 1000), oldLevel (the level before the spin), newLevel (the level
// now), grantId (the credit journal's entry that Collect pays; none: the reward is booked and paid at
// once), onComplete (a callback, called once the overlay has closed); read with sceneParams().
//
// Timeline from the moment it is built: the four reward texts fade in one after another (300 ms each),
// then the new level shows under "Level" while the star flips (1,200 to 1,600 ms); at 2,500 ms the texts
// make way for the coins picture and the counter fades in (500 ms); then the counter steps every 75 ms
// until it reaches the reward, and Collect appears.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/anim/Timers.h"
#include "engine/display/DisplayObject.h"
#include "engine/scene/Scene.h"
#include "game/core/callbacks.h"

namespace vm {

class Game;

class OverlayLevelUp : public eng::Scene {
  public:
    static constexpr const char* kName = "overlayLevelUp";
    static constexpr const char* kParticles = "partLevelUp";
    static constexpr double kRevealMs = 300;
    static constexpr double kCountStartMs = 2500;
    static constexpr double kCounterFadeMs = 500;
    static constexpr double kTickMs = 75;
    static constexpr float kCounterSize = 100;

    explicit OverlayLevelUp(Game& game);

    // base x new for one level gained; base x (old + ... + new) for more.
    static int64_t reward(int64_t baseAmount, int64_t oldLevel, int64_t newLevel);
    // Where the counter starts: 0 for one level, else what the levels before the last are worth.
    static int64_t counterStart(int64_t baseAmount, int64_t oldLevel, int64_t newLevel);
    // The counter's font size for size s and value v: smaller as the value gets longer.
    static float shrink(float size, double value);
    // How much one tick adds when `remaining` coins are still to count (0 when none).
    static int64_t countStep(int64_t remaining);

    void create(const eng::SceneEvent& e) override;
    void show(const eng::SceneEvent& e) override;
    void hide(const eng::SceneEvent& e) override;
    void destroy(const eng::SceneEvent& e) override;

    // What the overlay shows (tests).
    int64_t rewardAmount() const { return m_reward; }
    int64_t counterValue() const { return m_counter; }
    eng::DisplayObject* counter() const { return m_counterText.get(); }
    eng::DisplayObject* collectButton() const { return m_collect.get(); }
    eng::DisplayObject* starNumber() const { return m_starNumber.get(); }
    eng::DisplayObject* moneyPicture() const { return m_money.get(); }
    bool paid() const { return m_paid; }

  private:
    void tick();
    void collect();
    void close();

    Game& m_game;
    int64_t m_base = 1000, m_oldLevel = 1, m_newLevel = 1;
    int64_t m_reward = 0, m_counter = 0;
    float m_startSize = kCounterSize;
    Completion m_onComplete;
    std::string m_grantId;
    eng::NodeRef m_counterText, m_collect, m_starNumber, m_money;
    eng::TimerId m_ticker = {};
    bool m_collecting = false;
    bool m_paid = false;
};

} // namespace vm
