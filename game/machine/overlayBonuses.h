#pragma once
// overlayBonuses: the machine's power-ups menu. Four power-ups, each free to take once and then locked
// for a fixed time; the time each is available again is kept in the game store (bonuses.replenish, in
// seconds of the system clock). A tap on an available row locks it, asks the machine scene to grant it
// ("bonusItem") and closes the menu; one take per opening. While the menu is up its locked rows count
// down once a second, and a row whose lock runs out comes back available without the menu closing.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/anim/Timers.h"
#include "engine/display/DisplayObject.h"
#include "engine/scene/Scene.h"

namespace vm {

class Game;

struct PowerUp {
    const char* id; // also the name shown
    const char* description;
    double value; // minutes of effect, or a number of free spins
    int64_t lockMinutes;
};

class OverlayBonuses : public eng::Scene {
  public:
    static constexpr const char* kName = "overlayBonuses";
    static constexpr float kMenuTop = 63;
    static constexpr float kRowSpacing = 115;
    static constexpr double kRefreshMs = 1000;
    // The power-ups in the order shown.
    static const std::vector<PowerUp>& powerUps();

    explicit OverlayBonuses(Game& game) : m_game(game) {}
    void create(const eng::SceneEvent& e) override;
    void hide(const eng::SceneEvent& e) override;
    void destroy(const eng::SceneEvent& e) override;

    // A wait written in whole units, rounded up: "<m> Minutes", or "<h> Hours" past 60 minutes.
    static std::string timeText(int64_t seconds);

    // What a row shows (tests).
    struct RowView {
        std::string id, status;
        bool locked = false;
        eng::NodeRef row;
    };
    const std::vector<RowView>& rows() const { return m_rows; }
    // Takes the row's power-up as a tap on it does.
    void take(size_t row);

  private:
    void build();
    void refresh();
    void close();
    int64_t availableAt(const PowerUp& p);

    Game& m_game;
    eng::NodeRef m_content;
    std::vector<RowView> m_rows;
    eng::TimerId m_refresh = {};
    bool m_taken = false;
    bool m_hiding = false;
};

} // namespace vm
