/*
 * Builds the common frame of the help pages and leaves the middle to the derived page. create()
 * finds the machine, places background, close button and menu, works out the layout and only then
 * calls build(), so a page can rely on m_machine and m_layout there. When no machine can be had,
 * build() is not called and a notice takes its place. drawSymbols and showNotice are helpers for
 * the derived pages.
 */
#include "game/machine/payTablePage.h"

#include <any>

#include "engine/Engine.h"
#include "engine/core/Log.h"
#include "engine/display/Objects.h"
#include "engine/ui/Button.h"
#include "game/app/game.h"
#include "game/core/sceneParams.h"
#include "game/machine/machineModules.h"
#include "game/slots/machineLoader.h"
#include "game/store/storeTable.h"

namespace vm {

namespace {
constexpr const char* kBackground = "slots/images/overlay/payBG.png";
constexpr float kCloseSize = 96;
} // namespace

double PayTablePage::bet() const { return static_cast<double>(m_game.store().betAmount()); }

void PayTablePage::create(const eng::SceneEvent& e) {
    const Value p = sceneParams(e);
    m_machineName = p["machineName"].asString(m_game.vars().text("machineName", "vellamire"));
    // The pointer form of any_cast gives null for another type instead of throwing, so a wrong
    // `cfgMachine` falls back to the library lookup by name below.
    if (const std::any* a = p["cfgMachine"].asAny())
        if (const MachinePtr* m = std::any_cast<MachinePtr>(a)) m_machine = *m;
    if (!m_machine) m_machine = machineModules(m_game).library.get(m_machineName, false);

    auto& bg = view().add<eng::Image>(kBackground);
    // Positions are centres, hence the half height to bring the top edge to kPageTop.
    bg.setPosition(kScreenCentreX, kPageTop + bg.height() / 2);
    const float right = kScreenCentreX + bg.width() / 2;

    eng::ButtonOptions close;
    close.id = "closePayTable";
    close.defaultFile = "hud/images/X.png";
    close.overFile = "hud/images/X-pushed.png";
    close.width = kCloseSize;
    close.height = kCloseSize;
    // The local `close` options hide the method of the same name, so the call needs `this->`.
    close.onRelease = [this](eng::Button&, const eng::TouchEvent&) { this->close(); };
    auto& button = view().add<eng::Button>(close);
    button.setName("closePayTable");
    // The centre lies 48 - 12 = 36 beyond the corner, so the 96-unit button overlaps the page by
    // 12 units each way.
    button.setPosition(right + kCloseSize / 2 - 12, kPageTop + kCloseSize / 2 - 12);

    m_menu.setConfig();
    eng::Group& menu = m_menu.createMenu(view(), kScreenCentreX, kPageTop + kMenuOffset, m_name, p);
    m_menuGroup = menu.ref();
    float menuBottom = kPageTop + kMenuOffset + 25;
    // An empty menu has no first child to measure, so the fixed 25 units above stand in for its
    // height.
    if (menu.numChildren() > 0) menuBottom = kPageTop + kMenuOffset + menu.child(0)->height();

    auto& content = view().add<eng::Group>();
    content.setName("payTableContent");
    if (!m_machine) {
        eng::Log::error(std::string(m_name) + ": the machine '" + m_machineName +
                        "' cannot be loaded; the page shows no content");
        showNotice(content, "This machine cannot be shown.", menuBottom + 100);
        return;
    }
    std::vector<std::string> notes;
    m_layout = PayTableLayout::of(*m_machine, &notes);
    if (!notes.empty()) {
        std::string line = std::string(m_name) + ": the pay-table settings of '" + m_machineName + "': ";
        for (size_t i = 0; i < notes.size(); ++i)
            line += (i ? ", " : "") + notes[i];
        eng::Log::warning(line);
    }
    build(content, menuBottom + static_cast<float>(m_layout.rowPadding));
}

void PayTablePage::show(const eng::SceneEvent& e) {
    if (e.phase != eng::Phase::Did) return;
    if (auto* menu = m_menuGroup.as<eng::Group>()) m_menu.checkActiveMenu(*menu, m_name);
}

void PayTablePage::close() {
    // A second tap during the fade finds m_closing set. The name test leaves alone another overlay
    // that has taken this one's place.
    if (m_closing || m_game.engine().scenes().overlayName() != m_name) return;
    m_closing = true;
    m_game.hideOverlay(HideOptions{false, eng::Effect::Fade});
}

void PayTablePage::drawSymbols(eng::Group& into, const PaySection& s, float left, float cy) const {
    const std::string folder = "slots/themes/" + m_machineName + "/images/reels/";
    const float icon = static_cast<float>(m_layout.iconWidth);
    const float x0 = left + 8;
    if (s.symbols.size() == 1) {
        auto& img = into.add<eng::Image>(folder + std::to_string(s.symbols[0]) + ".png", icon, icon);
        img.setPosition(x0 + icon / 2, cy);
        return;
    }
    // Top-left, bottom-right, top-right, bottom-left.
    static constexpr float kCorner[4][2] = {{0, 0}, {1, 1}, {1, 0}, {0, 1}};
    // With an icon of 100 each picture is 50 wide: the first is centred at x0 + 25, cy - 25 and
    // the second at x0 + 75, cy + 25, so two symbols lie on a diagonal.
    const float half = icon / 2;
    for (size_t i = 0; i < s.symbols.size() && i < 4; ++i) {
        auto& img = into.add<eng::Image>(folder + std::to_string(s.symbols[i]) + ".png", half, half);
        img.setPosition(x0 + half * kCorner[i][0] + half / 2, cy - half + half * kCorner[i][1] + half / 2);
    }
}

void PayTablePage::showNotice(eng::Group& into, const std::string& text, float y) const {
    auto& t = into.add<eng::Text>(text, eng::TextStyle{m_menu.font(), 28, eng::TextAlign::Center,
                                                       static_cast<float>(m_layout.contentWidth)});
    t.setName("payTableNotice");
    t.setPosition(kScreenCentreX, y);
}

} // namespace vm
