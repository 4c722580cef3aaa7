#pragma once
// The tournament engine: timed contests on the machine being played between the player and 150 to 200
// simulated players. It keeps each machine's tournament in the tournament store, plays the simulated
// players' spins on the machine's own strips and pay table, settles the places when the time is up and
// drives the tournament panel. The variants (the automatic one, scriptTournamentA, and the opt-in one)
// share everything here and differ in the status check, the countdown clock's reactions and the start
// and stop of a tournament.
//
// It listens to "tournamentListener" (tournamentEvents.h lists the messages).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/Engine.h"
#include "engine/anim/Timers.h"
#include "engine/input/Input.h"
#include "game/core/callbacks.h"
#include "game/core/eventBus.h"
#include "game/core/listenerTable.h"
#include "game/slots/machineConfig.h"
#include "game/slots/slotMath.h"
#include "game/tournaments/tournamentEvents.h"
#include "game/tournaments/tournamentPanel.h"
#include "game/tournaments/tournamentScores.h"
#include "game/tournaments/tournamentSettings.h"
#include "game/tournaments/tournamentSimulation.h"

namespace vm {

class Game;

class TournamentEngine {
  public:
    static constexpr const char* kListener = tournament::kListener;
    // The last processing round runs this long before the processing countdown ends.
    static constexpr double kProcessingRoundLeadMs = 800;
    static constexpr int64_t kProcessingLow = 5, kProcessingHigh = 10;
    static constexpr int64_t kBlinkFromSeconds = 10;
    // The rank window shows three places.
    static constexpr int kLeastPlayers = 3;
    // The most the settings allow.
    static constexpr int kMostPlayers = 200;

    TournamentEngine(Game& game, std::string moduleName, double rulesVersion);
    virtual ~TournamentEngine();
    TournamentEngine(const TournamentEngine&) = delete;
    TournamentEngine& operator=(const TournamentEngine&) = delete;

    const std::string& moduleName() const { return m_moduleName; }
    double rulesVersion() const { return m_rulesVersion; }

    // The bus handler of tournamentListener: dispatches by intent. Every onComplete handed in runs once,
    // also for intents nobody handles.
    Value onEvent(const Event& e);

    // --- Intents ---------------------------------------------------------------------------------------
    // Takes the settings with the machine's overrides, notes the machine (by the app-wide machineName,
    // else its id), makes an empty record when it has none and prepares the simulated spins.
    void init(MachinePtr machine, std::vector<std::vector<Strip>> strips);
    virtual void checkStatus(Completion onComplete = {}) = 0;
    void spinReels();
    // The spin's result is known: what its end will add to the player (a TournamentSpinEntry record), or
    // nil when it will not count.
    Value spinEntry(double totalWon) const;
    virtual void spinEnded(double totalWon, Completion onComplete);
    void destroy();
    void disable();
    void enable();

    // --- Clock and lifecycle -----------------------------------------------------------------------------
    // The countdown clock: runs every frame while a countdown text and a target exist.
    void updateCountdownTimers();
    void system(const std::string& type);

    // --- Shared operations -----------------------------------------------------------------------------
    void resetTournament();
    // The spin target: a new "waiting" record of this machine with spinsToOptIn drawn from the range.
    void setSpinTarget(const DrawRange& range);
    void setNextTournament();
    void resumeTournament();
    // Adds `addition` to the player and `rounds` simulated spins to everyone else, sorts, stamps the
    // update time and saves. Answers whether it ran (not while the end display is up, nor when the list
    // had to be rebuilt).
    bool updateScores(double addition, int64_t rounds = 1, std::optional<int64_t> time = {},
                      bool rebuild = false);
    // Brings the simulated players up to `time` (default now, never past the end), one round for every
    // updateAIScoresEvery seconds since the last update. Answers whether an update ran.
    bool checkScoreUpdate(double addition, std::optional<int64_t> time = {});
    void processTournament();
    void checkBetAmount();
    int64_t prizeFor(int place) const;

