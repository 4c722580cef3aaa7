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
    std::string s = status();
    bool known = s == "waiting" || s == "running" || s == "finished";
    if (!known || std::fabs(game().tournamentStore().version() - rulesVersion()) > 1e-9) {
        resetTournament();
        setSpinTarget(settings().spinsBeforeAvail);
        return done();
    }
    auto& p = panel();
    if (s == "waiting") {
        if (recordHas("startTime") && recordNumber("startTime") <= now()) {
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
    if (s == "running") {
        if (now() >= recordNumber("endTime")) {
            bool processed = p.liveUp() && p.processingUp() && p.countdownKind() == CountdownKind::Process &&
                             countdownRunOut();
            if (!p.liveUp() || processed) return stopTournament(done);
        } else if (!p.liveUp()) {
            resumeTournament();
        } else {
            checkBetAmount();
        }
        return done();
    }
    // finished
    if (p.endUp() && countdownRunOut()) {
        setNextTournament();
        startTournament();
    } else if (!p.endUp()) {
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

void ScriptTournamentA::startTournament() {
    closeEndOverlay();
    json* rec = record();
    if (!rec) return;
    int64_t bet = storeBet();
    (*rec)["status"] = "running";
    (*rec)["betAmount"] = bet;
    setDisplayedBet(bet);
    (*rec)["lastUpdate"] = recordNumber("startTime", now());
    save();
    int place = static_cast<int>(recordNumber("userEnrolledIndex", 1));
    setRememberedPlace(place);
    setSelf({place, 0});
    setCountdown(recordNumber("endTime"), settings().tournamentTime);
    if (updateScores(0, 1)) {
        panel().liveDisplay();
        panel().updateLiveDisplay();
    }
}

void ScriptTournamentA::stopTournament(Completion done) {
    int64_t end = recordNumber("endTime", now());
    SelfStats final;
    BookedPrize booked;
    bool showOverlay = false;
    if (panel().processingUp()) {
        // The player saw the end: the end display counts down to the next tournament. The prize is
        // booked before the record is saved finished.
        final = selfStats(scores());
        setSelf(final);
        booked = bookPrize(final.place, prizeFor(final.place), end);
        int64_t wait = draw(settings().afterEndOptInWaitTime);
        (*record())["status"] = "finished";
        save();
        setCountdown(now() + wait, wait);
        panel().endDisplay();
        showOverlay = final.place <= 3 || booked.prize > 0;
    } else {
        // The end passed while the panel was not up: the places are settled now.
        setDisplayedBet(storeBet());
        checkScoreUpdate(0, end);
        final = selfStats(scores());
        setSelf(final);
        booked = bookPrize(final.place, prizeFor(final.place), end);
        showOverlay = autoShow() || final.place <= 3 || booked.prize > 0;
        setSpinTarget(settings().spinsAfterMissedAvail);
    }
    game().logEvent("Tournament:User Rank", Value(final.place));
    if (showOverlay)
        openEndOverlay(booked.place, booked.prize, end, done, booked.grantId);
    else
        done();
}

} // namespace vm
