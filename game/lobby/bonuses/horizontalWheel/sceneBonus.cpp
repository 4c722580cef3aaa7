/*
 * Runs a prize wheel as an overlay: create() lays out the wedges, show() starts the first spin
 * after a delay, and step() turns the wheel once per frame until stopAt() sets it on a wedge
 * boundary. No winning wedge is drawn beforehand; it is worked out from the angle at which the
 * wheel rests. afterStop() books the running total at once, then timers lead either to the payout
 * panel and another spin or to the bonus win. The prize itself is paid in hide(), however the
 * overlay comes to be hidden. Angles are in degrees and wedges are numbered from 1, while m_wedges
 * is indexed from 0.
 */
#include "game/lobby/bonuses/horizontalWheel/sceneBonus.h"

#include <cmath>
#include <numbers>

#include "engine/anim/Tweens.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/display/Assets.h"
#include "engine/display/Objects.h"
#include "engine/display/Stage.h"
#include "engine/media/Particles.h"
#include "engine/scene/SceneManager.h"
#include "game/app/game.h"
#include "game/app/utilities.h"
#include "game/configs/configFonts.h"
#include "game/lobby/sceneBonusWin.h"
#include "game/store/storeTable.h"
#include "game/toolkit/utilityAudio.h"
#include "game/toolkit/utilityFitText.h"
#include "game/toolkit/utilityParticleEmitter.h"
#include "game/toolkit/utilityPopups.h"

