/*
 * Runs the slot machine screen: it builds the reels and controls, takes taps and carries a spin
 * from charge to payout. A tap goes through handleButton and spinButton to startSpin; the reel
 * callbacks count scatters and evaluate each set, and the last set to stop calls runPayout. There
 * bookWin records the win in the journal before creditWin counts it up and finishCount pays it,
 * after which the sequence goes on to afterSpin. Game variables such as areReelsSpinning, userIdle
 * and autoSpin hold the state that other parts read too.
 */
#include "game/machine/sceneMachine.h"

#include <algorithm>
#include <cmath>

#include "engine/Engine.h"
#include "engine/anim/Tweens.h"
#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/display/Assets.h"
#include "engine/media/Particles.h"
#include "engine/ui/Alerts.h"
#include "game/app/game.h"
#include "game/app/utilities.h"
#include "game/configs/configFonts.h"
#include "game/configs/configMain.h"
#include "game/core/sceneParams.h"
#include "game/hud/hudEvents.h"
#include "game/hud/scripts/levelEvents.h"
#include "game/machine/countdownBadge.h"
#include "game/machine/machineButton.h"
#include "game/machine/restoredGrants.h"
#include "game/machine/spinCharge.h"
#include "game/services/adEvents.h"
#include "game/slots/scriptPayouts.h"
#include "game/slots/scriptReels.h"
#include "game/slots/view/reelsDriver.h"
#include "game/store/freeSpinRun.h"
#include "game/store/storeTable.h"
#include "game/toolkit/utilityAudio.h"
#include "game/toolkit/utilityFitText.h"
#include "game/toolkit/utilityNumToImg.h"
#include "game/toolkit/utilityParticleEmitter.h"
#include "game/tournaments/tournamentEvents.h"
#include "game/tournaments/tournamentSpinEntry.h"

