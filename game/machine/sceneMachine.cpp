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
#include "game/machine/countdownBadge.h"
#include "game/machine/machineButton.h"
#include "game/slots/scriptPayouts.h"
#include "game/slots/scriptReels.h"
#include "game/slots/view/reelsDriver.h"
#include "game/store/storeTable.h"
#include "game/toolkit/utilityAudio.h"
#include "game/toolkit/utilityNumToImg.h"
#include "game/toolkit/utilityParticleEmitter.h"

namespace vm {

namespace {
constexpr const char* kBottomBar = "slots/images/bottomBar/";
constexpr const char* kParticles = "slots/images/particles/";
constexpr float kScreenW = 1280, kScreenH = 720;
const std::string kEmpty;

// How long a win counts up, by its size in bets.
double countingTimeMs(double ratio) {
    struct Tier {
        double multiplier, ms;
    };
    static constexpr Tier kTiers[] = {{0, 1000}, {3, 2000}, {5, 3000}, {15, 5000}};
    double ms = kTiers[0].ms;
    for (const Tier& t : kTiers)
        if (t.multiplier <= ratio) ms = t.ms;
    return ms;
}

Value numberRecord(std::initializer_list<ValueEntry> entries) { return Value::record(entries); }
} // namespace

SceneMachine::SceneMachine(Game& game) : m_game(game), m_mods(machineModules(game)) {}

// The engine may free the scene after the game is gone; hide and destroy have released everything.
SceneMachine::~SceneMachine() = default;

eng::Timers& SceneMachine::timers() { return m_game.engine().timers(); }

void SceneMachine::saveStore() { m_game.store().save(); }

bool SceneMachine::doubleActive(const char* powerUp) const {
    return m_game.store().bonusEnd(powerUp) > m_game.appNow();
}

std::optional<int> SceneMachine::countVar(const char* name) const {
    const eng::Values& v = m_game.vars();
    if (const int* n = v.find<int>(name)) return *n;
    if (const double* d = v.find<double>(name)) return static_cast<int>(*d);
    if (const int64_t* l = v.find<int64_t>(name)) return static_cast<int>(*l);
    return std::nullopt;
}

ReelSetView* SceneMachine::reelView(int machineIndex) const {
    if (machineIndex < 1 || machineIndex > static_cast<int>(m_handles.size())) return nullptr;
    return m_mods.driver.view(m_handles[machineIndex - 1]);
}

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

int64_t SceneMachine::betIndex() const {
    int64_t bet = m_game.store().betAmount();
    for (size_t i = 0; i < m_ladder.size(); ++i)
        if (m_ladder[i] == bet) return static_cast<int64_t>(i) + 1;
    return 0;
}

// --- Building ------------------------------------------------------------------------------------------

void SceneMachine::create(const eng::SceneEvent& e) {
    const eng::Values& p = *e.params;
    m_machineName = p.text("machineName", "vellamire");
    m_isDLC = p.flag("isDLC");
    m_bonusMachine = p.flag("bonusMachine");
    m_fromBonusMachine = p.flag("fromBonusMachine");
    eng::Values& vars = m_game.vars();
    StoreTable& store = m_game.store();

    vars.set("userIdle", false);
    store.setDebugMachine(m_machineName);
    if (m_isDLC)
        vars.set("dlcMachine", 1);
    else
        vars.erase("dlcMachine");
    if (!m_bonusMachine) vars.set("machineName", m_machineName);

    m_freeSpinTotal = vars.number("freeSpinsWinnings", 0);
    auto& bg = view().add<eng::Image>("slots/themes/" + m_machineName + "/images/bg.png");
    bg.setPosition(kScreenW / 2, kScreenH / 2);
    m_background = bg.ref();

    m_machine = m_mods.library.get(m_machineName, m_isDLC);
    if (!m_machine) {
        eng::Log::error("sceneMachine: machine '" + m_machineName +
                        "' cannot be loaded; the screen stays empty");
        return;
    }
    std::string boundName = m_bonusMachine ? vars.text("machineName", m_machineName) : m_machineName;
    m_mods.payouts.bind(boundName, vars.has("dlcMachine"));
    m_ladder = m_game.configMain().betAmounts();
    m_mods.numToImg.createTable("payline", "slots/images/payLine");
    m_mods.payouts.checkTags(m_machine->reels, m_game.isDebug());
    m_mods.payouts.checkPayouts(m_machine->machineSetup);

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
    auto& lineLayer = view().add<eng::Group>();
    lineLayer.setName("winningLineLayer");
    m_lineLayer = lineLayer.ref();
    m_lines = std::make_unique<WinningLines>(
        m_game.engine(), m_mods.colors, m_mods.numToImg, lineLayer, [this](int i) { return reelView(i); },
        [this] {
            std::vector<ReelSetView*> out;
            for (size_t i = 1; i <= m_handles.size(); ++i)
                if (ReelSetView* v = reelView(static_cast<int>(i))) out.push_back(v);
            return out;
        },
        m_machine->winningPaylineTime);

    if (!m_bonusMachine) {
        // The tournament module takes the machine and its reel sets; without one these do nothing.
        if (m_machine->tournamentSetup || !m_fromBonusMachine) {
            Value handles = Value::list();
            for (int h : m_handles)
                handles.push(h);
            Value params =
                Value::record({{"cfgMachineFile", Value::any(m_machine)}, {"machineReels", handles}});
            m_game.bus().send(Event{"tournamentListener", "init", "", "", {}, params});
        }
        m_game.bus().send("tournamentListener", "checkStatus");
    }

    m_game.bus().listen(kListener, [this](const Event& ev) { return onEvent(ev); });
    m_listening = true;

    buildBottomBar();
    if (!m_bonusMachine) m_game.bus().send(kListener, "enableButtons");
    auto& badges = view().add<eng::Group>();
    badges.setName("powerUpBadges");
    m_badges = badges.ref();
    buildParticles();

    saveStore();
    m_mods.audio.loadSound("spinSound", "slots/themes/" + m_machineName + "/sounds/reelspinning.mp3");
    m_mods.audio.loadSound("reelStopSound", "slots/themes/" + m_machineName + "/sounds/reelstop.mp3");
    m_mods.audio.loadSound("winSound", "slots/sounds/winning.mp3");
}

void SceneMachine::buildBottomBar() {
    auto& barBg = view().add<eng::Image>(std::string(kBottomBar) + "bg.png");
    barBg.setPosition(kScreenW / 2, 575 + 0.f);
    barBg.setName("bottomBar");
    auto& group = view().add<eng::Group>();
    group.setName("buttonsGroup");
    m_buttonsGroup = group.ref();
    for (const ButtonConfig& b : m_machine->buttons) {
        if (!b.enabled) continue;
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
    if (auto* t = m_betText.as<eng::Text>())
        t->setText(number_format(static_cast<double>(m_game.store().betAmount()), 0));
}

void SceneMachine::buildParticles() {
    UtilityParticleEmitter& pe = m_mods.particles;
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
    const eng::Values& p = *e.params;
    m_freeSpinsParam = p.integer("freeSpins", 0);
    collectGarbage();
    m_game.bus().send(Event{"adListener", "show", "", "", {}, Value::record({{"adType", "banner"}})});
    m_game.bus().send(kListener, "startTimers");
    if (m_bonusMachine) {
        m_game.bus().send(kListener, "disableButtons");
        if (MachineButton* spin = button("spinButton")) {
            spin->showPicture(std::string(kBottomBar) + "bonus-game.png");
            spin->setBonusButton(true);
            spin->setLocked(true);
        }
    }
    if (m_freeSpinsParam > 0) {
        OverlayWrapOptions o;
        o.fadeBackground = true;
        o.isModal = true;
        o.disableHud = true;
        o.effect = eng::Effect::Fade;
        o.params.set("freeSpins", m_freeSpinsParam);
        o.params.set("bonusMachine", m_bonusMachine);
        o.params.set("onComplete", std::function<void()>([this] { afterSpin(); }));
        m_game.showOverlay("overlayFreeSpins", std::move(o));
    }
    if (manager().previousName() == "sceneSwapMachine") manager().removeScene("sceneSwapMachine");
    if (m_fromBonusMachine) m_game.bus().send(kListener, "spinEnded");
    eng::Values& vars = m_game.vars();
    bool single = m_game.configMain().mode() == "single";
    if (single && !vars.flag("welcomeShown") && m_game.hasScene("overlayWelcomeScreen")) {
        OverlayWrapOptions o;
        o.fadeBackground = true;
        o.disableHud = true;
        o.isModal = true;
        o.effect = eng::Effect::Fade;
        m_game.showOverlay("overlayWelcomeScreen", std::move(o));
        vars.set("welcomeShown", true);
    } else {
        vars.set("welcomeShown", true);
        m_game.bus().send("hudListener", "show");
    }
    m_game.bus().send(kListener, "notification");
}

void SceneMachine::hide(const eng::SceneEvent& e) {
    if (e.phase != eng::Phase::Will) return;
    m_game.bus().send("hudListener", "hide");
    for (int h : m_handles) {
        m_mods.driver.detach(h);
        m_mods.reels.destroy(h);
    }
    m_handles.clear();
    if (m_lines) m_lines->clear();
    m_game.bus().send(Event{"adListener", "hide", "", "", {}, Value::record({{"adType", "banner"}})});
    if (m_listening) m_game.bus().remove(kListener);
    m_listening = false;
}

void SceneMachine::destroy(const eng::SceneEvent&) {
    for (const char* id : {"partMachine", "partFreeSpins", "partFreeSpinsRunning"})
        m_mods.particles.destroy(id);
    for (const char* s : {"spinSound", "reelStopSound", "winSound"})
        m_mods.audio.destroy(s);
    for (eng::TimerId t : m_sceneTimers)
        timers().cancel(t);
    m_sceneTimers.clear();
    if (m_countTimer) timers().cancel(m_countTimer);
    m_countTimer = {};
    if (m_holdTimer) timers().cancel(m_holdTimer);
    m_holdTimer = {};
    m_lines.reset();
    m_buttons.clear();
}

// --- Controls
// -----------------------------------------------------------------------------------------------

void SceneMachine::setBet(int64_t bet) {
    m_game.store().setBetAmount(bet);
    if (auto* t = m_betText.as<eng::Text>()) t->setText(number_format(static_cast<double>(bet), 0));
    saveStore();
}

void SceneMachine::handleButton(const std::string& id, eng::TouchPhase phase, bool simulated) {
    eng::Values& vars = m_game.vars();
    StoreTable& store = m_game.store();
    const bool spinning = vars.flag("areReelsSpinning");
    const bool release = phase == eng::TouchPhase::Ended;
    if (phase == eng::TouchPhase::Ended || phase == eng::TouchPhase::Cancelled) {
        if (m_holdTimer) timers().cancel(m_holdTimer);
        m_holdTimer = {};
    }

    if (id == "spinButton") {
        if (phase == eng::TouchPhase::Began) {
            if (m_holdTimer) timers().cancel(m_holdTimer);
            m_holdTimer = timers().after(
                kHoldForAutoSpinMs,
                [this] {
                    m_holdTimer = {};
                    MachineButton* spin = button("spinButton");
                    if (spin && !spin->isBonusButton()) {
                        spin->showAutoSpin();
                        spin->setLocked(true);
                    }
                    if (!m_autoSpinLogged) m_game.logEvent("Machines:Buttons:Auto Spin Enabled", 1);
                    m_autoSpinLogged = true;
                    m_game.vars().set("autoSpin", true);
                    m_game.vars().set("autoSpinStartTime", m_game.appNow());
                    handleButton("spinButton", eng::TouchPhase::Ended, true);
                },
                m_background);
            return;
        }
        if (!release) return;
        if (!simulated && vars.flag("autoSpin") &&
            vars.get<int64_t>("autoSpinStartTime", m_game.appNow()) + 1 < m_game.appNow())
            m_game.bus().send(kListener, "disableAutoSpin");
        if (!spinning) {
            int due = 0;
            if (m_bonusMachine && countVar("bonusFreeSpins"))
                due = *countVar("bonusFreeSpins");
            else if (countVar("freeSpins"))
                due = *countVar("freeSpins");
            if (due <= 0) {
                if (store.score() <= 0) {
                    outOfCredits();
                    return;
                }
                if (store.score() < store.betAmount()) {
                    int64_t best = m_ladder.empty() ? store.score() : m_ladder.front();
                    for (int64_t step : m_ladder)
                        if (step <= store.score()) best = std::max(best, step);
                    setBet(best);
                    m_game.bus().send("tournamentListener", "checkStatus");
                }
                int64_t bet = store.betAmount();
                store.setStat("spins", store.stat("spins") + 1);
                saveStore();
                updateDemoLabel();
                store.setMachineStat("spinsPerMachine", m_machineName,
                                     store.machineStat("spinsPerMachine", m_machineName) + 1);
                store.setMachineStat("betsPerMachine", m_machineName,
                                     store.machineStat("betsPerMachine", m_machineName) +
                                         static_cast<double>(bet));
                saveStore();
                store.setScore(store.score() - bet);
                saveStore();
                m_game.print({"SPIN BET: " + std::to_string(bet)});
                m_game.bus().send(Event{"hudListener", "update", "score", "", {}, Value::record()});
            }
            MachineButton* spin = button("spinButton");
            eng::Box b = spin ? spin->box() : eng::Box{};
            Value params = numberRecord({{"animate", true},
                                         {"parent", Value(view().ref())},
                                         {"xOrigin", b.x},
                                         {"xWidth", b.w},
                                         {"yOrigin", b.y},
                                         {"number", betIndex()},
                                         {"delay", 200},
                                         {"upPause", 320},
                                         {"upSpeed", 200},
                                         {"speed", 1200}});
            m_game.bus().send(Event{"hudListener", "update", "level", "", {}, params});
            if (doubleActive("extraWilds")) wildBonus();
            startSpin();
        } else if (m_countTimer) {
            m_skipCountUp = true;
            finishCount();
        }
        return;
    }

    if (!release || spinning) return;
    if (id == "paytableButton") {
        OverlayWrapOptions o;
        o.fadeBackground = true;
        o.disableHud = true;
        o.isModal = true;
        o.params.set("cfgMachine", m_machine);
        o.params.set("machineName", m_machineName);
        m_game.showOverlay("overlayPayTable", std::move(o));
        m_game.bus().send(kListener, "disableAutoSpin");
    } else if (id == "bonusesButton") {
        OverlayWrapOptions o;
        o.fadeBackground = true;
        o.disableHud = true;
        o.isModal = true;
        m_game.showOverlay("overlayBonuses", std::move(o));
        m_game.bus().send(kListener, "disableAutoSpin");
        m_game.logEvent("Machines:Buttons:Bonuses", 1);
    } else if (id == "betRaiseButton" || id == "betLowerButton") {
        if (m_lines) m_lines->clear();
        if (!m_ladder.empty()) {
            int64_t idx = betIndex(); // 0: not a step, counted as the first
            size_t i = idx == 0 ? 0 : static_cast<size_t>(idx - 1);
            if (id == "betRaiseButton")
                i = idx == 0 ? 1 % m_ladder.size() : (i + 1) % m_ladder.size();
            else
                i = (idx == 0 || i == 0) ? 0 : i - 1;
            setBet(m_ladder[i]);
        }
        m_game.bus().send("tournamentListener", "checkStatus");
        m_game.bus().send(kListener, "disableAutoSpin");
    }
}

void SceneMachine::disableButtons() {
    m_game.vars().set("userIdle", false);
    m_game.vars().set("areReelsSpinning", true);
    for (auto& [id, b] : m_buttons)
        if (id != "spinButton") b->setAlpha(0.5f);
}

void SceneMachine::enableButtons() {
    if (m_bonusMachine) return;
    m_game.vars().set("userIdle", true);
    m_game.vars().set("areReelsSpinning", false);
    for (auto& [id, b] : m_buttons)
        b->setAlpha(1);
}

void SceneMachine::disableAutoSpin() {
    m_game.vars().set("autoSpin", false);
    MachineButton* spin = button("spinButton");
    if (spin && !spin->isBonusButton()) {
        spin->showDefault();
        spin->setLocked(false);
    }
}

void SceneMachine::notification() {
    eng::Values& vars = m_game.vars();
    if (!vars.flag("userIdle") || vars.flag("areReelsSpinning")) return;
    const Value* note = vars.find<Value>("localNotification");
    if (!note || !note->truthy()) return;
    const Value& custom = note->has("custom") ? note->get("custom") : *note;
    if (custom.get("fromScene").str() == "machine" && custom.get("bonusType").truthy())
        handleButton("bonusesButton", eng::TouchPhase::Ended);
    vars.erase("localNotification");
}

int SceneMachine::badgeCount() const {
    auto* g = m_badges.as<eng::Group>();
    return g ? g->numChildren() : 0;
}

void SceneMachine::redrawBadges() {
    auto* group = m_badges.as<eng::Group>();
    if (!group) return;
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
        badge.setPosition(kScreenW - box.x, b.y);
        eng::TweenOptions slide;
        slide.timeMs = 650;
        slide.easing = eng::ease::inOutBack;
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
    m_game.bus().send(kListener, "disableAutoSpin");
    m_game.logEvent("Machines:Out Of Money", 1);
    m_game.engine().alerts().show(
        "Out of credits!", "Would you like to view an ad to earn 10,000 credits?", {"No", "Yes"},
        [this, then](int, const std::string& label) {
            StoreTable& store = m_game.store();
            const int64_t before = store.score();
            if (label == "Yes") {
                m_game.bus().send(
                    Event{"adListener", "show", "", "", {}, Value::record({{"adType", "video"}})});
                store.setScore(10000);
            } else {
                store.setScore(500);
            }
            saveStore();
            m_game.print({"OUT OF CREDITS: " + label + ", balance " + std::to_string(before) + " set to " +
                          std::to_string(store.score())});
            m_game.bus().send(Event{"hudListener", "update", "score", "", {}, Value::record()});
            if (then) later(1000, then);
        });
}

void SceneMachine::updateDemoLabel() {
    if (auto* label = m_demoLabel.as<eng::Text>())
        label->setText("Spins: " + std::to_string(m_game.store().stat("spins")));
}

void SceneMachine::setWinText(double coins) {
    if (auto* t = m_winText.as<eng::Text>()) t->setText(number_format(std::floor(coins), 0));
}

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
    if (m_handles.empty()) return;
    ++m_spinSerial;
    m_mods.particles.pause("partMachine");
    m_gcHeld = true;
    StoreTable& store = m_game.store();
    store.setStat("spinsPerSession", store.stat("spinsPerSession") + 1);
    m_game.bus().send(kListener, "disableButtons");
    for (size_t i = 1; i <= m_handles.size(); ++i)
        if (ReelSetView* v = reelView(static_cast<int>(i))) v->setSymbolsAlpha(1);
    if (m_lines) m_lines->clear();
    m_scatterSpins = 0;
    m_scatterBonus = 0;
    m_fiveOfKind = false;
    m_payoutRunning = false;
    m_spinWin = 0;
    m_spinSets.clear();
    setWinText(0);
    m_game.bus().send(Event{"levelListener", "update", "", "levelBeforeSpin", {}, Value::record()});
    m_game.bus().send("tournamentListener", "spinReels");
    m_game.bus().send("hudListener", "disable");
    m_setsPending = 0;
    for (int h : m_handles)
        if (m_mods.reels.spin(h)) ++m_setsPending;
    m_game.bus().send("hudListener", "enable");
    m_game.vars().set("afterSpinDelay", 0);
    m_game.vars().set("afterSpinIndex", 0);
}

void SceneMachine::onColumnStopped(const ColumnCompleteEvent& e) {
    m_mods.audio.play("reelStopSound", ++m_stopSounds);
    const ReelSetModel* set = m_mods.reels.returnReelTable(e.handle);
    int rows = set ? set->reelIcons[e.column - 1].geometry.rows : static_cast<int>(e.reels.size()) - 1;
    for (int r = 0; r < rows && r < static_cast<int>(e.reels.size()); ++r) {
        for (const std::string& tag : m_machine->tagsOf(e.reels[r].id)) {
            if (tag == "scatter spins") ++m_scatterSpins;
            if (tag == "scatter bonus") ++m_scatterBonus;
        }
    }
}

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
            if (pos < 1 || pos > static_cast<int>(cells.size())) break;
            auto [col, row] = cells[pos - 1];
            LineCell cell;
            cell.id = e.reels[col - 1].slots[row - 1].id;
            cell.col = col;
            cell.row = row;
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
        wins.lines.push_back(std::move(cellsOfLine));
        ids.push_back(std::move(lineIds));
    }
    PayoutResult result = m_mods.payouts.getPayout(m_machine->reels, ids);
    for (const LineWin& w : result.wins) {
        wins.winningPaylines.push_back(w.line);
        wins.iconsInRow[w.line] = w.iconsInRow;
        wins.lineWinAmount[w.line] = w.amount;
    }
    m_spinWin += result.winAmount;
    if (result.fiveOfKind) m_fiveOfKind = true;
    return wins;
}