    // --- State (the panel, the debugger and tests read it) ------------------------------------------------
    Game& game() { return m_game; }
    const TournamentSettings& settings() const { return m_settings; }
    bool enabled() const { return m_enabled; }
    bool attached() const { return m_attached; }
    int64_t spinCounter() const { return m_spinCounter; }
    int64_t displayedBet() const { return m_displayedBet; }
    const SelfStats& self() const { return m_self; }
    int rememberedPlace() const { return m_rememberedPlace; }
    void setRememberedPlace(int place) { m_rememberedPlace = place; }
    bool updating() const { return m_updating; }
    bool catchUpBlocked() const { return m_updating || m_rebuilt; }
    const std::optional<int64_t>& countdownTarget() const { return m_countdownTarget; }
    int64_t secondsLeft() const { return m_secondsLeft; }
    bool countdownRunOut() const;
    const std::string& machineName() const { return m_machineName; }
    TournamentPanel& panel() { return *m_panel; }
    const TournamentPanel& panel() const { return *m_panel; }
    const TournamentSimulation& simulation() const { return m_simulation; }
    // This machine's record, or null before init.
    nlohmann::ordered_json* record();
    const nlohmann::ordered_json* record() const;
    std::string status() const;
    int64_t recordNumber(const char* key, int64_t def = 0) const;
    bool recordHas(const char* key) const;
    int64_t numOfPlayers() const;
    std::vector<ScoreEntry> scores() const;
    bool autoShow() const;
    int64_t now() const;
    bool userIdle() const;
    int64_t storeBet() const;
    void save();
    // The end time as the tournament-end overlay shows it: local date, 12-hour clock and AM or PM.
    static std::string endTimeText(int64_t appSeconds);

  protected:
    // Reactions of the countdown clock: once a second before the target, and when it is reached.
    virtual void onCountdownSecond();
    virtual void onCountdownTarget() = 0;
    // Starts the tournament set up in the record: "running", the bet, the first round and the live
    // display.
    virtual void startTournament();
    virtual void stopTournament(Completion onComplete) = 0;

    // The prize of the tournament that ends now, written into the credit journal and saved. Call it
    // before the record is saved "finished" (or waiting again): the two stores are two files, so the
    // order of their saves is what keeps a crash between them from losing or doubling the prize (see
    // the .cpp). Answers the place, prize and journal id to show; when the prize was booked before (the
    // tournament ends again after a crash), the booked place and prize.
    struct BookedPrize {
        int place = 0;
        int64_t prize = 0;
        std::string grantId;
    };
    BookedPrize bookPrize(int place, int64_t prize, int64_t endTime);
    // Opens the tournament-end overlay with the place and prize (paying the journal entry `grantId`);
    // onComplete runs when it has closed.
    void openEndOverlay(int place, int64_t prize, int64_t endTime, Completion onComplete,
                        const std::string& grantId = {});
    // Closes the tournament-end overlay if it is open (its prize is paid as it closes).
    void closeEndOverlay();
    // The branches of the status check both variants share. resetIfStale: a record without a known
    // status, or a store of other rules, resets the store and waits for the normal spin target (answers
    // whether it did). checkRunning: the "running" record's end, resume or bet check.
    bool resetIfStale();
    void checkRunning(Completion onComplete);
    // The stop of a tournament whose end passed while the panel was not up: the places are settled now,
    // the prize booked, the overlay opened (when autoShow or a place with a prize) and the next
    // tournament needs the missed number of spins.
    void stopUnseen(Completion onComplete);
    // The end of a stop: the analytics event, then the tournament-end overlay or the continuation.
    void reportStop(int place, const BookedPrize& booked, bool showOverlay, int64_t endTime,
                    Completion onComplete);
    void setCountdown(int64_t target, int64_t secondsLeft);
    void clearCountdown();
    void setSelf(const SelfStats& s) { m_self = s; }
    void setDisplayedBet(int64_t bet) { m_displayedBet = bet; }
    void resetSpinCounter() { m_spinCounter = 0; }
    int64_t draw(const DrawRange& range);
    void reportRuntimeError(const std::string& message);

  private:
    // The listener's table and its rows; each row runs or hands on the event's onComplete.
    static const ListenerTable<TournamentEngine>& table();
    Value onInit(const Event& e);
    Value onCheckStatus(const Event& e);
    Value onSpinReels(const Event& e);
    Value onSpinEntry(const Event& e);
    Value onSpinEnded(const Event& e);
    Value onDestroy(const Event& e);
    Value onEnable(const Event& e);
    Value onDisable(const Event& e);

    Game& m_game;
    std::string m_moduleName;
    double m_rulesVersion;
    TournamentSettings m_settings;
    std::unique_ptr<TournamentPanel> m_panel;
    TournamentSimulation m_simulation;
    std::string m_machineName;
    bool m_enabled = false;
    bool m_attached = false;
    bool m_suspended = false;
    int64_t m_spinCounter = 0;
    int64_t m_displayedBet = 0;
    SelfStats m_self;
    int m_rememberedPlace = 0;
    bool m_updating = false;
    // The list was rebuilt after a corruption: no catch-up runs again in this run of the app.
    bool m_rebuilt = false;
    std::optional<int64_t> m_countdownTarget;
    int64_t m_secondsLeft = 0;
    eng::TimerId m_processingRound = {};
    eng::FrameListenerId m_frameListener = {};
    eng::InputListenerId m_systemListener = 0;
};

} // namespace vm
