#pragma once
// sceneMachine: the playable slot machine. The theme's background, its reel sets, the bottom bar with the
// five buttons and the bet and win fields, the power-up countdown badges and the machine's particles and
// sounds; the spin from the tap to the credited win (scatters counted as columns stop, diamond symbols
// paid, the grid evaluated, the winning lines shown, five of a kind celebrated, the coins counted up,
// free spins granted); the after-spin sequence that decides what comes before the machine is ready
// again (afterSpinSequence.cpp); and the scene's bus handler, machineListener (machineEvents.h for its
// messages, machineListener.cpp for its table). The bet ladder and the spin charge are betLadder.h and
// spinCharge.h.
//
// Machines with several reel sets (twoMachines) spin every set with one tap. Each set is evaluated on its
// own grid as it stops and shows its own winning lines; the payout waits for the last set of the spin,
// then credits the sum of the sets' wins in one payout run and ends in one after-spin sequence, so the
// sequence's single step counter sees exactly one pass per spin.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/anim/Timers.h"
#include "engine/input/Events.h"
#include "engine/scene/Scene.h"
#include "game/core/callbacks.h"
#include "game/core/eventBus.h"
#include "game/core/listenerTable.h"
#include "game/core/value.h"
#include "game/machine/betLadder.h"
#include "game/machine/machineEvents.h"
#include "game/machine/machineModules.h"
#include "game/machine/winningLines.h"
#include "game/slots/machineConfig.h"

namespace vm {

class Game;
class ReelSetView;
struct FreeSpinRun;
struct SpinCompleteEvent;
struct ColumnCompleteEvent;

// A bottom-bar button: its default and pressed pictures and, for the spin button, the auto-spin and
// bonus looks. A locked button keeps whatever picture it shows.
class MachineButton;

class SceneMachine : public eng::Scene {
  public:
    static constexpr const char* kName = "sceneMachine";
    static constexpr const char* kListener = machine::kListener;
    static constexpr int kWinSoundChannel = 15;
    static constexpr double kHoldForAutoSpinMs = 1000;
    static constexpr double kCountTickMs = 50;
    // A power-up from the bonuses menu takes effect this long after it was taken (its ad plays first).
    static constexpr int64_t kBonusItemDelayMs = 1000;
    // Bought free spins play at this step of the bet ladder.
    static constexpr size_t kBoughtFreeSpinStep = 9;

    explicit SceneMachine(Game& game);
    ~SceneMachine() override;

    void create(const eng::SceneEvent& e) override;
    void show(const eng::SceneEvent& e) override;
    void hide(const eng::SceneEvent& e) override;
    void destroy(const eng::SceneEvent& e) override;

    // The bus handler (registered from create until hide): machineEvents.h's intents, by table.
    Value onEvent(const Event& e);

    // The touch handler of the bottom bar: every phase of every button comes here.
    void handleButton(const std::string& id, eng::TouchPhase phase, bool simulated = false);

    // Steps of the spin, open so the bus, the debug keys and tests can drive them.
    void startSpin();
    void runPayout();
    void wildBonus();
    // The after-spin sequence (afterSpinSequence.cpp). Starting it advances from the step kept in the
    // app-wide afterSpinIndex, so a sequence started afresh (index 0) begins at its first step: clean-up
    // and the rank request, the wait while the menu is open, the level-up check, the tournament's turn,
    // the bonus game, the next free spin, the out-of-credits question and the next automatic spin.
    void afterSpin();
    // Goes on to the step after `from` (default: the step running now); past the last step the machine
    // is idle again.
    void advance(std::optional<int> from = {});
    static constexpr int kAfterSpinSteps = 8;
    void outOfCredits(std::function<void()> then = {});
    void redrawBadges();
    // The machine's overlays and bonuses, as the bus opens them.
    void openFiveOfKind(std::function<void()> onComplete);
    void openFreeSpins(int granted, std::function<void()> onComplete);
    // The bonus game's announcement, with the spins it is to play; `resumed`: the store holds the bonus
    // game already (an exit cut it short). False: there is no bonus game to go to.
    bool openBonusGame(int spins = 10, bool resumed = false);
    void openScatterWin(int spins, double rtp);
    void takeBonusItem(const std::string& id, double value);
    void startDemoMode();

