/*
 * Draws a panel with a tappable row for each on/off setting and keeps the rows in step with the
 * store. The rows hold no state of their own: buildRow reads the store through isOn to pick the
 * picture, so a flip writes the value first and then swaps the row for a newly built one. A flip
 * ends in close, which hides the screen after a short delay and then lets the parked menu steps go
 * on. m_closing, reset in create, blocks further flips and closes during that delay.
 */
#include "game/hud/scenes/sceneSettings.h"

#include <iterator>
#include <memory>
#include <utility>

#include "engine/Engine.h"
#include "engine/anim/Timers.h"
#include "engine/display/Objects.h"
#include "engine/display/Stage.h"
#include "engine/ui/Button.h"
#include "game/app/game.h"
#include "game/app/utilities.h"
#include "game/configs/configFonts.h"
#include "game/hud/scenes/overlayMenu.h"
#include "game/machine/machineEvents.h"
#include "game/services/notificationEvents.h"
#include "game/store/storeTable.h"
#include "game/toolkit/audioEvents.h"
#include "game/tournaments/tournamentEvents.h"

namespace vm {

namespace {

constexpr const char* kPanelImage = "hud/images/menu/Menu-BG.png";
constexpr const char* kCellImage = "hud/images/menu/Cell.png";
constexpr float kPanelW = 650, kPanelH = 430, kPanelCentreY = 305;
constexpr float kCellW = 560, kCellH = 100;
constexpr float kLabelInset = 30, kLabelSize = 30, kStatusInset = 20;
constexpr float kCloseDX = 65, kCloseDY = 45;
// The order here is the order of the rows from top to bottom. The names serve as store keys, as
// parts of the row names and, with a capital first letter, as labels; flip compares against the
// same three.
constexpr const char* kFields[] = {"sound", "notifications", "tournaments"};

std::string rowName(const std::string& field) { return "row_" + field; }

} // namespace

SceneSettings::SceneSettings(Game& game) : m_game(game) {}

// The fallback of 1 makes a setting that was never stored count as on.
bool SceneSettings::isOn(const std::string& field) const {
    return m_game.store().store().integer({"settings", field}, 1) != 0;
}

void SceneSettings::create(const eng::SceneEvent&) {
    m_closing = false;
    eng::Group& view = this->view();
    const float cx = m_game.engine().stage().contentWidth() / 2;
    // Kept in a member because buildRow needs it again on a flip: 305 - 430 / 2 = 90.
    m_top = kPanelCentreY - kPanelH / 2;

    view.add<eng::Image>(kPanelImage, kPanelW, kPanelH).setPosition(cx, kPanelCentreY);
    auto& rows = view.add<eng::Group>();
    rows.setName("settingsRows");
    m_rows = rows.ref();
    int i = 0;
    for (const char* field : kFields)
        buildRow(field, i++, -1);

    eng::ButtonOptions bo;
    bo.id = "btnSettingsClose";
    bo.defaultFile = "hud/images/X.png";
    bo.overFile = "hud/images/X-pushed.png";
    bo.onRelease = [this](eng::Button&, const eng::TouchEvent&) { close(); };
    auto& closeButton = view.add<eng::Button>(bo);
    closeButton.setName("btnSettingsClose");
    closeButton.setPosition(cx + kPanelW / 2 + kCloseDX, m_top + kCloseDY);
}

// Puts the row among the children at position `at`, while index decides its height on the screen.
// The first row's top is 90 + (430 - 300) / 2 = 155, so the centres fall at 205, 305 and 405.
void SceneSettings::buildRow(const std::string& field, int index, int at) {
    auto* rows = m_rows.as<eng::Group>();
    if (!rows) return;
    const float cx = m_game.engine().stage().contentWidth() / 2;
    // The three rows fill the panel's middle, one under the other.
    const float top = m_top + (kPanelH - kCellH * static_cast<float>(std::size(kFields))) / 2;

    auto row = std::make_unique<eng::Group>();
    row->setName(rowName(field));
    row->setPosition(cx, top + kCellH * (static_cast<float>(index) + 0.5f));
    eng::ButtonOptions bo;
    bo.id = "btnSetting_" + field;
    bo.defaultFile = kCellImage;
    bo.overFile = kCellImage;
    bo.width = kCellW;
    bo.height = kCellH;
    // The field is captured by value, since the callback runs long after this call's argument is
    // gone.
    bo.onRelease = [this, field](eng::Button&, const eng::TouchEvent&) { flip(field); };
    row->add<eng::Button>(bo);
    auto& label = row->add<eng::Text>(firstToUpper(field),
                                      eng::TextStyle{m_game.configFonts().get("payTable", 1), kLabelSize});
    label.setAnchor(0, 0.5f);
    label.setFillColor(eng::Color{1, 1, 1, 1});
    // Positions count from the row's centre: the label starts at -280 + 30 = -250, and the status
    // picture, anchored by its right edge, ends at 280 - 20 = 260.
    label.setPosition(-kCellW / 2 + kLabelInset, 0);
    auto& status = row->add<eng::Image>(isOn(field) ? kOnImage : kOffImage);
    status.setAnchor(1, 0.5f);
    status.setPosition(kCellW / 2 - kStatusInset, 0);
    status.setName("status");
    rows->insert(std::move(row), at);
}

eng::DisplayObject* SceneSettings::row(const std::string& field) const {
    auto* rows = m_rows.as<eng::Group>();
    if (!rows) return nullptr;
    for (int i = 0; i < rows->numChildren(); ++i)
        if (rows->child(i)->name() == rowName(field)) return rows->child(i);
    return nullptr;
}

// Judges by the picture's path and not by the store, so it tells what the row displays; a missing
// row or picture gives false.
bool SceneSettings::showsOn(const std::string& field) const {
    auto* r = dynamic_cast<eng::Group*>(row(field));
    if (!r) return false;
    for (int i = 0; i < r->numChildren(); ++i)
        if (auto* img = dynamic_cast<eng::Image*>(r->child(i)); img && img->name() == "status")
            return img->sourcePath() == kOnImage;
    return false;
}

void SceneSettings::flip(const std::string& field) {
    if (m_closing) return;
    StoreTable& store = m_game.store();
    EventBus& bus = m_game.bus();
    // The switch goes the other way from what it shows: any stored value but 0 shows as on.
    const bool turnOn = !isOn(field);
    // Stored before the row is rebuilt below, because buildRow reads the new value back through
    // isOn.
    store.store().setInteger({"settings", field}, turnOn ? 1 : 0);
    const char* event = nullptr;
    if (field == "sound") {
        turnOn ? audio::enable(bus) : audio::disable(bus);
        event = turnOn ? "Machines:Buttons:Enable Sound" : "Machines:Buttons:Disable Sound";
    } else if (field == "notifications") {
        if (!turnOn) notification::destroyLocal(bus);
        // Turned on, the reminder is scheduled when the game closes.
        event = turnOn ? "Machines:Buttons:Enable Notifications" : "Machines:Buttons:Disable Notifications";
    } else if (field == "tournaments") {
        turnOn ? tournament::enable(bus) : tournament::disable(bus);
        event = turnOn ? "Machines:Buttons:Enabled Tournament" : "Machines:Buttons:Disable Tournament";
    }
    if (event) m_game.logEvent(event, Value(1));
    store.save();

    if (auto* rows = m_rows.as<eng::Group>(); rows && row(field)) {
        eng::DisplayObject* old = row(field);
        // The position must be read while the old row is still a child; the new row then takes the
        // same place.
        const int at = rows->indexOf(*old);
        old->removeSelf();
        // Counts up to the field's place in kFields, which sets the row's height: "tournaments"
        // gives 2, so its centre is at 405.
        int index = 0;
        for (const char* f : kFields) {
            if (field == f) break;
            ++index;
        }
        buildRow(field, index, at);
    }
    close();
}

// The mark is set first, so a second call starts no second timer. After a flip the new picture
// stays in view for the 100 ms before the overlay hides.
void SceneSettings::close() {
    if (m_closing) return;
    m_closing = true;
    eng::NodeRef owner = view().ref();
    m_game.engine().timers().after(
        kHideDelayMs,
        [this] {
            // Hidden before the parked steps run: they may open the next overlay.
            m_game.hideOverlay();
            menuFamily::release(m_game);
        },
        owner);
}

void SceneSettings::show(const eng::SceneEvent& e) {
    if (e.phase == eng::Phase::Will)
        menuFamily::willShow(m_game);
    else
        m_game.bus().send(machine::event(machine::kDisableAutoSpin));
}

void SceneSettings::hide(const eng::SceneEvent& e) {
    // The flag is left alone in the Will phase and cleared once the screen has gone.
    if (e.phase == eng::Phase::Did) m_game.vars().set("menuOverlay", false);
}

} // namespace vm
