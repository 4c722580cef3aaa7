/*
 * Shows one reel set of the script reels as a tree of scene nodes: a root group, a clipped window
 * per column, a moving group inside it, and a group per slot holding one picture for each symbol
 * id it has shown. The tree is built once from the model; after that, each sync copies the model's
 * symbol ids, offsets and held flags into it. Nodes are kept as refs and tested before use, as is
 * the model. Columns and rows are counted from 1 in the queries and from 0 in storage.
 */
#include "game/slots/view/reelSetView.h"

#include "engine/core/Color.h"
#include "engine/core/Log.h"
#include "game/slots/scriptReels.h"

namespace vm {

namespace {
// Symbols may grow past their column while they pulse: the window clips only at the top and bottom.
constexpr float kWindowWidening = 10.f;
} // namespace

// Without a model the root group stays empty, so there are no columns for later calls to work on.
// Position, width and spacing are copied here once; sync does not read them again.
ReelSetView::ReelSetView(const ScriptReels& reels, eng::Group& parent, ReelSetViewOptions options)
    : m_reels(reels), m_opts(std::move(options)) {
    auto& root = parent.add<eng::Group>();
    root.setName("reelSet" + std::to_string(m_opts.handle));
    m_root = root.ref();
    const ReelSetModel* set = model();
    if (!set) {
        eng::Log::warning("reels: no reel set " + std::to_string(m_opts.handle) + " to draw");
        return;
    }
    for (const ReelColumnModel& colModel : set->reelIcons) {
        const ReelColumn& g = colModel.geometry;
        Column col;
        col.x = static_cast<float>(g.x);
        col.y = static_cast<float>(g.y);
        col.width = static_cast<float>(g.width);
        col.spacing = static_cast<float>(colModel.spaceBetweenReelIcons);
        auto& window = root.add<eng::Container>(col.width * kWindowWidening, static_cast<float>(g.height));
        // Anchored at its top centre, the widened window stays centred on its column: a column at
        // x 200, 100 wide, gets a window 1000 wide placed at x 250.
        window.setAnchor(0.5f, 0.f);
        window.setPosition(col.x + col.width / 2, col.y);
        col.window = window.ref();
        if (set->cfgMachine && set->cfgMachine->showBGcolor) {
            auto& bg = window.add<eng::Rect>(col.width, static_cast<float>(g.height));
            bg.setAnchor(0.5f, 0.f);
            bg.setFillColor(eng::Color{1, 1, 0, 1});
        }
        auto& moving = window.add<eng::Group>();
        col.moving = moving.ref();
        for (size_t r = 0; r < colModel.slots.size(); ++r) {
            auto& g2 = moving.add<eng::Group>();
            Slot slot;
            slot.group = g2.ref();
            col.slots.push_back(std::move(slot));
        }
        m_columns.push_back(std::move(col));
    }
    // Showing each id in turn creates its picture in every slot ahead of play. The last id stays
    // visible until the sync below sets the real one.
    for (Column& col : m_columns)
        for (Slot& slot : col.slots)
            for (int id = 1; id <= m_opts.prewarmSymbols; ++id)
                show(slot, id);
    sync(reels.now());
}

ReelSetView::~ReelSetView() {
    if (auto* root = m_root.get()) root->removeSelf();
}

const ReelSetModel* ReelSetView::model() const { return m_reels.returnReelTable(m_opts.handle); }

bool ReelSetView::alive() const { return m_root && model() != nullptr; }

// Pictures are created on first use and then only hidden, so a repeated symbol costs no new image.
// The list is indexed by id: id 7 in an empty slot grows it to 8 entries. An id of 0 or less
// leaves the slot blank.
void ReelSetView::show(Slot& slot, int id) {
    if (slot.shownId == id) return;
    auto* group = slot.group.as<eng::Group>();
    if (!group) return;
    if (slot.shownId > 0 && slot.shownId < static_cast<int>(slot.pictures.size()))
        if (auto* old = slot.pictures[slot.shownId].get()) old->setVisible(false);
    if (id >= static_cast<int>(slot.pictures.size())) slot.pictures.resize(id + 1);
    if (id > 0) {
        if (!slot.pictures[id]) {
            auto& img = group->add<eng::Image>(m_opts.imageFolder + std::to_string(id) + m_opts.imageSuffix,
                                               m_opts.base);
            slot.pictures[id] = img.ref();
        }
        slot.pictures[id].get()->setVisible(true);
    }
    slot.shownId = id;
}

void ReelSetView::sync(double nowMs) {
    const ReelSetModel* set = model();
    if (!set || !m_root) return;
    for (size_t c = 0; c < m_columns.size() && c < set->reelIcons.size(); ++c) {
        Column& col = m_columns[c];
        const ReelColumnModel& cm = set->reelIcons[c];
        auto* moving = col.moving.as<eng::Group>();
        if (!moving) continue;
        const float bounce = static_cast<float>(cm.bounceOffset(nowMs, set->bounceTime, set->bounceDistance));
        for (size_t r = 0; r < col.slots.size() && r < cm.slots.size(); ++r) {
            Slot& slot = col.slots[r];
            const ReelSlot& sm = cm.slots[r];
            show(slot, sm.id);
            auto* g = slot.group.get();
            if (!g) continue;
            // A held symbol stands still above the moving ones and takes no part in the bounce.
            if (sm.stickyReel && !slot.sticky) moving->moveToFront(*g);
            // Remembering the flag limits the move to the front to the sync where the hold begins.
            // Releasing the symbol does not move it back.
            slot.sticky = sm.stickyReel;
            // Half a spacing takes the slot's y to the cell's middle: y 200, spacing 100 and
            // bounce 10 give 260, or 250 when held.
            g->setPosition(0, static_cast<float>(sm.y) + col.spacing / 2 + (sm.stickyReel ? 0 : bounce));
        }
    }
}

int ReelSetView::rows(int column) const {
    const ReelSetModel* set = model();
    if (!set || column < 1 || column > static_cast<int>(set->reelIcons.size())) return 0;
    return set->reelIcons[column - 1].geometry.rows;
}

// Row r is slot r - 1, so a column needs at least as many slots as its geometry has rows.
eng::Group* ReelSetView::symbolAt(int column, int row) const {
    if (column < 1 || column > columns() || row < 1 || row > rows(column)) return nullptr;
    return m_columns[column - 1].slots[row - 1].group.as<eng::Group>();
}

eng::Image* ReelSetView::imageAt(int column, int row) const {
    if (column < 1 || column > columns() || row < 1 || row > rows(column)) return nullptr;
    const Slot& s = m_columns[column - 1].slots[row - 1];
    if (s.shownId <= 0 || s.shownId >= static_cast<int>(s.pictures.size())) return nullptr;
    return s.pictures[s.shownId].as<eng::Image>();
}

// Relative to the root group and without bounce. With y 80 and spacing 100, row 2 is centred at
// 230. The row is not range-checked.
eng::Vec2 ReelSetView::cellCentre(int column, int row) const {
    if (column < 1 || column > columns()) return {};
    const Column& c = m_columns[column - 1];
    return {c.x + c.width / 2, c.y + c.spacing * (static_cast<float>(row) - 0.5f)};
}

// Falls back to column width by spacing when the cell has no picture.
eng::Vec2 ReelSetView::cellSize(int column, int row) const {
    if (eng::Image* img = imageAt(column, row)) return {img->width(), img->height()};
    if (column < 1 || column > columns()) return {};
    return {m_columns[column - 1].width, m_columns[column - 1].spacing};
}

// Set on the slot groups, so pictures created later are covered too.
void ReelSetView::setSymbolsAlpha(float alpha) {
    for (Column& c : m_columns)
        for (Slot& s : c.slots)
            if (auto* g = s.group.get()) g->setAlpha(alpha);
}

std::vector<eng::Group*> ReelSetView::visibleSymbols() const {
    std::vector<eng::Group*> out;
    for (int c = 1; c <= columns(); ++c)
        for (int r = 1; r <= rows(c); ++r)
            if (auto* g = symbolAt(c, r)) out.push_back(g);
    return out;
}

} // namespace vm
