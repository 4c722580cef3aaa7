/*
 * Runs the tournament of the current machine: bus events, the frame clock and the app's suspend
 * and resume become changes of that machine's saved record and of the panel. init picks the
 * machine; after a spin, spinEnded adds the win through updateScores and calls the variant's
 * checkStatus. The countdown calls onCountdownSecond and onCountdownTarget, which variants may
 * override. A seen end passes through processTournament to stopTournament, an unseen one through
 * stopUnseen; both book the prize before the record is saved as ended and finish with reportStop.
 */
#include "game/tournaments/tournamentEngine.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>

#include <nlohmann/json.hpp>

#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/input/Events.h"
#include "game/app/game.h"
#include "game/configs/configMain.h"
#include "game/slots/scriptReels.h"
#include "game/store/storeTable.h"
#include "game/store/storeTournament.h"
#include "game/tournaments/overlayTournamentEnd.h"
#include "game/tournaments/tournamentSpinEntry.h"

namespace vm {
using json = nlohmann::ordered_json;

namespace {

// Accepts the machine as either kind of shared pointer or as a plain pointer. Anything else gives
// null, on which onInit leaves the machine without tournaments.
MachinePtr machineFrom(const Value& v) {
    const std::any* a = v.asAny();
    if (!a) return nullptr;
    if (auto* p = std::any_cast<MachinePtr>(a)) return *p;
    if (auto* p = std::any_cast<std::shared_ptr<MachineConfig>>(a)) return *p;
    // Built on an empty owner, the resulting pointer neither counts references nor deletes the
    // record.
    if (auto* p = std::any_cast<const MachineConfig*>(a))
        return *p ? MachinePtr(MachinePtr{}, *p) : nullptr; // borrowed: the scene keeps it alive
    return nullptr;
}

// The reel strips of the scene's reel sets, by machineSetup entry.
std::vector<std::vector<Strip>> stripsFrom(Game& game, const Value& handles, const MachineConfig& machine) {
    // One slot for each machineSetup entry; a slot stays empty when no reel set names it.
    std::vector<std::vector<Strip>> strips(machine.machineSetup.size());
    const ScriptReels* reels = game.find<ScriptReels>();
    if (!reels || !handles.isList()) return strips;
    for (size_t i = 0; i < handles.size(); ++i) {
        int handle = static_cast<int>(handles.at(i).asInt(0));
        const ReelSetModel* set = reels->returnReelTable(handle);
        // machineIndex counts from 1: index 3 fills slot 2, while 0 or an index past the last slot
        // is skipped.
        if (!set || set->machineIndex < 1 || static_cast<size_t>(set->machineIndex) > strips.size()) continue;
        strips[set->machineIndex - 1] = set->reelStrips;
    }
    return strips;
}

} // namespace

// The listeners are registered last, because their callbacks use the settings and the panel made
// before them.
TournamentEngine::TournamentEngine(Game& game, std::string moduleName, double rulesVersion)
    : m_game(game), m_moduleName(std::move(moduleName)), m_rulesVersion(rulesVersion) {
    m_settings = TournamentSettings::fromSection(game.configMain().get("tournaments"), rulesVersion);
    // A spin an earlier run booked but never counted counts before any status check settles its
    // tournament.
    restoreTournamentSpin(game.store(), game.tournamentStore());
    m_panel = std::make_unique<TournamentPanel>(game, *this);
    m_game.bus().listen(kListener, [this](const Event& e) { return onEvent(e); });
    m_frameListener = m_game.engine().addFrameListener([this](double) { updateCountdownTimers(); });
    m_systemListener =
        m_game.engine().input().addSystemListener([this](const eng::SystemEvent& e) { system(e.type); });
}

// Removes what could still call into this object before the panel is taken down: the listeners and
// the pending processing timer, whose callback holds this.
TournamentEngine::~TournamentEngine() {
    m_game.engine().removeFrameListener(m_frameListener);
    m_game.engine().input().removeSystemListener(m_systemListener);
    m_game.bus().remove(kListener);
    if (m_processingRound) m_game.engine().timers().cancel(m_processingRound);
    m_panel->destroy();
}

// --- Bus ----------------------------------------------------------------------------------------------

namespace {
// The event's onComplete as a run-once continuation (an empty one when it has none).
Completion completionOf(const Event& e) {
    const Value& cb = e.params.get("onComplete");
    if (!cb.isCallback()) return {};
    // The callback is captured as a copy, because it may run long after the event is gone, for
    // instance when the end overlay closes.
    return Completion([cb] { cb.call(); });
}
} // namespace

const ListenerTable<TournamentEngine>& TournamentEngine::table() {
    static const ListenerTable<TournamentEngine> t{
        {tournament::kInit, &TournamentEngine::onInit},
        {tournament::kCheckStatus, &TournamentEngine::onCheckStatus},
        {tournament::kSpinReels, &TournamentEngine::onSpinReels},
        {tournament::kSpinEntry, &TournamentEngine::onSpinEntry},
        {tournament::kSpinEnded, &TournamentEngine::onSpinEnded},
        {tournament::kDestroy, &TournamentEngine::onDestroy},
        {tournament::kEnable, &TournamentEngine::onEnable},
        {tournament::kDisable, &TournamentEngine::onDisable},
    };
    return t;
}

Value TournamentEngine::onEvent(const Event& e) {
    if (table().handles(e)) return table().dispatch(*this, e);
    // An event without a handler still gets its continuation, so its sender does not wait for
    // nothing.
    completionOf(e)();
    return {};
}

Value TournamentEngine::onInit(const Event& e) {
    MachinePtr machine = machineFrom(e.params.get("cfgMachineFile"));
    if (!machine) {
        eng::Log::warning(
            std::string(tournament::kListener) +
            " init: cfgMachineFile holds no machine record; tournaments stay off for this machine");
    } else {
        init(machine, stripsFrom(m_game, e.params.get("machineReels"), *machine));
    }
    completionOf(e)();
    return {};
}
Value TournamentEngine::onCheckStatus(const Event& e) {
    // The completion is handed on instead of being called here: a status check may open the end
    // overlay, and the sender then continues after it has closed. onSpinEnded does the same.
    checkStatus(completionOf(e));
    return {};
}
Value TournamentEngine::onSpinReels(const Event& e) {
    spinReels();
    completionOf(e)();
    return {};
}
Value TournamentEngine::onSpinEntry(const Event& e) {
    Value entry = spinEntry(e.params.get("totalWon").asNumber(0));
    completionOf(e)();
    return entry;
}
Value TournamentEngine::onSpinEnded(const Event& e) {
    spinEnded(e.params.get("totalWon").asNumber(0), completionOf(e));
    return {};
}
Value TournamentEngine::onDestroy(const Event& e) {
    destroy();
    completionOf(e)();
    return {};
}
Value TournamentEngine::onEnable(const Event& e) {
    enable();
    completionOf(e)();
    return {};
}
Value TournamentEngine::onDisable(const Event& e) {
    disable();
    completionOf(e)();
    return {};
}

// --- Intents ----------------------------------------------------------------------------------------------

void TournamentEngine::init(MachinePtr machine, std::vector<std::vector<Strip>> strips) {
    // Read afresh at each init, so the adjustments applyMachine makes for one machine do not carry
    // over to the next.
    m_settings = TournamentSettings::fromSection(m_game.configMain().get("tournaments"), m_rulesVersion);
    m_settings.applyMachine(machine.get());
    std::string name = m_game.vars().text("machineName");
    // This name is the key of the machine's record in the store; the machine's own id is used when
    // the variable is empty.
    m_machineName = name.empty() ? machine->id : name;
    json& all = m_game.tournamentStore().tournaments();
    // A missing or damaged record becomes an empty object. It has no status, so the next status
    // check resets it through resetIfStale.
    if (!all.contains(m_machineName) || !all[m_machineName].is_object()) all[m_machineName] = json::object();
    m_simulation = TournamentSimulation(std::move(machine), std::move(strips), m_game.random());
    m_enabled = m_game.store().setting("tournaments");
    m_attached = true;
}

void TournamentEngine::spinReels() {
    if (!m_enabled || status() != "running") return;
    // Keeps the place held before the spin; spinEnded changes m_self but leaves this value.
    m_rememberedPlace = m_self.place;
}

// Changes nothing: it hands out the score before the win and the win itself, while the adding is
// left to spinEnded.
Value TournamentEngine::spinEntry(double totalWon) const {
    // What spinEnded will count: a win in a running tournament whose processing cover is not up.
    if (!m_enabled || totalWon <= 0 || status() != "running" || m_panel->processingUp() || m_panel->endUp())
        return {};
    TournamentSpinEntry e;
    e.machine = m_machineName;
    e.startTime = recordNumber("startTime", 0);
    e.from = selfStats(scores()).score;
    e.add = totalWon;
    return Value::fromJson(e.toJson());
}

void TournamentEngine::spinEnded(double totalWon, Completion done) {
    // The spin's entry kept with its win is done with once the tournament store below holds the spin
    // (or the spin does not count); the game store's next save drops it.
    TournamentSpinEntry::drop(m_game.store());
    if (!m_enabled) return done();
    std::string s = status();
    if (s == "waiting" || s == "finished") {
        // Spins count only towards a spin target. During an opt-in or after a finished tournament
        // the record has no spinsToOptIn and the counter stands still.
        if (recordHas("spinsToOptIn")) ++m_spinCounter;
        checkStatus(done);
    } else if (s == "running") {
        // Once the processing cover is up the player's score is closed, and a spin that ends now
        // adds nothing.
        if (!m_panel->processingUp()) {
            // Called for a spin without a win too, so the simulated players get a round for each
            // spin of the player.
            updateScores(totalWon, 1);
            m_panel->updateLiveDisplay();
        }
        checkStatus(done);
    } else {
        done();
    }
}

// Leaves the saved record as it is, so a running tournament goes on by its times and is resumed or
// settled at the next check.
void TournamentEngine::destroy() {
    clearCountdown();
    m_panel->destroy();
    m_attached = false;
}

// Unlike destroy, this empties the record and so gives up the tournament. It is saved while the
// record can still be found, and after enable the missing status leads checkStatus to a reset.
void TournamentEngine::disable() {
    clearCountdown();
    m_panel->destroy();
    if (json* rec = record()) {
        *rec = json::object();
        save();
    }
    m_enabled = false;
}

void TournamentEngine::enable() {
    m_enabled = true;
    save();
    checkStatus();
}

// --- Clock and lifecycle ----------------------------------------------------------------------------------

void TournamentEngine::updateCountdownTimers() {
    // Called on each frame, but goes on only while a countdown is set and shown and the app is not
    // suspended.
    if (m_suspended || !m_countdownTarget || !m_panel->countdown()) return;
    int64_t t = now();
    if (t < *m_countdownTarget) {
        int64_t left = *m_countdownTarget - t;
        // Limits the work to a change of the whole seconds. A jump from 20 to 12 after a pause
        // brings one call of onCountdownSecond, not eight.
        if (left == m_secondsLeft) return;
        m_secondsLeft = left;
        onCountdownSecond();
        // onCountdownSecond can run code that takes the countdown off the panel, so it is checked
        // again before the text is set.
        if (!m_panel->countdown()) return;
        m_panel->setCountdownText(
            m_panel->countdownKind() == CountdownKind::Process ? "--:--" : TournamentPanel::clockText(left));
        if (left <= kBlinkFromSeconds) m_panel->startBlink();
        return;
    }
    m_panel->stopBlink();
    m_panel->setCountdownText(m_panel->processingUp() ? "--:--" : "00:00");
    // Cleared before the call below, because onCountdownTarget may set a new countdown, as
    // processTournament does, which would otherwise be lost. With no target countdownRunOut
    // answers true, which the status check relies on.
    m_countdownTarget.reset();
    m_secondsLeft = 0;
    onCountdownTarget();
}

void TournamentEngine::onCountdownSecond() {
    // checkScoreUpdate answers true only when scores were changed, so the display is not redrawn
    // in seconds when no round is due.
    if (userIdle() && m_panel->countdownKind() == CountdownKind::Live && checkScoreUpdate(0))
        m_panel->updateLiveDisplay();
}

void TournamentEngine::system(const std::string& type) {
    if (type == eng::kApplicationSuspend) {
        m_suspended = true;
    } else if (type == eng::kApplicationResume) {
        m_suspended = false;
        // Only at the machine: after "destroy" (the lobby) the panel must not come back by itself.
        if (!m_attached || !m_enabled || !userIdle() || status() != "running") return;
        // The rounds missed while away are caught up first; the status check then resumes the
        // display or moves on to the end.
        if (checkScoreUpdate(0)) m_panel->updateLiveDisplay();
        checkStatus();
    }
}

// --- Shared operations ------------------------------------------------------------------------------------

void TournamentEngine::resetTournament() {
    m_panel->destroy();
    clearCountdown();
    m_game.tournamentStore().reset(m_rulesVersion);
}

// Replaces the whole record, dropping any tournament in it, and saves. The record holds just the
// target; the spins towards it are counted in m_spinCounter, which starts again at 0.
void TournamentEngine::setSpinTarget(const DrawRange& range) {
    m_panel->destroy();
    clearCountdown();
    if (m_machineName.empty()) return;
    json rec = json::object();
    rec["status"] = "waiting";
    rec["spinsToOptIn"] = draw(range);
    m_game.tournamentStore().tournaments()[m_machineName] = std::move(rec);
    save();
    m_spinCounter = 0;
}

// Fills in a new tournament but neither changes the status nor saves; startTournament has to
// follow, which does both.
void TournamentEngine::setNextTournament() {
    m_panel->removeEndDisplay();
    json* rec = record();
    if (!rec) return;
    int64_t players = std::max<int64_t>(
        kLeastPlayers, roundToNearest(static_cast<double>(draw(m_settings.numOfPlayers)), 10));
    m_spinCounter = 0;
    rec->erase("spinsToOptIn");
    int64_t index = m_game.random().range(1, players);
    int64_t start = now();
    (*rec)["userEnrolledIndex"] = index;
    (*rec)["startTime"] = start;
    (*rec)["endTime"] = start + m_settings.tournamentTime;
    (*rec)["numOfPlayers"] = players;
    (*rec)["scores"] =
        scoresToJson(buildScores(static_cast<int>(players), static_cast<int>(index), m_game.random()));
}

void TournamentEngine::resumeTournament() {
    m_displayedBet = storeBet();
    int64_t end = recordNumber("endTime");
    // The remaining time is held at 0 or more, as the end may have passed already.
    setCountdown(end, std::max<int64_t>(0, end - now()));
    m_self = selfStats(scores());
    m_rememberedPlace = m_self.place;
    m_panel->liveDisplay();
    checkScoreUpdate(0);
    m_panel->updateLiveDisplay();
}

// Adds the player's win and the given number of simulated spins for each other player, then sorts,
// stamps and saves. True means a normal update; an end display, a missing record or a rebuild
// gives false, so callers skip their redraw.
bool TournamentEngine::updateScores(double addition, int64_t rounds, std::optional<int64_t> time,
                                    bool rebuild) {
    if (m_panel->endUp()) return false;
    json* rec = record();
    if (!rec) return false;
    m_updating = true;
    std::vector<ScoreEntry> list = scoresFromJson(rec->value("scores", json::array()));
    if (rebuild) {
        // A rebuild keeps the number of entries but sets the scores to 0. The player's mark is
        // taken off wherever it stands and given to the last entry, so the list ends with one
        // player.
        for (ScoreEntry& e : list) {
            e.score = 0;
            // One entry stays the player's: the last one.
            if (e.isPlayer()) e.avatar = 1;
        }
        if (list.empty()) {
            // The stored count may be as damaged as the list: held to what the settings allow.
            int players = static_cast<int>(std::clamp<int64_t>(numOfPlayers(), kLeastPlayers, kMostPlayers));
            list = buildScores(players, players, m_game.random());
        }
        list.back() = ScoreEntry{0, 0};
        eng::Log::info("NOTICE: tournament data corruption detected");
    }
    // A caller that passes 0 rounds still gets one round for the simulated players.
    rounds = std::max<int64_t>(1, rounds);
    for (ScoreEntry& e : list) {
        if (e.isPlayer()) {
            e.score += addition;
            continue;
        }
        for (int64_t r = 0; r < rounds; ++r)
            e.score += m_simulation.spin(m_game.random());
    }
    sortScores(list);
    (*rec)["scores"] = scoresToJson(list);
    int64_t stamp = time.value_or(now());
    // Held to endTime, because checkScoreUpdate takes a later lastUpdate for damage and would
    // rebuild the list.
    if (rec->contains("endTime")) stamp = std::min(stamp, recordNumber("endTime"));
    (*rec)["lastUpdate"] = stamp;
    save();
    m_self = selfStats(list);
    if (rebuild) {
        m_rebuilt = true;
        reportRuntimeError("Tournament data corruption detected, attempting to rebuild. Please restart app.");
        return false;
    }
    m_updating = false;
    return true;
}

// Works out how many simulated rounds are due since lastUpdate and passes them on with the
// player's win. True means updateScores changed the scores in the normal way; otherwise m_self is
// still brought up to date when a record exists.
bool TournamentEngine::checkScoreUpdate(double addition, std::optional<int64_t> time) {
    const json* rec = record();
    if (!rec) return false;
    int64_t t = time.value_or(now());
    if (recordHas("endTime")) t = std::min(t, recordNumber("endTime"));
    // A time that is no whole number, not after 1970, before the start or after the end is damaged;
    // a damaged last update means a rebuild, never a catch-up from a time the tournament never saw.
    constexpr int64_t kDamaged = std::numeric_limits<int64_t>::min();
    const int64_t start = recordNumber("startTime", kDamaged);
    const int64_t end = recordNumber("endTime", kDamaged);
    auto usable = [&](int64_t v) {
        return v > 0 && (start == kDamaged || v >= start) && (end == kDamaged || v <= end);
    };
    bool rebuild = false;
    int64_t last = recordHas("lastUpdate") ? recordNumber("lastUpdate", kDamaged) : kDamaged;
    if (!usable(last)) {
        // Without a usable start the last update becomes t, so no round is due and the rebuild
        // takes place only when there is a win to add.
        last = usable(start) ? start : t;
        rebuild = true;
    }
    double due = static_cast<double>(t - last) / static_cast<double>(m_settings.updateAIScoresEvery);
    // Nothing runs before one full interval has passed; after that the number is rounded. With an
    // interval of 10 s, 9 s give 0 rounds, 24 s give 2 and 26 s give 3. The interval must be above
    // 0.
    int64_t rounds = due >= 1 ? static_cast<int64_t>(std::floor(due + 0.5)) : 0;
    // However the times were damaged, no catch-up runs more rounds than a whole tournament holds.
    const int64_t most = std::max<int64_t>(0, m_settings.tournamentTime) / m_settings.updateAIScoresEvery + 1;
    // A tournament of 300 s with a round every 10 s allows at most 31 rounds.
    rounds = std::min(rounds, most);
    // A win goes through even when no round is due or a catch-up is blocked; without a win,
    // blocked rounds are left for a later call.
    if ((rounds > 0 && !catchUpBlocked()) || addition > 0)
        return updateScores(addition, rounds > 0 ? rounds : 1, t, rebuild);
    if (rounds > 0) eng::Log::info("TOURNAMENT SCORES ARE ALREADY UPDATING");
    m_self = selfStats(scores());
    return false;
}

// Covers the live display for a drawn number of seconds while the result is worked out. Shortly
// before that wait ends a timer runs the last round; when the countdown itself runs out, the
// status check finds the processing done and stops the tournament.
void TournamentEngine::processTournament() {
    m_panel->cancelTransitions();
    m_panel->setCountdownKind(CountdownKind::Process);
    int64_t wait = m_game.random().range(kProcessingLow, kProcessingHigh);
    setCountdown(now() + wait, wait);
    m_panel->setCountdownText("--:--");
    auto& timers = m_game.engine().timers();
    // A timer left from an earlier call would add a second last round.
    if (m_processingRound) timers.cancel(m_processingRound);
    // Tied to the panel's base node when there is one; clearCountdown also cancels the timer when
    // the countdown is given up.
    eng::NodeRef owner = m_panel->base() ? m_panel->base()->ref() : eng::NodeRef{};
    m_processingRound = timers.after(
        static_cast<double>(wait) * 1000 - kProcessingRoundLeadMs,
        [this] {
            m_processingRound = {};
            if (catchUpBlocked()) {
                eng::Log::info("TOURNAMENT SCORES ARE ALREADY UPDATING");
                return;
            }
            // The last round for the simulated players, stamped at the end.
            if (updateScores(0, 1, recordNumber("endTime", now()))) m_panel->updateLiveDisplay();
        },
        owner);
    m_panel->lockOverlay();
}

void TournamentEngine::checkBetAmount() {
    int64_t bet = storeBet();
    if (bet == m_displayedBet) return;
    m_displayedBet = bet;
    m_panel->updateLiveDisplay();
}

int64_t TournamentEngine::prizeFor(int place) const {
    return prizeForPlace(place, numOfPlayers(), m_settings.winMultiplier);
}

// The prize and the record live in two files, saved one after the other. The game store is saved first,
// with the prize pending under an id made of the machine and the tournament's start; the tournament
// store is saved "finished" (or waiting for the next one) only after that. A crash before the first save
// leaves no prize and the tournament still running: it ends again at the next status check. A crash
// between the two leaves the prize pending (the next start shows the overlay that pays it) and the
// tournament still running: when it ends again, the same id is found in the journal and the prize is
// not booked twice. After the second save the record is finished and the prize pending or paid.
TournamentEngine::BookedPrize TournamentEngine::bookPrize(int place, int64_t prize, int64_t endTime) {
    BookedPrize out{place, prize, {}};
    CreditJournal& journal = m_game.store().journal();
    // The start time makes the id differ between tournaments of one machine: alpha with a start at
    // 1000 gives tournament:alpha:1000. The record must therefore still be the ended one when this
    // runs.
    const std::string id = "tournament:" + m_machineName + ":" + std::to_string(recordNumber("startTime", 0));
    // No prize by the places as they stand now; one booked before a crash is still the player's (the
    // places it was booked with are the ones the player saw).
    if (prize <= 0) {
        std::optional<GrantEntry> booked = journal.isPending(id) ? journal.find(id) : std::nullopt;
        if (!booked) return out;
        prize = booked->amount; // found pending below
    }
    nlohmann::ordered_json info{{"rank", place}, {"endTime", endTimeText(endTime)}};
    switch (journal.grant(grant::kTournament, prize, id, std::move(info))) {
    case CreditJournal::Granted::New:
        out.grantId = id;
        break;
    case CreditJournal::Granted::Pending:
        // The amount and the place of the first booking win over those worked out now, so the
        // overlay shows what will be paid.
        if (std::optional<GrantEntry> e = journal.find(id)) {
            out.grantId = id;
            out.prize = e->amount;
            out.place = static_cast<int>(e->info.value("rank", static_cast<int64_t>(place)));
        }
        break;
    // The prize has to become 0 here because the id stays empty: the overlay books a new credit
    // for winnings that come without an id.
    case CreditJournal::Granted::Applied:
    case CreditJournal::Granted::Refused:
        out.prize = 0; // paid already (or nothing to pay): the overlay shows the place only
        break;
    }
    if (!out.grantId.empty()) journal.claim(out.grantId);
    return out;
}

void TournamentEngine::openEndOverlay(int place, int64_t prize, int64_t endTime, Completion done,
                                      const std::string& grantId) {
    OverlayWrapOptions o;
    o.fadeBackground = true;
    o.isModal = true;
    o.params = Value::record({{"endedWhileClosed", true},
                              {"endTime", endTimeText(endTime)},
                              {"rank", place},
                              {"totalWinnings", prize},
                              {"grantId", grantId},
                              {"onComplete", continuationValue([done] { done(); })}});
    // When the overlay cannot be shown the caller still goes on; a booked prize stays pending in
    // the journal, since the overlay is what pays it.
    if (!m_game.showOverlay(OverlayTournamentEnd::kName, std::move(o))) done();
}

void TournamentEngine::closeEndOverlay() {
    // Hides the end overlay but leaves any other overlay alone. Hiding makes it pay its prize, so
    // a new tournament starting over it loses nothing.
    if (m_game.currentOverlay() != OverlayTournamentEnd::kName) return;
    HideOptions h;
    h.effect = eng::Effect::Fade;
    m_game.hideOverlay(h);
}

// --- What the variants share -----------------------------------------------------------------------------

bool TournamentEngine::resetIfStale() {
    std::string s = status();
    bool known = s == "waiting" || s == "running" || s == "finished";
    // The versions are compared with a tiny tolerance because they are fractions such as 1.1. A
    // true answer means a new spin target is already set and the caller has nothing more to do.
    if (known && std::fabs(m_game.tournamentStore().version() - m_rulesVersion) <= 1e-9) return false;
    resetTournament();
    setSpinTarget(m_settings.spinsBeforeAvail);
    return true;
}

void TournamentEngine::checkRunning(Completion done) {
    if (now() >= recordNumber("endTime")) {
        // After the end there are three cases: no live display means nobody saw it and the
        // tournament stops at once; a finished processing phase stops it as seen; a live display
        // still before or within that phase just waits for its countdown.
        bool processed = m_panel->liveUp() && m_panel->processingUp() &&
                         m_panel->countdownKind() == CountdownKind::Process && countdownRunOut();
        if (!m_panel->liveUp() || processed) return stopTournament(done);
    } else if (!m_panel->liveUp()) {
        resumeTournament();
    } else {
        checkBetAmount();
    }
    done();
}

// Expects the record to hold the start, the end, the entry index and the score list already, from
// setNextTournament or an opt-in.
void TournamentEngine::startTournament() {
    closeEndOverlay();
    json* rec = record();
    if (!rec) return;
    int64_t bet = storeBet();
    (*rec)["status"] = "running";
    (*rec)["betAmount"] = bet;
    m_displayedBet = bet;
    (*rec)["lastUpdate"] = recordNumber("startTime", now());
    save();
    int place = static_cast<int>(recordNumber("userEnrolledIndex", 1));
    m_rememberedPlace = place;
    // The entry index serves as the first place with a score of 0, until updateScores below puts
    // in the real standing.
    m_self = {place, 0};
    setCountdown(recordNumber("endTime"), m_settings.tournamentTime);
    if (updateScores(0, 1)) {
        m_panel->liveDisplay();
        m_panel->updateLiveDisplay();
    }
}

void TournamentEngine::stopUnseen(Completion done) {
    int64_t end = recordNumber("endTime", now());
    m_displayedBet = storeBet();
    // Catches up to the end of the tournament, not to the present, so no rounds are added for the
    // time after it.
    checkScoreUpdate(0, end);
    SelfStats final = selfStats(scores());
    m_self = final;
    BookedPrize booked = bookPrize(final.place, prizeFor(final.place), end);
    bool showOverlay = autoShow() || final.place <= 3 || booked.prize > 0;
    // Replaces the record, so the scores, the number of players and the start time must have been
    // used before; it also saves, which has to come after the prize was booked.
    setSpinTarget(m_settings.spinsAfterMissedAvail);
    reportStop(final.place, booked, showOverlay, end, std::move(done));
}

void TournamentEngine::reportStop(int place, const BookedPrize& booked, bool showOverlay, int64_t endTime,
                                  Completion done) {
    // The logged place is the one that stands now. The overlay gets the booked place, which can
    // differ when the prize was booked by an earlier run.
    m_game.logEvent("Tournament:User Rank", Value(place));
    if (showOverlay)
        openEndOverlay(booked.place, booked.prize, endTime, std::move(done), booked.grantId);
    else
        done();
}

// --- State ----------------------------------------------------------------------------------------------

bool TournamentEngine::countdownRunOut() const { return !m_countdownTarget || now() >= *m_countdownTarget; }

// Taking the seconds as well keeps the first frame from counting as a new second: with 24 set,
// onCountdownSecond first runs at 23.
void TournamentEngine::setCountdown(int64_t target, int64_t secondsLeft) {
    m_countdownTarget = target;
    m_secondsLeft = secondsLeft;
}

void TournamentEngine::clearCountdown() {
    m_countdownTarget.reset();
    // Without this the last round of a processing phase that was given up would still change the
    // scores.
    if (m_processingRound) m_game.engine().timers().cancel(m_processingRound);
    m_processingRound = {};
}

// Null without a machine name or an object under it. The pointer leads into the store's own data,
// where adding a machine or resetting the store can move or remove the record, so fetch it again
// after such calls.
json* TournamentEngine::record() {
    if (m_machineName.empty()) return nullptr;
    json& all = m_game.tournamentStore().tournaments();
    auto it = all.find(m_machineName);
    if (it == all.end() || !it->is_object()) return nullptr;
    return &*it;
}

const json* TournamentEngine::record() const { return const_cast<TournamentEngine*>(this)->record(); }

std::string TournamentEngine::status() const {
    const json* rec = record();
    if (!rec) return {};
    auto it = rec->find("status");
    return it != rec->end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Gives the default for a missing field, for text and for numbers out of range, and rounds down
// otherwise: 12.9 gives 12, the text "12" and 1e300 give the default.
int64_t TournamentEngine::recordNumber(const char* key, int64_t def) const {
    const json* rec = record();
    if (!rec) return def;
    auto it = rec->find(key);
    if (it == rec->end() || !it->is_number()) return def;
    // A damaged store may hold anything a double can: only whole numbers a double keeps exactly count.
    double v = std::floor(it->get<double>());
    if (!std::isfinite(v) || std::fabs(v) > 9007199254740992.0) return def;
    return static_cast<int64_t>(v);
}

// A field of the wrong type also counts as present; recordNumber then answers with its default, so
// callers must be ready for that.
bool TournamentEngine::recordHas(const char* key) const {
    const json* rec = record();
    if (!rec) return false;
    auto it = rec->find(key);
    return it != rec->end() && !it->is_null();
}

int64_t TournamentEngine::numOfPlayers() const {
    int64_t n = recordNumber("numOfPlayers", 0);
    // Falls back to the length of the score list when the saved number is missing or not above 0.
    if (n > 0) return n;
    const json* rec = record();
    return rec && rec->contains("scores") && (*rec)["scores"].is_array()
               ? static_cast<int64_t>((*rec)["scores"].size())
               : 0;
}

std::vector<ScoreEntry> TournamentEngine::scores() const {
    const json* rec = record();
    if (!rec) return {};
    auto it = rec->find("scores");
    return it == rec->end() ? std::vector<ScoreEntry>{} : scoresFromJson(*it);
}

bool TournamentEngine::autoShow() const { return m_game.tournamentStore().autoShow(); }
int64_t TournamentEngine::now() const { return m_game.appNow(); }
bool TournamentEngine::userIdle() const { return m_game.vars().flag("userIdle"); }
int64_t TournamentEngine::storeBet() const { return m_game.store().betAmount(); }
void TournamentEngine::save() { m_game.tournamentStore().save(); }

int64_t TournamentEngine::draw(const DrawRange& range) {
    return m_game.random().range(range.low, range.high);
}

void TournamentEngine::reportRuntimeError(const std::string& message) {
    eng::Log::error("Runtime error: " + message);
}

std::string TournamentEngine::endTimeText(int64_t appSeconds) {
    // App-clock seconds already hold the local calendar time, so they are read without a zone.
    std::time_t t = static_cast<std::time_t>(appSeconds);
    std::tm tm{};
    // A local time conversion would add the zone a second time. In the C locale, 0 gives 01/01/70
    // 12:00AM.
    gmtime_r(&t, &tm);
    char buf[64];
    size_t n = std::strftime(buf, sizeof buf, "%x %I:%M%p", &tm);
    return std::string(buf, n);
}

} // namespace vm
