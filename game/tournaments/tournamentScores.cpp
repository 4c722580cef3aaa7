/*
 * Builds, orders, stores and reads a tournament's score list, and works out prizes and place
 * endings. A list starts in buildScores with every score at 0. Once scores change, sortScores has
 * to run before selfStats, because the place is simply the position of the player's entry.
 * scoresToJson and scoresFromJson carry the list to and from its stored form. Nothing is kept
 * between calls.
 */
#include "game/tournaments/tournamentScores.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/core/Random.h"

namespace vm {
using json = nlohmann::ordered_json;

std::vector<ScoreEntry> buildScores(int players, int playerIndex, eng::Random& random) {
    std::vector<ScoreEntry> scores;
    // A negative count becomes 0 first, since the cast to size_t would turn it into a huge
    // reservation.
    scores.reserve(static_cast<size_t>(std::max(0, players)));
    // Counts from 1 to match playerIndex; an index outside 1 to players gives a list without a
    // player entry.
    for (int i = 1; i <= players; ++i)
        scores.push_back(i == playerIndex ? ScoreEntry{0, 0}
                                          : ScoreEntry{static_cast<int>(random.range(1, kAvatarCount)), 0});
    return scores;
}

void sortScores(std::vector<ScoreEntry>& scores) {
    std::stable_sort(scores.begin(), scores.end(),
                     [](const ScoreEntry& a, const ScoreEntry& b) { return a.score > b.score; });
}

SelfStats selfStats(const std::vector<ScoreEntry>& scores) {
    for (size_t i = 0; i < scores.size(); ++i)
        if (scores[i].isPlayer()) return {static_cast<int>(i + 1), scores[i].score};
    // For an empty list this is place 0, below the 1-based range.
    return {static_cast<int>(scores.size()), 0};
}

std::vector<ScoreEntry> scoresFromJson(const json& list) {
    std::vector<ScoreEntry> scores;
    if (!list.is_array()) return scores;
    scores.reserve(list.size());
    size_t dropped = 0;
    for (const json& e : list) {
        // The size is tested before e[1] is read. Elements after the second are ignored.
        if (!e.is_array() || e.size() < 2 || !e[1].is_number()) {
            ++dropped;
            continue;
        }
        ScoreEntry entry;
        entry.score = e[1].get<double>();
        const json& name = e[0];
        // Avatar 0 is set only here. A stored number is clamped to at least 1, so a 0 in the file
        // cannot become a second player.
        if (name.is_string() && name.get<std::string>() == kPlayerEntryName)
            entry.avatar = 0;
        else if (name.is_number() && std::isfinite(name.get<double>()))
            // Clamped as a double first: a damaged entry of 1e300 must not reach the cast.
            entry.avatar = static_cast<int>(std::clamp(name.get<double>(), 1.0, double(kAvatarCount)));
        else
            entry.avatar = 1;
        scores.push_back(entry);
    }
    if (dropped)
        eng::Log::warning("tournaments: dropped " + std::to_string(dropped) + " malformed score entries");
    return scores;
}

json scoresToJson(const std::vector<ScoreEntry>& scores) {
    json list = json::array();
    for (const ScoreEntry& e : scores) {
        // Whole scores are written as integers: 20.0 becomes 20, while 2.5 stays 2.5. The bound
        // lies below 2^53, where doubles still hold every whole number exactly and the cast fits.
        json score = e.score == std::floor(e.score) && std::fabs(e.score) < 9e15
                         ? json(static_cast<int64_t>(e.score))
                         : json(e.score);
        list.push_back(
            json::array({e.isPlayer() ? json(std::string(kPlayerEntryName)) : json(e.avatar), score}));
    }
    return list;
}

int64_t roundToNearest(double v, int64_t step) {
    if (step <= 0) return static_cast<int64_t>(std::floor(v + 0.5));
    // With step 100, 1250 gives floor(13.0) x 100 = 1300, and -1250 gives floor(-12.0) x 100 =
    // -1200.
    return static_cast<int64_t>(std::floor(v / static_cast<double>(step) + 0.5)) * step;
}

int64_t prizeForPlace(int place, int64_t players, int64_t winMultiplier) {
    if (place < 1 || place > 3) return 0;
    // 150 players with multiplier 10 make 1500: first gets 1500, second 750 rounded to 800, third
    // 500.
    return roundToNearest(static_cast<double>(players * winMultiplier) / place, 100);
}

int64_t firstPrize(int64_t players, int64_t winMultiplier) {
    return roundToNearest(static_cast<double>(players * winMultiplier), 100);
}

const char* ordinalSuffix(int64_t place) {
    int64_t n = place < 0 ? -place : place;
    int64_t lastTwo = n % 100;
    // Tested before the last digit, which would give 11 the "st" of 1.
    if (lastTwo >= 11 && lastTwo <= 13) return "th";
    switch (n % 10) {
    case 1:
        return "st";
    case 2:
        return "nd";
    case 3:
        return "rd";
    default:
        return "th";
    }
}

} // namespace vm
