#pragma once
// The credit journal: every grant of coins is first written into the game store as a pending entry, in
// the same save as the event that earned it, and only then added to the balance, once, when the game
// pays it (at the end of a count-up, on an overlay's Collect, at once for an answer). An exit or a
// crash at any moment leaves each grant either pending in the file or already in the balance, never
// both and never neither; the next start pays what is still pending (see RestoredGrants).
//
// A grant names its kind and carries an id made from the event where the event has a number of its own
// (the level reached, the tournament's start), so an event that runs again after a crash finds its id
// already pending or applied and is not paid twice. The ids of the last kAppliedKept grants applied stay
// in the file for that check.
//
// The journal's shape in the store is documented with the store's fields (storeTable.h).
//
// Every change logs one line through the engine's log, written before the save that carries it:
//   "Credit journal: granted <id> <amount> (<kind>)"   a pending entry
//   "Credit journal: amended <id> <amount> (<kind>)"   a pending entry's amount changed (more levels)
//   "Credit journal: applied <id> <amount>"            a pending entry paid into the balance
//   "Credit journal: credited <id> <amount> (<kind>)"  granted and paid in one save
//   "Credit journal: bet <bet> taken"                  a paid spin's bet (takeBet, from spinCharge)
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vm {

class StoreTable;

// The kinds of grant. A later grant adds its kind here and calls grant() or credit().
namespace grant {
inline constexpr const char* kSpin = "spin";                 // a spin's win, paid after its count-up
inline constexpr const char* kScatterWin = "scatterWin";     // the coins chosen on the scatter-win overlay
inline constexpr const char* kLevelUp = "levelUp";           // a level-up reward, paid on Collect
inline constexpr const char* kTournament = "tournament";     // a tournament prize, paid on COLLECT
inline constexpr const char* kOutOfCredits = "outOfCredits"; // the out-of-credits dialog's coins
inline constexpr const char* kFreeCoins = "freeCoins"; // the lobby's free-coins meter, paid as its coins land
inline constexpr const char* kFbIncentive = "fbIncentive"; // the social page's reward, paid on the return
} // namespace grant

struct GrantEntry {
    std::string id;
    std::string kind;
    int64_t amount = 0;
    // What the screen that pays the grant needs to be shown again (levels, place, end time).
    nlohmann::ordered_json info = nlohmann::ordered_json::object();
};

class CreditJournal {
  public:
    static constexpr const char* kField = "creditJournal";
    static constexpr size_t kAppliedKept = 32;
    // No grant of the game comes near this; a larger amount is damage.
    static constexpr int64_t kMaxAmount = 1'000'000'000'000;

    // What grant() found.
    enum class Granted {
        New,     // written as a pending entry
        Pending, // the id was already pending: nothing written
        Applied, // the id was applied already: nothing written
        Refused, // not a grant (amount out of range, empty id or unknown kind): nothing written
    };

    explicit CreditJournal(StoreTable& store);

    // Writes a pending entry. With `save` false the caller's own save must carry it (and must follow
    // at once, with no other journal change in between).
    Granted grant(std::string_view kind, int64_t amount, const std::string& id,
                  nlohmann::ordered_json info = nlohmann::ordered_json::object(), bool save = true);
    // Changes a pending entry's amount and info; false when the id is not pending.
    bool amend(const std::string& id, int64_t amount, nlohmann::ordered_json info, bool save = true);
    // Pays a pending entry: adds its amount to the balance, removes the entry, keeps its id among the
    // applied and saves once. Answers the amount paid; nothing when the id is not pending.
    std::optional<int64_t> apply(const std::string& id);
    // grant() and apply() in one save, for grants paid the moment they are made. Answers the amount
    // paid (nothing when the id was already known or the grant was refused).
    std::optional<int64_t> credit(std::string_view kind, int64_t amount, const std::string& id);
    // Takes a paid spin's bet from the balance and logs it; the caller's save (the spin's charge) carries
    // it. With apply() and credit() the only places the balance changes.
    void takeBet(int64_t bet);

    std::vector<GrantEntry> pending() const;
    std::optional<GrantEntry> find(const std::string& id) const;
    bool isPending(const std::string& id) const;
    bool wasApplied(const std::string& id) const;
    // `base` when no entry has it, else base#2, base#3, ...: for events that cannot run twice (a spin's
    // reels never turn again), so an id number used before (after a restore from the server) is new.
    std::string uniqueId(const std::string& base) const;

    // A screen that pays the entry is open: the start-up pass leaves it alone. Kept in memory only.
    void claim(const std::string& id) { m_claimed.insert(id); }
    bool claimed(const std::string& id) const { return m_claimed.count(id) != 0; }

    // The entries that were pending when the store was loaded: the grants of an earlier run.
    const std::vector<std::string>& pendingAtLoad() const { return m_pendingAtLoad; }
    // Called by the store after each load.
    void loaded();

    static bool knownKind(std::string_view kind);
    // Makes the journal record of a loaded store usable: a record that is not one is emptied; an entry
    // that is not a record, lacks a text id, repeats a pending or applied id, names an unknown kind or
    // holds an amount that is not a whole number from 1 to kMaxAmount is dropped (so nothing in it is
    // ever paid, let alone twice). Answers one description per change, none when all is well.
    static std::vector<std::string> repair(nlohmann::ordered_json& data);
    // The empty journal, filled in by the store's defaults.
    static void applyDefaults(nlohmann::ordered_json& data);

  private:
    nlohmann::ordered_json& record();
    const nlohmann::ordered_json* record() const;
    void addPending(const GrantEntry& e);
    void markApplied(const std::string& id);
    // Adds `amount` to the balance (held at 2^53), marks `id` applied and saves.
    void pay(const std::string& id, int64_t amount);

    StoreTable& m_store;
    std::set<std::string> m_claimed;
    std::vector<std::string> m_pendingAtLoad;
};

} // namespace vm
