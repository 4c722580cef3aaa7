#pragma once
// What the lobby's bonus wheels have in common: the scene they are shown over, the run-of-days
// multiplier of the bonus win, and the prize's way through the credit journal.
//
// A wheel's prize is written into the journal, pending, the moment the wheel stops, together with the
// extra the bonus win will add for the run of days (prize x multiplier - prize), in one save; a later
// stop of the same wheel (a free spin) amends both. The wheel pays the prize as it closes, the bonus win
// pays the extra as it opens. A run that ends between the stop and those moments leaves both pending,
// and the next start pays them (RestoredGrants). The same save sets the next bonus 3 hours ahead, so a
// wheel left that way is not offered again at the next start before its time.
#include <cstdint>
#include <optional>
#include <string>

namespace vm {

class Game;
class StoreTable;

// The scene a bonus wheel is shown over (the lobby). It paused its miniature reels to show the wheel;
// the bonus win's Continue resumes them. The wheels pass its scene name on as the bonus win's `parent`.
class BonusParent {
  public:
    virtual ~BonusParent() = default;
    virtual void resume() = 0;
};

// The stored run of days (consecutiveDays, 1 for a new player).
int64_t storedRunOfDays(const StoreTable& store);

class BonusPrize {
  public:
    static constexpr int64_t kNextBonusSeconds = 10800;
    explicit BonusPrize(Game& game) : m_game(game) {}

    // The wheel has stopped with `total` won so far (all its spins together).
    void won(int64_t total);
    // The wheel closes: pays its prize. Answers what was paid (nothing before the first stop).
    std::optional<int64_t> payPrize();

    int64_t total() const { return m_total; }
    int64_t multiplier() const { return m_multiplier; }
    const std::string& prizeId() const { return m_prizeId; }
    // The run-of-days extra's entry ("" while none is written: no stop yet, or a multiplier of 1).
    const std::string& extraId() const { return m_extraId; }

  private:
    Game& m_game;
    int64_t m_total = 0;
    int64_t m_multiplier = 1;
    std::string m_prizeId, m_extraId;
    bool m_paid = false;
};

} // namespace vm
