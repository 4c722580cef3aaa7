#pragma once
// The game store: everything the player owns and has done, saved as "gamestore.json". Loading it
// decides whether this is a first run on the device and whether a reserved debug user is playing.
//
// The fields, their defaults and their repairs are in storeTable.cpp (applyDefaults, kCountFields). Two
// records are the game's own bookkeeping rather than the player's data:
//
//   creditJournal            coins granted and not yet paid into `score` (creditJournal.h)
//     pending                list of entries, oldest first, each a record:
//       id                   text, unique: "<kind>:<number of the event>", as "spin:412", "levelUp:7",
//                            "tournament:vellamire:1767268800"; "#2", "#3" ... appended when a number
//                            comes round again for another event
//       kind                 "spin", "scatterWin", "levelUp", "tournament", "outOfCredits",
//                            "bonusWheel", "bonusWin", "freeCoins" or "fbIncentive"
//       amount               whole number of coins, 1 to 10^12
//       info                 record, optional: what the paying screen needs to be shown again
//                            (levelUp: oldLevel, newLevel; tournament: rank, endTime)
//     applied                list of the ids of the last 32 entries paid, oldest first
//
// An entry is written in the same save as the event that earned it and removed in the same save as the
// coins are added, so the file never holds a grant both pending and paid. At load a damaged entry is
// dropped (with the store's repair line and a copy of the file as read), never paid.
//
//   tournamentSpin           only from a winning spin's booking to the end of that spin: what the spin
//                            adds to the player in the running tournament (machine, startTime, from:
//                            the player's score before it, add), for the next start to count when the
//                            tournament store was not saved with it (tournaments/tournamentSpinEntry.h)
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "game/store/creditJournal.h"
#include "game/store/store.h"

namespace eng {
class Random;
}

namespace vm {

// Besides the fields of applyDefaults the store holds, only while they are needed:
//
//   "freeSpinRuns": {                  one entry per machine with a free-spin run under way
//     "<machine id>": {
//       "freeSpins": 7,                ordinary free spins still to play (0 to 10,000); a spin counts
//                                      as played once its reels start
//       "bonusFreeSpins": 0,           the bonus machine's free spins still to play (0 to 10,000)
//       "winnings": 1200,              coins the run's spins have credited so far
//       "bet": 25,                     the bet of every spin of the run (locked while it lasts)
//       "betToRestore": 10,            a bought run only: the player's own bet, given back at its end
//       "bonusWinnings": 300,          only while a bonus game entered from this machine is under way:
//                                      the coins its spins have credited so far
//       "ordinaryRun": false           only with bonusWinnings, when no ordinary run goes on besides
//     }
//   }
//
// A run's entry is written in the same save as the change it records (the grant, the start of each
// spin, the credit of each win) and removed, with the field once it is empty, when the run's winnings
// overlay closes (FreeSpinRun, freeSpinRun.h). A bonus game is kept under the machine it was entered
// from, from the three scatters that start it until its winnings overlay opens.

// The two reserved debug user names, one per version key (deployment settings).
struct ReservedUserNames {
    std::string a;
    std::string b;
};

class StoreTable {
  public:
    static constexpr const char* kFileName = "gamestore.json";
    static constexpr const char* kModuleName = "storeTable";

    // What loading decided; the game copies these into its app-wide values.
    struct LoadFlags {
        bool welcomeShown = true;
        bool isFirstRun = false;
        bool isDebug = false;                    // set only for a reserved user name
        std::optional<std::string> forceVersion; // "A" or "B" with a reserved user name
    };

    // Loads the file, applies every missing default, checks the reserved names and saves. `utcNow`
    // gives whole UTC seconds; the app clock is that UTC time read as local time.
    StoreTable(const UtilityLoadSave& io, eng::Random& random, std::function<int64_t()> utcNow,
               ReservedUserNames reservedNames);
    StoreTable(const StoreTable&) = delete;
    StoreTable& operator=(const StoreTable&) = delete;

    Store& store() { return m_store; }
    const Store& store() const { return m_store; }
    nlohmann::ordered_json& data() { return m_store.data(); }
    const nlohmann::ordered_json& data() const { return m_store.data(); }
    const LoadFlags& flags() const { return m_flags; }

    bool save() { return m_store.save(); }
    void overwrite(const nlohmann::ordered_json& record) { m_store.overwrite(record); }
    nlohmann::ordered_json clean() const;
    // Reads the file again and runs the whole load (defaults, reserved names, save) afresh.
    void reload();
    bool remove() { return m_store.remove(); }

