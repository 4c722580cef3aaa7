#pragma once
// The reel engine's model: sets of reels that are built from a machine's strips, spun on the frame
// clock and stopped column after column, with sticky slots, the lobby's miniatures and the reels'
// own return-to-player simulation. Nothing here draws; the display layer mirrors each column's slots
// (id and top) and the column's bounce offset into images every frame.
//
// Handles are 1-based positions in one registry; 0 is never a handle.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Random.h"
#include "game/slots/machineConfig.h"
#include "game/slots/slotMath.h"

namespace vm {

class ScriptPayouts;

// A symbol slot: one displayed symbol of a column.
struct ReelSlot {
    int id = 0;   // symbol id (1-based position in the machine's reels)
    double y = 0; // top of the symbol inside the column's window
    bool stickyReel = false;
};

struct ReelColumnModel {
    ReelColumn geometry;              // the variant's column: window position, size and rows
    std::vector<ReelSlot> slots;      // rows + 1: rows visible, one waiting outside the window
    std::vector<double> yPos;         // resting top of each slot, (r - 1) x spacing
    double spaceBetweenReelIcons = 0; // row spacing: height / rows
    double bottomOfReels = 0;         // the column height
    bool shouldSpin = true;
    bool scrollDown = true;
    bool stopRequest = false;
    bool isStopped = true;
    bool heldThisSpin = false; // every visible slot sticky: stays still this spin
    bool bouncing = false;
    double bounceStart = 0;

    // Vertical offset of the column's moving symbols during the stop bounce (0 at rest).
    double bounceOffset(double nowMs, double bounceTime, double bounceDistance) const;
};

struct ColumnCompleteEvent {
    int handle = 0;
    int column = 0;                     // 1-based
    const std::vector<ReelSlot>& reels; // slots 1..rows visible, top to bottom; the last one hidden
};

struct SpinCompleteEvent {
    int reelTableIndex = 0; // the handle
    int machineIndex = 0;
    std::string machineName;                   // "<machine id>_<machineIndex>", e.g. vellamire_1
    const std::vector<ReelColumnModel>& reels; // all columns, left to right
};

struct ReelSetOptions {
    MachinePtr machine;      // supplies cfgReels (its symbol list)
    int machineIndex = 1;    // 1-based entry of machine->machineSetup (cfgMachine)
    std::string machineName; // defaults to machine->id
    bool isLobby = false;
    bool isDLC = false;
    std::function<void(const SpinCompleteEvent&)> onComplete;
    std::function<void(const ColumnCompleteEvent&)> onColumnComplete;
    // Lobby sets: whether the tile is on screen (the first column's first symbol starts left of the
    // screen's right edge and the last column's first symbol ends right of 0). Unset: always on screen.
    std::function<bool()> isOnScreen;
};

struct ReelSetModel {
    int handle = 0;
    bool isDLC = false;
    bool isLobby = false;
    std::string machineName;
    int machineIndex = 1;
    MachinePtr machine;
    const ReelSetConfig* cfgMachine = nullptr;
    const std::vector<SymbolConfig>* cfgReels = nullptr;
    std::string scene; // "lobby" or "regular"
    int cols = 0;
    std::vector<Strip> reelStrips;
    std::vector<int> reelStripIndex; // 0-based place of each column's next strip entry
    std::vector<ReelColumnModel> reelIcons;
    double deltaTime = 0;
    double spinLength = 0, machineStartDelay = 0, timeToStartEachReel = 0, lengthBetweenReelsStop = 0;
    double speed = 0, bounceTime = 0, bounceDistance = 0;
    int columnsSpinning = 0;
    bool reelsSpinning = false;  // the per-frame update is registered
    bool spinInProgress = false; // from spin() until onComplete
    bool everSpun = false;
    std::function<void(const SpinCompleteEvent&)> onComplete;
    std::function<void(const ColumnCompleteEvent&)> onColumnComplete;
    std::function<bool()> isOnScreen;

    const ReelVariant& variant() const { return isLobby ? cfgMachine->lobby : cfgMachine->regular; }
    // The visible ids, column by column, top to bottom (the grid the payout module reads).
    std::vector<int> visibleIds() const;

    // Pending timers of the current spin (start of the set, each column's start and stop request).
    enum class TimerKind { MachineStart, ColumnStart, StopRequest };
    struct Timer {
        double at;
        uint64_t seq;
        TimerKind kind;
        int column;
    };
    std::vector<Timer> timers;
    bool destroyed = false;
};

// One record of getRTP per reel set.
struct RtpRecord {
    uint64_t totalSpins = 0;
    uint64_t winningSpins = 0;
    double totalPayouts = 0;
    std::string rtp; // percent with two decimals, thousands grouped
    std::string machineName;
};

class ScriptReels {
  public:
    using NowFn = std::function<double()>; // milliseconds of the frame clock

    ScriptReels(eng::Random& random, ScriptPayouts& payouts, NowFn nowMs);
    ~ScriptReels();
    ScriptReels(const ScriptReels&) = delete;
    ScriptReels& operator=(const ScriptReels&) = delete;

    // Builds a set: strips from the symbols' counts, shuffled once, and rows + 1 slots per column.
    // Answers the handle, or 0 (with a log line) when the options name no usable reel set.
    int setupReels(ReelSetOptions options);
    // Starts a spin. False for an unknown or destroyed handle, and while the set is still spinning.
    bool spin(int handle);
    // Removes the set with its pending timers and update; nothing of it runs afterwards.
    void destroy(int handle);
    void pause(int handle);
    void resume(int handle);
    // The frame step: fires due timers, moves the registered sets, ends bounces and calls back.
    void update();

    const ReelSetModel* returnReelTable(int handle) const;
    const std::vector<Strip>* getReelStrips(int handle) const;
    // Puts the machine's wild symbol into that slot (column and row 1-based); answers the slot.
    const ReelSlot* replaceIconWithWild(int handle, int column, int row);
    bool addStickyReel(int handle, int column, int row);
    bool removeStickyReel(int handle, int column, int row);

    std::vector<RtpRecord> getRTP(const std::vector<int>& handles, int spins = 1000);
    // Runs getRTP with debugLoops spins shared between the sets and answers the printed report
    // (each line also goes to the log).
    std::string debug(const std::vector<int>& handles, int debugLoops = 1000);

    std::vector<int> handles() const;
    double now() const { return m_now(); }

  private:
    ReelSetModel* find(int handle);
    const ReelSetModel* find(int handle) const;
    ReelSlot* slotAt(int handle, int column, int row);
    void schedule(ReelSetModel& set, double at, ReelSetModel::TimerKind kind, int column);
    // Fires the set's timers that are due; answers false when the set was destroyed meanwhile.
    bool fireTimers(ReelSetModel& set, double now);
    void startColumns(ReelSetModel& set, double now);
    void move(ReelSetModel& set, double now);
    void stopColumn(ReelSetModel& set, int column, double now);
    // Ends finished bounces; answers false when the set was destroyed by a callback.
    bool finishBounces(ReelSetModel& set, double now);
    bool complete(ReelSetModel& set);
    void collect();

    eng::Random& m_random;
    ScriptPayouts& m_payouts;
    NowFn m_now;
    std::vector<std::unique_ptr<ReelSetModel>> m_sets; // index = handle - 1
    std::vector<std::unique_ptr<ReelSetModel>> m_graveyard;
    int m_depth = 0; // > 0 while callbacks may be running
    uint64_t m_timerSeq = 0;
};

} // namespace vm
