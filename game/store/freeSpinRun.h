#pragma once
// freeSpinRun: a run of free spins on one machine as the game store keeps it, so that quitting in the
// middle of a run loses none of it. The machine scene puts the record in the store whenever the run
// changes (a grant, the start of each spin, each credited win) and drops it when the run's winnings
// overlay closes; the next start on that machine plays what is left. Its shape is documented with the
// store's other fields in storeTable.h.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace vm {

class StoreTable;

struct FreeSpinRun {
    static constexpr const char* kField = "freeSpinRuns";
    // More spins than any run of grants can add up to: a count beyond it is damage, not a run.
    static constexpr int64_t kMaxSpins = 10000;

    int64_t freeSpins = 0;      // free spins of an ordinary machine still to play
    int64_t bonusFreeSpins = 0; // free spins of the bonus machine still to play
    int64_t winnings = 0;       // coins the run has won so far
    int64_t bet = 0;            // the bet every spin of the run plays at
    // A bought run's bet to give back to the player when it ends (none for a won run).
    std::optional<int64_t> betToRestore;
    // While a bonus game entered from this machine is under way: the coins it has won so far
    // (bonusFreeSpins are its spins still to play).
    std::optional<int64_t> bonusWinnings;
    // False when the record holds a bonus game only, with no ordinary run besides.
    bool ordinaryRun = true;

    bool bonusGame() const { return bonusWinnings.has_value(); }

    bool operator==(const FreeSpinRun&) const = default;

    // The run saved for `machine`; none when there is none or it does not hold together (then `why`
    // says what is wrong with it).
    static std::optional<FreeSpinRun> load(const StoreTable& store, const std::string& machine,
                                           std::string* why = nullptr);
    // Puts the run in the store under `machine` (the caller's next save writes it).
    void keep(StoreTable& store, const std::string& machine) const;
    // Takes the machine's run out of the store; the field goes when the last run has.
    static void drop(StoreTable& store, const std::string& machine);
    // The bonus game entered from `machine` is over: an ordinary run under way stays, without it.
    static void endBonusGame(StoreTable& store, const std::string& machine);

    // The run a record holds, or why it holds none.
    static std::optional<FreeSpinRun> fromJson(const nlohmann::ordered_json& record,
                                               std::string* why = nullptr);
    nlohmann::ordered_json toJson() const;

    // At load: drops every saved run that does not hold together (and the field itself when it is no
    // record). Answers one description per run dropped, none when all is well.
    static std::vector<std::string> repair(nlohmann::ordered_json& data);
};

} // namespace vm
