/*
 * Lets the player edit the name and pick an avatar from a paged grid, and writes both to the store
 * only on closing. create() works out the panel's corner and the selected avatar first, since
 * drawCurrent() and showPage() rely on them. Picking an avatar changes just m_selected and the
 * large picture. close() then saves, clears the family's flag, hides the overlay and releases the
 * parked after-spin steps, in that order.
 */
#include "game/hud/scenes/sceneProfile.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "engine/Engine.h"
#include "engine/core/Log.h"
#include "engine/display/Objects.h"
#include "engine/display/Stage.h"
#include "engine/services/Device.h"
#include "engine/ui/Button.h"
#include "engine/ui/TextField.h"
#include "game/app/game.h"
#include "game/configs/configFonts.h"
#include "game/hud/hudEvents.h"
#include "game/hud/scenes/overlayMenu.h"
#include "game/store/storeTable.h"

namespace vm {

namespace {

constexpr const char* kPanelImage = "hud/images/avatars/bg.png";
constexpr float kPanelW = 900, kPanelH = 650;
constexpr float kCurrentInset = 15, kCurrentSize = 100;
constexpr float kCloseSize = 96, kCloseDX = 5, kCloseDY = 25;
constexpr float kFieldWidth = 670, kFieldGap = 60, kFieldCentreY = 73;
constexpr float kGridTop = 200, kArrowY = 350, kArrowInset = 35;

// UTF-8 bytes after the first of a character have the form 10xxxxxx. In "é", C3 A9, the byte A9
// masks to 80 and counts; C3 masks to C0 and does not.
bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

} // namespace

SceneProfile::SceneProfile(Game& game) : m_game(game) {}

// Gives at most that many bytes, fewer when a character straddles the limit. "aé" is 61 C3 A9; cut
// to 2, the byte at index 2 is a continuation, so the end moves back to 1 and "a" is left. Reading
// text[end] is in range because longer texts alone get that far.
std::string SceneProfile::cutToBytes(std::string_view text, size_t bytes) {
    if (text.size() <= bytes) return std::string(text);
    size_t end = bytes;
    // Back to the first byte of the character the cut would split.
    while (end > 0 && isContinuation(static_cast<unsigned char>(text[end])))
        --end;
    return std::string(text.substr(0, end));
}

// Accepts digits only, so a sign, a space or an empty string gives no number. Three characters at
// most keep n within 999, far from overflow; leading zeros pass, so "007" is 7. Zero is valid and
// is the default avatar.
std::optional<int> SceneProfile::avatarNumber(std::string_view s) {
    if (s.empty() || s.size() > 3) return std::nullopt;
    int n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    if (n > kArtAvatars) return std::nullopt;
    return n;
}

// Control characters become '?' so that a stored line break cannot split the log line. The cast
// matters: where char is signed, bytes from 0x80 up are negative and would all be replaced as
// well.
std::string SceneProfile::forLog(std::string_view stored) {
    std::string shown = cutToBytes(stored, 40);
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return shown;
}

std::string SceneProfile::avatarPath(int number) { return kAvatarFolder + std::to_string(number) + ".png"; }

std::string SceneProfile::nameText() const {
    auto* f = m_field.as<eng::TextField>();
    return f ? f->text() : std::string();
}

void SceneProfile::create(const eng::SceneEvent&) {
    m_closing = false;
    eng::Engine& engine = m_game.engine();
    StoreTable& store = m_game.store();
    eng::Group& view = this->view();
    const float cx = engine.stage().contentWidth() / 2, cy = engine.stage().contentHeight() / 2;
    m_width = kPanelW;
    m_left = cx - kPanelW / 2;
    m_top = cy - kPanelH / 2;

    const std::string stored = store.avatar();
    if (auto n = avatarNumber(stored)) {
        m_selected = *n;
    } else {
        eng::Log::warning("profile: the stored avatar \"" + forLog(stored) +
                          "\" is not an avatar number; the default avatar is shown");
        // The store is not touched here, but close() writes the selection, so the unusable value
        // is replaced by "0" or by whatever the player picks.
        m_selected = 0;
    }

    view.add<eng::Image>(kPanelImage).setPosition(cx, cy);
    drawCurrent();

    eng::ButtonOptions bo;
    bo.id = "btnProfileClose";
    bo.defaultFile = "hud/images/X.png";
    bo.overFile = "hud/images/X-pushed.png";
    bo.width = kCloseSize;
    bo.height = kCloseSize;
    bo.onRelease = [this](eng::Button&, const eng::TouchEvent&) { close(); };
    auto& closeButton = view.add<eng::Button>(bo);
    closeButton.setName("btnProfileClose");
    closeButton.setPosition(m_left + kPanelW + kCloseDX, m_top + kCloseDY);

    const bool android = engine.device().isAndroid();
    eng::TextFieldOptions fo;
    fo.width = kFieldWidth;
    fo.height = android ? 85 : 60;
    fo.text = store.username();
    fo.style =
        eng::TextStyle{m_game.configFonts().get("lobby", 2), android ? 31.f : 40.f, eng::TextAlign::Left};
    fo.textColor = eng::Color{1, 1, 1, 1};
    fo.background = eng::Color{0, 0, 0, 0};
    fo.border = eng::Color{0, 0, 0, 0};
    fo.listener = [this](eng::TextField&, eng::TextFieldPhase phase) {
        if (phase == eng::TextFieldPhase::Changed) onNameChanged();
    };
    auto& field = view.add<eng::TextField>(engine.input(), fo);
    field.setName("txtProfileName");
    // The x given is the field's centre: 15 + 100 + 60 + 335 = 510 from the panel's left edge, so
    // the field runs from 175 to 845 of the panel's 900.
    field.setPosition(m_left + kCurrentInset + kCurrentSize + kFieldGap + kFieldWidth / 2,
                      m_top + kFieldCentreY);
    m_field = field.ref();

    // The grid has a group of its own so that showPage() can empty it without touching the rest of
    // the view. m_grid must be set before the first showPage(), which otherwise returns without
    // drawing.
    auto& grid = view.add<eng::Group>();
    grid.setName("avatarGrid");
    m_grid = grid.ref();
    showPage(1);
}

// The limit is in bytes, so accented names reach it with fewer characters. Should setText() report
// a change itself, the text is by then within the limit and the second call does nothing.
void SceneProfile::onNameChanged() {
    auto* f = m_field.as<eng::TextField>();
    if (f && f->text().size() > kNameBytes) f->setText(cutToBytes(f->text(), kNameBytes));
}

void SceneProfile::drawCurrent() {
    eng::Group& view = this->view();
    int index = -1;
    if (auto* old = m_current.get()) {
        // Read before the old picture is removed, so that the new one takes the same place in the
        // drawing order.
        index = view.indexOf(*old);
        old->removeSelf();
    }
    auto img = std::make_unique<eng::Image>(avatarPath(m_selected), kCurrentSize, kCurrentSize);
    img->setAnchor(0, 0);
    img->setPosition(m_left + kCurrentInset, m_top + kCurrentInset);
    img->setName("imgProfileAvatar");
    m_current = view.insert(std::move(img), index).ref();
}

// Out-of-range numbers are ignored and the current choice stays. Nothing is stored until close().
void SceneProfile::select(int avatar) {
    if (avatar < 0 || avatar > kArtAvatars) return;
    m_selected = avatar;
    drawCurrent();
}

void SceneProfile::showPage(int page) {
    auto* grid = m_grid.as<eng::Group>();
    if (!grid) return;
    // Pages count from 1, and a number outside the range shows the nearest page.
    m_page = std::clamp(page, 1, pageCount());
    grid->removeAll();
    m_pageAvatars.clear();
    // The old arrows went with removeAll(). A page without one of them leaves that reference
    // empty.
    m_previous = m_next = {};

    const float cx = m_left + m_width / 2;
    // The grid starts at 1, so avatar 0 can be kept but not picked here. With 10 per page, page 2
    // would run from 11 to 20; the last page stops at kGridAvatars and may be shorter.
    const int first = (m_page - 1) * kPerPage + 1, last = std::min(m_page * kPerPage, kGridAvatars);
    for (int n = first; n <= last; ++n) {
        const int i = n - first;
        const int column = i % kColumns, row = i / kColumns;
        auto& img = grid->add<eng::Image>(avatarPath(n), kAvatarSize, kAvatarSize);
        img.setName("avatar" + std::to_string(n));
        // Columns are centred on the panel: with five of them, column 0 lies two steps left of the
        // centre and column 2 on it; with four, column 0 lies one and a half steps left.
        img.setPosition(cx + (static_cast<float>(column) - (kColumns - 1) / 2.f) * kColumnStep,
                        m_top + kGridTop + kAvatarSize / 2 + static_cast<float>(row) * kRowStep);
        img.addTapListener([this, n](eng::TapEvent&) {
            if (!m_closing) select(n);
            return true;
        });
        m_pageAvatars.push_back(n);
    }

    // From the centre of the grid to the outer edge of its last column, so the next arrow stands
    // clear of the pictures.
    const float gridHalf = (kColumns - 1) / 2.f * kColumnStep + kAvatarSize / 2;
    auto arrow = [&](const char* file, const char* name, float x, int to) -> eng::NodeRef {
        auto& a = grid->add<eng::Image>(file);
        a.setName(name);
        a.setPosition(x, m_top + kArrowY);
        a.addTapListener([this, to](eng::TapEvent&) {
            // showPage() removes the very arrow whose listener is running, so nothing captured may
            // be read after this call.
            if (!m_closing) showPage(to);
            return true;
        });
        return a.ref();
    };
    if (m_page > 1)
        m_previous =
            arrow("hud/images/arrows/Previous.png", "btnAvatarsPrevious", m_left + kArrowInset, m_page - 1);
    if (last < kGridAvatars)
        m_next =
            arrow("hud/images/arrows/Next.png", "btnAvatarsNext", cx + gridHalf + kArrowInset, m_page + 1);
}

void SceneProfile::close() {
    if (m_closing) return;
    m_closing = true;
    StoreTable& store = m_game.store();
    // Without a field the stored name stays as it was, while the avatar is saved all the same.
    if (auto* f = m_field.as<eng::TextField>()) {
        f->blur();
        store.setUsername(f->text());
    }
    store.setAvatar(std::to_string(m_selected));
    store.save();
    // Cleared by hand as well as in hide(), so that the flag is already down when the parked steps
    // run below.
    m_game.vars().set("menuOverlay", false);
    // Hidden before the parked steps run: they may open the next overlay.
    HideOptions o;
    o.recycleOnly = true;
    o.effect = eng::Effect::SlideUp;
    o.timeMs = 200;
    m_game.hideOverlay(o);
    menuFamily::release(m_game);
}

void SceneProfile::show(const eng::SceneEvent& e) {
    if (e.phase == eng::Phase::Will) menuFamily::willShow(m_game);
}

void SceneProfile::hide(const eng::SceneEvent& e) {
    // On the way through close() the name and avatar are already in the store when the HUD is told
    // to update.
    if (e.phase == eng::Phase::Will) hud::updateProfile(m_game.bus());
    // Also when another overlay took its place: a flag left set would park the next spin's steps for ever.
    if (e.phase == eng::Phase::Did) m_game.vars().set("menuOverlay", false);
}

// With the references empty, nameText() returns an empty string and showPage() does nothing.
void SceneProfile::destroy(const eng::SceneEvent&) {
    m_current = m_field = m_grid = m_previous = m_next = {};
}

} // namespace vm
