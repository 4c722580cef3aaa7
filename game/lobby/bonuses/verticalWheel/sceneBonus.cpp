/*
 * Runs a scrolling column of prize strips from first draw to payout. The frame listener registered
 * on creation drives the spin, but it moves nothing until the strips are built and a timer started
 * by the show has fired. The strip table, the tops and the view references are parallel lists
 * sharing one index: movement is worked out in the tops and then copied to the views. Choosing a
 * winner stops the listener and records the prize, which is paid when the hide completes.
 */
#include "game/lobby/bonuses/verticalWheel/sceneBonus.h"

#include <cmath>

#include "engine/anim/Timers.h"
#include "engine/core/Random.h"
#include "engine/display/Objects.h"
#include "engine/display/Stage.h"
#include "engine/scene/SceneManager.h"
#include "game/app/game.h"
#include "game/configs/configFonts.h"
#include "game/lobby/sceneBonusWin.h"
#include "game/toolkit/utilityColors.h"

namespace vm::verticalWheel {

namespace {

const eng::Color kBlack{0, 0, 0, 1};
const eng::Color kWhite{1, 1, 1, 1};
const eng::Color kPanel{0.13f, 0.06f, 0.24f, 1};
const eng::Color kGoldEdge{0.96f, 0.75f, 0.25f, 1};

// Finds the game's palette or installs one on first use, so later callers share the same instance.
UtilityColors& colors(Game& game) {
    if (auto* c = game.find<UtilityColors>()) return *c;
    return game.install(std::make_unique<UtilityColors>(game.random()));
}

// Light strips carry dark figures, dark strips light ones, so every value reads whatever the colour.
eng::Color figureColour(const eng::Color& strip) {
    // Weighted brightness of a colour with components from 0 to 1: pure yellow gives 0.886 and
    // gets dark figures, pure blue gives 0.114 and gets white ones.
    const float luma = 0.299f * strip.r + 0.587f * strip.g + 0.114f * strip.b;
    return luma > 0.6f ? eng::Color{0.1f, 0.05f, 0.15f, 1} : kWhite;
}

} // namespace

const std::vector<SceneBonus::Strip>& SceneBonus::strips() {
    static const std::vector<Strip> kStrips = {{500, 50},   {400, 100}, {200, 150}, {100, 200}, {3000, 50},
                                               {1000, 100}, {500, 150}, {200, 200}, {100, 250}, {1200, 50},
                                               {900, 100},  {600, 150}, {300, 200}};
    return kStrips;
}

// Comes to 1750 for the present table. That is also the wrap point in moveAll, so the heights must
// add up to more than the window's 657 for strips to wrap out of sight.
float SceneBonus::stackHeight() {
    float h = 0;
    for (const Strip& s : strips())
        h += s.height;
    return h;
}

SceneBonus::SceneBonus(Game& game) : m_game(game), m_prize(game) {}

void SceneBonus::create(const eng::SceneEvent&) {
    m_frame =
        m_game.engine().addFrameListener(m_alive.guard<double>([this](double nowMs) { spinLooper(nowMs); }));
}

void SceneBonus::show(const eng::SceneEvent& e) {
    if (e.phase == eng::Phase::Will) {
        if (e.parent) m_parent = e.parent->name();
        // The views are built once; a further show finds them and keeps the strips where they are.
        if (m_views.empty()) createWheel(view());
        // The delay counts from the start of the show, whereas the spin's values are set when the
        // show has finished.
        m_game.engine().timers().after(
            kMoveDelayMs, [this] { m_canMove = true; }, view().ref());
        return;
    }
    setupSpin();
}

void SceneBonus::createWheel(eng::Group& view) {
    eng::Engine& engine = m_game.engine();
    const float cw = engine.stage().contentWidth(), ch = engine.stage().contentHeight();
    auto& shade = view.add<eng::Rect>(cw, ch);
    shade.setPosition(cw / 2, ch / 2);
    shade.setFillColor(kBlack);
    shade.setAlpha(0.5f);

    auto& host = view.add<eng::Image>(std::string(kFolder) + "images/host.png");
    host.setAnchor(0, 0);
    host.setPosition(kHostX, kHostY);

    auto& panel = view.add<eng::Rect>(kPanelW, kPanelH, 16);
    panel.setAnchor(0, 0);
    panel.setPosition(kPanelX, kPanelY);
    panel.setFillColor(kPanel);

    auto& window = view.add<eng::Container>(kWindowW, kPanelH);
    window.setAnchor(0, 0);
    // Centres the narrower window in the panel, leaving (640 - 600) / 2 = 20 units on each side.
    window.setPosition(kPanelX + (kPanelW - kWindowW) / 2, kPanelY);
    const std::string font = m_game.configFonts().get("verticalBonus", 1);
    UtilityColors& palette = colors(m_game);
    float top = 0;
    m_tops.clear();
    m_views.clear();
    for (const Strip& s : strips()) {
        auto& strip = window.add<eng::Group>();
        auto& face = strip.add<eng::Rect>(kWindowW, s.height, kCornerRadius);
        face.setAnchor(0, 0);
        const eng::Color colour = palette.rndColor();
        face.setFillColor(colour);
        auto& figure = strip.add<eng::Text>(std::to_string(s.value),
                                            eng::TextStyle{font, s.height / 1.5f, eng::TextAlign::Center, 0});
        figure.setFillColor(figureColour(colour));
        figure.setPosition(kWindowW / 2, s.height / 2);
        m_tops.push_back(top);
        m_views.push_back(strip.ref());
        // Needs both lists to hold the new strip already, since it reads the top and the view by
        // index.
        place(m_tops.size() - 1);
        top += s.height;
    }

    auto& frame = view.add<eng::Rect>(kPanelW, kPanelH, 16);
    frame.setAnchor(0, 0);
    frame.setPosition(kPanelX, kPanelY);
    // A fully transparent fill leaves only the gold edge, so the strips stay visible through the
    // frame.
    frame.setFillColor({0, 0, 0, 0});
    frame.setStrokeColor(kGoldEdge);
    frame.setStrokeWidth(4);

    // The pointers at the panel's two edges face each other across the reading line.
    for (int side = 0; side < 2; ++side) {
        auto& arrow = view.add<eng::Image>(std::string(kFolder) + "images/arrow.png");
        arrow.setPosition(kPanelX + side * kPanelW, kPanelY + kLine);
        if (side == 1) arrow.setXScale(-1);
    }
}

void SceneBonus::setupSpin() {
    eng::Random& random = m_game.random();
    // At most 500 frames, and slowing begins at 500 left, so the column slows from its first
    // moving frame, losing 18 / 500 = 0.036 each time.
    m_framesLeft = static_cast<int>(random.range(kDuration, kDuration + 100));
    m_speed = kSpeed;
    m_slowDown = kSpeed / kDurationToSlow;
    m_passesWanted = static_cast<int>(random.range(kMinPasses, kMaxPasses));
    m_passesCounted = 0;
    m_lastCounted.reset();
}

void SceneBonus::place(size_t i) {
    if (auto* v = m_views[i].get()) v->setY(m_tops[i]);
}

void SceneBonus::moveAll(float dy) {
    const float full = stackHeight();
    const size_t n = m_tops.size();
    for (size_t i = 0; i < n; ++i)
        m_tops[i] += dy;
    // A strip whose bottom has passed the stack's height goes back on top, over the strip after it in the
    // list (the last over the first). Going from the bottom of the list up keeps that order whatever the
    // step.
    for (int pass = 0; pass < 2; ++pass)
        for (size_t k = n; k-- > 0;) {
            // Two passes are needed when neighbours cross together. If the last strip and the
            // first are both past the end, the last is first put over the first's old place, still
            // too low; the first then moves up, and the second pass sets the last above it.
            if (m_tops[k] + strips()[k].height <= full) continue;
            const size_t after = (k + 1) % n;
            m_tops[k] = m_tops[after] - strips()[k].height;
        }
    for (size_t i = 0; i < n; ++i)
        place(i);
}

std::optional<size_t> SceneBonus::stripOnLine() const {
    std::optional<size_t> found;
    int touching = 0;
    for (size_t i = 0; i < m_tops.size(); ++i) {
        const float top = m_tops[i], bottom = top + strips()[i].height;
        // Both edges count as touching, so a line exactly on a boundary touches two strips and
        // gives no result.
        if (top <= kLine && bottom >= kLine) {
            ++touching;
            found = i;
        }
    }
    return touching == 1 ? found : std::nullopt;
}

void SceneBonus::spinLooper(double nowMs) {
    const double elapsed = m_lastMs < 0 ? kFrameMs : nowMs - m_lastMs;
    // Updated even while the column waits, so the first moving frame covers one frame's time and
    // not the whole delay.
    m_lastMs = nowMs;
    if (!m_canMove || m_winner || m_tops.empty()) return;
    const double move = m_speed * (elapsed / kFrameMs);
    // The countdown and the slowing go by calls; only the distance is scaled by elapsed time.
    --m_framesLeft;
    moveAll(static_cast<float>(move));
    if (m_framesLeft <= kDurationToSlow) m_speed = std::max(kMinSpeed, m_speed - m_slowDown);
    if (m_framesLeft > 1) return;
    const std::optional<size_t> on = stripOnLine();
    // A strip stays on the line for many frames, so it counts only when it differs from the last
    // one counted. The strip on the line when counting starts is number one: with 5 wanted, the
    // fourth strip after it wins.
    if (on && on != m_lastCounted && m_passesCounted <= m_passesWanted) {
        ++m_passesCounted;
        m_lastCounted = on;
    }
    if (m_passesCounted >= m_passesWanted && on) win(*on);
}

void SceneBonus::win(size_t i) {
    // Set first, because spinLooper does nothing once there is a winner.
    m_winner = i;
    const float middle = m_tops[i] + strips()[i].height / 2;
    // Whole units only, so the centre may rest half a unit off. A 200-high strip with its top at
    // 130 has its middle at 230; 328.5 - 230 = 98.5 rounds to 99 and the middle ends at 329.
    moveAll(std::round(kLine - middle));
    stopLooper();
    // Recorded before the pause, so the prize is already pending if the scene is hidden before the
    // bonus win shows.
    m_prize.won(strips()[i].value);
    m_game.print({"BONUS WHEEL: strip " + std::to_string(i + 1) + ", " + std::to_string(strips()[i].value)});
    m_game.engine().timers().after(
        kBonusWinMs, [this] { showBonusWin(); }, view().ref());
}

void SceneBonus::showBonusWin() {
    OverlayWrapOptions o = modalOverlay(eng::Effect::Fade);
    o.timeMs = kBonusWinFadeMs;
    o.params = Value::record({{"winAmount", m_prize.total()}, {"parent", m_parent}});
    // The grant id is passed on only when the prize has one.
    if (!m_prize.extraId().empty()) o.params.set("grantId", m_prize.extraId());
    if (m_game.showOverlay(SceneBonusWin::kName, std::move(o))) return;
    // Without the bonus win the prize is paid as the wheel goes, and the player is back where they were.
    m_game.hideOverlay();
    if (auto* parent = dynamic_cast<BonusParent*>(m_game.engine().scenes().scene(m_parent))) parent->resume();
}

// Clearing the id makes repeated calls harmless: the win, the hide and the destroy can each call
// this for the same listener.
void SceneBonus::stopLooper() {
    if (m_frame) m_game.engine().removeFrameListener(m_frame);
    m_frame = {};
}

void SceneBonus::hide(const eng::SceneEvent& e) {
    // Payment waits for the end of the hide, and nothing is logged when payPrize returns no
    // amount.
    if (e.phase != eng::Phase::Did) return;
    stopLooper();
    if (auto paid = m_prize.payPrize()) m_game.print({"BONUS WHEEL PRIZE: " + std::to_string(*paid)});
}

void SceneBonus::destroy(const eng::SceneEvent&) { stopLooper(); }

} // namespace vm::verticalWheel