void SceneMachine::payDiamonds(const SpinCompleteEvent& e, ReelSetView& v) {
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
            Value params = numberRecord({{"animate", true},
                                         {"parent", Value(view().ref())},
                                         {"xOrigin", at.x - 32},
                                         {"yOrigin", at.y - 32},
                                         {"xWidth", 64},
                                         {"number", perSymbol},
                                         {"delay", 75},
                                         {"upPause", 75},
                                         {"upSpeed", 200},
                                         {"speed", 550}});
            m_game.bus().send(Event{"hudListener", "update", "level", "", {}, params});
            paid = true;
            if (eng::Group* sym = v.symbolAt(col, r)) {
                eng::Vec2 size = v.cellSize(col, r);
                float sx = size.x > 0 ? (size.x + 10) / size.x : 1,
                      sy = size.y > 0 ? (size.y + 10) / size.y : 1;
                eng::TweenOptions grow;
                grow.timeMs = period / 10;
                grow.easing = eng::ease::inBack;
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
    if (paid) m_game.vars().set("afterSpinDelay", 75 + 75 + 200 + 550 + 100);
}

void SceneMachine::onSetStopped(const SpinCompleteEvent& e) {
    later(1000, [this] {
        for (int ch = 1; ch <= m_stopSounds; ++ch)
            m_mods.audio.stop(ch);
        m_stopSounds = 0;
    });
    if (ReelSetView* v = reelView(e.machineIndex)) {
        v->sync(m_game.engine().clock().nowMs());
        payDiamonds(e, *v);
    }
    m_spinSets.push_back(evaluateSet(e));
    if (--m_setsPending > 0) return; // the other sets of this spin are still turning

    bool anyWin = std::any_of(m_spinSets.begin(), m_spinSets.end(),
                              [](const SetWins& w) { return !w.winningPaylines.empty(); });
    if (m_spinWin > 0 && anyWin && m_lines)
        m_lines->show(m_spinSets, static_cast<double>(m_game.store().betAmount()));
    runPayout();
}

void SceneMachine::runPayout() {
    if (m_payoutRunning) {
        m_game.print({"FUNCTION PAYING OUT ALREADY IN PROGRESS"});
        return;
    }
    m_payoutRunning = true;
    auto step4 = [this] {
        if (m_scatterSpins >= 3) {
            if (!m_game.currentOverlay().empty())
                m_game.hideOverlay(HideOptions{false, eng::Effect::None, {}, true});
            Event ev{kListener, "freeSpins", "", "", 10, Value::record()};
            ev.params.set("onComplete", Callback([this](const Value&) {
                              afterSpin();
                              return Value();
                          }));
            m_game.bus().send(ev);
        } else {
            afterSpin();
        }
    };
    auto step3 = [this, step4] { creditWin(step4); };
    if (m_fiveOfKind) {
        m_fiveOfKind = false;
        if (!m_game.currentOverlay().empty())
            m_game.hideOverlay(HideOptions{false, eng::Effect::None, {}, true});
        Event ev{kListener, "fiveOfKind", "", "", {}, Value::record()};
        ev.params.set("onComplete", Callback([step3](const Value&) {
                          step3();
                          return Value();
                      }));
        m_game.bus().send(ev);
    } else {
        step3();
    }
}

void SceneMachine::creditWin(std::function<void()> next) {
    const double bet = static_cast<double>(m_game.store().betAmount());
    double coins = m_spinWin * bet * (doubleActive("doubleCredits") ? 2 : 1);
    if (coins <= 0) {
        m_payoutRunning = false;
        next();
        return;
    }
    m_mods.audio.play("winSound", kWinSoundChannel);
    double ratio = coins <= bet || bet <= 0 ? 1 : coins / bet;
    m_countCoins = coins;
    m_countShown = 0;
    m_countTicks = static_cast<int>(countingTimeMs(ratio) / kCountTickMs);
    m_countNext = std::move(next);
    m_skipCountUp = false;
    const double perTick = std::max(1.0, coins / m_countTicks);
    m_countTimer = timers().every(
        kCountTickMs,
        [this, perTick](const eng::TimerEvent& ev) {
            m_countShown += perTick;
            setWinText(std::min(m_countShown, m_countCoins));
            if (ev.count >= m_countTicks || m_countShown >= m_countCoins || m_skipCountUp) finishCount();
        },
        m_countTicks, m_background);
}

void SceneMachine::finishCount() {
    if (!m_payoutRunning || !m_countNext) return;
    if (m_countTimer) timers().cancel(m_countTimer);
    m_countTimer = {};
    m_skipCountUp = false;
    setWinText(m_countCoins);
    StoreTable& store = m_game.store();
    // Balance, totals and statistics all take the whole coins credited, so the books agree.
    const double coins = static_cast<double>(std::llround(m_countCoins));
    store.setScore(store.score() + static_cast<int64_t>(coins));
    saveStore();
    m_game.print({"WIN CREDITED: " + std::to_string(static_cast<int64_t>(coins))});
    if (m_bonusMachine) {
        m_bonusTotal += coins;
    } else if (countVar("freeSpins")) {
        m_freeSpinTotal += coins;
        m_game.vars().set("freeSpinsWinnings", m_freeSpinTotal);
    }
    store.setMachineStat("winningsPerMachine", m_machineName,
                         store.machineStat("winningsPerMachine", m_machineName) + coins);
    saveStore();
    auto next = std::move(m_countNext);
    m_countNext = nullptr;
    next();
}

void SceneMachine::wildBonus() {
    eng::Random& rnd = m_game.random();
    if (rnd.uniform() > 0.3) return;
    for (int h : m_handles) {
        const ReelSetModel* set = m_mods.reels.returnReelTable(h);
        if (!set || set->cols == 0) continue;
        const int rows = set->reelIcons.front().geometry.rows;
        const int want = static_cast<int>(rnd.range(1, 2));
        std::vector<std::pair<int, int>> drawn;
        int placed = 0, guard = 0;
        while (placed < want && guard++ < 1000) {
            int col = static_cast<int>(rnd.upTo(set->cols));
            int row = static_cast<int>(rnd.upTo(rows));
            if (std::find(drawn.begin(), drawn.end(), std::make_pair(col, row)) != drawn.end()) continue;
            drawn.emplace_back(col, row);
            if (!m_mods.reels.replaceIconWithWild(h, col, row)) continue;
            m_mods.reels.addStickyReel(h, col, row);
            m_stickyWilds.push_back({h, col, row});
            ++placed;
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

void SceneMachine::endStickyWilds() {
    for (const StickyCell& c : m_stickyWilds)
        m_mods.reels.removeStickyReel(c.handle, c.column, c.row);
    m_stickyWilds.clear();
}

// --- The bus ----------------------------------------------------------------------------------------------

Value SceneMachine::onEvent(const Event& e) {
    const std::string& in = e.intent;
    auto onComplete = [&e]() -> std::function<void()> {
        Value cb = e.params.get("onComplete");
        if (!cb.isCallback()) return {};
        return [cb] { cb.call(); };
    };
    if (in == "disableButtons") {
        disableButtons();
    } else if (in == "enableButtons") {
        enableButtons();
    } else if (in == "disableAutoSpin") {
        disableAutoSpin();
    } else if (in == "startTimers") {
        redrawBadges();
    } else if (in == "notification") {
        notification();
    } else if (in == "spinEnded") {
        afterSpin();
    } else if (in == "runPayout") {
        runPayout();
    } else if (in == "wildBonus") {
        wildBonus();
    } else if (in == "odds") {
        m_mods.reels.debug(m_handles, m_game.vars().integer("debugLoops", 1000));
    } else if (in == "fiveOfKind") {
        OverlayWrapOptions o;
        o.fadeBackground = true;
        o.disableHud = true;
        o.isModal = true;
        if (auto cb = onComplete()) o.params.set("onComplete", cb);
        m_game.showOverlay("overlayFiveOfKind", std::move(o));
    } else if (in == "freeSpins") {
        OverlayWrapOptions o;
        o.fadeBackground = true;
        o.disableHud = true;
        o.isModal = true;
        o.effect = eng::Effect::Fade;
        o.params.set("freeSpins", static_cast<int>(e.value.asInt(0)));
        o.params.set("bonusMachine", m_bonusMachine);
        if (auto cb = onComplete()) o.params.set("onComplete", cb);
        m_game.showOverlay("overlayFreeSpins", std::move(o));
        m_scatterSpins = 0;
    } else if (in == "scatterBonus") {
        OverlayWrapOptions o;
        o.fadeBackground = true;
        o.disableHud = true;
        o.isModal = true;
        o.params.set("returnBackground", m_background);
        // Answers whether the bonus game took over, so the sequence knows whether to go on.
        return Value(static_cast<bool>(m_game.showOverlay("overlayBonus", std::move(o))));
    } else if (in == "scatterWin") {
        OverlayWrapOptions o;
        o.fadeBackground = true;
        o.disableHud = true;
        o.isModal = true;
        o.effect = eng::Effect::Fade;
        o.params.set("freeSpins", static_cast<int>(e.params.get("spinValue").asInt(10)));
        o.params.set("betAmount", static_cast<double>(m_game.store().betAmount()));
        o.params.set("rtp", e.params.get("rtp").asNumber(4));
        m_game.showOverlay("overlayScatterWin", std::move(o));
    } else if (in == "bonusItem") {
        m_game.bus().send(Event{"adListener", "show", "", "", {}, Value::record({{"adType", "video"}})});
        std::string id = e.params.has("id") ? e.params.get("id").str() : e.field;
        if (id.empty()) id = e.type;
        double value = e.value.asNumber(e.params.get("value").asNumber(0));
        m_game.logEvent("Machines:Bonus Selected:" + id, 1);
        later(1000, [this, id, value] {
            const char* field = id == "Double Diamonds"  ? "doubleDiamonds"
                                : id == "Double Credits" ? "doubleCredits"
                                : id == "Sticky Wilds"   ? "extraWilds"
                                                         : nullptr;
            if (field) {
                m_game.store().setBonusEnd(field, m_game.appNow() + static_cast<int64_t>(value * 60));
                saveStore();
                redrawBadges();
            } else if (id == "Free Spins") {
                m_game.vars().set("afterSpinIndex", 0);
                m_game.vars().set("freeSpinsFromBonusesMenu", true);
                Event ev{kListener, "freeSpins", "", "", value, Value::record()};
                ev.params.set("onComplete", Callback([this](const Value&) {
                                  return m_game.bus().send(kListener, "spinEnded");
                              }));
                m_game.bus().send(ev);
            }
        });
    } else if (in == "demoMode") {
        auto& box = view().add<eng::Rect>(100.f, 30.f);
        box.setPosition(850, 70);
        auto& label = view().add<eng::Text>("Spins:0", eng::TextStyle{"native.systemFontBold", 18});
        label.setFillColor(eng::Color{0, 0, 0, 1});
        label.setPosition(850, 70);
        m_demoLabel = label.ref();
        bool due = countVar("freeSpins").value_or(0) > 0;
        if (!due && !m_fromBonusMachine) handleButton("spinButton", eng::TouchPhase::Ended, true);
    }
    return {};
}

} // namespace vm
