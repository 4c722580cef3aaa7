// The after-spin sequence of the machine scene: everything between a paid-out spin and the machine
// being ready again. Its steps run in order; a step that waits for someone (the menu, the level-up
// overlay, the tournament, the free-spin overlays, the out-of-credits question) hands them a one-shot
// continuation and the sequence goes on when it is called. The step running now is the app-wide
// afterSpinIndex, so a rebuilt scene (the way back from the bonus machine) starts where the game
// expects: every way out of the middle of the sequence first sets it to 0.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

#include "engine/Engine.h"
#include "engine/anim/Tweens.h"
#include "engine/core/Log.h"
#include "engine/display/Objects.h"
#include "game/app/game.h"
#include "game/hud/hudEvents.h"
#include "game/hud/scripts/levelEvents.h"
#include "game/machine/machineButton.h"
#include "game/machine/overlayBonusWinnings.h"
#include "game/machine/sceneMachine.h"
#include "game/services/utilityNetworkCalls.h"
#include "game/store/freeSpinRun.h"
#include "game/store/storeTable.h"
#include "game/toolkit/utilityAudio.h"
#include "game/toolkit/utilityParticleEmitter.h"
#include "game/tournaments/tournamentEvents.h"

namespace vm {

namespace {
constexpr const char* kDigitFolder = "slots/images/overlay/freespins/";
constexpr const char* kFreeSpinPicture = "slots/images/bonuses/freespins.png";
constexpr const char* kFreeSpinButton = "slots/images/bottomBar/free-spins.png";
constexpr double kDigitsShowMs = 1000, kDigitsFadeMs = 500;
constexpr double kFreeSpinPictureFadeMs = 1000;
constexpr double kAutoSpinPauseMs = 1000;
constexpr int64_t kRankEvery = 15, kRankEveryInAutoSpin = 30;
constexpr int64_t kReturnReportEvery = 100;
constexpr float kScreenCentreX = 640, kScreenCentreY = 360;
} // namespace

int SceneMachine::afterSpinStep() const { return m_game.vars().integer("afterSpinIndex", 0); }

void SceneMachine::later(double ms, std::function<void()> fn) {
    if (m_sceneTimers.size() >= 32)
        std::erase_if(m_sceneTimers, [this](eng::TimerId t) { return !timers().isActive(t); });
    m_sceneTimers.push_back(timers().after(std::max(ms, 0.0), std::move(fn), m_background));
}

void SceneMachine::afterSpin() { advance(); }

void SceneMachine::advance(std::optional<int> from) {
    eng::Values& vars = m_game.vars();
    const int step = from.value_or(afterSpinStep()) + 1;
    vars.set("afterSpinIndex", step);
    vars.erase("menuOnComplete");
    if (step > kAfterSpinSteps) {
        endSequence();
        return;
    }
    runStep(step);
}

std::function<void()> SceneMachine::advancer() {
    const int step = afterSpinStep();
    const uint64_t serial = m_spinSerial;
    return Completion(m_alive.guard([this, step, serial] {
        // A new spin or a fresh start of the sequence has taken over; this wait is over.
        if (afterSpinStep() != step || m_spinSerial != serial) return;
        advance();
    }));
}

// Each step goes on by advance(), at once or when whoever it waits for hands back.
const SceneMachine::AfterSpinStep SceneMachine::kAfterSpin[] = {
    {"cleanUp", &SceneMachine::cleanUpStep},           {"menu", &SceneMachine::menuStep},
    {"levelUp", &SceneMachine::levelUpStep},           {"tournament", &SceneMachine::tournamentStep},
    {"bonusGame", &SceneMachine::bonusGameStep},       {"freeSpins", &SceneMachine::freeSpinsStep},
    {"outOfCredits", &SceneMachine::outOfCreditsStep}, {"autoSpin", &SceneMachine::autoSpinStep},
};

void SceneMachine::runStep(int step) {
    static_assert(std::size(kAfterSpin) == kAfterSpinSteps);
    // A step number from before the first (a damaged afterSpinIndex) moves on towards it.
    if (step < 1) {
        advance();
        return;
    }
    if (step > kAfterSpinSteps) {
        endSequence();
        return;
    }
    // Through a reference: GCC's bounds sanitizer misreads the index of a member-function call made
    // straight on the array element.
    const AfterSpinStep& row = kAfterSpin[step - 1];
    (this->*row.run)();
}

void SceneMachine::endSequence() {
    eng::Values& vars = m_game.vars();
    hud::enable(m_game.bus());
    enableButtons();
    vars.set("userIdle", true);
    vars.set("afterSpinIndex", 0);
    vars.erase("menuOnComplete");
    m_mods.particles.start("partMachine");
}

// --- 1: clean-up ------------------------------------------------------------------------------------------

void SceneMachine::cleanUpStep() {
    eng::Values& vars = m_game.vars();
    StoreTable& store = m_game.store();
    const int64_t spins = store.stat("spins");
    if (spins % (vars.flag("autoSpin") ? kRankEveryInAutoSpin : kRankEvery) == 0)
        m_game.network().currentRank(store.score());
    // The tournament's turn comes later and still needs the spin's win.
    m_sequenceWin = m_spinWin;
    m_payoutRunning = false;
    m_spinWin = 0;
    m_mods.audio.stop(kWinSoundChannel);
    endStickyWilds();
    hud::updateScore(m_game.bus());
    reportReturn();
    const double delay = vars.number("afterSpinDelay", 0);
    vars.set("afterSpinDelay", 0);
    later(delay, advancer());
}

void SceneMachine::reportReturn() {
    StoreTable& store = m_game.store();
    const double spins = store.machineStat("spinsPerMachine", m_machineName);
    const double bets = store.machineStat("betsPerMachine", m_machineName);
    if (spins > 0 && std::fmod(spins, kReturnReportEvery) == 0 && bets > 0) {
        const double wins = store.machineStat("winningsPerMachine", m_machineName);
        const double rtp = wins / bets * 100;
        m_game.print({"RTP:", std::round(rtp * 100) / 100, "%"});
        m_game.print({"SPINS:", spins});
        m_game.print({"BET AMOUNT:", bets});
        m_game.print({"WINNINGS:", wins});
        m_game.logEvent("Machines:RTP", rtp);
        // Each report covers the spins since the one before.
        store.setMachineStat("winningsPerMachine", m_machineName, 0);
        store.setMachineStat("betsPerMachine", m_machineName, 0);
        saveStore();
    }
    m_gcHeld = false;
    collectGarbage();
}

// --- 2: the menu ------------------------------------------------------------------------------------------

void SceneMachine::menuStep() {
    hud::disable(m_game.bus());
    if (m_game.vars().flag("menuOverlay")) {
        // The menu family calls this when its last screen closes.
        m_game.vars().set("menuOnComplete", advancer());
        return;
    }
    advance();
}

// --- 3 and 4: the level and the tournament ----------------------------------------------------------------

void SceneMachine::levelUpStep() {
    // Without the level logic nobody would call back: the spin goes on.
    if (!level::listening(m_game.bus())) {
        advance();
        return;
    }
    level::checkLevelUp(m_game.bus(), advancer());
}

void SceneMachine::tournamentStep() {
    if (!tournament::listening(m_game.bus())) {
        advance();
        return;
    }
    tournament::spinEnded(m_game.bus(), m_sequenceWin, advancer());
}

// --- 5: the bonus game ------------------------------------------------------------------------------------

void SceneMachine::bonusGameStep() {
    eng::Values& vars = m_game.vars();
    StoreTable& store = m_game.store();
    if (m_scatterBonus >= 3) {
        vars.set("afterSpinIndex", 0);
        disableAutoSpin();
        if (openBonusGame()) return; // the bonus game takes over
        // No bonus game to go to (the overlay said so in the log): the spin goes on without it.
        advance(5);
        return;
    }
    if (!m_bonusMachine) {
        advance();
        return;
    }
    const int left = countVar("bonusFreeSpins").value_or(0);
    if (left > 0) {
        // The spin is counted, and saved as played, when its reels start.
        vars.set("bonusFreeSpins", left - 1);
        m_freeSpinTaken = true;
        m_game.print({"BONUS FREE SPIN: " + std::to_string(left - 1) + " left"});
        if (m_lines) m_lines->stop();
        showLargeDigits(left, [this] { startSpin(); });
        return;
    }
    // Every coin of the bonus game is in the balance already; the store forgets the bonus game as its
    // winnings show, and keeps an ordinary run of the machine it came from.
    FreeSpinRun::endBonusGame(store, bonusOrigin());
    saveStore();
    m_game.print({"BONUS GAME WON: " + std::to_string(std::llround(m_bonusTotal))});
    OverlayWrapOptions o = modalOverlay(eng::Effect::ZoomInOutFade);
    o.params.set("winAmount", m_bonusTotal);
    o.params.set("returnBackground", m_background);
    // Without its winnings screen the bonus game still ends where it began.
    if (!m_game.showOverlay("overlayBonusWinnings", std::move(o)))
        OverlayBonusWinnings::goBack(m_game, m_background);
}

// --- 6: free spins ----------------------------------------------------------------------------------------

void SceneMachine::freeSpinsStep() {
    eng::Values& vars = m_game.vars();
    StoreTable& store = m_game.store();
    const std::optional<int> left = countVar("freeSpins");
    // The bonus machine keeps a run of the machine it came from for the way back.
    if (!left || m_bonusMachine) {
        advance();
        return;
    }
    if (vars.flag("freeSpinsFromBonusesMenu")) {
        vars.set("oldBetAmount", store.betAmount());
        vars.erase("freeSpinsFromBonusesMenu");
        keepFreeSpinRun();
        if (auto bet = m_ladder.at(kBoughtFreeSpinStep)) setBet(*bet);
        saveStore();
        tournament::checkStatus(m_game.bus());
    }
    if (!m_freeSpinImage) beginFreeSpinLook();
    if (*left > 0) {
        // The spin is counted, and saved as played, when its reels start: a quit during the digits
        // leaves it to play.
        vars.set("freeSpins", *left - 1);
        m_freeSpinTaken = true;
        m_game.print({"FREE SPIN: " + std::to_string(*left - 1) + " left"});
        if (m_lines) m_lines->stop();
        // Free: no bet is taken, no diamonds are earned for the spin and no wilds are placed.
        showLargeDigits(*left, [this] { startSpin(); });
        return;
    }
    OverlayWrapOptions o = modalOverlay(eng::Effect::ZoomInOutFade);
    o.params.set("winAmount", m_freeSpinTotal);
    auto next = advancer();
    o.params.set("onComplete", continuationValue(m_alive.guard([this, next] { endFreeSpinRun(next); })));
    if (!m_game.showOverlay("overlayFreeSpinsWinnings", std::move(o))) endFreeSpinRun(next);
}

void SceneMachine::beginFreeSpinLook() {
    auto picture = std::make_unique<eng::Image>(kFreeSpinPicture);
    picture->setAnchor(0, 0);
    picture->setPosition(0, 0);
    picture->setAlpha(0);
    picture->setName("freeSpinPicture");
    // Above the machine's background, below everything else.
    int index = 0;
    if (auto* bg = m_background.get()) index = view().indexOf(*bg) + 1;
    eng::DisplayObject& shown = view().insert(std::move(picture), index);
    m_freeSpinImage = shown.ref();
    m_mods.particles.start("partFreeSpins");
    hud::disable(m_game.bus());
    eng::TweenOptions fade;
    fade.timeMs = kFreeSpinPictureFadeMs;
    fade.onComplete = m_alive.guard([this] {
        if (MachineButton* spin = button("spinButton")) {
            spin->showPicture(kFreeSpinButton);
            spin->setBonusButton(true);
            spin->setLocked(true);
        }
        m_mods.particles.stop("partFreeSpins");
        m_mods.particles.start("partFreeSpinsRunning");
    });
    m_game.engine().tweens().to(shown, {{"alpha", 1}}, fade);
}

void SceneMachine::endFreeSpinRun(std::function<void()> next) {
    eng::Values& vars = m_game.vars();
    vars.set("freeSpinsWinnings", 0);
    vars.erase("freeSpins");
    m_freeSpinTotal = 0;
    // The run leaves the store in the save that gives the player's bet back.
    FreeSpinRun::drop(m_game.store(), m_machineName);
    if (const int64_t* old = vars.find<int64_t>("oldBetAmount")) {
        setBet(*old);
        vars.erase("oldBetAmount");
        vars.erase("freeSpinsFromBonusesMenu");
        tournament::checkStatus(m_game.bus());
    } else {
        saveStore();
    }
    showBetLock();
    if (MachineButton* spin = button("spinButton")) {
        if (vars.flag("autoSpin") && spin->hasAutoSpinImage())
            spin->showAutoSpin();
        else
            spin->showDefault();
        spin->setBonusButton(false);
        spin->setLocked(false);
    }
    m_mods.particles.stop("partFreeSpinsRunning");
    eng::DisplayObject* picture = m_freeSpinImage.get();
    if (!picture) {
        next();
        return;
    }
    eng::TweenOptions fade;
    fade.timeMs = kFreeSpinPictureFadeMs;
    eng::NodeRef ref = m_freeSpinImage;
    fade.onComplete = [ref, next] {
        if (auto* p = ref.get()) p->removeSelf();
        next();
    };
    m_freeSpinImage = {};
    m_game.engine().tweens().to(*picture, {{"alpha", 0}}, fade);
}

bool SceneMachine::betLocked() const { return m_bonusMachine || countVar("freeSpins").has_value(); }

bool SceneMachine::changesBet(const std::string& id) {
    return id == "betRaiseButton" || id == "betLowerButton" || id == "bonusesButton";
}

void SceneMachine::showBetLock() {
    const bool locked = betLocked();
    const bool dimmed = locked || m_game.vars().flag("areReelsSpinning");
    for (auto& [id, b] : m_buttons)
        if (changesBet(id)) {
            b->setEnabled(!locked);
            b->setAlpha(dimmed ? 0.5f : 1.f);
        }
}

void SceneMachine::keepFreeSpinRun(int64_t booked) {
    const eng::Values& vars = m_game.vars();
    StoreTable& store = m_game.store();
    const int taken = m_freeSpinTaken ? 1 : 0;
    if (m_bonusMachine) {
        const std::optional<int> left = countVar("bonusFreeSpins");
        if (left) keepBonusGame(std::max(*left, 0) + taken, std::llround(m_bonusTotal));
        return;
    }
    const std::optional<int> left = countVar("freeSpins");
    if (!left) return;
    FreeSpinRun run;
    run.bet = store.betAmount();
    run.freeSpins = std::max(*left, 0) + taken;
    run.winnings = std::llround(m_freeSpinTotal) + booked;
    // A bought run plays at its own step of the ladder from the first spin on, and gives the
    // player's bet back at its end, even when the switch to its bet has not happened yet.
    const int64_t* old = vars.find<int64_t>("oldBetAmount");
    if (old || vars.flag("freeSpinsFromBonusesMenu")) {
        run.betToRestore = old ? *old : store.betAmount();
        if (auto bet = m_ladder.at(kBoughtFreeSpinStep)) run.bet = *bet;
    }
    run.keep(store, m_machineName);
}

std::string SceneMachine::bonusOrigin() const {
    return m_bonusMachine ? m_game.vars().text("machineName", m_machineName) : m_machineName;
}

void SceneMachine::keepBonusGame(int64_t spinsLeft, int64_t won) {
    StoreTable& store = m_game.store();
    const std::string origin = bonusOrigin();
    std::optional<FreeSpinRun> run = FreeSpinRun::load(store, origin);
    if (!run) {
        run = FreeSpinRun{};
        run->ordinaryRun = false;
        run->bet = store.betAmount();
    }
    run->bonusFreeSpins = spinsLeft;
    run->bonusWinnings = won;
    run->keep(store, origin);
}

bool SceneMachine::resumeFreeSpinRun() {
    if (m_bonusMachine || m_fromBonusMachine || countVar("freeSpins")) return false;
    StoreTable& store = m_game.store();
    // The load checked the run, but every module writes the store; the run is checked again before it plays.
    std::string why;
    std::optional<FreeSpinRun> run = FreeSpinRun::load(store, m_machineName, &why);
    auto onLadder = [this](int64_t bet) { return m_ladder.empty() || m_ladder.indexOf(bet) > 0; };
    if (run) {
        const int64_t offLadder = !onLadder(run->bet) ? run->bet : run->betToRestore.value_or(run->bet);
        if (!onLadder(offLadder))
            why = "the bet " + std::to_string(offLadder) + " is no step of the bet ladder";
    }
    if (!why.empty()) {
        eng::Log::error(std::string(FreeSpinRun::kField) + "." + m_machineName + ": " + why +
                        "; the saved run is dropped");
        FreeSpinRun::drop(store, m_machineName);
        saveStore();
        return false;
    }
    if (!run) return false;
    eng::Values& vars = m_game.vars();
    if (run->bonusGame()) return resumeBonusGame(*run);
    vars.set("freeSpins", 0);
    m_freeSpinTotal = static_cast<double>(run->winnings);
    vars.set("freeSpinsWinnings", m_freeSpinTotal);
    vars.erase("freeSpinsFromBonusesMenu");
    if (run->betToRestore)
        vars.set("oldBetAmount", *run->betToRestore);
    else
        vars.erase("oldBetAmount");
    vars.set("afterSpinIndex", 0);
    m_game.print({"FREE SPINS RESUMED: " + std::to_string(run->freeSpins) + " left, " +
                  std::to_string(run->winnings) + " won so far"});
    if (store.betAmount() != run->bet) {
        setBet(run->bet);
        tournament::checkStatus(m_game.bus());
    }
    showBetLock();
    // The grant overlay shows what is left, as for any grant; a run that had played its last spin goes
    // straight on to its winnings.
    if (run->freeSpins > 0)
        openFreeSpins(static_cast<int>(run->freeSpins), m_alive.guard([this] { afterSpin(); }));
    else
        afterSpin();
    return true;
}

bool SceneMachine::resumeBonusGame(const FreeSpinRun& run) {
    eng::Values& vars = m_game.vars();
    if (run.ordinaryRun) {
        vars.set("freeSpins", static_cast<int>(run.freeSpins));
        m_freeSpinTotal = static_cast<double>(run.winnings);
        vars.set("freeSpinsWinnings", m_freeSpinTotal);
        if (run.betToRestore)
            vars.set("oldBetAmount", *run.betToRestore);
        else
            vars.erase("oldBetAmount");
    }
    vars.erase("freeSpinsFromBonusesMenu");
    vars.set("afterSpinIndex", 0);
    m_game.print({"BONUS GAME RESUMED: " + std::to_string(run.bonusFreeSpins) + " left, " +
                  std::to_string(*run.bonusWinnings) + " won so far"});
    if (m_game.store().betAmount() != run.bet) {
        setBet(run.bet);
        tournament::checkStatus(m_game.bus());
    }
    showBetLock();
    disableButtons();
    return openBonusGame(static_cast<int>(run.bonusFreeSpins), true);
}

void SceneMachine::showLargeDigits(int count, std::function<void()> faded) {
    if (auto* old = m_largeDigits.get()) old->removeSelf();
    auto& row = view().add<eng::Group>();
    row.setName("largeDigits");
    float x = 0;
    for (char c : std::to_string(std::max(count, 0))) {
        auto& digit = row.add<eng::Image>(std::string(kDigitFolder) + c + ".png");
        digit.setAnchor(0, 0.5f);
        digit.setPosition(x, 0);
        x += digit.width();
    }
    row.setPosition(kScreenCentreX - x / 2, kScreenCentreY - 30);
    m_largeDigits = row.ref();
    eng::TweenOptions fade;
    fade.delayMs = kDigitsShowMs;
    fade.timeMs = kDigitsFadeMs;
    eng::NodeRef ref = row.ref();
    const int step = afterSpinStep();
    const uint64_t serial = m_spinSerial;
    fade.onComplete = [this, ref, step, serial, faded] {
        if (auto* r = ref.get()) r->removeSelf();
        if (afterSpinStep() == step && m_spinSerial == serial) faded();
    };
    m_game.engine().tweens().to(row, {{"alpha", 0}}, fade);
}

// --- 7 and 8: credits and auto spin -----------------------------------------------------------------------

void SceneMachine::outOfCreditsStep() {
    if (m_game.store().score() == 0) {
        outOfCredits(advancer());
        return;
    }
    advance();
}

void SceneMachine::autoSpinStep() {
    eng::Values& vars = m_game.vars();
    vars.set("areReelsSpinning", false);
    if (!vars.flag("autoSpin")) {
        advance();
        return;
    }
    const uint64_t serial = m_spinSerial;
    later(kAutoSpinPauseMs, [this, serial] {
        // A tap during the pause started a spin of its own, or the sequence was started afresh.
        if (m_spinSerial != serial || afterSpinStep() != kAfterSpinSteps) return;
        // Auto spin was stopped during the pause (a bet or menu button): the machine goes idle
        // rather than staying dimmed.
        if (!m_game.vars().flag("autoSpin")) {
            advance();
            return;
        }
        handleButton("spinButton", eng::TouchPhase::Ended, true);
        StoreTable& store = m_game.store();
        store.setStat("autoSpinsPerSession", store.stat("autoSpinsPerSession") + 1);
        saveStore();
    });
}

} // namespace vm
