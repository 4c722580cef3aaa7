#pragma once
// The settings one machine's tournaments run with: the tournaments section of configMain with the
// machine's own tournamentSetup laid over it (when machineOverwrite allows), plus the panel position
// and the rules' data version.
#include <cstdint>
#include <string>
#include <utility>

#include <nlohmann/json_fwd.hpp>

#include "game/slots/machineConfig.h"

namespace vm {

// A whole number drawn from low to high inclusive.
struct DrawRange {
    int64_t low = 0;
    int64_t high = 0;
};

struct TournamentSettings {
    // Where the panel sits when a machine has no tournamentSetup: where the built-in machines put it,
    // under the HUD bar at the left edge.
    static constexpr double kDefaultX = 0;
    static constexpr double kDefaultY = 65;

    std::string script = "scriptTournamentA";
    bool machineOverwrite = true;
    int64_t surroundingRanks = 1;
    int64_t updateAIScoresEvery = 15;
    DrawRange numOfPlayers{150, 200};
    int64_t tournamentTime = 300;
    DrawRange spinsBeforeAvail{3, 5};
    DrawRange spinsAfterMissedAvail{10, 20};
    DrawRange afterEndOptInWaitTime{180, 300};
    DrawRange initOptInWaitTime{50, 120};
    int64_t winMultiplier = 10;
    double version = 0;
    double x = kDefaultX;
    double y = kDefaultY;

    // The section's values over the defaults above; entries of the wrong type keep the default (logged).
    static TournamentSettings fromSection(const nlohmann::ordered_json& section, double rulesVersion);
    // Lays the machine's tournamentSetup over the settings: x and y always, every other entry that names
    // a setting when machineOverwrite is on (a number given for a range draws that number every time).
    void applyMachine(const MachineConfig* machine);
};

} // namespace vm
