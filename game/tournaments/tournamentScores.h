#pragma once
// The score list of a tournament: one entry per player, best first. The player's entry is named
// "Your Score"; a simulated player's name is a number from 1 to 110, which is also its avatar. Scores
// are bet multiples, never coins.
#include <cstdint>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace eng {
class Random;
}

namespace vm {

inline constexpr std::string_view kPlayerEntryName = "Your Score";
inline constexpr int kAvatarCount = 110;

struct ScoreEntry {
    int avatar = 0; // 0 for the player
    double score = 0;

    bool isPlayer() const { return avatar == 0; }
    bool operator==(const ScoreEntry&) const = default;
};

struct SelfStats {
    int place = 0; // 1-based
    double score = 0;
};

// A fresh list of `players` entries at 0, the player at `playerIndex` (1-based), the others with random
// avatars (names may repeat).
std::vector<ScoreEntry> buildScores(int players, int playerIndex, eng::Random& random);
// Best first; entries of equal score keep their order.
void sortScores(std::vector<ScoreEntry>& scores);
// The first entry of the player; without one, the last place with a score of 0.
SelfStats selfStats(const std::vector<ScoreEntry>& scores);

// The stored form: a list of [name, score] pairs. Entries that are not such pairs are dropped with a
// log line; a name that is neither the player's nor a number counts as avatar 1.
std::vector<ScoreEntry> scoresFromJson(const nlohmann::ordered_json& list);
nlohmann::ordered_json scoresToJson(const std::vector<ScoreEntry>& scores);

// floor(v / step + 0.5) x step: halves go up.
int64_t roundToNearest(double v, int64_t step);
// The prize of a place: (players x winMultiplier) / place to the nearest 100 for the first three
// places, else 0.
int64_t prizeForPlace(int place, int64_t players, int64_t winMultiplier);
// The first prize as the panel shows it: players x winMultiplier to the nearest 100.
int64_t firstPrize(int64_t players, int64_t winMultiplier);
// "st", "nd", "rd" or "th" for a place: 11, 12 and 13 (and 111, 112, ...) take "th".
const char* ordinalSuffix(int64_t place);

} // namespace vm