namespace vm::horizontalWheel {

namespace {

constexpr const char* kSpinningSound = "wheelSpinning";
constexpr const char* kStopSound = "wheelStop";
constexpr const char* kCheerSound = "wheelCheering";

const eng::Color kBlack{0, 0, 0, 1};
const eng::Color kGoldRim{0.24f, 0.06f, 0.02f, 1};
const eng::Gradient kPink{{1, 0.86f, 0.95f, 1}, {1, 0.33f, 0.7f, 1}};
const eng::Gradient kOrangeYellow{{1, 0.5f, 0.05f, 1}, {1, 0.95f, 0.2f, 1}};
const eng::Gradient kGold{{1, 0.97f, 0.7f, 1}, {0.96f, 0.7f, 0.1f, 1}};

// The wedges whose labels are orange to yellow rather than pink.
bool goldLabel(int wedge) { return wedge == 4 || wedge == 9 || wedge == 14; }

// Modules are looked up by type and shared through the game; make() runs only when none is
// installed yet.
template <class T, class Make> T& findOrInstall(Game& game, Make make) {
    if (T* m = game.find<T>()) return *m;
    return game.install<T>(make());
}

UtilityAudio& audio(Game& game) {
    return findOrInstall<UtilityAudio>(game, [&] {
        eng::Engine& e = game.engine();
        return std::make_unique<UtilityAudio>(e.audio(), e.assets(), game.bus(), game.store());
    });
}

UtilityParticleEmitter& particles(Game& game) {
    return findOrInstall<UtilityParticleEmitter>(
        game, [&] { return std::make_unique<UtilityParticleEmitter>(game.engine()); });
}

double radians(double deg) { return deg * std::numbers::pi / 180.0; }

} // namespace

// Each pair is a base amount, multiplied by the player's level in create(), and whether the wedge
// carries a free spin. The order gives the wedge numbers, so the free spins here sit on wedges 4,
// 8 and 12.
std::vector<Wedge> WheelSetup::defaultWedges() {
    return {{150, false}, {75, false},  {250, false}, {500, true},   {225, false},
            {200, false}, {100, false}, {75, true},   {1000, false}, {275, false},
            {300, false}, {750, true},  {50, false},  {750, false}};
}

int SceneBonus::boundaryAngle(int i, int count) {
    return static_cast<int>(std::floor((i - 1) * (360.0 / count)));
}

// Turning the wheel by `angle` moves the pointer by the same amount the other way in the wheel's
// own frame, and `a` is the pointer's place there. With 14 wedges, a = 100 gives 100 / 25.71 =
// 3.89, rounded up to wedge 4. A negative value is counted back from the last wedge: a = -30 gives
// 2, then 14 + 1 - 2 = 13, the same wedge as 330 degrees.
int SceneBonus::wedgeAt(double angle, int count) {
    const double w = 360.0 / count;
    double a = kPointerAngle - angle;
    if (a > 360) a -= 360;
    const bool negative = a < 0;
    if (negative) a = -a;
    int k = static_cast<int>(std::ceil(a / w));
    if (negative) k = count + 1 - k;
    return k;
}

// The count includes the dollar sign: "$150" has 4 characters and gets 40, "$22500" has 6 and gets
// 30. Eight characters get 28 x 7 / 8 = 24.5.
float SceneBonus::labelSize(size_t chars) {
    if (chars == 6) return 30;
    if (chars == 7) return 28;
    // Longer labels (levels in the thousands) keep to the length of a 7-letter one.
    if (chars > 7) return 28.f * 7 / static_cast<float>(chars);
    return 40;
}

// The time at full speed is drawn once here, so a free spin runs with the same value as the first
// spin.
SceneBonus::SceneBonus(Game& game, WheelSetup setup)
    : m_game(game), m_setup(std::move(setup)), m_prize(game),
      m_spinTimeMs(static_cast<int>(game.random().range(kMinSpinTimeMs, kMaxSpinTimeMs))) {}

int SceneBonus::freeSpinsLeft() const {
    int n = 0;
    for (const WedgeState& w : m_wedges)
        n += w.freeSpin ? 1 : 0;
    return n;
}

void SceneBonus::create(const eng::SceneEvent&) {
    // The level is read once, so the amounts stay fixed while the wheel is open. At level 20 a
    // base of 150 becomes 3000.
    const int64_t level = m_game.store().level();
    const int count = static_cast<int>(m_setup.wedges.size());
    m_wedges.clear();
    for (const Wedge& w : m_setup.wedges)
        m_wedges.push_back({w.base * level, w.freeSpin, {}});

    eng::Engine& engine = m_game.engine();
    eng::Group& view = this->view();
    const float cw = engine.stage().contentWidth(), ch = engine.stage().contentHeight();
    auto& shade = view.add<eng::Rect>(cw, ch);
    shade.setPosition(cw / 2, ch / 2);
    shade.setFillColor(kBlack);
    shade.setAlpha(0.5f);

    UtilityAudio& sound = audio(m_game);
    sound.loadSound(kSpinningSound, m_setup.folder + "sounds/wheelspinning.mp3");
    sound.loadSound(kStopSound, m_setup.folder + "sounds/wheelstop.mp3");
    sound.loadSound(kCheerSound, m_setup.folder + "sounds/cheering.mp3");

    UtilityParticleEmitter& fx = particles(m_game);
    ParticleEmitterOptions po;
    po.filePath = m_setup.folder + "images/";
    po.fileName = "starburst";
    po.id = kStarburst;
    po.x = cw / 2;
    po.y = ch;
    po.parent = &view;
    if (eng::Emitter* burst = fx.newEmitter(po)) {
        burst->setScale(1.2f, 1.2f);
        fx.start(kStarburst);
    }

    if (!engine.assets().exists(m_setup.folder + kWheelPicture, eng::BaseDir::Resource)) {
        eng::Log::error("bonus wheel: " + m_setup.folder + kWheelPicture + " is missing; no wheel is built");
        m_game.popups().alert(std::string(kWheelPicture) + " missing");
        // show() reads this flag and closes the overlay instead of starting a spin.
        m_broken = true;
        return;
    }
    // Only a warning: the wheel is still built with the odd count.
    if (count % 2 != 0) {
        eng::Log::warning("bonus wheel: " + std::to_string(count) + " wedges, not an even number");
        m_game.popups().alert("Warning: Wheel must have even number of wedges");
    }
    build();
    // Comes after build(), because taking a free spin away also fades the marker that build()
    // placed.
    if (m_game.store().score() > kRichPlayer) reduceFreeSpins(kFreeSpinsKept);
}

void SceneBonus::build() {
    eng::Group& view = this->view();
    const int count = wedgeCount();
    auto& wheel = view.add<eng::Group>();
    wheel.setPosition(kCentreX, kCentreY);
    wheel.add<eng::Image>(m_setup.folder + kWheelPicture, kWheelSize, kWheelSize).setPosition(0, 0);
    m_wheel = wheel.ref();

    const double w = 360.0 / count;
    const float radius = kWheelSize / 2 * 0.9f;
    for (int i = 1; i <= count; ++i) {
        // The middle of the wedge: with 14 wedges, 0 + 12.86 for the first and 25 + 12.86 = 37.86
        // for the second. Markers and labels are children of the wheel group, so they turn with
        // it.
        const double middle = boundaryAngle(i, count) + w / 2;
        const float x = static_cast<float>(radius * std::cos(radians(middle)));
        const float y = static_cast<float>(radius * std::sin(radians(middle)));
        if (m_wedges[i - 1].freeSpin) {
            auto& marker = wheel.add<eng::Image>(m_setup.folder + "images/freespin.png");
            marker.setAnchor(0.5f, 0);
            marker.setPosition(x, y);
            // The marker is turned by its wedge's middle less the pointer's angle, so it stands
            // upright when that middle is under the pointer. addLabel() turns the labels the same
            // way.
            marker.setRotation(static_cast<float>(boundaryAngle(i, count) - kPointerAngle + w / 2));
            m_wedges[i - 1].marker = marker.ref();
        }
        // Must follow the marker, whose height decides where the label starts.
        addLabel(wheel, i, middle, radius);
    }

    // Added to the view and not to the wheel, so the pointer stands still while the wheel turns.
    auto& pointer = view.add<eng::Image>(m_setup.folder + "images/arrow.png", kPointerSize, kPointerSize);
    pointer.setAnchor(0.5f, 0);
    pointer.setPosition(kCentreX, kPointerTop);
    turnTo(static_cast<double>(m_game.random().range(1, 360)));
}

void SceneBonus::addLabel(eng::Group& wheel, int wedge, double middle, float radius) {
    const std::string text = "$" + std::to_string(m_wedges[wedge - 1].value);
    const float size = labelSize(text.size());
    const std::string font = m_game.configFonts().get("horizontalBonus", 1);
    // The letters stand one under another from the rim towards the centre; a free-spin wedge's start
    // below its marker.
    float top = 0;
    if (auto* marker = m_wedges[wedge - 1].marker.get()) top = marker->height() + 10;
    auto& label = wheel.add<eng::Group>();
    label.setName("wedgeLabel" + std::to_string(wedge));
    label.setPosition(static_cast<float>(radius * std::cos(radians(middle))),
                      static_cast<float>(radius * std::sin(radians(middle))));
    label.setRotation(static_cast<float>(middle - kPointerAngle));
    // At size 40 the letters are 36 apart, so those of "$150" start at 0, 36, 72 and 108 below the
    // top.
    const float step = size * 0.9f;
    // A dark rim all round and the shadow 2 to the right and 2 down: the gold labels stand on the
    // wheel's gold wedges and the pink ones on its crimson ones, where a shadow alone leaves them faint.
    const std::vector<eng::Vec2> shadows{{-2, 0}, {0, -2}, {0, 2}, {2, 0}, {2, 2}};
    auto addLetter = [&](size_t c, float dx, float dy) -> eng::Text& {
        auto& letter = label.add<eng::Text>(std::string(1, text[c]),
                                            eng::TextStyle{font, size, eng::TextAlign::Center, 0});
        letter.setAnchor(0.5f, 0);
        letter.setPosition(dx, top + step * static_cast<float>(c) + dy);
        return letter;
    };
    // All the dark copies are added before the first coloured letter, so no letter's rim covers
    // its neighbour. "$150" takes 5 x 4 dark letters and 4 coloured ones, 24 text objects in all.
    for (const eng::Vec2& d : shadows)
        for (size_t c = 0; c < text.size(); ++c)
            addLetter(c, d.x, d.y).setFillColor(goldLabel(wedge) ? kGoldRim : kBlack);
    for (size_t c = 0; c < text.size(); ++c)
        addLetter(c, 0, 0).setFillGradient(goldLabel(wedge) ? kOrangeYellow : kPink);
}

// m_angle is the value the spin calculates with; the picture only follows it.
void SceneBonus::turnTo(double angle) {
    m_angle = angle;
    if (auto* wheel = m_wheel.get()) wheel->setRotation(static_cast<float>(angle));
}

void SceneBonus::show(const eng::SceneEvent& e) {
    if (e.phase == eng::Phase::Will) {
        // Kept as a name: close() looks the scene up by it, and the bonus win receives it as a
        // parameter.
        if (e.parent) m_parent = e.parent->name();
        return;
    }
    if (m_broken) {
        // Nothing to spin: the player goes back to what the wheel was shown over.
        close();
        return;
    }
    m_game.engine().timers().after(
        kSpinDelayMs, [this] { spin(); }, view().ref());
}

void SceneBonus::spin() {
    // A call during a running spin must not add a second frame listener, which would turn the
    // wheel twice per frame.
    if (m_spinning || !built()) return;
    m_spinning = true;
    m_target.reset();
    audio(m_game).play(kSpinningSound, kSpinChannel, 0);
    m_speed = kStartSpeed;
    m_phase = SpinPhase::RampUp;
    m_frame = m_game.engine().addFrameListener(m_alive.guard<double>([this](double) { step(); }));
}

// Speeds are degrees per frame and the elapsed time is not used, so the ramps take longer at a
// lower frame rate. The phases run RampUp, FullSpeed, RampDown, Stopping; in FullSpeed and
// Stopping the speed stays as it is.
void SceneBonus::step() {
    switch (m_phase) {
    case SpinPhase::RampUp:
        m_speed += kRampUpSpeed;
        if (m_speed >= kMaxSpinSpeed) {
            m_phase = SpinPhase::FullSpeed;
            // Started once per spin, as the phase has just left RampUp. This timer is the only way
            // out of FullSpeed.
            m_game.engine().timers().after(
                m_spinTimeMs, [this] { m_phase = SpinPhase::RampDown; }, view().ref());
        }
        break;
    case SpinPhase::RampDown:
        m_speed -= kRampDownSpeed;
        if (m_speed <= kStopSpeed) m_phase = SpinPhase::Stopping;
        break;
    default:
        break;
    }
    const int count = wedgeCount();
    // Chosen once, when the wheel has become slow. With 14 wedges, a wheel at 100 heads for 102
    // and one at 340, past the last boundary at 334, heads for 360. These stops are whole wedge
    // widths apart, so apart from the rounding the pointer rests at the same place within a wedge
    // each time.
    if (m_phase == SpinPhase::Stopping && !m_target) {
        // The next boundary ahead; past the last one it is the full turn.
        m_target = 360;
        for (int i = 1; i <= count; ++i)
            if (boundaryAngle(i, count) > m_angle) {
                m_target = boundaryAngle(i, count);
                break;
            }
    }
    double next = m_angle + m_speed;
    const bool turned = next >= 360;
    // What goes past the full turn is dropped: 358 + 5 becomes 0, not 3. A target of 360 is
    // therefore recognised by `turned`, since `next` is already 0 by then.
    if (turned) next = 0;
    if (m_target && (*m_target >= 360 ? turned : next >= *m_target)) {
        // The wheel is set exactly on the target even if this frame would have carried it further;
        // 360 is stored as 0, the same position.
        stopAt(*m_target >= 360 ? 0 : *m_target);
        return;
    }
    turnTo(next);
}

void SceneBonus::stopAt(double target) {
    eng::Engine& engine = m_game.engine();
    // The listener goes first so that no further frame moves the wheel. m_spinning must be false
    // again before the free spin's timer fires, or spin() would return at once.
    engine.removeFrameListener(m_frame);
    m_frame = {};
    m_phase = SpinPhase::Idle;
    m_spinning = false;
    m_target.reset();
    turnTo(target);
    UtilityAudio& sound = audio(m_game);
    sound.stop(kSpinChannel);
    sound.play(kStopSound, kSpinChannel);
    eng::NodeRef owner = view().ref();
    engine.timers().after(
        kWinnerDelayMs,
        [this] {
            UtilityParticleEmitter& fx = particles(m_game);
            ParticleEmitterOptions po;
            po.filePath = m_setup.folder + "images/";
            po.fileName = "winner";
            po.id = kWinner;
            po.x = kCentreX;
            po.y = kPointerTop + kPointerSize / 2;
            po.parent = &view();
            fx.newEmitter(po);
            fx.start(kWinner);
        },
        owner);
    afterStop(wedgeAt(target, wedgeCount()));
}

void SceneBonus::afterStop(int wedge) {
    m_lastWedge = wedge;
    m_freeSpinWon = carriesFreeSpin(wedge);
    // Booked at the stop and not after the cheering, so closing the wheel in between still pays
    // it. won() expects the sum of all spins: stops on 500 and then 300 pass 500 and 800.
    m_prize.won(m_prize.total() + value(wedge));
    m_game.print({"BONUS WHEEL: wedge " + std::to_string(wedge) + ", total " +
                  std::to_string(m_prize.total()) + (m_freeSpinWon ? " + free spin" : "")});
    eng::Timers& timers = m_game.engine().timers();
    eng::NodeRef owner = view().ref();
    // The three timers depend on their order: the panel must exist before it can be removed, and
    // the wedge must lose its free spin before the wheel turns again, or it could give another.
    if (m_freeSpinWon) {
        timers.after(
            kCheerMs, [this] { showPayout(); }, owner);
        timers.after(
            kPanelGoesMs,
            [this, wedge] {
                for (eng::NodeRef* r : {&m_payoutPanel, &m_payoutText})
                    if (auto* o = r->get()) o->removeSelf();
                reduceFreeSpins(kFreeSpinsKept, wedge);
            },
            owner);
        timers.after(
            kSpinAgainMs, [this] { spin(); }, owner);
        return;
    }
    timers.after(
        kCheerMs, [this] { audio(m_game).play(kCheerSound, kCheerChannel); }, owner);
    timers.after(
        kBonusWinMs, [this] { showBonusWin(); }, owner);
}

void SceneBonus::showPayout() {
    audio(m_game).play(kCheerSound, kCheerChannel);
    eng::Group& view = this->view();
    const float cw = m_game.engine().stage().contentWidth(), ch = m_game.engine().stage().contentHeight();
    auto& panel = view.add<eng::Image>(m_setup.folder + "images/payoutscreen.png");
    panel.setPosition(cw / 2, ch / 2);
    m_payoutPanel = panel.ref();
    auto& text = view.add<eng::Text>("$" + std::to_string(m_prize.total()) + " + Free Spin",
                                     eng::TextStyle{m_game.configFonts().get("horizontalBonus", 1),
                                                    kPayoutTextSize, eng::TextAlign::Center, 0});
    text.setFillGradient(kGold);
    // The text is centred on the panel; the fit below leaves 80 free, 40 on either side.
    text.setPosition(cw / 2, ch / 2);
    // The panel holds the line: a long total makes the letters smaller rather than run over its frame.
    if (panel.width() > 0) fitTextWidth(text, kPayoutTextSize, panel.width() - 80);
    m_payoutText = text.ref();
}

void SceneBonus::reduceFreeSpins(int keep, std::optional<int> startWith) {
    // The cut is made once per scene. If create() has already made it, the call after a won free
    // spin changes nothing.
    if (m_reduced) return;
    m_reduced = true;
    int left = freeSpinsLeft();
    // The wedge just won goes first, even when no more than `keep` are left. With wedges 4, 8 and
    // 12 carrying, keep 1 and startWith 8, wedge 8 loses its spin and then 4 or 12, picked at
    // random.
    if (startWith && carriesFreeSpin(*startWith)) {
        takeFreeSpin(*startWith);
        --left;
    }
    if (left <= keep) return;
    std::vector<int> carrying;
    for (int i = 1; i <= wedgeCount(); ++i)
        if (carriesFreeSpin(i)) carrying.push_back(i);
    shuffle(carrying, m_game.random());
    for (int wedge : carrying) {
        if (left <= keep) break;
        takeFreeSpin(wedge);
        --left;
    }
    if (left > keep) m_game.print({"error reducing free spins"});
}

void SceneBonus::takeFreeSpin(int wedge) {
    WedgeState& w = m_wedges.at(wedge - 1);
    // Cleared at once, so the wedge stops counting while its marker is still fading. The label
    // keeps its place below the marker.
    w.freeSpin = false;
    if (auto* marker = w.marker.get()) {
        eng::NodeRef ref = w.marker;
        m_game.engine().tweens().to(*marker, {{"alpha", 0}}, {.timeMs = kMarkerFadeMs, .onComplete = [ref] {
                                                                  if (auto* o = ref.get()) o->removeSelf();
                                                              }});
    }
}

void SceneBonus::showBonusWin() {
    OverlayWrapOptions o = modalOverlay(eng::Effect::Fade);
    o.timeMs = kBonusWinFadeMs;
    o.params = Value::record({{"winAmount", m_prize.total()}, {"parent", m_parent}});
    // With a multiplier of 1 there is no extra entry, and the parameter is left out.
    if (!m_prize.extraId().empty()) o.params.set("grantId", m_prize.extraId());
    // If the bonus win cannot be shown, the wheel closes itself, which pays the prize and resumes
    // the parent.
    if (!m_game.showOverlay(SceneBonusWin::kName, std::move(o))) close();
}

void SceneBonus::close() {
    // When another overlay is already the current one, hideOverlay() would act on that one instead
    // of the wheel.
    if (m_game.engine().scenes().overlayName() != name()) return;
    m_game.hideOverlay();
    // The cast gives null for a scene that is not a BonusParent, and then nothing is resumed.
    if (auto* parent = dynamic_cast<BonusParent*>(m_game.engine().scenes().scene(m_parent))) parent->resume();
}

void SceneBonus::hide(const eng::SceneEvent& e) {
    if (e.phase == eng::Phase::Will) {
        // Gives nothing when the wheel closes before its first stop or the prize has already been
        // paid.
        if (auto paid = m_prize.payPrize()) m_game.print({"BONUS WHEEL PRIZE: " + std::to_string(*paid)});
        return;
    }
    releaseMedia();
}

void SceneBonus::releaseMedia() {
    // Both hide() and destroy() come here; the flag lets the work run once.
    if (m_mediaReleased) return;
    m_mediaReleased = true;
    // Still set when the overlay goes in the middle of a spin.
    if (m_frame) m_game.engine().removeFrameListener(m_frame);
    m_frame = {};
    // Uses find() and not audio(), which would install the module just to clean up after it.
    if (UtilityAudio* sound = m_game.find<UtilityAudio>()) {
        sound->stop(kSpinChannel);
        for (const char* name : {kSpinningSound, kStopSound, kCheerSound})
            if (sound->isFiled(name)) sound->destroy(name);
    }
    if (auto* fx = m_game.find<UtilityParticleEmitter>()) {
        fx->destroy(kStarburst);
        fx->destroy(kWinner);
    }
}

void SceneBonus::destroy(const eng::SceneEvent&) { releaseMedia(); }

} // namespace vm::horizontalWheel
