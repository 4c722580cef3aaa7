/*
 * Builds the row of tappable labels that links the help pages and swaps one page for another.
 * createMenu lays the labels out and gives each its page as node name; checkActiveMenu later finds
 * the label to colour by that name, and a tap goes through open.
 */
#include "game/machine/scriptPayTable.h"

#include "engine/Engine.h"
#include "engine/display/Objects.h"
#include "game/app/game.h"
#include "game/configs/configFonts.h"

namespace vm {

namespace {
const eng::Color kActive{0.55f, 1, 0.5f, 1};
const eng::Color kIdle{1, 1, 1, 1};
} // namespace

void ScriptPayTable::setConfig() {
    m_entries = {
        {"Rules", "overlayRules"}, {"Pay Table", "overlayPayTable"}, {"Pay Lines", "overlayPayLines"}};
    m_font = m_game.configFonts().get("payTable", 1);
}

eng::Group& ScriptPayTable::createMenu(eng::Group& parent, float x, float y, const std::string& page,
                                       const Value& params) {
    // The entries and the font are set together, so an empty list also means the font has not been
    // fetched.
    if (m_entries.empty()) setConfig();
    auto& menu = parent.add<eng::Group>();
    menu.setName("payTableMenu");
    float right = 0;
    for (const Entry& entry : m_entries) {
        auto& label = menu.add<eng::Text>(entry.label, eng::TextStyle{m_font, eng::TextStyle{}.size});
        label.setName(entry.page);
        label.setAnchor(0, 0);
        // Zero marks the first label. With widths 100 and 140 the labels start at 0 and 150, and
        // the third at 340.
        label.setPosition(right == 0 ? 0 : right + kLabelGap, 0);
        label.setFillColor(kIdle);
        right = label.x() + label.width();
        // The listener keeps this object's pointer, so the object has to outlive the labels.
        label.addTapListener([this, target = entry.page, page, params](eng::TapEvent&) {
            open(target, page, params);
            return true;
        });
    }
    // After the loop right is the full row width: a row of 400 centred on 640 starts at 440.
    menu.setPosition(x - right / 2, y);
    return menu;
}

void ScriptPayTable::checkActiveMenu(eng::Group& menu, const std::string& page) const {
    for (int i = 0; i < menu.numChildren(); ++i)
        if (auto* label = dynamic_cast<eng::Text*>(menu.child(i)))
            label->setFillColor(label->name() == page ? kActive : kIdle);
}

void ScriptPayTable::open(const std::string& page, const std::string& from, const Value& params) {
    if (page == from) return;
    if (m_game.engine().scenes().overlayName() != from) return; // the page is going already
    OverlayWrapOptions o = modalOverlay();
    o.params = params;
    m_game.showOverlay(page, std::move(o));
}

} // namespace vm