namespace vm {

namespace {
constexpr const char* kBottomBar = "slots/images/bottomBar/";
constexpr const char* kParticles = "slots/images/particles/";
constexpr float kScreenW = 1280, kScreenH = 720;
// winText() and betText() return references, so they need a string that outlives the call when
// their text node is gone.
const std::string kEmpty;

// How long a win counts up, by its size in bets.
double countingTimeMs(double ratio) {
    struct Tier {
        double multiplier, ms;
    };
    // The tiers must rise, because the last one reached wins: a win of 4 bets counts for 2000 ms,
    // one of 20 bets for 5000 ms.
    static constexpr Tier kTiers[] = {{0, 1000}, {3, 2000}, {5, 3000}, {15, 5000}};
    double ms = kTiers[0].ms;
    for (const Tier& t : kTiers)
        if (t.multiplier <= ratio) ms = t.ms;
    return ms;
}

// The timing of the diamonds a diamond symbol pays.
struct FlightTiming {
    double delayMs, upPauseMs, upSpeedMs, speedMs;
};
// The four times add up to 900 ms; payDiamonds adds 100 and has the after-spin sequence wait 1000
// ms.
constexpr FlightTiming kDiamondFlight{75, 75, 200, 550};
} // namespace

SceneMachine::SceneMachine(Game& game) : m_game(game), m_mods(machineModules(game)) {}

// The engine may free the scene after the game is gone; hide and destroy have released everything.
SceneMachine::~SceneMachine() = default;

eng::Timers& SceneMachine::timers() { return m_game.engine().timers(); }

void SceneMachine::saveStore() { m_game.store().save(); }

// Works for any timed power-up, not just the doubling ones; spinButton asks it about extraWilds.
// At the very moment of the end time the power-up no longer counts.
bool SceneMachine::doubleActive(const char* powerUp) const {
    return m_game.store().bonusEnd(powerUp) > m_game.appNow();
}

// The variable may have been stored as any of three number types, and each lookup is for one exact
// type. An absent variable gives none rather than 0, which lets callers tell "no run" from "a run
// with no spins left".
std::optional<int> SceneMachine::countVar(const char* name) const {
    const eng::Values& v = m_game.vars();
    if (const int* n = v.find<int>(name)) return *n;
    if (const double* d = v.find<double>(name)) return static_cast<int>(*d);
    if (const int64_t* l = v.find<int64_t>(name)) return static_cast<int>(*l);
    return std::nullopt;
}

// Takes the 1-based index used by the reel events, so index 1 reads m_handles[0]. Once hide() has
// emptied m_handles the answer is null, which callers must expect.
ReelSetView* SceneMachine::reelView(int machineIndex) const {
    if (machineIndex < 1 || machineIndex > static_cast<int>(m_handles.size())) return nullptr;
    return m_mods.driver.view(m_handles[machineIndex - 1]);
}

// The map holds plain pointers to buttons that belong to the group, so they are handed out only
// while the group's reference still holds.
MachineButton* SceneMachine::button(const std::string& id) const {
    auto it = m_buttons.find(id);
    if (it == m_buttons.end() || !m_buttonsGroup) return nullptr;
    return it->second;
}

const std::string& SceneMachine::winText() const {
    auto* t = m_winText.as<eng::Text>();
    return t ? t->text() : kEmpty;
}

const std::string& SceneMachine::betText() const {
    auto* t = m_betText.as<eng::Text>();
    return t ? t->text() : kEmpty;
}

// Depends on the ladder that bindMachine fills; spinButton and payDiamonds work out their diamonds
// from it.
int64_t SceneMachine::betIndex() const { return m_ladder.indexOf(m_game.store().betAmount()); }

// --- Building ------------------------------------------------------------------------------------------

void SceneMachine::create(const eng::SceneEvent& e) {
    const Value p = sceneParams(e);
    m_machineName = p["machineName"].asString("vellamire");
    m_isDLC = p["isDLC"].asBool();
    m_bonusMachine = p["bonusMachine"].asBool();
    m_fromBonusMachine = p["fromBonusMachine"].asBool();
    eng::Values& vars = m_game.vars();

    // Keeps outside pollers, such as RestoredGrants, away from a half-built screen; enableButtons
    // sets it back on an ordinary machine.
    vars.set("userIdle", false);
    m_game.store().setDebugMachine(m_machineName);
    if (m_isDLC)
        vars.set("dlcMachine", 1);
    else
        vars.erase("dlcMachine");
    // On the bonus machine the variable must go on naming the machine the player came from:
    // bindMachine reads it to choose the pay table.
    if (!m_bonusMachine) vars.set("machineName", m_machineName);

    // Takes up the total of a free-spin run that was under way before this scene was built.
    m_freeSpinTotal = vars.number("freeSpinsWinnings", 0);
    // The bonus machine goes on from what its bonus game has won so far (nothing, unless an exit cut
    // it short).
    if (m_bonusMachine)
        if (auto run = FreeSpinRun::load(m_game.store(), bonusOrigin()); run && run->bonusWinnings)
            m_bonusTotal = static_cast<double>(*run->bonusWinnings);
    auto& bg = view().add<eng::Image>("slots/themes/" + m_machineName + "/images/bg.png");
    bg.setPosition(kScreenW / 2, kScreenH / 2);
    m_background = bg.ref();

    m_machine = m_mods.library.get(m_machineName, m_isDLC);
    // Everything below dereferences m_machine. Leaving here also skips the listener, and show()
    // takes m_listening as its sign that the machine is live.
    if (!m_machine) {
        eng::Log::error("sceneMachine: machine '" + m_machineName +
                        "' cannot be loaded; the screen stays empty");
        return;
    }
    // The order counts: binding fills the bet ladder and the line-number pictures, building the
    // reel sets fills m_handles, and joinTournament passes those handles on. The line layer is
    // added after the reel groups so that it draws over them.
    bindMachine();
    buildReelSets();
    buildWinningLines();
    if (!m_bonusMachine) joinTournament();

    // Registered under kListener so that hide() can remove it by the same name.
    m_game.bus().listen(kListener, [this](const Event& ev) { return onEvent(ev); });
    m_listening = true;

    buildBottomBar();
    if (!m_bonusMachine)
        enableButtons();
    else
        showBonusControls(); // as they stay for the whole visit, from the slide in on
    // A run carried over a rebuild of the scene (the way back from the bonus machine) keeps its bet.
    showBetLock();
    // Left empty here; redrawBadges fills the group each time the live scene is shown.
    auto& badges = view().add<eng::Group>();
    badges.setName("powerUpBadges");
    m_badges = badges.ref();
    buildParticles();

    saveStore();
    // destroy() releases these three sounds by the same names, so a name changed here must change
    // there.
    m_mods.audio.loadSound("spinSound", "slots/themes/" + m_machineName + "/sounds/reelspinning.mp3");
    m_mods.audio.loadSound("reelStopSound", "slots/themes/" + m_machineName + "/sounds/reelstop.mp3");
    m_mods.audio.loadSound("winSound", "slots/sounds/winning.mp3");
}

// The pay tables of the machine played (the bonus machine pays by the machine it came from), the bet
// ladder and the pictures of the line numbers.
void SceneMachine::bindMachine() {
    eng::Values& vars = m_game.vars();
    // For a bonus machine this is the origin's name, which create() left in the variable; without
    // one it falls back to its own.
    std::string boundName = m_bonusMachine ? vars.text("machineName", m_machineName) : m_machineName;
    m_mods.payouts.bind(boundName, vars.has("dlcMachine"));
    m_ladder = BetLadder(m_game.configMain().betAmounts());
    m_mods.numToImg.createTable("payline", "slots/images/payLine");
    m_mods.payouts.checkTags(m_machine->reels, m_game.isDebug());
    m_mods.payouts.checkPayouts(m_machine->machineSetup);
}

// Gives each entry of machineSetup a display group, a reel handle and a view that draws the handle
// into the group. The reel callbacks and views hold on to this scene, so hide() has to detach and
// destroy them.
void SceneMachine::buildReelSets() {
    // Downloaded machines keep their pictures under the documents directory and built-in ones
    // among the resources, so this path and the base directory below must be chosen by the same
    // flag.
    const std::string images =
        m_isDLC ? m_machineName + "/images/reels/" : "slots/themes/" + m_machineName + "/images/reels/";
    for (int i = 1; i <= static_cast<int>(m_machine->machineSetup.size()); ++i) {
        auto& group = view().add<eng::Group>();
        group.setName("reels" + std::to_string(i));
        ReelSetOptions o;
        o.machine = m_machine;
        o.machineIndex = i;
        o.machineName = m_machineName;
        o.isDLC = m_isDLC;
        o.onColumnComplete = [this](const ColumnCompleteEvent& ev) { onColumnStopped(ev); };
        o.onComplete = [this](const SpinCompleteEvent& ev) { onSetStopped(ev); };
        int handle = m_mods.reels.setupReels(std::move(o));
        // A handle of 0 means there is no reel set to draw, so no view is attached and nothing
        // later tries to spin it.
        if (handle == 0) continue;
        m_handles.push_back(handle);
        m_setGroups.push_back(group.ref());
        ReelSetViewOptions vo;
        vo.handle = handle;
        vo.imageFolder = images;
        vo.base = m_isDLC ? eng::BaseDir::Documents : eng::BaseDir::Resource;
        vo.prewarmSymbols = m_machine->symbolCount();
        m_mods.driver.attach(group, std::move(vo));
    }
}

void SceneMachine::buildWinningLines() {
    auto& lineLayer = view().add<eng::Group>();
    lineLayer.setName("winningLineLayer");
    m_lineLayer = lineLayer.ref();
    // WinningLines gets lookups instead of pointers: each use asks reelView again, so a view
    // detached in the meantime shows up as null and not as a stale pointer.
    m_lines = std::make_unique<WinningLines>(
        m_game.engine(), m_mods.colors, m_mods.numToImg, lineLayer, [this](int i) { return reelView(i); },
        [this] {
            std::vector<ReelSetView*> out;
            for (size_t i = 1; i <= m_handles.size(); ++i)
                if (ReelSetView* v = reelView(static_cast<int>(i))) out.push_back(v);
            return out;
        },
        m_machine->winningPaylineTime);
}

// The tournament module takes the machine and its reel sets; without one these do nothing.
void SceneMachine::joinTournament() {
    // A machine without a set-up is still passed to init, which replaces what an earlier machine
    // left. The exception is the return from a bonus game, where the earlier set-up is to be kept.
    if (m_machine->tournamentSetup || !m_fromBonusMachine)
        tournament::init(m_game.bus(), m_machine, m_handles);
    else
        eng::Log::warning(
            "sceneMachine: " + m_machineName +
            " has no tournamentSetup; the tournament keeps its set-up from before the bonus game");
    tournament::checkStatus(m_game.bus());
}

void SceneMachine::buildBottomBar() {
    auto& barBg = view().add<eng::Image>(std::string(kBottomBar) + "bg.png");
    barBg.setPosition(kScreenW / 2, 575 + 0.f);
    barBg.setName("bottomBar");
    auto& group = view().add<eng::Group>();
    group.setName("buttonsGroup");
    m_buttonsGroup = group.ref();
    for (const ButtonConfig& b : m_machine->buttons) {
        // A disabled button is not created at all, so code that wants one must allow for button()
        // returning null or the map having no entry.
        if (!b.enabled) continue;
        // An absent auto-spin picture is passed as an empty string; with the folder put in front
        // it would look like a file name.
        auto& btn = group.add<MachineButton>(
            b.id, kBottomBar + b.defaultImage, kBottomBar + b.overImage,
            b.autoSpinImage.empty() ? std::string() : kBottomBar + b.autoSpinImage,
            [this](const std::string& id, eng::TouchPhase phase) { handleButton(id, phase); });
        btn.setPosition(static_cast<float>(b.x), static_cast<float>(b.y));
        m_buttons[b.id] = &btn;
    }
    const std::string font = m_game.configFonts().get("hud", 1);
    for (const TextFieldConfig& f : m_machine->textFields) {
        eng::TextStyle style{font, static_cast<float>(f.size), eng::TextAlign::Center, 0};
        auto& t = group.add<eng::Text>(f.defaultText, style);
        t.setPosition(static_cast<float>(f.x), static_cast<float>(f.y));
        t.setName(f.name);
        if (f.name == "betText") m_betText = t.ref();
        if (f.name == "winText") m_winText = t.ref();
    }
    // Comes last because boxWidth measures the finished text and both bet buttons.
    showInBox(m_betText, number_format(static_cast<double>(m_game.store().betAmount()), 0));
}

float SceneMachine::boxWidth(const std::string& field) const {
    // The plates of the bottom bar's art, less their rims.
    constexpr float kBetPlate = 112, kWinPlate = 180;
    if (field == "winText") return kWinPlate;
    // A width of 0 stands for a field that has no plate to fit.
    if (field != "betText") return 0;
    // The bet sits between its -/+ buttons, which reach over the plate's ends: it keeps clear of both.
    float width = kBetPlate;
    auto* text = m_betText.as<eng::Text>();
    auto lower = m_buttons.find("betLowerButton"), raise = m_buttons.find("betRaiseButton");
    if (text && lower != m_buttons.end() && raise != m_buttons.end()) {
        constexpr float kClear = 4;
        // Say the text is at 400, the lower button at 330 and the raise button at 462, each 40
        // wide. Then left is 354, right is 438, the nearer side leaves 38, and the bet may be 76
        // wide.
        float left = lower->second->x() + lower->second->width() / 2 + kClear;
        float right = raise->second->x() - raise->second->width() / 2 - kClear;
        // The text is centred on its position: the nearer button bounds both sides.
        float half = std::min(text->x() - left, right - text->x());
        // Buttons that already reach the text's centre leave no usable width, so the plate's width
        // stays in force.
        if (half > 0) width = std::min(width, 2 * half);
    }
    return width;
}

void SceneMachine::showInBox(const eng::NodeRef& node, const std::string& text) {
    auto* t = node.as<eng::Text>();
    if (!t) return;
    t->setText(text);
    // The fit is given the size from the configuration, not the current one, so a long number that
    // was shrunk does not leave the next short one small.
    for (const TextFieldConfig& f : m_machine->textFields)
        if (f.name == t->name()) fitTextWidth(*t, static_cast<float>(f.size), boxWidth(f.name));
}

void SceneMachine::buildParticles() {
    UtilityParticleEmitter& pe = m_mods.particles;
    // The ids given here are the ones startSpin and destroy() use for these emitters. Only
    // partMachine is started at once; the other two are merely prepared.
    auto make = [&](const char* id, const char* file, float x, float y, int max) {
        ParticleEmitterOptions o;
        o.filePath = kParticles;
        o.fileName = file;
        o.id = id;
        o.x = x;
        o.y = y;
        o.maxParticles = max;
        o.parent = &view();
        pe.newEmitter(o);
    };
    make("partMachine", "machine", 640, 720, 150);
    make("partFreeSpins", "freespins", kScreenW / 2 - 20, 0, 100);
    make("partFreeSpinsRunning", "freespinsrunning", kScreenW / 2 - 20, -100, 100);
    pe.start("partMachine");
}

// --- Showing and hiding -----------------------------------------------------------------------------------

void SceneMachine::show(const eng::SceneEvent& e) {
    if (e.phase != eng::Phase::Did) return;
    m_freeSpinsParam = static_cast<int>(sceneParams(e)["freeSpins"].asInt(0));
    collectGarbage();
    ads::show(m_game.bus(), ads::kBanner);
    // A machine that could not be loaded never listens: the screen stays empty and nothing of the
    // machine's own runs.
    const bool live = m_listening;
    if (live) redrawBadges();
    if (m_bonusMachine && live) showBonusControls();
    // At most one of these branches runs: spins handed in by the parameter come first, then the
    // bonus machine's own sequence, then a run saved earlier. Two together would start two
    // sequences on the same reels.
    if (m_freeSpinsParam > 0)
        openFreeSpins(m_freeSpinsParam, m_alive.guard([this] { afterSpin(); }));
    else if (live && m_bonusMachine)
        afterSpin(); // a bonus game cut short after its last spin: its winnings come next
    else if (live)
        resumeFreeSpinRun();
    if (manager().previousName() == "sceneSwapMachine") manager().removeScene("sceneSwapMachine");
    // Back from the bonus game, the after-spin sequence that led there is taken up again.
    if (m_fromBonusMachine && live) afterSpin();
    eng::Values& vars = m_game.vars();
    bool single = m_game.configMain().mode() == "single";
    // The welcome is for single mode and for a game that has the scene. Both branches set the
    // flag, so a later show does not bring it up, and only the branch without the welcome shows
    // the HUD from here.
    if (single && !vars.flag("welcomeShown") && m_game.hasScene("overlayWelcomeScreen")) {
        m_game.showOverlay("overlayWelcomeScreen", modalOverlay(eng::Effect::Fade));
        vars.set("welcomeShown", true);
    } else {
        vars.set("welcomeShown", true);
        hud::show(m_game.bus());
    }
    if (live) notification();
    // What an earlier run granted and did not pay is paid now, once per run.
    if (live && !m_bonusMachine) {
        // Installed on the game and not on the scene, so its started flag and the queue of waiting
        // screens survive a rebuild of this scene.
        RestoredGrants* restored = m_game.find<RestoredGrants>();
        if (!restored) restored = &m_game.install(std::make_unique<RestoredGrants>(m_game));
        restored->start();
    }
}

void SceneMachine::hide(const eng::SceneEvent& e) {
    if (e.phase != eng::Phase::Will) return;
    hud::hide(m_game.bus());
    // Each view is detached before its reel set is destroyed, since the view draws from that set.
    // Clearing the handles afterwards makes reelView return null for whatever still asks.
    for (int h : m_handles) {
        m_mods.driver.detach(h);
        m_mods.reels.destroy(h);
    }
    m_handles.clear();
    if (m_lines) m_lines->clear();
    ads::hide(m_game.bus(), ads::kBanner);
    // Removed only if create() got as far as registering it.
    if (m_listening) m_game.bus().remove(kListener);
    m_listening = false;
}

void SceneMachine::destroy(const eng::SceneEvent&) {
    for (const char* id : {"partMachine", "partFreeSpins", "partFreeSpinsRunning"})
        m_mods.particles.destroy(id);
    for (const char* s : {"spinSound", "reelStopSound", "winSound"})
        m_mods.audio.destroy(s);
    // The callbacks of these timers use the scene, so none may fire after it. The count-up and
    // hold timers are kept apart from this list and need their own cancel.
    for (eng::TimerId t : m_sceneTimers)
        timers().cancel(t);
    m_sceneTimers.clear();
    if (m_countTimer) timers().cancel(m_countTimer);
    m_countTimer = {};
    if (m_holdTimer) timers().cancel(m_holdTimer);
    m_holdTimer = {};
    m_lines.reset();
    // The buttons themselves belong to the display group; this drops only the pointers.
    m_buttons.clear();
}

// --- Controls ---------------------------------------------------------------------------------------------

void SceneMachine::showBonusControls() {
    // Sets areReelsSpinning, and since enableButtons returns at once on the bonus machine, the
    // flag stays up and handleButton ignores the other buttons for the whole visit.
    disableButtons();
    if (MachineButton* spin = button("spinButton")) {
        spin->showPicture(std::string(kBottomBar) + "bonus-game.png");
        // Marks the button so that disableAutoSpin and the hold timer leave its picture and lock
        // alone.
        spin->setBonusButton(true);
        spin->setLocked(true);
    }
}

void SceneMachine::setBet(int64_t bet) {
    m_game.store().setBetAmount(bet);
    showInBox(m_betText, number_format(static_cast<double>(bet), 0));
    saveStore();
}

// Every button's touches come through here, as do the taps the code makes itself. `simulated` is
// set by the hold timer, so that its own tap does not switch off the auto spin it has just begun.
void SceneMachine::handleButton(const std::string& id, eng::TouchPhase phase, bool simulated) {
    // Lifting or losing the finger before the hold time is up must stop auto spin from starting.
    if (phase == eng::TouchPhase::Ended || phase == eng::TouchPhase::Cancelled) {
        if (m_holdTimer) timers().cancel(m_holdTimer);
        m_holdTimer = {};
    }
    if (id == "spinButton") {
        spinButton(phase, simulated);
        return;
    }
    // Buttons other than spin act on release, and only while the reels stand still.
    if (phase != eng::TouchPhase::Ended || m_game.vars().flag("areReelsSpinning")) return;
    if (betLocked() && changesBet(id)) return;
    const int64_t bet = m_game.store().betAmount();
    if (id == "paytableButton") {
        OverlayWrapOptions o = modalOverlay();
        // PayTablePage::create reads these two parameters; with the record in hand it need not
        // load the machine by name.
        o.params.set("cfgMachine", Value::any(m_machine));
        o.params.set("machineName", m_machineName);
        m_game.showOverlay("overlayPayTable", std::move(o));
        disableAutoSpin();
    } else if (id == "bonusesButton") {
        m_game.showOverlay("overlayBonuses", modalOverlay());
        disableAutoSpin();
        m_game.logEvent("Machines:Buttons:Bonuses", 1);
    } else if (id == "betRaiseButton") {
        stepBet(m_ladder.raised(bet));
    } else if (id == "betLowerButton") {
        stepBet(m_ladder.lowered(bet));
    }
}

void SceneMachine::spinButton(eng::TouchPhase phase, bool simulated) {
    // The bonus machine plays its spins by itself and never takes a paid one: a tap only finishes a
    // count-up.
    if (m_bonusMachine) {
        // The timer id doubles as the sign that a win is being counted up.
        if (phase == eng::TouchPhase::Ended && m_countTimer) {
            m_skipCountUp = true;
            finishCount();
        }
        return;
    }
    // A press only arms the hold timer; the spin itself starts on release, or from the timer.
    if (phase == eng::TouchPhase::Began) {
        holdForAutoSpin();
        return;
    }
    if (phase != eng::TouchPhase::Ended) return;
    eng::Values& vars = m_game.vars();
    const bool spinning = vars.flag("areReelsSpinning");
    // The release that ends the long press arrives just after auto spin began, and must not stop
    // it. With a start time of 100, a tap at 101 leaves auto spin on and one at 102 turns it off.
    if (!simulated && vars.flag("autoSpin") &&
        vars.get<int64_t>("autoSpinStartTime", m_game.appNow()) + 1 < m_game.appNow())
        disableAutoSpin();
    if (spinning) {
        // A tap while the win counts up credits it at once.
        if (m_countTimer) {
            m_skipCountUp = true;
            finishCount();
        }
        return;
    }
    // A free spin is on its way (its large digits show); it starts by itself.
    if (m_freeSpinTaken) return;
    // payForSpin is reached only when no free spin is due, so a free spin costs nothing. Its
    // refusal, on an empty balance, ends the tap here.
    if (freeSpinsDue() <= 0 && !payForSpin()) return;
    // Without a spin button the box is empty and the diamonds simply start from its zero position.
    MachineButton* spin = button("spinButton");
    eng::Box b = spin ? spin->box() : eng::Box{};
    // Every paid or free spin earns its bet index in diamonds, flying up from the spin button.
    hud::LevelFlight flight;
    flight.parent = view().ref();
    flight.xOrigin = b.x;
    flight.xWidth = b.w;
    flight.yOrigin = b.y;
    flight.number = betIndex();
    flight.delayMs = 200;
    flight.upPauseMs = 320;
    flight.upSpeedMs = 200;
    flight.speedMs = 1200;
    hud::flyLevel(m_game.bus(), flight);
    // Has to come before startSpin: the wilds are put in place and held before the reels begin to
    // turn.
    if (doubleActive("extraWilds")) wildBonus();
    startSpin();
}

void SceneMachine::holdForAutoSpin() {
    // A second press replaces the first timer, so two cannot run at once.
    if (m_holdTimer) timers().cancel(m_holdTimer);
    m_holdTimer = timers().after(
        kHoldForAutoSpinMs,
        [this] {
            // This timer has already fired. Clearing its id keeps the handleButton call below from
            // cancelling it from within its own callback.
            m_holdTimer = {};
            MachineButton* spin = button("spinButton");
            if (spin && !spin->isBonusButton()) {
                spin->showAutoSpin();
                spin->setLocked(true);
            }
            // Logged once for the life of this scene object, however often the player turns auto
            // spin on.
            if (!m_autoSpinLogged) m_game.logEvent("Machines:Buttons:Auto Spin Enabled", 1);
            m_autoSpinLogged = true;
            m_game.vars().set("autoSpin", true);
            m_game.vars().set("autoSpinStartTime", m_game.appNow());
            // Starts the first spin at once. If the reels are still turning, the tap at most
            // finishes a count-up, and the autoSpin flag stays set.
            handleButton("spinButton", eng::TouchPhase::Ended, true);
        },
        m_background);
}

int SceneMachine::freeSpinsDue() const {
    // The bonus game's own count goes first while it exists; without it the ordinary count
    // applies, and 0 if there is neither.
    if (m_bonusMachine && countVar("bonusFreeSpins")) return *countVar("bonusFreeSpins");
    return countVar("freeSpins").value_or(0);
}

// Returns false only when there is nothing to bet with. A balance smaller than the bet lowers the
// bet through the ladder and still plays: with 300 left and a bet of 500, the bet becomes what
// affordable(300) gives.
bool SceneMachine::payForSpin() {
    StoreTable& store = m_game.store();
    if (store.score() <= 0) {
        outOfCredits();
        return false;
    }
    if (store.score() < store.betAmount()) {
        // Must precede chargeSpin, which is given the store and takes the bet from there.
        setBet(m_ladder.affordable(store.score()));
        tournament::checkStatus(m_game.bus());
    }
    const int64_t bet = chargeSpin(store, m_machineName);
    updateDemoLabel();
    m_game.print({"SPIN BET: " + std::to_string(bet)});
    hud::updateScore(m_game.bus());
    return true;
}

// At the end of the ladder there is no new bet to set, yet the tap still clears the winning lines
// and ends auto spin.
void SceneMachine::stepBet(std::optional<int64_t> bet) {
    if (m_lines) m_lines->clear();
    if (bet) setBet(*bet);
    tournament::checkStatus(m_game.bus());
    disableAutoSpin();
}

// userIdle and areReelsSpinning are switched as a pair here and in enableButtons. The spin button
// keeps its full brightness because it still takes a tap to finish a count-up.
void SceneMachine::disableButtons() {
    m_game.vars().set("userIdle", false);
    m_game.vars().set("areReelsSpinning", true);
    for (auto& [id, b] : m_buttons)
        if (id != "spinButton") b->setAlpha(0.5f);
}

void SceneMachine::enableButtons() {
    // The bonus machine stays locked for its whole visit; lifting the flags here would let the
    // player change the bet of the machine it pays for.
    if (m_bonusMachine) return;
    m_game.vars().set("userIdle", true);
    m_game.vars().set("areReelsSpinning", false);
    for (auto& [id, b] : m_buttons)
        b->setAlpha(b->enabled() ? 1.f : 0.5f);
}

void SceneMachine::disableAutoSpin() {
    // The flag is cleared even when the button is missing or shows the bonus picture; only the
    // look of the button depends on those.
    m_game.vars().set("autoSpin", false);
    MachineButton* spin = button("spinButton");
    if (spin && !spin->isBonusButton()) {
        spin->showDefault();
        spin->setLocked(false);
    }
}

void SceneMachine::notification() {
    eng::Values& vars = m_game.vars();
    // Leaves without erasing, so a notification that comes at a busy moment is still there for a
    // later call.
    if (!vars.flag("userIdle") || vars.flag("areReelsSpinning")) return;
    const Value* note = vars.find<Value>("localNotification");
    if (!note || !note->truthy()) return;
    // The fields may sit in a nested `custom` record or directly in the notification.
    const Value& custom = note->has("custom") ? note->get("custom") : *note;
    if (custom.get("fromScene").str() == "machine" && custom.get("bonusType").truthy())
        handleButton("bonusesButton", eng::TouchPhase::Ended);
    // Erased last, because `custom` refers into the stored value. A notification of another kind
    // is dropped here as well.
    vars.erase("localNotification");
}

int SceneMachine::badgeCount() const {
    auto* g = m_badges.as<eng::Group>();
    return g ? g->numChildren() : 0;
}

void SceneMachine::redrawBadges() {
    auto* group = m_badges.as<eng::Group>();
    if (!group) return;
    // The scene can be shown more than once; without this each show would lay a second set of
    // badges over the first.
    group->removeAll();
    struct Badge {
        const char* field;
        const char* title;
        const char* subtitle;
        int size;
        float y;
    };
    static constexpr Badge kBadges[] = {{"doubleDiamonds", "2X", "DIAMONDS", 27, 110},
                                        {"doubleCredits", "2X", "CREDITS", 27, 200},
                                        {"extraWilds", "STICKY", "WILD ICONS", 26, 290}};
    for (const Badge& b : kBadges) {
        int64_t left = m_game.store().bonusEnd(b.field) - m_game.appNow();
        if (left <= 0) continue;
        auto& badge = group->add<CountdownBadge>(timers(), b.title, b.subtitle, left, b.size);
        badge.setName(b.field);
        eng::Box box = badge.localBounds();
        // Starts with the left edge on the screen's right edge, just out of sight, and slides
        // until the right edge is there. A box from -40 with a width of 80 goes from x = 1320 to x
        // = 1240.
        badge.setPosition(kScreenW - box.x, b.y);
        eng::TweenOptions slide;
        slide.timeMs = 650;
        slide.easing = eng::ease::inOutBack;
        // A redraw may remove the badge before the slide ends, so the callback holds a reference
        // it can test and not the badge itself.
        eng::NodeRef ref = badge.ref();
        slide.onComplete = [this, ref] {
            if (auto* bd = ref.get()) {
                eng::Box cb = bd->contentBounds();
                burst(cb.x + cb.w / 2, cb.y + cb.h / 2);
            }
        };
        m_game.engine().tweens().to(badge, {{"x", kScreenW - (box.x + box.w)}}, slide);
    }
}

void SceneMachine::burst(float x, float y) {
    // Bursts can overlap, as each emitter lives on for 2000 ms after its start, so each gets an id
    // of its own for its later destroy.
    std::string id = "partTimer" + std::to_string(++m_burstSerial);
    ParticleEmitterOptions o;
    o.filePath = kParticles;
    o.fileName = "timer";
    o.id = id;
    o.x = x;
    o.y = y;
    o.parent = &view();
    if (!m_mods.particles.newEmitter(o)) return;
    m_mods.particles.start(id, 300);
    later(2000, [this, id] { m_mods.particles.destroy(id); });
}

void SceneMachine::outOfCredits(std::function<void()> then) {
    disableAutoSpin();
    m_game.logEvent("Machines:Out Of Money", 1);
    m_game.engine().alerts().show(
        "Out of credits!", "Would you like to view an ad to earn 10,000 credits?", {"No", "Yes"},
        [this, then](int, const std::string& label) {
            StoreTable& store = m_game.store();
            const int64_t before = store.score();
            const int64_t target = label == "Yes" ? 10000 : 500;
            // The answer tops the balance up to the offer through the journal: "No" at once, "Yes" when
            // the video has closed. The grant is pending from the answer on, so an exit during the
            // video pays it at the next start.
            CreditJournal& journal = store.journal();
            // Two offers can follow each other with no spin between them, leaving the spin count
            // the same, so the id goes through uniqueId.
            const std::string id = journal.uniqueId("outOfCredits:" + std::to_string(store.stat("spins")));
            // The grant is the difference, not the whole offer: with 200 left, "No" grants 300 to
            // reach 500. A balance already at the target gets nothing.
            if (target > before) journal.grant(grant::kOutOfCredits, target - before, id);
            // Captures by value, since with "Yes" it runs long after this alert callback has
            // returned.
            auto pay = [this, label, before, id, then] {
                StoreTable& st = m_game.store();
                st.journal().apply(id);
                m_game.print({"OUT OF CREDITS: " + label + ", balance " + std::to_string(before) +
                              " set to " + std::to_string(st.score())});
                hud::updateScore(m_game.bus());
                if (then) later(1000, then);
            };
            if (label == "Yes")
                ads::showVideo(m_game.bus(), m_alive.guard(pay));
            else
                pay();
        });
}

void SceneMachine::updateDemoLabel() {
    if (auto* label = m_demoLabel.as<eng::Text>())
        label->setText("Spins: " + std::to_string(m_game.store().stat("spins")));
}

// The count-up moves in fractions of a coin; rounding down keeps the box from showing a coin that
// has not been reached.
void SceneMachine::setWinText(double coins) { showInBox(m_winText, number_format(std::floor(coins), 0)); }

void SceneMachine::collectGarbage() {
    // Freeing cached pictures can stall a frame; never while the reels run.
    if (m_gcHeld) {
        m_garbagePending = true;
        return;
    }
    m_game.engine().assets().purgeUnused();
    m_garbagePending = false;
}

// --- The spin --------------------------------------------------------------------------------------------

void SceneMachine::startSpin() {
    // With no reel set nothing would ever report a stop, and the controls disabled below would
    // stay so.
    if (m_handles.empty()) return;
    ++m_spinSerial;
    m_mods.particles.pause("partMachine");
    m_gcHeld = true;
    StoreTable& store = m_game.store();
    store.setStat("spinsPerSession", store.stat("spinsPerSession") + 1);
    if (m_freeSpinTaken) {
        // The free spin is played from here on: counted, and saved with the spins the run has left.
        m_freeSpinTaken = false;
        if (m_bonusMachine) store.setStat("freeSpinsPerSession", store.stat("freeSpinsPerSession") + 1);
        store.setStat("spins", store.stat("spins") + 1);
        // The saved run is brought up to date before the save, so the file does not offer the spin
        // now being played a second time.
        keepFreeSpinRun();
        saveStore();
        updateDemoLabel();
    }
    disableButtons();
    // Puts back full opacity on symbols that may still be faded from the previous spin's display.
    for (size_t i = 1; i <= m_handles.size(); ++i)
        if (ReelSetView* v = reelView(static_cast<int>(i))) v->setSymbolsAlpha(1);
    if (m_lines) m_lines->clear();
    // These totals grow over several reel callbacks, so they must be cleared before the first reel
    // is set going below.
    m_scatterSpins = 0;
    m_scatterBonus = 0;
    m_fiveOfKind = false;
    m_payoutRunning = false;
    m_spinWin = 0;
    m_winGrant.clear();
    m_winCoins = 0;
    m_spinSets.clear();
    setWinText(0);
    level::levelBeforeSpin(m_game.bus());
    tournament::spinReels(m_game.bus());
    hud::disable(m_game.bus());
    // Counts only the sets that really started; onSetStopped counts down from this to know which
    // one is the last.
    m_setsPending = 0;
    for (int h : m_handles)
        if (m_mods.reels.spin(h)) ++m_setsPending;
    hud::enable(m_game.bus());
    // Cleared for each spin because payDiamonds sets it only when a diamond has landed.
    m_game.vars().set("afterSpinDelay", 0);
    m_game.vars().set("afterSpinIndex", 0);
}

void SceneMachine::onColumnStopped(const ColumnCompleteEvent& e) {
    // The running number is the sound's channel, so stops close together do not cut each other
    // off. onSetStopped silences channels 1 to that number.
    m_mods.audio.play("reelStopSound", ++m_stopSounds);
    const ReelSetModel* set = m_mods.reels.returnReelTable(e.handle);
    // The column carries one slot more than it shows, so without the model the row count is the
    // number of slots less one.
    int rows = set ? set->reelIcons[e.column - 1].geometry.rows : static_cast<int>(e.reels.size()) - 1;
    // Only visible rows count towards the scatters. The totals run across the columns of every set
    // in the spin, so three scatters may be spread over two sets.
    for (int r = 0; r < rows && r < static_cast<int>(e.reels.size()); ++r) {
        for (const std::string& tag : m_machine->tagsOf(e.reels[r].id)) {
            if (tag == "scatter spins") ++m_scatterSpins;
            if (tag == "scatter bonus") ++m_scatterBonus;
        }
    }
}

// Lays each pay line over the stopped grid, gathers the symbol ids along it and has the payout
// module judge them. Returns the lines and wins for drawing, and adds the set's win to the running
// total of the spin.
SetWins SceneMachine::evaluateSet(const SpinCompleteEvent& e) {
    SetWins wins;
    wins.machineIndex = e.machineIndex;
    ReelSetView* v = reelView(e.machineIndex);
    // Grid positions run column by column, top to bottom.
    std::vector<std::pair<int, int>> cells; // position - 1 -> (column, row)
    for (size_t c = 0; c < e.reels.size(); ++c)
        for (int r = 1; r <= e.reels[c].geometry.rows; ++r)
            cells.emplace_back(static_cast<int>(c) + 1, r);
    std::vector<std::vector<int>> ids;
    for (const auto& line : m_mods.payouts.getPaylines()) {
        EvalLine cellsOfLine;
        std::vector<int> lineIds;
        for (int pos : line) {
            // With three rows per column, position 5 is cells[4], column 2, row 2. A position
            // outside the grid ends the line there, and the cells before it are kept.
            if (pos < 1 || pos > static_cast<int>(cells.size())) break;
            auto [col, row] = cells[pos - 1];
            LineCell cell;
            cell.id = e.reels[col - 1].slots[row - 1].id;
            cell.col = col;
            cell.row = row;
            // The ids alone decide the win; the places matter only for drawing, so a set without a
            // view is still paid.
            if (v) {
                eng::Vec2 centre = v->cellCentre(col, row);
                eng::Vec2 size = v->cellSize(col, row);
                cell.x = centre.x;
                cell.y = centre.y;
                cell.width = size.x;
                cell.height = size.y;
            }
            cell.startX = cell.x - cell.width / 2;
            cell.endX = cell.x + cell.width / 2;
            cellsOfLine.push_back(cell);
            lineIds.push_back(cell.id);
        }
        // Each pay line adds one entry to both lists, even if it was cut short, so the line
        // numbers in the payout result fit wins.lines.
        wins.lines.push_back(std::move(cellsOfLine));
        ids.push_back(std::move(lineIds));
    }
    PayoutResult result = m_mods.payouts.getPayout(m_machine->reels, ids);
    for (const LineWin& w : result.wins) {
        wins.winningPaylines.push_back(w.line);
        wins.iconsInRow[w.line] = w.iconsInRow;
        wins.lineWinAmount[w.line] = w.amount;
    }
    // Added, not assigned, since a spin can have several sets. The amount is in bets; bookWin
    // multiplies it by the bet.
    m_spinWin += result.winAmount;
    if (result.fiveOfKind) m_fiveOfKind = true;
    return wins;
}

void SceneMachine::payDiamonds(const SpinCompleteEvent& e, ReelSetView& v) {
    // Half the bet's place on the ladder, rounded down but at least 1: place 7 pays 3, places 0
    // and 1 pay 1.
    const int64_t perSymbol = std::max<int64_t>(1, betIndex() / 2);
    const double period = m_machine->winningPaylineTime;
    bool paid = false;
    for (size_t c = 0; c < e.reels.size(); ++c) {
        for (int r = 1; r <= e.reels[c].geometry.rows; ++r) {
            if (!m_machine->reels.empty() &&
                !(e.reels[c].slots[r - 1].id >= 1 && e.reels[c].slots[r - 1].id <= m_machine->symbolCount() &&
                  m_machine->reels[e.reels[c].slots[r - 1].id - 1].hasTag("diamonds")))
                continue;
            int col = static_cast<int>(c) + 1;
            eng::Vec2 at = v.cellCentre(col, r);
            hud::LevelFlight flight;
            flight.parent = view().ref();
            // Centres the 64-unit starting box on the cell.
            flight.xOrigin = at.x - 32;
            flight.yOrigin = at.y - 32;
            flight.xWidth = 64;
            flight.number = perSymbol;
            flight.delayMs = kDiamondFlight.delayMs;
            flight.upPauseMs = kDiamondFlight.upPauseMs;
            flight.upSpeedMs = kDiamondFlight.upSpeedMs;
            flight.speedMs = kDiamondFlight.speedMs;
            hud::flyLevel(m_game.bus(), flight);
            paid = true;
            if (eng::Group* sym = v.symbolAt(col, r)) {
                eng::Vec2 size = v.cellSize(col, r);
                // Grows the symbol by 10 units whatever its size: a width of 100 gives a scale of
                // 1.1. A zero size keeps the scale at 1 and avoids the division.
                float sx = size.x > 0 ? (size.x + 10) / size.x : 1,
                      sy = size.y > 0 ? (size.y + 10) / size.y : 1;
                eng::TweenOptions grow;
                // Growing takes a tenth of the period, the pause six tenths and shrinking another
                // tenth, so with a period of 2000 ms the symbol is back to its size after 1600.
                grow.timeMs = period / 10;
                grow.easing = eng::ease::inBack;
                // The symbol may be gone before the growth ends, so the callback looks it up
                // again.
                eng::NodeRef ref = sym->ref();
                grow.onComplete = [this, ref, period] {
                    if (auto* s = ref.get()) {
                        eng::TweenOptions shrink;
                        shrink.delayMs = period * 0.6;
                        shrink.timeMs = period / 10;
                        shrink.easing = eng::ease::outInCirc;
                        m_game.engine().tweens().to(*s, {{"xScale", 1}, {"yScale", 1}}, shrink);
                    }
                };
                m_game.engine().tweens().to(*sym, {{"xScale", sx}, {"yScale", sy}}, grow);
            }
        }
    }
    // The sequence waits for the last diamond to land.
    if (paid)
        m_game.vars().set("afterSpinDelay",
                          static_cast<int>(kDiamondFlight.delayMs + kDiamondFlight.upPauseMs +
                                           kDiamondFlight.upSpeedMs + kDiamondFlight.speedMs + 100));
}

void SceneMachine::onSetStopped(const SpinCompleteEvent& e) {
    // Gives the last stop sounds a second to ring out before their channels are silenced and
    // numbered from 1 again.
    later(1000, [this] {
        for (int ch = 1; ch <= m_stopSounds; ++ch)
            m_mods.audio.stop(ch);
        m_stopSounds = 0;
    });
    if (ReelSetView* v = reelView(e.machineIndex)) {
        // Brings the view up to the present before payDiamonds and evaluateSet read cell positions
        // from it.
        v->sync(m_game.engine().clock().nowMs());
        payDiamonds(e, *v);
    }
    m_spinSets.push_back(evaluateSet(e));
    if (--m_setsPending > 0) return; // the other sets of this spin are still turning

    bool anyWin = std::any_of(m_spinSets.begin(), m_spinSets.end(),
                              [](const SetWins& w) { return !w.winningPaylines.empty(); });
    // Lines are drawn only when there is both an amount and a line to show it on.
    if (m_spinWin > 0 && anyWin && m_lines)
        m_lines->show(m_spinSets, static_cast<double>(m_game.store().betAmount()));
    runPayout();
}

void SceneMachine::runPayout() {
    // Only one payout may be under way for a spin; a second would book the same win again.
    // startSpin clears the flag for the next.
    if (m_payoutRunning) {
        m_game.print({"FUNCTION PAYING OUT ALREADY IN PROGRESS"});
        return;
    }
    m_payoutRunning = true;
    // The spin's tournament entry is saved with its win, so an exit before the tournament counts the
    // spin (at its end) leaves it for the next start.
    bookWin(tournament::spinEntry(m_game.bus(), m_spinWin));
    // Five of a kind first, then the count-up, then free spins from three scatters, then the sequence.
    auto freeSpins = [this] {
        // The count covers the whole spin. An overlay still open is taken down first to make room
        // for the free-spins one.
        if (m_scatterSpins >= 3) {
            if (!m_game.currentOverlay().empty())
                m_game.hideOverlay(HideOptions{false, eng::Effect::None, {}, true});
            openFreeSpins(10, [this] { afterSpin(); });
        } else {
            afterSpin();
        }
    };
    // The steps are handed on by value, as the overlay and the count-up call them after this
    // method has returned.
    auto credit = [this, freeSpins] { creditWin(freeSpins); };
    if (m_fiveOfKind) {
        // Cleared at once, so this spin cannot bring the overlay up twice.
        m_fiveOfKind = false;
        if (!m_game.currentOverlay().empty())
            m_game.hideOverlay(HideOptions{false, eng::Effect::None, {}, true});
        openFiveOfKind(credit);
    } else {
        credit();
    }
}

// Turns the spin's win into whole coins and records them as a pending grant before any animation
// starts; finishCount does the paying. A win of 2.5 bets at a bet of 100 with double credits is
// booked as 500.
void SceneMachine::bookWin(const Value& tournamentEntry) {
    StoreTable& store = m_game.store();
    const double bet = static_cast<double>(store.betAmount());
    // Balance, totals and statistics all take the whole coins credited, so the books agree.
    const int64_t coins = std::llround(m_spinWin * bet * (doubleActive("doubleCredits") ? 2 : 1));
    m_winCoins = std::max<int64_t>(0, coins);
    m_winGrant.clear();
    // The tournament counts the spin only at its end: until then its entry goes with the win.
    if (tournamentEntry.isRecord()) TournamentSpinEntry::keep(store, tournamentEntry.toJson());
    if (m_winCoins <= 0) return;
    CreditJournal& journal = store.journal();
    const std::string id = journal.uniqueId("spin:" + std::to_string(store.stat("spins")));
    // Anything but a new entry means the journal did not take this win, so it is set to 0 and
    // creditWin moves on without a count-up.
    if (journal.grant(grant::kSpin, m_winCoins, id, {}, false) != CreditJournal::Granted::New) {
        m_winCoins = 0;
        return;
    }
    m_winGrant = id;
    // A claimed grant is passed over by RestoredGrants::start, which leaves the paying of this one
    // to finishCount.
    journal.claim(id);
    store.setMachineStat("winningsPerMachine", m_machineName,
                         store.machineStat("winningsPerMachine", m_machineName) +
                             static_cast<double>(m_winCoins));
    // A bonus game's or a free-spin run's total counts the win from here on, so a run resumed after an
    // exit shows it too (the journal pays it at the next start).
    if (m_bonusMachine) {
        if (std::optional<int> left = countVar("bonusFreeSpins"))
            keepBonusGame(std::max(*left, 0), std::llround(m_bonusTotal) + m_winCoins);
    } else if (countVar("freeSpins")) {
        keepFreeSpinRun(m_winCoins);
    }
    // One save after all the changes puts the grant, the machine's winnings and the run's total in
    // the file together.
    saveStore();
}

void SceneMachine::creditWin(std::function<void()> next) {
    const double bet = static_cast<double>(m_game.store().betAmount());
    const double coins = static_cast<double>(m_winCoins);
    // Nothing to count: the flag is released and the sequence goes on within the same call.
    if (coins <= 0) {
        m_payoutRunning = false;
        next();
        return;
    }
    m_mods.audio.play("winSound", kWinSoundChannel);
    // Wins up to the bet, or a bet of 0, take the shortest count. At a bet of 100, a win of 1200
    // has a ratio of 12 and counts for 3000 ms.
    double ratio = coins <= bet || bet <= 0 ? 1 : coins / bet;
    m_countCoins = coins;
    m_countShown = 0;
    m_countTicks = static_cast<int>(countingTimeMs(ratio) / kCountTickMs);
    m_countNext = std::move(next);
    m_skipCountUp = false;
    // At least one coin a tick, so small wins end early: over 60 ticks a win of 1200 moves by 20,
    // while a win of 30 moves by 1 and is done after 30 ticks.
    const double perTick = std::max(1.0, coins / m_countTicks);
    m_countTimer = timers().every(
        kCountTickMs,
        [this, perTick](const eng::TimerEvent& ev) {
            m_countShown += perTick;
            setWinText(std::min(m_countShown, m_countCoins));
            // Whichever comes first ends the count: the ticks run out, the amount is reached or
            // the player has tapped.
            if (ev.count >= m_countTicks || m_countShown >= m_countCoins || m_skipCountUp) finishCount();
        },
        m_countTicks, m_background);
}

void SceneMachine::finishCount() {
    // Both the timer and a tap can get here. An empty m_countNext means the win has been dealt
    // with, so the second caller leaves without paying.
    if (!m_payoutRunning || !m_countNext) return;
    if (m_countTimer) timers().cancel(m_countTimer);
    m_countTimer = {};
    m_skipCountUp = false;
    setWinText(m_countCoins);
    // The win was booked (with the machine's winnings) and saved when the payout began; it is paid
    // now, and the payment, with a free-spin run's winnings so far, rides the store's next save (the
    // next spin's start, the exit). Until then the file holds the win pending, which is what an exit
    // during the count-up leaves too: the next start pays it, once.
    CreditJournal& journal = m_game.store().journal();
    const std::optional<GrantEntry> booked = journal.find(m_winGrant);
    // The amount comes from the journal entry and not from the counter, so the run's totals take
    // on only what was booked, and 0 if the entry is gone.
    const double coins = booked ? static_cast<double>(booked->amount) : 0;
    if (m_bonusMachine) {
        m_bonusTotal += coins;
    } else if (countVar("freeSpins")) {
        m_freeSpinTotal += coins;
        m_game.vars().set("freeSpinsWinnings", m_freeSpinTotal);
    }
    keepFreeSpinRun();
    journal.apply(m_winGrant, false);
    m_winGrant.clear();
    m_game.print({"WIN CREDITED: " + std::to_string(static_cast<int64_t>(coins))});
    // Emptied before the call, because next() can lead to another payout that stores its own step
    // here. A moved-from function need not be empty, hence the explicit null.
    auto next = std::move(m_countNext);
    m_countNext = nullptr;
    next();
}

void SceneMachine::wildBonus() {
    eng::Random& rnd = m_game.random();
    // The bonus comes on about three spins in ten while the power-up lasts; otherwise the spin
    // goes on unchanged.
    if (rnd.uniform() > 0.3) return;
    for (int h : m_handles) {
        const ReelSetModel* set = m_mods.reels.returnReelTable(h);
        if (!set || set->cols == 0) continue;
        // The first column's row count is used for drawing rows in every column of the set.
        const int rows = set->reelIcons.front().geometry.rows;
        const int want = static_cast<int>(rnd.range(1, 2));
        std::vector<std::pair<int, int>> drawn;
        int placed = 0, guard = 0;
        // The guard bounds the search at 1000 draws, since a small grid or refused cells could
        // leave fewer places than wanted.
        while (placed < want && guard++ < 1000) {
            int col = static_cast<int>(rnd.upTo(set->cols));
            int row = static_cast<int>(rnd.upTo(rows));
            // Keeps refused cells as well as used ones in `drawn`, so neither is tried twice.
            if (std::find(drawn.begin(), drawn.end(), std::make_pair(col, row)) != drawn.end()) continue;
            drawn.emplace_back(col, row);
            if (!m_mods.reels.replaceIconWithWild(h, col, row)) continue;
            m_mods.reels.addStickyReel(h, col, row);
            // Remembered by handle and cell so that endStickyWilds can release exactly these.
            m_stickyWilds.push_back({h, col, row});
            ++placed;
            // The event side counts sets from 1, so the handle's place in m_handles is raised by
            // one for reelView.
            int index =
                static_cast<int>(std::find(m_handles.begin(), m_handles.end(), h) - m_handles.begin()) + 1;
            if (ReelSetView* v = reelView(index)) {
                v->sync(m_game.engine().clock().nowMs());
                eng::Vec2 at = v->cellCentre(col, row);
                burst(at.x, at.y);
            }
        }
    }
}

// Releases the cells wildBonus holds. The list is emptied afterwards, so a second call does not
// release cells that a later spin may have pinned anew.
void SceneMachine::endStickyWilds() {
    for (const StickyCell& c : m_stickyWilds)
        m_mods.reels.removeStickyReel(c.handle, c.column, c.row);
    m_stickyWilds.clear();
}

} // namespace vm
