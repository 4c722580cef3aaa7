/*
 * Draws the winning lines of a stopped spin and cycles through them on a repeating timer. show
 * flattens the sets' wins into m_entries, and each cycleStep takes the entry at m_next, dims the
 * reels, replaces the graphics and lets drawLine light the paying symbols and add the line. Nodes
 * are held through refs that are checked before use, since the scene may remove them first. clear
 * undoes it all and also runs at the start of show.
 */
#include "game/machine/winningLines.h"

#include <cmath>

#include "engine/Engine.h"
#include "engine/anim/Tweens.h"
#include "game/slots/view/reelSetView.h"
#include "game/toolkit/utilityColors.h"
#include "game/toolkit/utilityNumToImg.h"

namespace vm {

namespace {
constexpr float kDimmed = 0.3f;
constexpr float kLineWidth = 4;
constexpr float kPulseScale = 1.15f;
constexpr float kScreenW = 1280, kScreenH = 720;
} // namespace

// A period of zero or less falls back to 1500 ms, as every tween length here is derived from it.
WinningLines::WinningLines(eng::Engine& engine, UtilityColors& colors, UtilityNumToImg& numToImg,
                           eng::Group& layer, ViewsFn viewOf, AllViewsFn allViews, double periodMs)
    : m_engine(engine), m_colors(colors), m_numToImg(numToImg), m_layer(layer.ref()),
      m_viewOf(std::move(viewOf)), m_allViews(std::move(allViews)), m_period(periodMs > 0 ? periodMs : 1500) {
}

WinningLines::~WinningLines() {
    // The timer's callback holds this object, so it must not fire after destruction.
    if (m_timer) m_engine.timers().cancel(m_timer);
}

eng::Group& WinningLines::setGroup(int machineIndex) {
    eng::NodeRef& ref = m_groups[machineIndex];
    // The group is made on first use, and again when the kept ref no longer leads to a live node.
    if (auto* g = ref.as<eng::Group>()) return *g;
    auto& g = m_layer.as<eng::Group>()->add<eng::Group>();
    g.setName("winningLines" + std::to_string(machineIndex));
    ref = g.ref();
    return g;
}

int WinningLines::linesDrawn() const {
    int n = 0;
    // Recurses because a line drawn by cycleStep sits inside the reveal container, one level below
    // its set's group.
    std::function<void(const eng::DisplayObject&)> count = [&](const eng::DisplayObject& o) {
        if (o.kind() == eng::NodeKind::Polyline) ++n;
        if (auto* g = dynamic_cast<const eng::Group*>(&o))
            for (int i = 0; i < g->numChildren(); ++i)
                count(*g->child(i));
    };
    for (const auto& [k, ref] : m_groups)
        if (auto* g = ref.get()) count(*g);
    return n;
}

void WinningLines::drawLine(eng::Group& into, const SetWins& set, int line) {
    if (line < 1 || line > static_cast<int>(set.lines.size())) return;
    const EvalLine& cells = set.lines[line - 1];
    if (cells.empty()) return;
    auto it = set.iconsInRow.find(line);
    // Without a count for the line no symbol pulses, but the line itself is still drawn.
    int k = it == set.iconsInRow.end() ? 0 : it->second;

    // The symbols that paid come back to full opacity and swell, hold and settle within one period.
    if (ReelSetView* view = m_viewOf(set.machineIndex)) {
        int found = 0;
        for (const LineCell& c : cells) {
            if (found >= k) break;
            eng::Group* sym = view->symbolAt(c.col, c.row);
            // A cell without a symbol is skipped and not counted, so the pulse goes to the first k
            // symbols actually found.
            if (!sym) continue;
            ++found;
            sym->setAlpha(1);
            // When all lines show together, two may share a symbol. The earlier pulse is cancelled
            // and the scale reset, so that only one tween drives it.
            m_engine.tweens().cancelTarget(*sym);
            sym->setScale(1, 1);
            eng::NodeRef ref = sym->ref();
            m_pulsed.push_back(ref);
            eng::TweenOptions grow;
            grow.timeMs = m_period / 5;
            grow.easing = eng::ease::inBack;
            // With a period of 1500 ms the symbol grows for 300, holds for 900 and settles in 150:
            // done at 1350, before the next step.
            double settleDelay = m_period * 0.6;
            double settleTime = m_period / 10;
            grow.onComplete = [this, ref, settleDelay, settleTime] {
                auto* s = ref.get();
                if (!s) return;
                eng::TweenOptions back;
                back.delayMs = settleDelay;
                back.timeMs = settleTime;
                back.easing = eng::ease::outInCirc;
                m_engine.tweens().to(*s, {{"xScale", 1}, {"yScale", 1}}, back);
            };
            m_engine.tweens().to(*sym, {{"xScale", kPulseScale}, {"yScale", kPulseScale}}, grow);
        }
    }

    std::vector<eng::Vec2> pts;
    pts.reserve(cells.size() + 2);
    // The line runs past the outer symbols to startX and endX at the height of the end cells, so
    // five cells give seven points.
    pts.push_back({cells.front().startX, cells.front().y});
    for (const LineCell& c : cells)
        pts.push_back({c.x, c.y});
    pts.push_back({cells.back().endX, cells.back().y});
    auto& poly = into.add<eng::Polyline>(std::move(pts), kLineWidth);
    poly.setColor(m_colors.indexColor(line));
    poly.setName("payline" + std::to_string(line));
}

void WinningLines::resetPulses() {
    // A pulse cut short would leave its symbol enlarged through the next spin.
    for (const eng::NodeRef& ref : m_pulsed)
        if (auto* s = ref.get()) {
            m_engine.tweens().cancelTarget(*s);
            s->setScale(1, 1);
        }
    m_pulsed.clear();
}

void WinningLines::removeGraphics() {
    if (auto* b = m_badge.get()) b->removeSelf();
    // The refs are emptied along with the nodes, so the next setGroup builds a fresh group.
    m_badge = {};
    for (auto& [k, ref] : m_groups)
        if (auto* g = ref.get()) g->removeSelf();
    m_groups.clear();
}

void WinningLines::show(std::vector<SetWins> sets, double bet) {
    // Has to run before the new wins are stored, because it empties m_sets and m_entries and stops
    // the earlier timer.
    clear();
    m_sets = std::move(sets);
    m_bet = bet;
    m_entries.clear();
    for (size_t s = 0; s < m_sets.size(); ++s)
        for (int line : m_sets[s].winningPaylines)
            m_entries.push_back({static_cast<int>(s), line});
    if (m_entries.empty() || !m_layer) return;
    m_next = 0;
    // Several lines leave m_next at 0 and m_current at 0, so the first timer tick starts the cycle
    // with the first entry. A single line gets its badge at once and is replayed every period.
    if (m_entries.size() > 1) {
        for (const Entry& e : m_entries)
            drawLine(setGroup(m_sets[e.set].machineIndex), m_sets[e.set], e.line);
    } else {
        cycleStep();
    }
    m_timer = m_engine.timers().every(
        m_period, [this](const eng::TimerEvent&) { cycleStep(); }, 0, m_layer);
}

void WinningLines::cycleStep() {
    if (m_entries.empty() || !m_layer) return;
    const Entry e = m_entries[m_next];
    // Wraps round: three entries are shown as 0, 1, 2, 0.
    m_next = (m_next + 1) % m_entries.size();
    const SetWins& set = m_sets[e.set];
    m_current = e.line;
    m_currentSet = set.machineIndex;

    // Dimming comes before drawLine, which brings the paying symbols back to full opacity; the
    // other way round they would be dimmed too.
    for (ReelSetView* v : m_allViews())
        v->setSymbolsAlpha(kDimmed);
    resetPulses();
    removeGraphics();
    eng::Group& group = setGroup(set.machineIndex);

    // The line is wiped in from the left by a window that widens across the screen.
    auto& reveal = group.add<eng::Container>(0.f, kScreenH);
    reveal.setAnchor(0, 0);
    reveal.setPosition(0, 0);
    eng::TweenOptions wipe;
    wipe.timeMs = m_period - 50;
    // The window reaches full width 50 ms before the period ends, so the whole line is seen before
    // the next step removes it.
    m_engine.tweens().to(reveal, {{"width", kScreenW}}, wipe);
    drawLine(reveal, set, e.line);

    const EvalLine& cells = set.lines[e.line - 1];
    if (cells.empty()) return;
    // Picks the middle cell, counted from 1: five cells give 3, four give 2. The badge stands on
    // that cell's symbol.
    size_t middle = static_cast<size_t>(std::floor(cells.size() / 2.0 + 0.5));
    if (middle < 1) middle = 1;
    const LineCell& at = cells[middle - 1];
    auto& badge = group.add<eng::Group>();
    badge.setName("paylineBadge");
    badge.setPosition(at.x, at.y);
    badge.setAlpha(0);
    auto& light = badge.add<eng::Image>("slots/images/payLine/light.png", 85.f, 85.f);
    light.setScale(1.5f, 1.5f);
    badge.add<eng::Image>("slots/images/payLine/bg.png", 85.f, 85.f);
    auto it = set.lineWinAmount.find(e.line);
    double coins = (it == set.lineWinAmount.end() ? 0 : it->second) * m_bet;
    // The small addition keeps a product just under a whole number from losing a coin: 0.29 times
    // 100 comes out slightly below 29 and would be floored to 28.
    m_numToImg.toImage(badge, NumToImgOptions{"payline", std::floor(coins + 1e-9), 0, 0, 0.4f});
    m_badge = badge.ref();

    eng::TweenOptions in;
    in.timeMs = 100;
    m_engine.tweens().to(badge, {{"alpha", 1}}, in);
    eng::TweenOptions swell;
    swell.timeMs = m_period - 50;
    m_engine.tweens().to(light, {{"xScale", 2}, {"yScale", 2}}, swell);
    eng::TweenOptions glow;
    glow.timeMs = m_period - 25;
    m_engine.tweens().to(light, {{"alpha", 0.8}}, glow);
}

void WinningLines::stop() {
    // Only the timer is cancelled. Tweens already started run on, so a swollen symbol still
    // settles back to its normal size.
    if (m_timer) m_engine.timers().cancel(m_timer);
    m_timer = {};
}

void WinningLines::clear() {
    if (m_timer) m_engine.timers().cancel(m_timer);
    m_timer = {};
    removeGraphics();
    // The symbols belong to the reels and stay when the graphics go, so their scale has to be put
    // back here.
    resetPulses();
    m_entries.clear();
    m_sets.clear();
    m_current = 0;
    m_currentSet = 0;
}

} // namespace vm
