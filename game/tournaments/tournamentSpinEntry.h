#pragma once
// A spin's tournament entry: what a winning spin adds to the player's score in the running tournament of
// a machine. The spin's win is saved in the game store as its payout begins, and the tournament store
// only counts the spin at the spin's end, after the count-up and the level step; the two are two files.
// So the entry is saved in the game store (field "tournamentSpin") in the same save as the spin's win,
// and dropped once the tournament store has been saved with the spin (the drop rides the game store's
// next save). An exit in between leaves it in the file, and the next start counts it
// (restoreTournamentSpin) before anything reads the tournament. The entry names the player's score
// before the spin, so a spin the tournament already counted (the exit came after its save) is never
// counted again.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace vm {

class StoreTable;
class StoreTournament;

struct TournamentSpinEntry {
    static constexpr const char* kStoreField = "tournamentSpin";

    std::string machine;
    int64_t startTime = 0; // the tournament's start: which tournament of the machine
    double from = 0;       // the player's score before the spin
    double add = 0;        // the spin's win in bet multiples

    nlohmann::ordered_json toJson() const;
    // Nothing when `j` is not an entry.
    static std::optional<TournamentSpinEntry> fromJson(const nlohmann::ordered_json& j);

    // Puts the entry into the game store for its next save (the spin's booking).
    static void keep(StoreTable& store, const nlohmann::ordered_json& entry);
    // Takes it out again; the game store's next save carries that.
    static void drop(StoreTable& store);
};

// Counts the entry an earlier run left in the game store when its tournament has not counted it yet,
// saves the tournament store if it did, and drops the entry (the game store's next save carries that).
// Answers whether it counted one.
bool restoreTournamentSpin(StoreTable& store, StoreTournament& tournaments);

} // namespace vm
