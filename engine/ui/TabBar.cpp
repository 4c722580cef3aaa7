/*
 * Builds the bar from a background and one cell per button, and keeps what is drawn in step with
 * the selected index. The constructor fills three node lists that run in parallel, one entry per
 * button in each, and refresh walks them by position. A tap on a cell and a call from outside both
 * go through setSelected, which stores the index, redraws and only then calls back. Indexes start
 * at 1 for callers and at 0 in the lists; a selection of 0 means there is none.
 */
#include "engine/ui/TabBar.h"

#include "engine/core/Log.h"
#include "engine/display/Image.h"
#include "engine/display/Rect.h"
#include "engine/display/Text.h"
#include "engine/input/Events.h"

namespace eng {
namespace {
// selectedId returns a reference, so the empty answer has to be an object that outlives the call.
const std::string kNone;
}

TabBar::TabBar(TabBarOptions options) : m_opts(std::move(options)) {
    auto& bg = add<Rect>(m_opts.width, m_opts.height);
    bg.setAnchor(0, 0);
    bg.setFillColor(m_opts.background);
    // The bar itself is solid: nothing below it hears touches or taps.
    bg.addTouchListener([](TouchEvent&) { return true; });
    bg.addTapListener([](TapEvent&) { return true; });

    const int n = count();
    // The check avoids a division by zero. Four buttons on a bar 1280 wide get 320 each, with
    // centres at 160, 480, 800 and 1120.
    const float cw = n > 0 ? m_opts.width / n : m_opts.width;
    for (int i = 0; i < n; ++i) {
        const TabBarButton& b = m_opts.buttons[i];
        auto& cell = add<Group>();
        cell.setPosition(cw * i + cw / 2, m_opts.height / 2);
        if (!b.defaultFile.empty()) {
            m_cells.push_back(cell.add<Image>(b.defaultFile, cw, m_opts.height, m_opts.baseDir).ref());
            const std::string& over = b.overFile.empty() ? b.defaultFile : b.overFile;
            m_overs.push_back(cell.add<Image>(over, cw, m_opts.height, m_opts.baseDir).ref());
        } else {
            auto& face = cell.add<Rect>(cw - 2, m_opts.height - 4, 6);
            face.setFillColor(m_opts.background);
            m_cells.push_back(face.ref());
            // The empty ref keeps m_overs lined up with the other lists, and tells refresh to
            // recolour the face instead of swapping pictures.
            m_overs.push_back(NodeRef());
        }
        auto& label = cell.add<Text>(b.label, m_opts.labelStyle);
        m_labels.push_back(label.ref());
        const int index = i + 1;
        cell.addTapListener([this, index](TapEvent&) {
            setSelected(index, true);
            return true;
        });
        // The first button marked as selected wins; later marks are ignored.
        if (b.selected && m_selected == 0) m_selected = index;
    }
    if (m_selected == 0 && n > 0) m_selected = 1;
    refresh();
}

const std::string& TabBar::selectedId() const {
    return m_selected > 0 ? m_opts.buttons[m_selected - 1].id : kNone;
}

void TabBar::setSelected(int index, bool notify) {
    if (index < 1 || index > count()) {
        Log::warning("tab bar: no tab " + std::to_string(index));
        return;
    }
    m_selected = index;
    refresh();
    if (notify && m_opts.onSelect) m_opts.onSelect(*this, index, m_opts.buttons[index - 1].id);
}

DisplayObject* TabBar::tabObject(int index) const {
    if (index < 1 || index > count()) return nullptr;
    return m_cells[index - 1].get();
}

void TabBar::refresh() {
    for (int i = 0; i < count(); ++i) {
        bool sel = i + 1 == m_selected;
        if (auto* over = m_overs[i].get()) {
            over->setVisible(sel);
            if (auto* c = m_cells[i].get()) c->setVisible(!sel);
        } else if (auto* face = m_cells[i].as<Rect>()) {
            face->setFillColor(sel ? m_opts.selectedFill : m_opts.background);
        }
        if (auto* t = m_labels[i].as<Text>())
            t->setFillColor(sel ? m_opts.selectedLabelColor : m_opts.labelColor);
    }
}

} // namespace eng
