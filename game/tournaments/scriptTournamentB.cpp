/*
 * Runs tournaments the player signs up for: an offer held in memory, a saved opt-in, the start,
 * and an end display that carries the next offer. checkStatus picks the step from the saved
 * record. prepareOffer or resumeOptedIn fills m_offerPlayers, m_usersEntered and m_step and sets
 * the countdown; its seconds move the sign-up along and its end leads back to checkStatus. optedIn
 * turns the offer into a waiting record with an entry list, which startTournament makes the score
 * list.
 */
#include "game/tournaments/scriptTournamentB.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "game/app/game.h"
#include "game/store/storeTournament.h"

namespace vm {
using json = nlohmann::ordered_json;

ScriptTournamentB::ScriptTournamentB(Game& game) : TournamentEngine(game, kName, kRulesVersion) {}

void ScriptTournamentB::checkStatus(Completion done) {
    if (!enabled() || machineName().empty()) return done();
    if (resetIfStale()) return done();
    std::string s = status();
    auto& p = panel();
    if (s == "running") return checkRunning(done);
    if (s == "finished") {
        // An end display whose countdown still runs is left alone, since it carries the next
        // offer. Once it is gone or has run out, the next offer has to be earned with spins.
        if (!p.endUp() || countdownRunOut()) setSpinTarget(settings().spinsAfterMissedAvail);
        return done();
    }
    // waiting
    if (recordHas("startTime")) {
        // Runs before the other fields are read, because the steps below rely on a usable start,
        // end and entry list.
        if (!repairOptIn()) {
            setSpinTarget(settings().spinsBeforeAvail);
            return done();
        }
        if (recordNumber("startTime") > now()) {
            if (!p.optedInUp()) resumeOptedIn();
            return done();
        }
        if (now() >= recordNumber("endTime")) {
            // The whole tournament passed while the app was away: it is played out and settled as an
            // end nobody saw.
            json& rec = *record();
            // With the status running and lastUpdate at the start, the catch-up in stopUnseen
            // covers the whole tournament, from the start to endTime.
            rec["scores"] = std::move(rec["chosenPlayers"]);
            rec.erase("chosenPlayers");
            rec["status"] = "running";
            rec["betAmount"] = storeBet();
            rec["lastUpdate"] = recordNumber("startTime");
            save();
            return stopUnseen(done);
        }
        startTournament();
        return done();
    }
    if (recordHas("spinsToOptIn")) {
        // Three cases once the target is reached: no offer up opens one, an offer whose countdown
        // ran out lapses, and one still counting stays as it is.
        if (spinCounter() >= recordNumber("spinsToOptIn")) {
            if (!p.availableUp())
                availableTournament();
            else if (countdownRunOut())
                setSpinTarget(settings().spinsAfterMissedAvail); // the offer lapsed
        }
        return done();
    }
    setSpinTarget(settings().spinsBeforeAvail);
    done();
}

// --- The offer
// ----------------------------------------------------------------------------------------------

void ScriptTournamentB::prepareOffer(const DrawRange& window) {
    m_offerPlayers = std::max<int64_t>(
        kLeastPlayers, roundToNearest(static_cast<double>(draw(settings().numOfPlayers)), 10));
    m_usersEntered = 0;
    int64_t wait = std::max<int64_t>(1, draw(window));
    setCountdown(now() + wait, wait);
    // The extra second in the divisor keeps the sign-up from filling early. With 100 players and a
    // wait of 24 s the step is 100 / 25 = 4: 4 users at once, 92 with two seconds left, and all
    // 100 in the last second.
    m_step = std::max<int64_t>(1, m_offerPlayers / (wait + 1));
}

void ScriptTournamentB::availableTournament() {
    prepareOffer(settings().initOptInWaitTime);
    panel().availableDisplay([this] { optedIn(true); });
    updateTourneyInfo();
}

void ScriptTournamentB::updateTourneyInfo() {
    // A step that would reach the full number is left out, so a place stays open until the last
    // second sets the count to m_offerPlayers.
    if (m_usersEntered + m_step < m_offerPlayers) m_usersEntered += m_step;
    if (secondsLeft() <= 1) m_usersEntered = m_offerPlayers;
    drawTourneyInfo();
}

void ScriptTournamentB::drawTourneyInfo() {
    panel().updateTourneyInfoDisplay(m_usersEntered, m_offerPlayers, settings().winMultiplier);
}

void ScriptTournamentB::optedIn(bool fromOffer) {
    auto& p = panel();
    json* rec = record();
    // A tap that comes after the offer went (its countdown ran out on the same frame) enters nothing.
    if (!rec || !countdownTarget() || !(fromOffer ? p.availableUp() : p.endUp())) return;
    if (fromOffer) game().logEvent("Tournament:Opted-In", Value(1));
    p.destroyDisplays();
    resetSpinCounter();
    // Copied before the record is replaced; the end of the offer's countdown becomes the start of
    // the tournament.
    const int64_t start = *countdownTarget();
    // Opting in during the last second, when every place is taken, still gives a place in the list.
    const int64_t entry = std::clamp<int64_t>(m_usersEntered + 1, 1, m_offerPlayers);
    // Built as a new object that replaces the whole record, so an old spinsToOptIn, scores or
    // lastUpdate cannot linger beside the opt-in.
    json opted = json::object();
    opted["status"] = "waiting";
    opted["optedInTime"] = now();
    opted["userEnrolledIndex"] = entry;
    opted["startTime"] = start;
    opted["endTime"] = start + settings().tournamentTime;
    opted["numOfPlayers"] = m_offerPlayers;
    opted["chosenPlayers"] =
        scoresToJson(buildScores(static_cast<int>(m_offerPlayers), static_cast<int>(entry), game().random()));
    *rec = std::move(opted);
    save();
    p.optedInDisplay(entry);
    drawTourneyInfo();
}

void ScriptTournamentB::resumeOptedIn() {
    const int64_t players = numOfPlayers();
    const int64_t start = recordNumber("startTime");
    const int64_t opted = recordNumber("optedInTime");
    m_offerPlayers = players;
    setCountdown(start, start - now());
    // Rebuilds the sign-up from the saved times. With 100 players, an opt-in at 1000, the start at
    // 1020 and now 1010, the step is 5 and the users 5 * 9 = 45; updateTourneyInfo below adds one
    // step and shows 50. The inner max keeps the divisor from being 0.
    m_step = std::max<int64_t>(1, players / std::max<int64_t>(1, start - opted));
    m_usersEntered = std::min(players, m_step * std::max<int64_t>(1, now() - opted - 1));
    panel().optedInDisplay(recordNumber("userEnrolledIndex", 1));
    updateTourneyInfo();
}

// Checks the fields in the order they depend on each other: start, number of players, entry, list,
// end and opt-in time. A false answer leaves the record untouched for checkStatus to replace with
// a spin target.
bool ScriptTournamentB::repairOptIn() {
    json& rec = *record();
    // The lowest possible number stands for a missing value, so it fails the range checks below
    // without a case of its own.
    constexpr int64_t kNone = std::numeric_limits<int64_t>::min();
    const std::string who = "tournaments: the opt-in of " + machineName();
    // A start further ahead than any offer waits is no time this game wrote (or the clock went back a
    // long way): the tournament would never come.
    const int64_t start = recordNumber("startTime", kNone);
    const int64_t latest =
        now() + std::max(settings().initOptInWaitTime.high, settings().afterEndOptInWaitTime.high);
    if (start <= 0 || start > latest) {
        eng::Log::warning(who + " has no usable startTime; it is dropped and the next offer comes after " +
                          "the usual spins");
        return false;
    }
    std::vector<std::string> filled;
    std::vector<ScoreEntry> chosen;
    if (rec.contains("chosenPlayers")) chosen = scoresFromJson(rec["chosenPlayers"]);
    int64_t players = recordNumber("numOfPlayers", 0);
    if (players < kLeastPlayers || players > kMostPlayers) {
        const auto size = static_cast<int64_t>(chosen.size());
        // The size of the saved list is the best evidence of the lost number, so it is used when
        // it lies within the limits; otherwise a new number is drawn as for an offer.
        players =
            size >= kLeastPlayers && size <= kMostPlayers
                ? size
                : std::max<int64_t>(kLeastPlayers,
                                    roundToNearest(static_cast<double>(draw(settings().numOfPlayers)), 10));
        rec["numOfPlayers"] = players;
        filled.push_back("numOfPlayers");
    }
    auto playerAt = [&]() -> int64_t {
        int64_t at = 0, count = 0;
        for (size_t i = 0; i < chosen.size(); ++i)
            if (chosen[i].isPlayer()) {
                at = static_cast<int64_t>(i) + 1;
                ++count;
            }
        // A list with no player entry or with several gives 0. That equals no valid entry, so the
        // comparison below has the list built again.
        return count == 1 ? at : 0;
    };
    int64_t entry = recordNumber("userEnrolledIndex", 0);
    if (entry < 1 || entry > players) {
        int64_t at = playerAt();
        // The list can still tell the entry: a saved index of 0 with the player's mark in 37th
        // position gives 37. Without one clear mark the player gets entry 1.
        entry = at >= 1 && at <= players ? at : 1;
        rec["userEnrolledIndex"] = entry;
        filled.push_back("userEnrolledIndex");
    }
    // The list is kept only if its length is the number of players and the player stands at the
    // saved entry; the tournament starts from this list.
    if (static_cast<int64_t>(chosen.size()) != players || playerAt() != entry) {
        rec["chosenPlayers"] =
            scoresToJson(buildScores(static_cast<int>(players), static_cast<int>(entry), game().random()));
        filled.push_back("chosenPlayers");
    } else if (!rec["chosenPlayers"].is_array() || rec["chosenPlayers"].size() != chosen.size()) {
        // The stored form differed from what was read out of it, so the entries are written back
        // in the usual form. This alone is not listed in filled and brings neither a warning nor a
        // save here.
        rec["chosenPlayers"] = scoresToJson(chosen);
    }
    if (int64_t end = recordNumber("endTime", kNone); end <= start) {
        rec["endTime"] = start + settings().tournamentTime;
        filled.push_back("endTime");
    }
    if (int64_t opted = recordNumber("optedInTime", kNone); opted <= 0 || opted >= start || opted > now()) {
        // Keeps the opt-in before the start and not in the future, as resumeOptedIn divides by the
        // time between them. With the start at 1020, now 1010 gives 1010 and now 1030 gives 1019.
        rec["optedInTime"] = std::min(now(), start - 1);
        filled.push_back("optedInTime");
    }
    if (filled.empty()) return true;
    std::string list;
    for (const auto& f : filled)
        list += (list.empty() ? "" : ", ") + f;
    eng::Log::warning(who + " had no usable " + list + "; filled in, the entry is kept");
    save();
    return true;
}

// --- Clock, start and stop
// ------------------------------------------------------------------------------------

void ScriptTournamentB::onCountdownSecond() {
    // While an offer, an opt-in or an end display is up, a second means one more sign-up step; the
    // base handles the others, among them the score catch-up of the live display.
    switch (panel().countdownKind()) {
    case CountdownKind::Avail:
    case CountdownKind::OptIn:
    case CountdownKind::End:
        updateTourneyInfo();
        break;
    default:
        TournamentEngine::onCountdownSecond();
        break;
    }
}

void ScriptTournamentB::onCountdownTarget() {
    auto& p = panel();
    if (p.liveUp() && !p.processingUp())
        processTournament();
    else if (userIdle() || p.availableUp() || p.endUp())
        checkStatus(); // an offer or an end display whose time ran out lapses at once, even mid-spin
    else if (p.optedInUp() && !p.idleCoverUp())
        p.lockUserIdleOverlay(); // the tournament starts at the end of the spin under way
}

void ScriptTournamentB::startTournament() {
    json* rec = record();
    if (!rec) return;
    // The entry list drawn at the opt-in becomes the score list.
    if (rec->contains("chosenPlayers")) {
        (*rec)["scores"] = std::move((*rec)["chosenPlayers"]);
        rec->erase("chosenPlayers");
    }
    // The moved list has not been saved yet; the base's first save writes it together with the
    // status running.
    TournamentEngine::startTournament();
}

void ScriptTournamentB::stopTournament(Completion done) {
    if (!panel().processingUp()) return stopUnseen(std::move(done));
    // The player saw the end: the end display offers the next tournament. The prize is booked before the
    // record is saved finished.
    int64_t end = recordNumber("endTime", now());
    SelfStats final = selfStats(scores());
    setSelf(final);
    BookedPrize booked = bookPrize(final.place, prizeFor(final.place), end);
    // Has to come before the end display opens: a tap on Opt-In there uses the countdown target
    // and the players set here.
    prepareOffer(settings().afterEndOptInWaitTime);
    // With false, optedIn requires the end display instead of the offer and logs no opt-in event.
    panel().endDisplay([this] { optedIn(false); });
    json& rec = *record();
    rec["status"] = "finished";
    rec.erase("lastUpdate");
    save();
    reportStop(final.place, booked, final.place <= 3 || booked.prize > 0, end, std::move(done));
}

} // namespace vm
