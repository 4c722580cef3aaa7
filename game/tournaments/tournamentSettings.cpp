#include "game/tournaments/tournamentSettings.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"

namespace vm {
using json = nlohmann::ordered_json;

namespace {

void readNumber(const json& section, const char* key, int64_t& out) {
    auto it = section.find(key);
    if (it == section.end()) return;
    if (it->is_number()) {
        out = static_cast<int64_t>(std::llround(it->get<double>()));
        return;
    }
    eng::Log::warning(std::string("tournaments: setting ") + key + " is not a number; keeping " +
                      std::to_string(out));
}

void readRange(const json& section, const char* key, DrawRange& out) {
    auto it = section.find(key);
    if (it == section.end()) return;
    if (it->is_number()) {
        out.low = out.high = static_cast<int64_t>(std::llround(it->get<double>()));
        return;
    }
    if (it->is_array() && it->size() == 2 && (*it)[0].is_number() && (*it)[1].is_number()) {
        out.low = static_cast<int64_t>(std::llround((*it)[0].get<double>()));
        out.high = static_cast<int64_t>(std::llround((*it)[1].get<double>()));
        if (out.high < out.low) std::swap(out.low, out.high);
        return;
    }
    eng::Log::warning(std::string("tournaments: setting ") + key + " is not a range; keeping [" +
                      std::to_string(out.low) + ", " + std::to_string(out.high) + "]");
}

} // namespace

TournamentSettings TournamentSettings::fromSection(const json& section, double rulesVersion) {
    TournamentSettings s;
    s.version = rulesVersion;
    if (!section.is_object()) return s;
    if (auto it = section.find("script"); it != section.end() && it->is_string())
        s.script = it->get<std::string>();
    if (auto it = section.find("machineOverwrite"); it != section.end() && it->is_boolean())
        s.machineOverwrite = it->get<bool>();
    readNumber(section, "surroundingRanks", s.surroundingRanks);
    readNumber(section, "updateAIScoresEvery", s.updateAIScoresEvery);
    readRange(section, "numOfPlayers", s.numOfPlayers);
    readNumber(section, "tournamentTime", s.tournamentTime);
    readRange(section, "spinsBeforeAvail", s.spinsBeforeAvail);
    readRange(section, "spinsAfterMissedAvail", s.spinsAfterMissedAvail);
    readRange(section, "afterEndOptInWaitTime", s.afterEndOptInWaitTime);
    readRange(section, "initOptInWaitTime", s.initOptInWaitTime);
    readNumber(section, "winMultiplier", s.winMultiplier);
    // A round every 0 seconds would never end a catch-up.
    s.updateAIScoresEvery = std::max<int64_t>(1, s.updateAIScoresEvery);
    return s;
}

void TournamentSettings::applyMachine(const MachineConfig* machine) {
    if (!machine || !machine->tournamentSetup) return;
    for (const auto& [key, value] : *machine->tournamentSetup) {
        if (key == "x") {
            x = value;
            continue;
        }
        if (key == "y") {
            y = value;
            continue;
        }
        if (!machineOverwrite) continue;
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
