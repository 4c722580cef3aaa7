/*
 * Builds a machine's tournament settings in two layers. fromSection starts from the struct's
 * defaults and replaces what the shared section supplies; applyMachine then lays the machine's own
 * entries over the result. The order matters, because machineOverwrite, read in the first step,
 * decides what the second may change. A shared entry of the wrong type costs only that entry: the
 * old value stays and a warning is logged.
 */
#include "game/tournaments/tournamentSettings.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/data/JsonReader.h"

namespace vm {
using json = nlohmann::ordered_json;

namespace {

using Fields = eng::JsonReader<json>;
// Any JSON number counts; whole() rounds it.
constexpr eng::JsonRules kRules{.finiteOnly = false};

// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
int64_t whole(double v) { return static_cast<int64_t>(std::llround(v)); }

// `out` comes in holding the default and is written only on success. An absent key is normal and
// stays silent; a key of the wrong type is logged.
void readNumber(const Fields& section, const char* key, int64_t& out) {
    auto field = section.number(key);
    if (field.missing()) return;
    if (field.ok()) {
        out = whole(field.value);
        return;
    }
    eng::Log::warning(std::string("tournaments: setting ") + key + " is not a number; keeping " +
                      std::to_string(out));
}

// Takes either one number, which becomes both ends, or a pair: 180 gives 180 to 180, and [180,
// 300] gives 180 to 300.
void readRange(const Fields& section, const char* key, DrawRange& out) {
    auto one = section.number(key);
    if (one.missing()) return;
    if (one.ok()) {
        out.low = out.high = whole(one.value);
        return;
    }
    if (auto pair = section.numbers(key, 2, 2); pair.ok()) {
        out.low = whole(pair.value[0]);
        out.high = whole(pair.value[1]);
        // A reversed pair such as [200, 150] is turned round, so that low never exceeds high for
        // whoever draws from the range.
        if (out.high < out.low) std::swap(out.low, out.high);
        return;
    }
    eng::Log::warning(std::string("tournaments: setting ") + key + " is not a range; keeping [" +
                      std::to_string(out.low) + ", " + std::to_string(out.high) + "]");
}

} // namespace

TournamentSettings TournamentSettings::fromSection(const json& section, double rulesVersion) {
    TournamentSettings s;
    // Set before the object check, so that plain defaults carry the rules' version too.
    s.version = rulesVersion;
    if (!section.is_object()) return s;
    const Fields r(section, {}, kRules);
    s.script = r.text("script").valueOr(s.script);
    s.machineOverwrite = r.boolean("machineOverwrite").valueOr(s.machineOverwrite);
    readNumber(r, "surroundingRanks", s.surroundingRanks);
    readNumber(r, "updateAIScoresEvery", s.updateAIScoresEvery);
    readRange(r, "numOfPlayers", s.numOfPlayers);
    readNumber(r, "tournamentTime", s.tournamentTime);
    readRange(r, "spinsBeforeAvail", s.spinsBeforeAvail);
    readRange(r, "spinsAfterMissedAvail", s.spinsAfterMissedAvail);
    readRange(r, "afterEndOptInWaitTime", s.afterEndOptInWaitTime);
    readRange(r, "initOptInWaitTime", s.initOptInWaitTime);
    readNumber(r, "winMultiplier", s.winMultiplier);
    // A round every 0 seconds would never end a catch-up.
    s.updateAIScoresEvery = std::max<int64_t>(1, s.updateAIScoresEvery);
    return s;
}

// Call this after fromSection; with no machine the settings stay as they are.
void TournamentSettings::applyMachine(const MachineConfig* machine) {
    if (!machine) return;
    if (!machine->tournamentSetup) {
        eng::Log::info("tournaments: machine " + machine->id +
                       " has no tournamentSetup; its panel sits at the left edge under the HUD bar and the " +
                       "shared settings apply");
        return;
    }
    for (const auto& [key, value] : *machine->tournamentSetup) {
        if (key == "x") {
            x = value;
            continue;
        }
        if (key == "y") {
            y = value;
            continue;
        }
        // The position entries are handled above this test, so a machine that may not change the
        // rules still places its panel.
        if (!machineOverwrite) continue;
        // This local hides the helper of the same name but rounds the same way. For a range it
        // fills both ends: 4 becomes {4, 4}. Keys that match no branch are ignored.
        auto whole = static_cast<int64_t>(std::llround(value));
        if (key == "surroundingRanks")
            surroundingRanks = whole;
        else if (key == "updateAIScoresEvery")
            updateAIScoresEvery = std::max<int64_t>(1, whole);
        else if (key == "numOfPlayers")
            numOfPlayers = {whole, whole};
        else if (key == "tournamentTime")
            tournamentTime = whole;
        else if (key == "spinsBeforeAvail")
            spinsBeforeAvail = {whole, whole};
        else if (key == "spinsAfterMissedAvail")
            spinsAfterMissedAvail = {whole, whole};
        else if (key == "afterEndOptInWaitTime")
            afterEndOptInWaitTime = {whole, whole};
        else if (key == "initOptInWaitTime")
            initOptInWaitTime = {whole, whole};
        else if (key == "winMultiplier")
            winMultiplier = whole;
    }
}

} // namespace vm
