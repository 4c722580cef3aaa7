#include "game/tournaments/tournamentSpinEntry.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "game/store/storeTable.h"
#include "game/store/storeTournament.h"
#include "game/tournaments/tournamentScores.h"

namespace vm {
using json = nlohmann::ordered_json;

namespace {
// Scores are sums of pay-table multiples; anything closer than this is the same score.
constexpr double kSameScore = 1e-6;
} // namespace

json TournamentSpinEntry::toJson() const {
    return {{"machine", machine}, {"startTime", startTime}, {"from", from}, {"add", add}};
}

std::optional<TournamentSpinEntry> TournamentSpinEntry::fromJson(const json& j) {
    if (!j.is_object()) return std::nullopt;
    auto name = j.find("machine");
    auto start = j.find("startTime");
    auto from = j.find("from");
    auto add = j.find("add");
    if (name == j.end() || !name->is_string() || name->get<std::string>().empty() || start == j.end() ||
        !start->is_number() || from == j.end() || !from->is_number() || add == j.end() || !add->is_number())
        return std::nullopt;
    TournamentSpinEntry e;
    e.machine = name->get<std::string>();
    const double s = start->get<double>();
    e.from = from->get<double>();
    e.add = add->get<double>();
    if (!std::isfinite(s) || std::floor(s) != s || std::fabs(s) > 9007199254740992.0 ||
        !std::isfinite(e.from) || !std::isfinite(e.add) || e.add <= 0)
        return std::nullopt;
    e.startTime = static_cast<int64_t>(s);
    return e;
}

void TournamentSpinEntry::keep(StoreTable& store, const json& entry) { store.data()[kStoreField] = entry; }

void TournamentSpinEntry::drop(StoreTable& store) {
    json& d = store.data();
    if (d.is_object()) d.erase(kStoreField);
}

bool restoreTournamentSpin(StoreTable& store, StoreTournament& tournaments) {
    json& d = store.data();
    auto field = d.is_object() ? d.find(TournamentSpinEntry::kStoreField) : d.end();
    if (!d.is_object() || field == d.end()) return false;
    const std::optional<TournamentSpinEntry> e = TournamentSpinEntry::fromJson(*field);
    // Dropped for the game store's next save: a second exit before it finds the entry again, and the
    // score tells it was counted.
    TournamentSpinEntry::drop(store);
    if (!e) {
        eng::Log::warning(std::string("Tournament: dropped a damaged ") + TournamentSpinEntry::kStoreField +
                          " from an earlier run");
        return false;
    }
    json& all = tournaments.tournaments();
    auto it = all.find(e->machine);
    // The tournament is over or gone (a reset, another one started): the spin has nothing to join.
    if (it == all.end() || !it->is_object() || it->value("status", json()) != "running") return false;
    json& rec = *it;
    auto start = rec.find("startTime");
    if (start == rec.end() || !start->is_number() ||
        start->get<double>() != static_cast<double>(e->startTime))
        return false;
    auto list = rec.find("scores");
    if (list == rec.end()) return false;
    std::vector<ScoreEntry> scores = scoresFromJson(*list);
    auto player =
        std::find_if(scores.begin(), scores.end(), [](const ScoreEntry& s) { return s.isPlayer(); });
    // Counted already (the exit came after the tournament's save), or not the list the spin saw.
    if (player == scores.end() || std::fabs(player->score - e->from) > kSameScore) return false;
    player->score += e->add;
    sortScores(scores);
    *list = scoresToJson(scores);
    tournaments.save();
    eng::Log::info("Tournament: counted a spin of " + json(e->add).dump() + " for " + e->machine +
                   " from an earlier run");
    return true;
}

} // namespace vm