    // Fills every missing field (or one holding false) with its default, in the file's field order.
    static void applyDefaults(nlohmann::ordered_json& data, int64_t utcNow, eng::Random& random);
    // Makes every count and time the game does sums with (coins, bet, level, diamonds, the stats
    // counters and per-machine maps, the power-up times) and its nested records usable before the
    // defaults are applied: a count written as the text of a number becomes that
    // number; a count of another type, negative (a level below 1) or beyond the range where the
    // game's numbers are exact goes back to its default (a time whose default comes from the date is
    // dropped, so the defaults give it afresh); a nested record that is not a record is
    // emptied; a damaged credit journal entry is dropped (CreditJournal::repair). Answers one
    // description per field changed ("score held \"abc\""), none when all is well.
    static std::vector<std::string> repairFields(nlohmann::ordered_json& data);

    // The fields the game uses most.
    // The balance. The game changes it only inside the credit journal (journal(): its pay step and
    // takeBet), so that every coin granted is written pending first; setScore is that step's write, and
    // the tests' way to start from a given balance.
    int64_t score() const { return m_store.integer({"score"}, 0); }
    void setScore(int64_t v) { m_store.setInteger({"score"}, v); }
    int64_t betAmount() const { return m_store.integer({"betAmount"}, 5); }
    void setBetAmount(int64_t v) { m_store.setInteger({"betAmount"}, v); }
    int64_t level() const { return m_store.integer({"level"}, 1); }
    void setLevel(int64_t v) { m_store.setInteger({"level"}, v); }
    std::string username() const { return m_store.text({"username"}); }
    void setUsername(const std::string& v) { m_store.setText({"username"}, v); }
    std::string avatar() const;
    void setAvatar(const std::string& v) { m_store.setText({"avatar"}, v); }
    std::string emailAddress() const { return m_store.text({"emailAddress"}); }
    int64_t currentRank() const { return m_store.integer({"currentRank"}, -1); }
    void setCurrentRank(int64_t v) { m_store.setInteger({"currentRank"}, v); }
    int64_t bonusTimer() const { return m_store.integer({"bonusTimer"}, 0); }
    void setBonusTimer(int64_t v) { m_store.setInteger({"bonusTimer"}, v); }
    int64_t freeCoins() const { return m_store.integer({"freeCoins"}, 0); }
    void setFreeCoins(int64_t v) { m_store.setInteger({"freeCoins"}, v); }

    // settings: 1 on, 0 off.
    bool setting(const char* name) const { return m_store.integer({"settings", name}, 1) != 0; }
    void setSetting(const char* name, bool on) { m_store.setInteger({"settings", name}, on ? 1 : 0); }

    int64_t levelDiamonds() const { return m_store.integer({"diamonds", "levelDiamonds"}, 0); }
    void setLevelDiamonds(int64_t v) { m_store.setInteger({"diamonds", "levelDiamonds"}, v); }
    int64_t totalDiamonds() const { return m_store.integer({"diamonds", "totalDiamonds"}, 0); }
    void setTotalDiamonds(int64_t v) { m_store.setInteger({"diamonds", "totalDiamonds"}, v); }

    int64_t stat(const char* name) const { return m_store.integer({"stats", name}, 0); }
    void setStat(const char* name, int64_t v) { m_store.setInteger({"stats", name}, v); }
    // stats maps keyed by machine id (spinsPerMachine, betsPerMachine, ...).
    double machineStat(const char* map, const std::string& machine) const;
    void setMachineStat(const char* map, const std::string& machine, double v);

    std::optional<std::string> debugMachine() const;
    void setDebugMachine(const std::string& machine) { m_store.setText({"debug", "machine"}, machine); }

    // bonuses: doubleCredits, doubleDiamonds, extraWilds (app-clock seconds).
    int64_t bonusEnd(const char* name) const { return m_store.integer({"bonuses", name}, 0); }
    void setBonusEnd(const char* name, int64_t v) { m_store.setInteger({"bonuses", name}, v); }
    // bonuses.replenish: plain UTC seconds per power-up.
    int64_t replenish(const std::string& powerUp) const;
    void setReplenish(const std::string& powerUp, int64_t utcSeconds);
    bool hasReplenish(const std::string& powerUp) const {
        return m_store.has({"bonuses", "replenish", powerUp});
    }
    void eraseReplenish(const std::string& powerUp);

    bool hasMachineConfigs() const { return m_store.has({"machineConfigs"}); }

    // The coins granted and not yet paid (creditJournal.h).
    CreditJournal& journal() { return m_journal; }
    const CreditJournal& journal() const { return m_journal; }

  private:
    void load();

    const UtilityLoadSave& m_io;
    eng::Random& m_random;
    std::function<int64_t()> m_utcNow;
    ReservedUserNames m_reserved;
    LoadFlags m_flags;
    Store m_store;
    CreditJournal m_journal{*this};
};

} // namespace vm
