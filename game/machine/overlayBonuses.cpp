/*
 * Draws the power-up menu from a fixed table and the replenish times in the store, and sells a row
 * for a timed lock. build draws the whole menu; a repeating timer calls refresh, which rewrites
 * the countdowns and calls build again once a lock runs out. A tap leads to take, which records
 * the lock, tells the machine over the bus, saves and closes. The rows keep the table's order, so
 * one index serves the table, the drawn rows and the tap.
 */
#include "game/machine/overlayBonuses.h"

#include "engine/Engine.h"
#include "engine/core/Log.h"
#include "engine/display/Objects.h"
#include "engine/ui/Button.h"
#include "game/app/game.h"
#include "game/machine/machineEvents.h"
#include "game/store/storeTable.h"
#include "game/toolkit/utilityFitText.h"

namespace vm {

namespace {
constexpr const char* kBackground = "slots/images/overlay/bonusesBG.png";
constexpr const char* kRowBackground = "slots/images/overlay/bonusesTableBG.png";
constexpr float kScreenCentreX = 640;
// The first row's centre below the menu's top: clear of the menu's title and subtitle.
constexpr float kFirstRowOffset = 170;
constexpr float kLabelWidth = 200;
constexpr float kTextX = 300; // from the row's left edge
constexpr float kTextSize = 25;
constexpr float kLockedAlpha = 0.4f;
const eng::Color kWhite{1, 1, 1, 1};
const eng::Color kGreen{0.55f, 0.78f, 0.24f, 1};
const eng::Color kGrey{0.75f, 0.75f, 0.75f, 1};
const eng::Color kDarkOlive{0.33f, 0.42f, 0.18f, 1};
} // namespace

// The value is minutes of effect for the first three and a number of spins for the last; the final
// column is the lock in minutes. The id is at once the label, the store key and the string the
// machine compares, so renaming one here alone would stop it being granted. The descriptions spell
// out the values as text and have to be changed along with them.
const std::vector<PowerUp>& OverlayBonuses::powerUps() {
    static const std::vector<PowerUp> table{
        {"Double Diamonds", "Will double all the diamonds you receive for 5 minutes.", 5, 720},
        {"Double Credits", "Will double all your winnings you receive for 5 minutes.", 5, 240},
        {"Sticky Wilds", "Randomly adds sticky wilds to the reels.", 5, 1440},
        {"Free Spins", "Will reward you with 10 free spins", 10, 360},
    };
    return table;
}

// Rounds up at both steps, so a running lock never reads 0: 61 seconds give "2 Minutes", 3600 give
// "60 Minutes", and 3601 become 61 minutes and so "2 Hours".
std::string OverlayBonuses::timeText(int64_t seconds) {
    const int64_t minutes = seconds <= 0 ? 0 : (seconds + 59) / 60;
    if (minutes > 60) return std::to_string((minutes + 59) / 60) + " Hours";
    return std::to_string(minutes) + " Minutes";
}

// The time the power-up is available again, in system-clock seconds (0: it is available). A lock that
// lies further ahead than the power-up's own lock time cannot have come from a take (the device's clock
// was turned back, or the record was damaged): it is cut to the lock time, so no power-up is locked for
// longer than its table says.
int64_t OverlayBonuses::availableAt(const PowerUp& p) {
    StoreTable& store = m_game.store();
    const int64_t at = store.replenish(p.id);
    const int64_t now = m_game.utcNow();
    // For Double Credits the limit is 240 * 60 = 14400 seconds from now; a record 20000 seconds
    // ahead is cut to 14400.
    const int64_t longest = now + p.lockMinutes * 60;
    if (at > longest) {
        eng::Log::warning(std::string("overlayBonuses: bonuses.replenish.") + p.id + " lies " +
                          std::to_string(at - now) + " s ahead, longer than its lock of " +
                          std::to_string(p.lockMinutes) + " minutes; cut to the lock");
        // Written back at once, so the next draw reads the shortened time and counts down from it
        // instead of cutting it afresh.
        store.setReplenish(p.id, longest);
        store.save();
        return longest;
    }
    return at;
}

void OverlayBonuses::create(const eng::SceneEvent&) {
    // The menu sits in a group of its own, so that build can empty and refill it while the view
    // stays.
    auto& content = view().add<eng::Group>();
    content.setName("bonusesMenu");
    m_content = content.ref();
    build();
    m_refresh = m_game.engine().timers().every(
        kRefreshMs, [this](const eng::TimerEvent&) { refresh(); }, 0, view().ref());
}

// Starts from nothing each time: the old nodes and the row records that refer to them go together.
void OverlayBonuses::build() {
    auto* content = m_content.as<eng::Group>();
    if (!content) return;
    content->removeAll();
    m_rows.clear();
    StoreTable& store = m_game.store();
    // One reading of the clock decides for the whole draw which rows are locked.
    const int64_t now = m_game.utcNow();
    bool cleared = false;

    auto& bg = content->add<eng::Image>(kBackground);
    bg.setPosition(kScreenCentreX, kMenuTop + bg.height() / 2);
    const float left = kScreenCentreX - bg.width() / 2;
    const float rowWidth = bg.width() - 100;
    const float rowLeft = kScreenCentreX - rowWidth / 2;

    const std::vector<PowerUp>& table = powerUps();
    for (size_t i = 0; i < table.size(); ++i) {
        const PowerUp& p = table[i];
        const int64_t at = availableAt(p);
        const bool locked = at > now;
        // An expired record is removed while drawing; the save waits until after the loop, so
        // several expired rows cost one write.
        if (!locked && store.hasReplenish(p.id)) {
            store.eraseReplenish(p.id);
            cleared = true;
        }
        const float cy = kMenuTop + kFirstRowOffset + kRowSpacing * static_cast<float>(i);
        auto& row = content->add<eng::Group>();
        row.setName(std::string("powerUp:") + p.id);
        auto& rowBg = row.add<eng::Image>(kRowBackground);
        const float rowHeight = rowBg.height();
        rowBg.setSize(rowWidth, rowHeight);
        rowBg.setPosition(kScreenCentreX, cy);

        auto& label = row.add<eng::Rect>(kLabelWidth, rowHeight * 0.65f, 12);
        label.setPosition(rowLeft + 30 + kLabelWidth / 2, cy);
        if (locked) {
            label.setFillColor(kGrey);
            label.setStrokeColor(kDarkOlive);
            label.setStrokeWidth(2);
        } else {
            label.setFillColor(kGreen);
        }
        auto& name =
            row.add<eng::Text>(p.id, eng::TextStyle{"native.systemFontBold", 20, eng::TextAlign::Center, 0});
        name.setFillColor(kWhite);
        name.setPosition(label.x(), cy);
        fitTextWidth(name, 20, kLabelWidth - 16);

        const float textLeft = rowLeft + kTextX;
        // Leaves 20 units free at the row's right edge, which makes the column the row's width
        // less 320.
        const float textWidth = rowLeft + rowWidth - 20 - textLeft;
        auto& description = row.add<eng::Text>(p.description, eng::TextStyle{"native.systemFont", kTextSize});
        description.setAnchor(0, 0.5f);
        description.setPosition(textLeft, cy - kTextSize * 0.6f);
        fitTextWidth(description, kTextSize, textWidth);
        // Both texts go through the same rounding, which takes seconds: a lock of 720 minutes is
        // passed as 43200 and reads "12 Hours".
        const std::string status = locked ? "Available In " + timeText(at - now)
                                          : "Replenishes every " + timeText(p.lockMinutes * 60);
        auto& statusText = row.add<eng::Text>(status, eng::TextStyle{"native.systemFont", kTextSize});
        statusText.setAnchor(0, 0.5f);
        statusText.setPosition(textLeft, cy + kTextSize * 0.7f);
        statusText.setName("status");
        if (locked) {
            label.setAlpha(kLockedAlpha);
            name.setAlpha(kLockedAlpha);
            description.setAlpha(kLockedAlpha);
        } else {
            statusText.setFillColor(kGreen);
            // Only an available row gets a listener. It captures the index by value, since the
            // loop's variables are gone when the tap comes.
            rowBg.addTapListener([this, i](eng::TapEvent&) {
                take(i);
                return true;
            });
        }
        // The status text's reference is kept so that refresh can change the words without drawing
        // the row again.
        m_rows.push_back({p.id, status, locked, statusText.ref()});
    }
    if (cleared) store.save();

    eng::ButtonOptions close;
    close.id = "closeBonuses";
    close.defaultFile = "hud/images/X.png";
    close.overFile = "hud/images/X-pushed.png";
    close.width = 96;
    close.height = 96;
    // The explicit this-> is needed, because the local options variable close hides the method of
    // the same name.
    close.onRelease = [this](eng::Button&, const eng::TouchEvent&) { this->close(); };
    auto& button = content->add<eng::Button>(close);
    button.setName("closeBonuses");
    button.setPosition(left + bg.width() - 20, kMenuTop + 20);
}

void OverlayBonuses::refresh() {
    // Once the menu is on its way out it is neither updated nor rebuilt.
    if (m_hiding) return;
    const int64_t now = m_game.utcNow();
    for (RowView& r : m_rows) {
        if (!r.locked) continue;
        int64_t left = m_game.store().replenish(r.id) - now;
        if (left <= 0) {
            // The row is available again: the menu is drawn anew, still open.
            build();
            // Leaving here is essential: build has cleared and refilled m_rows, so the loop's
            // iterator and r are no longer valid. Other rows that ran out were redrawn by the same
            // build.
            return;
        }
        r.status = "Available In " + timeText(left);
        if (auto* t = r.row.as<eng::Text>()) t->setText(r.status);
    }
}

// Can succeed once per menu. The flag is set before anything is sent, so a second tap during the
// fade cannot take another power-up, and a row drawn as locked is refused even if its index
// arrives here.
void OverlayBonuses::take(size_t row) {
    if (m_taken || m_hiding || row >= m_rows.size() || m_rows[row].locked) return;
    m_taken = true;
    const PowerUp& p = powerUps()[row];
    StoreTable& store = m_game.store();
    const int64_t lock = p.lockMinutes * 60;
    // The lock has to be in the store before the event goes out, because the machine saves the
    // store itself while handling it, and that save should already carry the lock.
    store.setReplenish(p.id, m_game.utcNow() + lock);
    // The machine's answer writes the power-up into the store at once; the save below carries both,
    // so the lock is never saved without what it paid for.
    m_game.bus().send(machine::bonusItem(p.id, p.value, lock));
    store.save();
    close();
}

// May be called repeatedly; only the first call acts. The timer is stopped before the fade starts,
// and the overlay is hidden only if it is still the one showing, so that one opened in the
// meantime stays.
void OverlayBonuses::close() {
    if (m_hiding) return;
    m_hiding = true;
    if (m_refresh) m_game.engine().timers().cancel(m_refresh);
    m_refresh = {};
    if (m_game.engine().scenes().overlayName() == kName)
        m_game.hideOverlay(HideOptions{false, eng::Effect::Fade});
}

// Repeats the shutdown for a menu that is hidden by something other than close; after close it
// finds the timer already cleared and changes nothing.
void OverlayBonuses::hide(const eng::SceneEvent& e) {
    if (e.phase != eng::Phase::Will) return;
    m_hiding = true;
    if (m_refresh) m_game.engine().timers().cancel(m_refresh);
    m_refresh = {};
}

void OverlayBonuses::destroy(const eng::SceneEvent&) { m_rows.clear(); }

} // namespace vm
