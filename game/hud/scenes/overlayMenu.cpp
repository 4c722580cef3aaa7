/*
 * Builds the menu panel and its entries afresh in create(), moves the panel by tween or by finger,
 * and carries out the tapped entry. Entries that leave the menu set m_closing, which makes cells
 * and drags deaf, and then go one of two ways. close() slides the panel out, hides the menu and
 * runs the parked after-spin steps itself; a handoff leaves those steps to the screen that
 * follows, except that a change of user drops them. One tween id, m_slide, serves every slide, so
 * a running slide is cancelled before the finger or another slide takes over.
 */
#include "game/hud/scenes/overlayMenu.h"

#include <functional>
#include <utility>

#include "engine/Engine.h"
#include "engine/anim/Easing.h"
#include "engine/core/Log.h"
#include "engine/display/Objects.h"
#include "engine/display/Stage.h"
#include "engine/input/Input.h"
#include "engine/services/Device.h"
#include "game/app/game.h"
#include "game/configs/configFonts.h"
#include "game/configs/configMain.h"
#include "game/configs/deploymentSettings.h"
#include "game/hud/hudEvents.h"
#include "game/services/utilityNetworkCalls.h"
#include "game/store/storeTable.h"

namespace vm {

namespace menuFamily {

// Only the first screen sets the flag. One that finds it set sends the HUD message instead and
// leaves the flag as it is.
void willShow(Game& game) {
    if (game.vars().flag("menuOverlay"))
        hud::disable(game.bus());
    else
        game.vars().set("menuOverlay", true);
}

// The callable is copied out before the entry is erased. A parked step may therefore park
// something new under the same name without losing it, and a second call finds nothing and
// returns.
void release(Game& game) {
    std::function<void()> parked = game.vars().callback("menuOnComplete");
    if (!parked) return;
    game.vars().erase("menuOnComplete");
    parked();
}

} // namespace menuFamily

namespace {

constexpr const char* kPanelImage = "hud/images/menu/Main-Menu-BG.png";
constexpr const char* kCell = "hud/images/menu/Main-Menu-Cell.png";
constexpr const char* kCellYellow = "hud/images/menu/Main-Menu-CellYellow.png";
constexpr const char* kCellRed = "hud/images/menu/Main-Menu-CellRed.png";
constexpr const char* kContactUs = "Contact Us";
constexpr float kPanelWidth = 420;
constexpr float kFooterInset = 10, kFooterSize = 16;
constexpr float kLabelSize = 22;

} // namespace

OverlayMenu::OverlayMenu(Game& game) : m_game(game) {}

// Worked out on each call from the stage's width: a stage 1,280 wide gives 1,280 - 420 = 860.
float OverlayMenu::openX() const { return m_game.engine().stage().contentWidth() - kPanelWidth; }

// The conditions are read at the moment of the call, and the order of the list is the order on the
// panel. "Contact Us" has to stay last: its larger offset pushes it 39 down, so a cell after it
// would overlap it by that much.
std::vector<OverlayMenu::Entry> OverlayMenu::entries() const {
    StoreTable& store = m_game.store();
    std::vector<Entry> list{{"Edit Profile", kCell, &OverlayMenu::editProfile},
                            {"View Leaderboards", kCell, &OverlayMenu::viewLeaderboards},
                            {"Settings", kCell, &OverlayMenu::openSettings}};
    if (m_game.isDebug()) list.push_back({"Debugger", kCellYellow, &OverlayMenu::openDebugger});
    if (m_game.configMain().mode() == "lobby")
        list.push_back({"Change User", kCell, &OverlayMenu::changeUser});
    // Strictly more than the limit, so the entry first appears at 51 spins. A missing "ratedApp"
    // reads as 0, which means not rated yet.
    if (store.stat("spins") > kRatePromptAfterSpins && store.store().integer({"ratedApp"}, 0) == 0)
        list.push_back({"Rate this App", kCell, &OverlayMenu::rateApp});
    list.push_back({"More Zerrow Games", kCell, &OverlayMenu::moreGames});
    list.push_back({kContactUs, kCellRed, &OverlayMenu::contactUs});
    return list;
}

// Asks entries() again instead of reading the panel, so the answer can differ from what create()
// drew if the spins or the rating have changed since.
std::vector<std::string> OverlayMenu::entryLabels() const {
    std::vector<std::string> labels;
    for (const Entry& e : entries())
        labels.push_back(e.label);
    return labels;
}

void OverlayMenu::create(const eng::SceneEvent&) {
    // Reset here as well as in the header: were the same object created again after closing, a
    // leftover m_closing would keep its cells deaf.
    m_closing = false;
    m_direction = Direction::Close;
    m_slide = {};
    eng::Engine& engine = m_game.engine();
    const float w = engine.stage().contentWidth(), h = engine.stage().contentHeight();

    auto& menu = view().add<eng::Group>();
    menu.setName("menu");
    m_menu = menu.ref();

    // Seen by nobody, but it takes the taps beside the panel: they close the menu.
    auto& layer = menu.add<eng::Rect>(w, h);
    layer.setAnchor(0, 0);
    layer.setFillColor(eng::Color{0, 0, 0, 1});
    layer.setAlpha(0.01f);
    layer.addTapListener([this](eng::TapEvent&) {
        close();
        return true;
    });

    auto& panel = menu.add<eng::Group>();
    panel.setName("menuPanel");
    // Starts just beyond the right edge. Cells and footer are children of the panel, so moving its
    // x moves them all.
    panel.setPosition(w, 0);
    m_panel = panel.ref();
    auto& bg = panel.add<eng::Image>(kPanelImage);
    bg.setAnchor(0, 0);
    // Does nothing on purpose: it takes the taps that land on the panel between the entries, which
    // would otherwise count as taps beside it and close the menu.
    bg.addTapListener([](eng::TapEvent&) { return true; });

    const std::string bold = m_game.configFonts().get("hud", 2);
    int shown = 0;
    for (const Entry& entry : entries()) {
        const float offset = entry.label == kContactUs ? kContactOffset : kTopOffset;
        // The index counts on through "Contact Us"; only the offset differs. With five entries the
        // first four sit at 6, 81, 156 and 231, and the last at 45 + 4 * 75 = 345.
        const float y = offset + static_cast<float>(shown++) * kCellHeight;
        auto& cell = panel.add<eng::Image>(entry.cell);
        cell.setAnchor(0, 0);
        cell.setPosition(0, y);
        cell.setName(entry.label);
        // Copied because entries() returns a temporary list that is gone after the loop; a
        // listener holding a reference to the entry would outlive it.
        auto action = entry.action;
        cell.addTapListener([this, action](eng::TapEvent&) {
            // During the slide out the cells are still on screen, and a tap then must not start a
            // second action.
            if (!m_closing) (this->*action)();
            return true;
        });
        auto& label = panel.add<eng::Text>(entry.label, eng::TextStyle{bold, kLabelSize});
        label.setAnchor(0, 0.5f);
        label.setFillColor(eng::Color{1, 1, 1, 1});
        label.setPosition(kLabelX, y + kCellHeight / 2);
    }

    // The foot: the version above the device id. Either one restores the account.
    const eng::DeviceInfo& device = engine.device().info();
    // The lambda captures create()'s locals by reference and is used only inside it; the tap
    // listener it installs outlives create() and so captures nothing but this.
    auto footer = [&](const std::string& text, float bottom) -> eng::Text& {
        auto& t = panel.add<eng::Text>(text, eng::TextStyle{"native.systemFont", kFooterSize});
        t.setAnchor(0, 1);
        t.setFillColor(eng::Color{1, 1, 1, 1});
        t.setPosition(kFooterInset, bottom);
        t.addTapListener([this](eng::TapEvent&) {
            if (!m_closing) restoreAccount();
            return true;
        });
        return t;
    };
    // The id goes in first because the version line above it is placed by the id's measured
    // height.
    eng::Text& id = footer(device.deviceId, h - kFooterInset);
    footer(device.appVersion, h - kFooterInset - id.height());

    menu.addTouchListener([this](eng::TouchEvent& e) { return onTouch(e); });

    m_slide =
        engine.tweens().to(panel, {{"x", openX()}}, {.timeMs = kSlideInMs, .easing = eng::ease::inSine});
}

// Reports each touch as handled, even when the panel is gone or closing and nothing moves.
bool OverlayMenu::onTouch(const eng::TouchEvent& e) {
    auto* panel = m_panel.get();
    if (!panel || m_closing) return true;
    eng::Tweens& tweens = m_game.engine().tweens();
    const float open = openX();
    switch (e.phase) {
    case eng::TouchPhase::Began:
        // The slide and the finger would otherwise both set the panel's x.
        if (m_slide) tweens.cancel(m_slide);
        m_slide = {};
        m_touchX = e.pos.x;
        if (e.source) e.source->setFocus(m_menu.get(), e.id);
        break;
    case eng::TouchPhase::Moved: {
        const float step = e.pos.x - m_touchX;
        m_direction = step < 0 ? Direction::Open : Direction::Close;
        // At the open position a move to the left is held, and m_touchX stays where it was so the
        // finger keeps its grip. With the panel at 860 and the last x 900, moving to 880 changes
        // nothing; moving on to 910 gives a step of 10 and puts the panel at 870.
        if (panel->x() <= open && m_direction == Direction::Open) {
            panel->setX(open);
        } else {
            panel->setX(panel->x() + step);
            m_touchX = e.pos.x;
        }
        break;
    }
    case eng::TouchPhase::Ended:
    case eng::TouchPhase::Cancelled:
        // The distance is measured against openX(), not the panel's width: with an open edge at
        // 860 the panel must be more than 215 away, so beyond 1,075. The direction is that of the
        // last move, so a final move to the left keeps the menu open.
        if (m_direction == Direction::Close && panel->x() - open > open / 4)
            close();
        else
            slideBack();
        break;
    }
    return true;
}

void OverlayMenu::slideBack() {
    auto* panel = m_panel.get();
    if (!panel) return;
    eng::Tweens& tweens = m_game.engine().tweens();
    if (m_slide) tweens.cancel(m_slide);
    m_slide = tweens.to(*panel, {{"x", openX()}}, {.timeMs = kSlideBackMs});
}

// Later calls return at once, so the steps are released by one closing only, however many taps
// arrive during the slide.
void OverlayMenu::close() {
    if (m_closing) return;
    m_closing = true;
    auto* panel = m_panel.get();
    eng::Tweens& tweens = m_game.engine().tweens();
    if (m_slide) tweens.cancel(m_slide);
    // The menu goes first: the parked steps may open the next overlay, which must not be the one hidden.
    auto done = [this] {
        m_slide = {};
        // Taken out before hiding, since hiding may end this scene; nothing after hideOverlay()
        // may read a member.
        Game& game = m_game;
        game.hideOverlay();
        menuFamily::release(game);
    };
    // With no panel to slide there is no tween to wait for, so the menu is hidden and the steps
    // run before close() returns.
    if (!panel) return done();
    m_slide = tweens.to(*panel, {{"x", m_game.engine().stage().contentWidth()}},
                        {.timeMs = kSlideOutMs, .onComplete = done});
}

void OverlayMenu::handOff() {
    m_closing = true;
    m_game.hideOverlay();
}

void OverlayMenu::editProfile() {
    handOff();
    OverlayWrapOptions o = modalOverlay(eng::Effect::SlideDown);
    o.timeMs = 200;
    m_game.showOverlay("sceneProfile", std::move(o));
}

void OverlayMenu::viewLeaderboards() {
    handOff();
    // The leaderboard window hands the parked steps back when it closes (or at once when it will not
    // open).
    m_game.network().submitUsersData(true, true, false);
}

// Unlike the other screens opened from here, the settings are shown without hiding the menu first;
// m_closing alone stops its entries from acting again.
void OverlayMenu::openSettings() {
    m_closing = true;
    OverlayWrapOptions o;
    o.fadeBackground = true;
    o.isModal = true;
    m_game.showOverlay("sceneSettings", std::move(o));
}

void OverlayMenu::openDebugger() {
    // Checked before handOff(): once the menu is handed off, no debugger would be there to release
    // the parked steps, whereas close() still runs them.
    if (!m_game.hasScene("utilityDebugger")) {
        eng::Log::warning("menu: Debugger: the debugger is not in this build; the menu closes");
        return close();
    }
    handOff();
    OverlayWrapOptions o;
    o.isModal = true;
    o.disableHud = true;
    // The debugger is not of the menu family; it hands the parked steps back when it has gone.
    Game& game = m_game;
    // Captures the game and not this, because the menu has been hidden long before the debugger
    // calls back.
    o.params.set("onClose", continuationValue([&game] { menuFamily::release(game); }));
    m_game.showOverlay("utilityDebugger", std::move(o));
}

void OverlayMenu::changeUser() {
    // Both scenes are checked before anything is dropped, so on this path the parked steps are
    // still there for close() to run.
    if (!m_game.hasScene("sceneLobby") || !m_game.hasScene("sceneSelectUser")) {
        eng::Log::warning("menu: Change User: the lobby or its player switch is not in this build; the menu "
                          "closes");
        return close();
    }
    // The player leaves whatever they were doing: steps a machine parked behind the menu never run.
    m_game.vars().erase("menuOnComplete");
    handOff();
    if (m_game.currentScene() == "sceneLobby") {
        // No arrival in the lobby follows, so the selection comes over it at once (and nothing is left
        // behind to bring it up again on the next arrival).
        m_game.showOverlay("sceneSelectUser", modalOverlay());
        return;
    }
    // The lobby's arrival sees the flag and brings up the selection over itself, once.
    m_game.vars().set("isFirstRun", true);
    // The flag has to be set before the change of scene, as the arrival is what reads it.
    m_game.gotoScene("sceneLobby");
}

// The mark is saved before the browser opens and does not depend on the page opening; from then on
// entries() leaves this entry out.
void OverlayMenu::rateApp() {
    StoreTable& store = m_game.store();
    store.store().setInteger({"ratedApp"}, 1);
    store.save();
    openStorePage("Rate this App");
    close();
}

// Neither closes nor hands off, so the menu is still up and usable when the player comes back from
// the browser.
void OverlayMenu::moreGames() { openStorePage("More Zerrow Games"); }

void OverlayMenu::contactUs() {
    handOff();
    // As for the leaderboards: the support window hands the parked steps back.
    m_game.network().submitUsersData(false, false, true);
}

// Only starts the request; the menu closes without waiting for an answer.
void OverlayMenu::restoreAccount() {
    m_game.network().fetchUsersData();
    close();
}

bool OverlayMenu::openStorePage(const char* why) {
    const std::string& url = m_game.settings().storePageUrl();
    if (url.empty()) {
        eng::Log::warning(std::string("menu: ") + why + ": no store page address is set; nothing opens");
        return false;
    }
    return m_game.engine().device().openUrl(url);
}

void OverlayMenu::show(const eng::SceneEvent& e) {
    if (e.phase == eng::Phase::Will) menuFamily::willShow(m_game);
}

void OverlayMenu::hide(const eng::SceneEvent& e) {
    if (e.phase == eng::Phase::Did) m_game.vars().set("menuOverlay", false);
}

void OverlayMenu::destroy(const eng::SceneEvent&) {
    // The closing tween's completion callback holds this, so it must not fire once the scene is
    // gone.
    if (m_slide) m_game.engine().tweens().cancel(m_slide);
    m_slide = {};
}

} // namespace vm
