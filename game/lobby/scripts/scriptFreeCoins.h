#pragma once
// scriptFreeCoins: the free-coins meter of the lobby. While the lobby is shown it counts one coin a
// second, up to 50,000; Collect flies the count into the HUD's coins and pays it when the last coin
// lands. The count lives in the store's `freeCoins`, saved at every change, so it survives visits and
// starts; each arrival in the lobby makes the meter afresh, so time away from the lobby adds nothing.
//
// The payout goes through the credit journal: the count is granted pending (kind "freeCoins") in the
// same save that empties the meter, and applied when the last coin lands. A game killed in between
// finds the grant pending at its next start and pays it once (RestoredGrants, which the meter's first
// "start" of a run sets going, as the lobby is where a lobby-mode run begins).
#include <cstdint>
#include <memory>
#include <string>

#include "engine/anim/Timers.h"
#include "engine/display/DisplayObject.h"
#include "game/core/callbacks.h"
#include "game/core/eventBus.h"
#include "game/core/listenerTable.h"
#include "game/core/value.h"

namespace eng {
class Button;
class Group;
class Text;
} // namespace eng

namespace vm {

class Game;

class ScriptFreeCoins {
  public:
    static constexpr const char* kListener = "freeCoinListener";
    // The meter's settings.
    static constexpr double kIncrement = 1000; // ms per tick
    static constexpr int64_t kIncrementAmount = 1;
    static constexpr int kNumOf0s = 6;
    static constexpr int64_t kMaxCoins = 50000;
    // The meter's display, about the group's centre.
    static constexpr float kTextY = -6;
    static constexpr float kTextSize = 30;
    static constexpr float kCollectW = 200, kCollectH = 50;
    static constexpr float kCollectBelowText = 16; // from the count's line to the button's top edge
    static constexpr float kDimmed = 0.8f;         // brightness of the disabled button
    // The coin flight of a payout: from the meter's place on screen into the HUD's count.
    static constexpr float kFlightX = 1090, kFlightY = 660;
    static constexpr double kFlightMs = 1000;
    static constexpr int64_t kMaxCoinsFlown = 10;

    explicit ScriptFreeCoins(Game& game);
    ~ScriptFreeCoins();
    ScriptFreeCoins(const ScriptFreeCoins&) = delete;
    ScriptFreeCoins& operator=(const ScriptFreeCoins&) = delete;

    // Builds the meter from lobby/themes/<theme>/images/freeCoins and answers its group for the theme
    // to place (an earlier meter is destroyed first). The count starts at 0 until "start".
    std::unique_ptr<eng::Group> create(const std::string& theme);
    // Stops ticking and removes the display.
    void destroy();
    // Stores the count in `freeCoins`, saves and shows it.
    void updateFreeCoins(int64_t count);
    // Starts ticking; the Collect button comes alive 1,000 ms later.
    void createTimer();
    // The handler of "freeCoinListener" (freeCoinEvents.h).
    Value freeCoinListener(const Event& e);

    // The count as the meter shows it: leading zeros to six digits (42 shows as 000042).
    static std::string padded(int64_t count);
    // The coins a payout of `count` flies, and the step each coin but the last adds to the HUD.
    static int64_t coinsFlown(int64_t count);
    static int64_t interimStep(int64_t count);

    int64_t count() const { return m_count; }
    bool ticking() const;
    eng::Group* group() const;
    eng::Text* countText() const;
    eng::Button* collectButton() const;

  private:
    static const ListenerTable<ScriptFreeCoins>& table();
    Value onStart(const Event&);
    Value onPause(const Event&);
    Value onReset(const Event&);
    Value onPayout(const Event&);
    void payout();
    void collect();
    void stopTicking();
    void show(int64_t count);
    void setCollectLive(bool live);

    Game& m_game;
    int64_t m_count = 0;
    double m_reference = 0; // the frame clock when the meter was made or last paused
    eng::TimerId m_tick{}, m_enable{};
    eng::NodeRef m_group, m_text, m_collect;
    // Counts the meters made, so a payout landing after the meter was made again leaves the new one be.
    uint64_t m_generation = 0;
    // A payout's coins are flying; the lobby hid while they flew (the meter then stays still when they
    // land, as it does whenever the lobby is away).
    bool m_inFlight = false, m_pausedInFlight = false;
    bool m_restoredStarted = false;
    AliveToken m_alive;
};

} // namespace vm
