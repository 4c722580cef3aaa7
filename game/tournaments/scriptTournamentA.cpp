/*
 * Starts tournaments by itself and settles those whose end the player saw. checkStatus reads the
 * saved status and starts a tournament, hands a running one to checkRunning or sets a new spin
 * target. onCountdownTarget leads into the processing phase or back to checkStatus, and
 * stopTournament leaves the unseen case to stopUnseen.
 */
#include "game/tournaments/scriptTournamentA.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "game/app/game.h"
#include "game/store/storeTournament.h"

namespace vm {
using json = nlohmann::ordered_json;

ScriptTournamentA::ScriptTournamentA(Game& game) : TournamentEngine(game, kName, kRulesVersion) {}

void ScriptTournamentA::checkStatus(Completion done) {
    if (!enabled() || machineName().empty()) return done();
    if (resetIfStale()) return done();
    std::string s = status();
    auto& p = panel();
    if (s == "waiting") {
        if (recordHas("startTime") && recordNumber("startTime") <= now()) {
            // The saved start only says that it is time: setNextTournament draws new players and
            // stamps the present time as the start.
            setNextTournament();
            startTournament();
        } else if (recordHas("spinsToOptIn")) {
            if (spinCounter() >= recordNumber("spinsToOptIn") && !p.liveUp()) {
                setNextTournament();
                startTournament();
            }
        } else {
            setSpinTarget(settings().spinsBeforeAvail);
        }
        return done();
    }
    if (s == "running") return checkRunning(done);
    // finished
    if (p.endUp() && countdownRunOut()) {
        setNextTournament();
        startTournament();
    } else if (!p.endUp()) {
        // Without an end display, as after leaving the machine, no countdown leads to the next
        // tournament, so spins have to.
        setSpinTarget(settings().spinsAfterMissedAvail);
    }
    done();
}

void ScriptTournamentA::onCountdownTarget() {
    auto& p = panel();
    if (p.liveUp() && !p.processingUp())
        processTournament();
    else if (userIdle())
        checkStatus();
    else if (p.endUp())
        p.lockUserIdleOverlay();
}

void ScriptTournamentA::stopTournament(Completion done) {
    if (!panel().processingUp()) return stopUnseen(std::move(done));
    // The player saw the end: the end display counts down to the next tournament. The prize is booked
    // before the record is saved finished.
    int64_t end = recordNumber("endTime", now());
    SelfStats final = selfStats(scores());
    // From here to save the order matters: bookPrize needs the record's startTime for its id.
    setSelf(final);
    BookedPrize booked = bookPrize(final.place, prizeFor(final.place), end);
    int64_t wait = draw(settings().afterEndOptInWaitTime);
    (*record())["status"] = "finished";
    save();
    setCountdown(now() + wait, wait);
    panel().endDisplay();
    reportStop(final.place, booked, final.place <= 3 || booked.prize > 0, end, std::move(done));
}

} // namespace vm