    // --- State, for the scene's own parts, the overlays and tests ----------------------------------------
    const MachinePtr& machine() const { return m_machine; }
    const std::vector<int>& handles() const { return m_handles; }
    ReelSetView* reelView(int machineIndex) const;
    double spinWin() const { return m_spinWin; }
    int scatterSpinsCount() const { return m_scatterSpins; }
    int scatterBonusCount() const { return m_scatterBonus; }
    bool payoutRunning() const { return m_payoutRunning; }
    bool countingUp() const { return static_cast<bool>(m_countTimer); }
    // Coins of the count-up in progress (or last finished) and the number of ticks it counts in.
    double countCoins() const { return m_countCoins; }
    int countTicks() const { return m_countTicks; }
    double freeSpinTotal() const { return m_freeSpinTotal; }
    double bonusTotal() const { return m_bonusTotal; }
    bool isBonusMachine() const { return m_bonusMachine; }
    const std::string& winText() const;
    const std::string& betText() const;
    MachineButton* button(const std::string& id) const;
    WinningLines& winningLines() { return *m_lines; }
    const std::vector<SetWins>& lastWins() const { return m_spinSets; }
    int badgeCount() const;
    int stickyWildCount() const { return static_cast<int>(m_stickyWilds.size()); }
    int64_t betIndex() const;
    const std::vector<int64_t>& betLadder() const { return m_ladder.steps(); }
    bool garbageHeld() const { return m_gcHeld; }
    int afterSpinStep() const;
    // The bet is fixed from the grant of a free-spin run until its winnings overlay has closed (and for
    // the whole visit of the bonus machine): the bet buttons, and the power-ups button whose bought free
    // spins would switch the bet, are dimmed and ignore taps.
    bool betLocked() const;
    static bool changesBet(const std::string& buttonId);
    // The free-spin picture behind the reels while a free-spin run is under way (empty otherwise).
    eng::DisplayObject* freeSpinImage() const { return m_freeSpinImage.get(); }
    // The row of large digits counting the free spins down (nullptr when none shows).
    eng::DisplayObject* largeDigits() const { return m_largeDigits.get(); }

  private:
    // The bus handler's table and its rows (machineListener.cpp).
    static const ListenerTable<SceneMachine>& listenerTable();
    // A table row for a method the bus calls without arguments.
    template <void (SceneMachine::*Method)()> Value call(const Event&) {
        (this->*Method)();
        return {};
    }
    Value onFiveOfKind(const Event& e);
    Value onFreeSpins(const Event& e);
    Value onScatterBonus(const Event& e);
    Value onScatterWin(const Event& e);
    Value onBonusItem(const Event& e);
    Value onOdds(const Event& e);
    void bindMachine();
    void buildReelSets();
    void buildWinningLines();
    void joinTournament();
    void buildBottomBar();
    void buildParticles();
    void setBet(int64_t bet);
    // The bottom bar's buttons.
    void spinButton(eng::TouchPhase phase, bool simulated);
    void holdForAutoSpin();
    // Free spins still to play (the bonus machine's own count in the bonus machine).
    int freeSpinsDue() const;
    // Lowers a bet the balance no longer covers and charges the spin; false (and the out-of-credits
    // question) with an empty balance.
    bool payForSpin();
    // A bet button: the bet moves to `bet` (none: the ladder is empty) and auto spin stops.
    void stepBet(std::optional<int64_t> bet);
    void enableButtons();
    void disableButtons();
    // The bonus machine's buttons: dimmed, and the spin button the locked bonus-game button.
    void showBonusControls();
    void disableAutoSpin();
    void notification();
    void onColumnStopped(const ColumnCompleteEvent& e);
    void onSetStopped(const SpinCompleteEvent& e);
    SetWins evaluateSet(const SpinCompleteEvent& e);
    void payDiamonds(const SpinCompleteEvent& e, ReelSetView& view);
    // Writes the spin's win (coins, doubled while double credits run) into the credit journal with the
    // machine's winnings, in one save, before anything of the payout is shown; the spin's tournament
    // entry (a record, or nil) goes into the same save.
    void bookWin(const Value& tournamentEntry = {});
    void creditWin(std::function<void()> next);
    void finishCount();
    void endStickyWilds();
    // The steps of the after-spin sequence, in order (afterSpinSequence.cpp).
    struct AfterSpinStep {
        const char* name;
        void (SceneMachine::*run)();
    };
    static const AfterSpinStep kAfterSpin[];
    void runStep(int step);
    void cleanUpStep();
    void reportReturn();
    void menuStep();
    void levelUpStep();
    void tournamentStep();
    void bonusGameStep();
    void freeSpinsStep();
    void outOfCreditsStep();
    void autoSpinStep();
    void endSequence();
    // A continuation that advances the sequence once, and only while it still stands at the step that
    // handed it out and the scene is alive.
    std::function<void()> advancer();
    void beginFreeSpinLook();
    void endFreeSpinRun(std::function<void()> next);
    void showLargeDigits(int count, std::function<void()> faded);
    // The free-spin run in progress, put in the store for the next save; nothing without a run.
    // `booked`: a win booked and not yet credited, counted in the run's winnings already.
    void keepFreeSpinRun(int64_t booked = 0);
    // The bonus game as it stands, kept under the machine it was entered from beside the ordinary run
    // under way there.
    void keepBonusGame(int64_t spinsLeft, int64_t won);
    // The machine whose pay table and store record the bonus machine plays by (this one elsewhere).
    std::string bonusOrigin() const;
    // A run the store kept for this machine from an earlier start plays on from where it stopped:
    // its grant overlay shows the spins left and the sequence plays them. False when there is none.
    bool resumeFreeSpinRun();
    // A bonus game an exit cut short goes on: the ordinary run it interrupted is set up for the way
    // back, and the announcement leads into the bonus machine with the spins that were left.
    bool resumeBonusGame(const FreeSpinRun& run);
    // The look and touch of the buttons that change the bet follow betLocked().
    void showBetLock();
    // A scene timer: dropped with the scene; finished ones are forgotten as new ones come.
    void later(double ms, std::function<void()> fn);
    void burst(float x, float y);
    void collectGarbage();
    void setWinText(double coins);
    // The bet and win texts stay inside their plates: shown smaller when a number is too wide.
    void showInBox(const eng::NodeRef& text, const std::string& shown);
    float boxWidth(const std::string& field) const;
    void updateDemoLabel();
    void saveStore();
    bool doubleActive(const char* powerUp) const;
    std::optional<int> countVar(const char* name) const;
    eng::Timers& timers();

