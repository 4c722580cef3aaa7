#pragma once
// overlayFreeSpins: grants free spins. The grant is added to the spins still to play (the bonus
// machine's own count in the bonus machine), the new count shows for two seconds, and the overlay hides
// and hands back to whoever asked. The optional `onGranted` is called as soon as the new count is stored,
// so the machine can save the run before the player has a chance to leave.
#include <functional>
#include <string>

#include "engine/scene/Scene.h"
#include "game/core/callbacks.h"

namespace vm {

class Game;

class OverlayFreeSpins : public eng::Scene {
  public:
    static constexpr const char* kName = "overlayFreeSpins";
    static constexpr double kShowMs = 2000;
    explicit OverlayFreeSpins(Game& game) : m_game(game) {}
    void create(const eng::SceneEvent& e) override;
    void hide(const eng::SceneEvent& e) override;

    // The count as the overlay writes it: at least two digits ("07").
    static std::string countDigits(int count);
    int shownCount() const { return m_count; }

  private:
    Game& m_game;
    Completion m_onComplete;
    int m_count = 0;
};

} // namespace vm
