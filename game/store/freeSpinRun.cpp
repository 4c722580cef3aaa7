/*
 * Turns a free-spin run into JSON and back, with one record per machine name inside a single
 * object of the store's data. load() and repair() both read through fromJson(), so they agree on
 * which records are sound. keep(), drop() and endBonusGame() change the data in memory and leave
 * saving to the caller. drop() and repair() also remove the object once it holds no run.
 */
#include "game/store/freeSpinRun.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "game/store/storeTable.h"

namespace vm {
using json = nlohmann::ordered_json;

namespace {
// Beyond 2^53 the game's numbers no longer count in whole steps.
constexpr double kMaxExact = 9007199254740992.0;

// A whole number from `min` to `max`, written as a number (a whole-valued decimal counts).
std::optional<int64_t> wholeNumber(const json& v, double min, double max) {
    // Reading as a double lets 12 and 12.0 both give 12, while 12.5 gives nothing. The range check
    // comes first so that the cast stays within what int64_t can hold.
    if (!v.is_number()) return std::nullopt;
    const double d = v.get<double>();
    if (!std::isfinite(d) || d != std::floor(d) || d < min || d > max) return std::nullopt;
    return static_cast<int64_t>(d);
}

std::string shortDump(const json& v) {
    std::string text = v.dump(-1, ' ', false, json::error_handler_t::replace);
    if (text.size() > 60) text = text.substr(0, 57) + "...";
    return text;
}
} // namespace

std::optional<FreeSpinRun> FreeSpinRun::fromJson(const json& record, std::string* why) {
    auto fail = [why](std::string reason) -> std::optional<FreeSpinRun> {
        if (why) *why = std::move(reason);
        return std::nullopt;
    };
    if (!record.is_object()) return fail("it is no record");
    struct Field {
        const char* key;
        double min, max;
        bool required;
        std::optional<int64_t>* out;
    };
    std::optional<int64_t> spins, bonusSpins, winnings, bet, restore, bonusWon;
    // Each row ties a key to its limits and the variable it fills. A missing optional key leaves
    // its variable empty, but a bad value fails the whole record: betToRestore 0 is refused, not
    // ignored.
    const Field fields[] = {
        {"freeSpins", 0, kMaxSpins, true, &spins},       {"bonusFreeSpins", 0, kMaxSpins, true, &bonusSpins},
        {"winnings", 0, kMaxExact, true, &winnings},     {"bet", 1, kMaxExact, true, &bet},
        {"betToRestore", 1, kMaxExact, false, &restore}, {"bonusWinnings", 0, kMaxExact, false, &bonusWon},
    };
    for (const Field& f : fields) {
        auto it = record.find(f.key);
        if (it == record.end()) {
            if (f.required) return fail(std::string(f.key) + " is missing");
            continue;
        }
        *f.out = wholeNumber(*it, f.min, f.max);
        if (!*f.out) return fail(std::string(f.key) + " is " + shortDump(*it));
    }
    bool ordinary = true;
    if (auto it = record.find("ordinaryRun"); it != record.end()) {
        if (!it->is_boolean()) return fail("ordinaryRun is " + shortDump(*it));
        ordinary = it->get<bool>();
    }
    if (!ordinary && !bonusWon) return fail("it holds neither a run nor a bonus game");
    // Beside a bonus game alone, freeSpins and winnings must both be 0; the bonus coins are
    // counted in bonusWinnings.
    if (!ordinary && (spins != 0 || winnings != 0)) return fail("a bonus game alone holds ordinary spins");
    FreeSpinRun run;
    run.bonusWinnings = bonusWon;
    run.ordinaryRun = ordinary;
    run.freeSpins = *spins;
    run.bonusFreeSpins = *bonusSpins;
    run.winnings = *winnings;
    run.bet = *bet;
    run.betToRestore = restore;
    return run;
}

json FreeSpinRun::toJson() const {
    json r = {
        {"freeSpins", freeSpins}, {"bonusFreeSpins", bonusFreeSpins}, {"winnings", winnings}, {"bet", bet}};
    if (betToRestore) r["betToRestore"] = *betToRestore;
    if (bonusWinnings) {
        r["bonusWinnings"] = *bonusWinnings;
        // Written only when false, because fromJson() takes a missing ordinaryRun as true.
        if (!ordinaryRun) r["ordinaryRun"] = false;
    }
    return r;
}

std::optional<FreeSpinRun> FreeSpinRun::load(const StoreTable& store, const std::string& machine,
                                             std::string* why) {
    const json& d = store.data();
    auto runs = d.find(kField);
    // With no run saved, why stays untouched, which lets a caller tell this from a damaged record.
    if (runs == d.end() || !runs->is_object()) return std::nullopt;
    auto it = runs->find(machine);
    if (it == runs->end()) return std::nullopt;
    return fromJson(*it, why);
}

void FreeSpinRun::keep(StoreTable& store, const std::string& machine) const {
    json& d = store.data();
    // For a missing field operator[] adds a null, which the next line turns into an object.
    json& runs = d[kField];
    if (!runs.is_object()) runs = json::object();
    runs[machine] = toJson();
}

void FreeSpinRun::drop(StoreTable& store, const std::string& machine) {
    json& d = store.data();
    auto runs = d.find(kField);
    if (runs == d.end()) return;
    if (runs->is_object()) runs->erase(machine);
    if (!runs->is_object() || runs->empty()) d.erase(runs);
}

void FreeSpinRun::endBonusGame(StoreTable& store, const std::string& machine) {
    std::optional<FreeSpinRun> run = load(store, machine);
    if (!run || !run->ordinaryRun) {
        drop(store, machine);
        return;
    }
    // The bonus coins are cleared without being added to winnings, so a caller that needs them
    // reads them first.
    run->bonusFreeSpins = 0;
    run->bonusWinnings.reset();
    run->keep(store, machine);
}

std::vector<std::string> FreeSpinRun::repair(json& data) {
    std::vector<std::string> dropped;
    if (!data.is_object()) return dropped;
    auto runs = data.find(kField);
    if (runs == data.end()) return dropped;
    if (!runs->is_object()) {
        dropped.push_back(std::string(kField) + " held " + shortDump(*runs) + " (dropped)");
        data.erase(runs);
        return dropped;
    }
    // erase() answers the next element, so the iterator is advanced by hand only past kept runs.
    // The description reads key and value and must be built before the erase.
    for (auto it = runs->begin(); it != runs->end();) {
        std::string why;
        if (fromJson(it.value(), &why)) {
            ++it;
            continue;
        }
        dropped.push_back(std::string(kField) + "." + it.key() + " held " + shortDump(it.value()) + ": " +
                          why + " (the run is dropped)");
        it = runs->erase(it);
    }
    if (runs->empty()) data.erase(runs);
    return dropped;
}

} // namespace vm