    Game& m_game;
    MachineModules m_mods;
    // Scene parameters.
    std::string m_machineName;
    bool m_isDLC = false;
    bool m_bonusMachine = false;
    bool m_fromBonusMachine = false;
    int m_freeSpinsParam = 0;

    MachinePtr m_machine;
    BetLadder m_ladder;
    std::vector<int> m_handles;
    std::vector<eng::NodeRef> m_setGroups;

    // Spin state.
    double m_spinWin = 0;
    int m_scatterSpins = 0;
    int m_scatterBonus = 0;
    double m_bonusTotal = 0;
    double m_freeSpinTotal = 0;
    bool m_fiveOfKind = false;
    bool m_payoutRunning = false;
    bool m_skipCountUp = false;
    int m_setsPending = 0;
    std::vector<SetWins> m_spinSets;
    int m_stopSounds = 0;
    struct StickyCell {
        int handle, column, row;
    };
    std::vector<StickyCell> m_stickyWilds;

    // The count-up of a win.
    eng::TimerId m_countTimer = {};
    double m_countCoins = 0;
    double m_countShown = 0;
    int m_countTicks = 0;
    std::function<void()> m_countNext;
    // The journal entry of this spin's win and its coins (empty id: nothing to pay).
    std::string m_winGrant;
    int64_t m_winCoins = 0;

    // Display.
    eng::NodeRef m_background;
    eng::NodeRef m_buttonsGroup;
    std::map<std::string, MachineButton*> m_buttons;
    eng::NodeRef m_betText, m_winText;
    eng::NodeRef m_badges;
    eng::NodeRef m_lineLayer;
    eng::NodeRef m_demoLabel;
    eng::NodeRef m_freeSpinImage;
    eng::NodeRef m_largeDigits;
    std::unique_ptr<WinningLines> m_lines;

    eng::TimerId m_holdTimer = {};
    std::vector<eng::TimerId> m_sceneTimers;
    bool m_autoSpinLogged = false;
    bool m_listening = false;
    bool m_gcHeld = false;
    bool m_garbagePending = false;
    int m_burstSerial = 0;
    // Bumped by every spin start, so a pause of the sequence that outlives its spin does nothing.
    uint64_t m_spinSerial = 0;
    // A free spin taken off the count whose reels have not started yet (its large digits show): it is
    // still to play as far as the store is concerned, and a tap on spin cannot start it a second time.
    bool m_freeSpinTaken = false;
    // The spin's win in bets, kept from the clean-up for the tournament's turn.
    double m_sequenceWin = 0;
    // Continuations handed to overlays and other modules are guarded by this.
    AliveToken m_alive;
};

} // namespace vm
