/*
 * Builds and runs the lobby screen: a scrolling row of machine tiles with small spinning reels,
 * between a drifting background and foreground. create() makes the fixed layers hidden; show()
 * starts the frame step and calls createFilters(), which leads through selectFilter() to
 * generateMachinePage(), createMachines(), addTile() and addReels(). The row is rebuilt while the
 * scroll view is faded out, with destroyMachines() run before the new page is made. The
 * "lastFilter" variable carries filter, page and scroll position over a visit to a machine.
 * destroy() has to run before the theme is deleted, as it releases the reel sets, emitters and
 * frame listener.
 */
#include "game/lobby/themeFull/coreTheme.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/anim/Tweens.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/display/Objects.h"
#include "engine/input/Events.h"
#include "engine/input/Input.h"
#include "engine/media/Particles.h"
#include "engine/ui/ScrollView.h"
#include "game/app/game.h"
#include "game/configs/configFonts.h"
#include "game/configs/configMain.h"
#include "game/lobby/lobbyEvents.h"
#include "game/lobby/promotionStrip.h"
#include "game/lobby/scripts/freeCoinEvents.h"
#include "game/lobby/scripts/scriptFbIncentive.h"
#include "game/lobby/scripts/scriptFreeCoins.h"
#include "game/lobby/themeFull/filterBar.h"
#include "game/lobby/themeFull/levelTrail.h"
#include "game/services/utilityHouseAd.h"
#include "game/slots/machineLoader.h"
#include "game/slots/scriptReels.h"
#include "game/slots/view/reelsDriver.h"
#include "game/store/storeTable.h"
#include "game/toolkit/utilityParticleEmitter.h"

namespace vm {

namespace {

constexpr const char* kPartBackground = "partBackground";
constexpr const char* kPartForeground = "partForeground";
constexpr float kScreenW = 1280;

std::string images(const std::string& file) { return std::string(CoreTheme::kImages) + file; }

// Shows another picture in the place of `picture` (same parent, depth, place and size).
void swapPicture(eng::NodeRef& picture, const std::string& path) {
    // Nothing happens when the node is gone or already shows this path, so callers may ask for the
    // same picture repeatedly at no cost.
    auto* old = picture.as<eng::Image>();
    if (!old || old->sourcePath() == path || !old->parent()) return;
    eng::Group* parent = old->parent();
    auto next = std::make_unique<eng::Image>(path, old->width(), old->height(), old->baseDir());
    next->setAnchor(old->anchorX(), old->anchorY());
    next->setPosition(old->x(), old->y());
    next->setName(old->name());
    // The new picture goes in at the old one's index while the old one is still there to give it;
    // then the reference moves to the new node. Listeners on the old picture are not carried over.
    eng::DisplayObject& made = parent->insert(std::move(next), parent->indexOf(*old));
    old->removeSelf();
    picture = made.ref();
}

void removeNode(eng::NodeRef& node) {
    if (auto* o = node.get()) o->removeSelf();
    node = {};
}

} // namespace

CoreTheme::CoreTheme(Game& game)
    : m_game(game), m_mods(machineModules(game)), m_list(game.configMain(), game.store(), game.vars()) {}

CoreTheme::~CoreTheme() { *m_alive = false; }

// Each reel set is detached from the view driver before it is destroyed, so the driver does not
// hold a handle to a set that is gone. The frame listener captures this and must not outlive the
// theme.
void CoreTheme::destroy() {
    *m_alive = false;
    if (m_frame) m_game.engine().removeFrameListener(m_frame);
    for (const auto& [key, handle] : m_reelSets) {
        m_mods.driver.detach(handle);
        m_mods.reels.destroy(handle);
    }
    m_mods.particles.destroy(kPartBackground);
    m_mods.particles.destroy(kPartForeground);
    destroyFreeCoins();
    m_strip.reset();
    m_reelSets.clear();
    m_frame = {};
}

eng::Group* CoreTheme::group() const { return m_group.as<eng::Group>(); }
eng::ScrollView* CoreTheme::scrollView() const { return m_scroll.as<eng::ScrollView>(); }
eng::Group* CoreTheme::row() const { return m_row.as<eng::Group>(); }

// Uses the second entry of the lobby's "font" list when it is a string, otherwise the font
// configuration's entry.
std::string CoreTheme::font() const {
    const auto& list = m_game.configMain().get("lobby")["font"];
    if (list.is_array() && list.size() >= 2 && list[1].is_string()) return list[1].get<std::string>();
    return m_game.configFonts().get("lobby", 2);
}

std::string CoreTheme::filterType() const {
    const Value* last = m_game.vars().find<Value>("lastFilter");
    return last ? (*last)["type"].asString("all") : "all";
}

// The whole record is replaced, so a scroll position saved for an earlier page disappears unless a
// new one is passed in.
void CoreTheme::setLastFilter(const std::string& type, int page, std::optional<float> scrollX) {
    Value record = Value::record({{"type", type}, {"page", page}});
    if (scrollX) record.set("scrollX", *scrollX);
    m_game.vars().set("lastFilter", std::move(record));
}

// --- Building ------------------------------------------------------------------------------------------

eng::Group& CoreTheme::create(eng::Group& parent) {
    auto& root = parent.add<eng::Group>();
    root.setName("themeFull");
    m_group = root.ref();
    auto& bg = root.add<eng::Group>();
    bg.setName("lobbyBackgroundLayer");
    auto& picture = bg.add<eng::Image>(images("bg.png"));
    picture.setAnchor(0, 0);
    picture.setPosition(kBgX, 0);
    m_bgLayer = bg.ref();
    createScrollMachines(root);
    auto& fg = root.add<eng::Group>();
    fg.setName("lobbyForegroundLayer");
    m_fgLayer = fg.ref();
    // The emitters take the two layers as parents and read the scroll view's content width, so all
    // three must exist by now.
    createParticles();
    createStatsIcon(root);
    // The strip's social card offers the social page's reward when that module is installed.
    SocialReward social;
    // Without the module both functions stay empty, and the strip receives a SocialReward that
    // offers nothing to call.
    if (ScriptFbIncentive* fb = m_game.find<ScriptFbIncentive>()) {
        social.amount = [fb] { return fb->findIncentiveAmount(); };
        social.visit = [fb] { fb->likeFacebook(); };
    }
    m_strip = std::make_unique<PromotionStrip>(m_game, root, std::move(social));
    // Stays hidden until show().
    root.setVisible(false);
    return root;
}

void CoreTheme::createScrollMachines(eng::Group& root) {
    eng::ScrollViewOptions o;
    o.width = kScrollW;
    o.height = kScrollH;
    o.horizontal = true;
    o.vertical = false;
    o.leftPadding = o.rightPadding = kScrollPad;
    o.friction = kFriction;
    auto& scroll = root.add<eng::ScrollView>(m_game.engine().input(), o);
    scroll.setName("machinesScrollView");
    scroll.setPosition(0, kScrollY);
    m_scroll = scroll.ref();
    auto& row = scroll.content().add<eng::Group>();
    row.setName("machineRow");
    m_row = row.ref();
}

void CoreTheme::createParticles() {
    ParticleEmitterOptions back;
    back.filePath = images("particles/");
    back.fileName = "lobbyBackground";
    back.id = kPartBackground;
    back.x = 640;
    back.y = 720;
    back.maxParticles = 100;
    back.parent = m_bgLayer.as<eng::Group>();
    m_mods.particles.newEmitter(back);
    // Starts as a copy, so the folder and the y of 720 carry over; the fields below are those that
    // differ.
    ParticleEmitterOptions front = back;
    front.fileName = "lobbyForeground";
    front.id = kPartForeground;
    front.x = scrollView()->contentWidth() / 2;
    front.maxParticles = 25;
    front.parent = m_fgLayer.as<eng::Group>();
    m_mods.particles.newEmitter(front);
}

void CoreTheme::createStatsIcon(eng::Group& root) {
    auto& icon = root.add<eng::Image>(images("statsIcon.png"));
    icon.setName("statsIcon");
    icon.setPosition(kStatsX, kStatsY);
    icon.addTapListener([this](eng::TapEvent&) {
        overlayOpened();
        lobby::showStats(m_game.bus());
        return true;
    });
    m_stats = icon.ref();
}

// The free-coins meter is made afresh, then started, on every arrival: it counts only while the lobby
// shows it.
void CoreTheme::createFreeCoins() {
    ScriptFreeCoins* meter = m_game.find<ScriptFreeCoins>();
    eng::Group* root = group();
    if (!meter || !root) {
        eng::Log::warning("lobby: the free-coins meter is not installed; the lobby shows none");
        return;
    }
    // create() stamps the meter's reference time and start reads it, so the start event comes
    // last. Inserting the group hands its ownership to the root.
    eng::DisplayObject& made = root->insert(meter->create("themeFull"));
    made.setPosition(kFreeCoinsX, kFreeCoinsY);
    freeCoins::start(m_game.bus());
}

void CoreTheme::destroyFreeCoins() {
    if (ScriptFreeCoins* meter = m_game.find<ScriptFreeCoins>()) meter->destroy();
}

// The new meter reads its count from the store as it now stands. The machine row is not rebuilt
// here.
void CoreTheme::changeUser() {
    destroyFreeCoins();
    createFreeCoins();
    updateScrollMenu();
}

// Made again from the store, so that a card whose offer has been taken goes and the strip advances
// by itself again.
void CoreTheme::updateScrollMenu() {
    if (m_strip) m_strip->update();
}

// --- Show and hide -------------------------------------------------------------------------------------

void CoreTheme::show(std::optional<double> fadeMs) {
    // Does nothing before create(), as there is no group to show.
    eng::Group* root = group();
    if (!root) return;
    if (!m_frame) m_frame = m_game.engine().addFrameListener([this](double) { frame(); });
    // Forgetting the last position makes the first frame take a new baseline, so a jump of the row
    // between visits does not shift the layers.
    m_lastScrollX.reset();
    m_leaving = false;
    // Clears m_paused before the page is built; addReels() would otherwise leave the new sets
    // standing.
    resume();
    // A fade-out from hide() may still be running and would hide the root at its end. It is
    // cancelled and the alpha set back to 1 before any fade-in from 0.
    m_game.engine().tweens().cancelTarget(*root);
    root->setVisible(true);
    root->setAlpha(1);
    if (fadeMs && *fadeMs > 0) m_game.engine().tweens().from(*root, {{"alpha", 0}}, {.timeMs = *fadeMs});
    startParticles();
    m_shown = true;
    createFilters();
}

// With a fade the row stays until the fade ends; without one it is torn down at once. The frame
// step, the meter, the particles and the filter bar stop right away in both cases.
void CoreTheme::hide(std::optional<double> fadeMs) {
    if (m_frame) m_game.engine().removeFrameListener(m_frame);
    m_frame = {};
    freeCoins::pause(m_game.bus());
    pauseParticles();
    m_shown = false;
    eng::Group* root = group();
    if (root && fadeMs && *fadeMs > 0) {
        std::weak_ptr<bool> alive = m_alive;
        m_game.engine().tweens().to(*root, {{"alpha", 0}}, {.timeMs = *fadeMs, .onComplete = [this, alive] {
                                                                // If the lobby was shown again meanwhile, its row
                                                                // must not be torn down by the old fade.
                                                                if (alive.expired() || m_shown) return;
                                                                if (auto* r = group()) r->setVisible(false);
                                                                destroyMachines();
                                                            }});
    } else {
        if (root) root->setVisible(false);
        destroyMachines();
    }
    m_filters.reset();
}

// A paused set keeps its timers, so one waiting to start would set off again: the frame step holds it,
// and no set is spun again while the reels are paused.
void CoreTheme::pause() {
    m_paused = true;
    for (const auto& [key, handle] : m_reelSets)
        m_mods.reels.pause(handle);
}

void CoreTheme::resume() {
    m_paused = false;
    for (const auto& [key, handle] : m_reelSets) {
        m_mods.reels.resume(handle);
        const ReelSetModel* set = m_mods.reels.returnReelTable(handle);
        // A set that was halted in mid-spin continues by the resume alone; one with no spin in
        // progress needs a new one to move at all.
        if (set && !set->spinInProgress) m_mods.reels.spin(handle);
    }
}

bool CoreTheme::reelsMoving() const {
    for (const auto& [key, handle] : m_reelSets)
        if (const ReelSetModel* set = m_mods.reels.returnReelTable(handle); set && set->reelsSpinning)
            return true;
    return false;
}

void CoreTheme::pauseParticles() {
    m_mods.particles.pause(kPartBackground);
    m_mods.particles.pause(kPartForeground);
}

void CoreTheme::startParticles() {
    m_mods.particles.start(kPartBackground);
    m_mods.particles.start(kPartForeground);
}

// The background drifts at a fifth of the row's speed and the foreground ahead of it, which gives the
// row its depth.
void CoreTheme::frame() {
    if (m_paused)
        for (const auto& [key, handle] : m_reelSets)
            if (const ReelSetModel* set = m_mods.reels.returnReelTable(handle); set && set->reelsSpinning)
                m_mods.reels.pause(handle);
    auto* sv = scrollView();
    if (!sv) return;
    const float x = sv->contentPosition().x;
    // The first frame after show() has nothing to compare with, so it records the position and
    // moves nothing.
    if (!m_lastScrollX) {
        m_lastScrollX = x;
        return;
    }
    const float dx = x - *m_lastScrollX;
    if (dx == 0) return;
    m_lastScrollX = x;
    // The layers move by the change in scroll position and not to an absolute place, so a frame
    // without movement can be skipped above.
    if (auto* bg = m_bgLayer.get()) bg->setX(bg->x() + kBgDrift * dx);
    if (auto* fg = m_fgLayer.get()) fg->setX(fg->x() + kFgDrift * dx);
    m_mods.particles.move(kPartForeground, sv->contentWidth() / 2, std::nullopt);
}

// --- Filters and pages ---------------------------------------------------------------------------------

void CoreTheme::createFilters() {
    m_filters.reset();
    eng::Group* root = group();
    if (!root) return;
    m_filters = std::make_unique<FilterBar>(*root, font(), [this](const std::string& id) {
        // Tapping the filter already shown is ignored, which spares a fade and a rebuild.
        if (id != filterType()) selectFilter(id, 1, kDefaultScroll);
    });
    // Back from a machine the row shows what it showed when the machine was opened.
    if (m_game.engine().scenes().previousName() == "sceneMachine") {
        if (const Value* last = m_game.vars().find<Value>("lastFilter")) {
            std::optional<float> scrollX;
            if ((*last)["scrollX"].isNumber()) scrollX = static_cast<float>((*last)["scrollX"].asNumber());
            // The values are read out of the record before the call, because selectFilter()
            // overwrites "lastFilter" without a scroll position. If none was saved,
            // createMachines() falls back to kDefaultScroll.
            selectFilter((*last)["type"].asString("all"), static_cast<int>((*last)["page"].asInt(1)),
                         scrollX);
            return;
        }
    }
    selectFilter("all", 1, kDefaultScroll);
}

// Records the choice at once but builds the row after the fade-out, so filterType() already
// answers the new type while the old tiles are still fading.
void CoreTheme::selectFilter(const std::string& type, int page, std::optional<float> scrollX) {
    if (m_filters) m_filters->paint(type);
    if (type == "all") m_levelDots.clear();
    setLastFilter(type, page, std::nullopt);
    auto* sv = scrollView();
    if (!sv) return;
    eng::Tweens& tweens = m_game.engine().tweens();
    // A second choice during the fade cancels the first, so the row is built for the latest one.
    tweens.cancelTarget(*sv);
    std::weak_ptr<bool> alive = m_alive;
    tweens.to(*sv, {{"alpha", 0}},
              {.timeMs = kFilterOutMs, .onComplete = [this, alive, type, page, scrollX] {
                   // The weak pointer tells whether the theme still exists. If the lobby was
                   // hidden during the fade nothing is built; the next show() selects a filter
                   // again.
                   if (alive.expired() || !m_shown) return;
                   destroyMachines();
                   // The list is filtered here, after the old row is gone, and m_pages is kept so
                   // that turnPage() can move through it without filtering again.
                   m_pages = m_list.filter(type);
                   generateMachinePage(m_pages, page, scrollX);
                   if (auto* s = scrollView())
                       m_game.engine().tweens().to(*s, {{"alpha", 1}}, {.timeMs = kFilterInMs});
               }});
}

void CoreTheme::generateMachinePage(const MachinePages& pages, int page, std::optional<float> scrollX) {
    m_tiles.clear();
    m_reelSets.clear();
    if (pages.empty()) {
        m_page = 1;
        m_game.print({"ERROR: Nothing In Machine List"});
        return;
    }
    // A remembered page beyond the list (favourites removed meanwhile) shows the last one.
    m_page = std::clamp(page, 1, static_cast<int>(pages.size()));
    // With 3 pages and a remembered page 5, m_page becomes 3 and the record is corrected to match,
    // so a later return opens a page that exists.
    if (m_page != page) setLastFilter(filterType(), m_page, std::nullopt);
    createMachines(m_page, false, scrollX);
    // The tiles are made with their locks on and their stars off; this step brings them in line
    // with the player's level and favourites.
    updatePageWithUserData();
}

// The cursor is the x where the next item goes, and it passes through the arrow, the house ad and
// the tiles in turn. With back set the row opens at its far end, as the player comes from the page
// after it.
void CoreTheme::createMachines(int page, bool back, std::optional<float> scrollX) {
    eng::Group* row = this->row();
    auto* sv = scrollView();
    if (!row || !sv || page < 1 || page > static_cast<int>(m_pages.size())) return;
    const std::string filter = filterType();
    float cursor = 0;
    if (page > 1) {
        addArrow(*row, false, 0);
        // addArrow() has just stored the arrow in m_back, so its width can be read here.
        cursor += m_back.get()->width() + kScrollPad;
    }
    if (page == 1 && filter != "mostplayed" && filter != "favorites") houseAdTile(*row, cursor);
    const MachinePage& names = m_pages[page - 1];
    m_pendingTrail.reset();
    for (size_t i = 0; i < names.size(); ++i)
        addTile(*row, names[i], cursor, i + 1 == names.size(), filter);
    // The machines after the last tile were left out: its trail would lead nowhere.
    if (m_pendingTrail) cursor += kTileW + kScrollPad;
    m_pendingTrail.reset();
    if (page < static_cast<int>(m_pages.size())) addArrow(*row, true, cursor);
    sv->setScrollWidth(0);
    // Puts the row's right end kScrollPad short of the screen's right edge: a row 3,000 wide gives
    // 1280 - 3000 = -1720, less the pad.
    const float x = back ? kScreenW - kScrollPad - row->width() : scrollX.value_or(kDefaultScroll);
    sv->scrollToPosition(x, std::nullopt);
}

// The first promoted app the player does not have takes the first place of page 1, as a tile that leads
// to its page in the store.
bool CoreTheme::houseAdTile(eng::Group& row, float& cursor) {
    // Each early return leaves the cursor alone, so without an ad the first machine takes this
    // place.
    UtilityHouseAd* ads = m_game.find<UtilityHouseAd>();
    if (!ads) return false;
    std::optional<HouseAd> ad = ads->getNextAvailableAd();
    if (!ad) return false;
    eng::Image* tile = ads->createHouseAdMachine(row, *ad, cursor, kTileTop);
    if (!tile) return false;
    tile->setName("houseAdTile");
    takeTaps(*tile, [this, ads, ad = *ad] {
        if (!m_overlayUp) ads->openInStore(ad);
    });
    m_houseAd = tile->ref();
    cursor += kTileW + kScrollPad;
    return true;
}

bool CoreTheme::addTile(eng::Group& row, const std::string& name, float& cursor, bool last,
                        const std::string& filter) {
    // The checks for a list position and a real picture come before anything is drawn or the
    // cursor moves, so a machine that fails them leaves no gap. A trail waiting from an earlier
    // tile stays queued for the next one that stands.
    auto position = m_list.getIndexNumber(name);
    if (!position) {
        eng::Log::warning("lobby: " + name + " is not in the machine list; it is left out of the row");
        return false;
    }
    const bool dlc = m_list.checkIfDLC(name);
    // Downloaded machines are read from the documents folder, the others from the app's own
    // resources.
    const eng::BaseDir base = dlc ? eng::BaseDir::Documents : eng::BaseDir::Resource;
    const std::string folder = "slots/themes/" + name + "/images/";
    auto& picture = row.add<eng::Image>(folder + "machineBG.png", kTileW, kTileH, base);
    if (picture.isPlaceholder()) {
        picture.removeSelf();
        m_game.print({"ERROR: Assets Missing for " + name + " for " + "machineBG.png"});
        return false;
    }
    // The trail from the tile before leads here, now that this tile is known to stand.
    if (m_pendingTrail) {
        // The trail starts at the right edge of the tile that queued it and returns the cursor for
        // this one. Its dots go into m_levelDots, where updatePageWithUserData() lights them.
        cursor = LevelTrail::build(row, m_pendingTrail->x, kTileTop + kTileH / 2, m_pendingTrail->position,
                                   static_cast<int>(m_game.configMain().levelsPerMachine()), m_game.random(),
                                   m_levelDots);
        m_pendingTrail.reset();
    }
    picture.setAnchor(0, 0);
    picture.setPosition(cursor, kTileTop);
    picture.setName("machineTile");
    takeTaps(picture, [this, name] { tapTile(name); });

    Tile tile;
    tile.name = name;
    tile.position = *position;
    tile.isDLC = dlc;
    tile.tile = picture.ref();
    addReels(row, tile, cursor);

    const int64_t perMachine = m_game.configMain().levelsPerMachine();
    if (filter != "all" || *position != 1) {
        // With 5 levels per machine, position 3 unlocks at (3 - 1) * 5 = 10. Under a filter other
        // than "all" the machine at position 1 gets a lock for level 0, which
        // updatePageWithUserData() then takes off.
        tile.unlockLevel = (*position - 1) * perMachine;
        auto& lock = row.add<eng::Image>(folder + "machineBGLock.png", kTileW, kTileH, base);
        lock.setAnchor(0, 0);
        lock.setPosition(cursor, kTileTop);
        lock.setName("machineLock");
        takeTaps(lock, [this, name] { tapLock(name); });
        tile.lock = lock.ref();
        auto& text = row.add<eng::Text>("Level " + std::to_string(tile.unlockLevel),
                                        eng::TextStyle{font(), 40, eng::TextAlign::Center, 0});
        text.setPosition(cursor + kTileW / 2, kLevelTextY);
        tile.lockText = text.ref();
    }

    auto& star = row.add<eng::Group>();
    star.setName("favoriteStar");
    star.setPosition(cursor + kTileW / 2, kTileH + kStarBelowTile);
    auto& starPicture = star.add<eng::Image>(images("favoriteOff.png"));
    starPicture.setName("favoriteStarPicture");
    // The listeners sit on the group, so they survive when swapPicture() replaces the star's
    // picture inside it.
    takeTaps(star, [this, name] { tapStar(name); });
    tile.star = star.ref();
    tile.starPicture = starPicture.ref();

    // Under "all" a trail of level dots leads on from the tile's right edge to the next machine's; it is
    // drawn with the next tile, so that it is left out when that machine cannot be shown.
    if (filter == "all" && !last)
        m_pendingTrail = PendingTrail{cursor + kTileW, *position};
    else
        cursor += kTileW + kScrollPad;
    m_tiles[name] = std::move(tile);
    return true;
}

void CoreTheme::addReels(eng::Group& row, Tile& tile, float x) {
    MachinePtr machine = m_mods.library.get(tile.name, tile.isDLC);
    // Without a configuration the tile still stands, just without reels.
    if (!machine) {
        m_game.print({"ERROR: Could not load config for " + tile.name});
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    for (int i = 1; i <= static_cast<int>(machine->machineSetup.size()); ++i) {
        const auto& columns = machine->machineSetup[i - 1].lobby.columns;
        // A setup without lobby columns gets no small reels.
        if (columns.empty()) continue;
        auto& reels = row.add<eng::Group>();
        reels.setName("miniReels");
        reels.setPosition(x, kTileTop + kReelsBelowTile);
        ReelSetOptions o;
        o.machine = machine;
        o.machineIndex = i;
        o.machineName = tile.name;
        o.isLobby = true;
        o.isDLC = tile.isDLC;
        // Spun again after every spin for as long as the page still holds the set.
        o.onComplete = [this, alive](const SpinCompleteEvent& e) {
            if (alive.expired() || m_paused) return;
            auto it = m_reelSets.find(e.machineName);
            if (it != m_reelSets.end() && it->second == e.reelTableIndex) m_mods.reels.spin(e.reelTableIndex);
        };
        const float left = static_cast<float>(columns.front().x);
        const float right = static_cast<float>(columns.back().x + columns.back().width);
        // Any overlap with the screen counts: the left edge must lie before 1280 and the right
        // edge past 0, so a set from -300 to 40 is on screen and one from -300 to -20 is not. The
        // group is held by reference, so a removed one answers false.
        o.isOnScreen = [ref = reels.ref(), left, right] {
            auto* g = ref.get();
            if (!g) return false;
            return g->localToContent({left, 0}).x < kScreenW && g->localToContent({right, 0}).x > 0;
        };
        const int handle = m_mods.reels.setupReels(std::move(o));
        // A handle of 0 means the set was not made, so its empty group is taken out again.
        if (handle == 0) {
            reels.removeSelf();
            continue;
        }
        m_reelSets[tile.name + "_" + std::to_string(i)] = handle;
        ReelSetViewOptions vo;
        vo.handle = handle;
        vo.imageFolder = tile.name + "/";
        vo.imageSuffix = "-small.png";
        vo.base = eng::BaseDir::Documents;
        vo.prewarmSymbols = machine->symbolCount();
        m_mods.driver.attach(reels, std::move(vo));
        // A set made while paused waits; resume() spins it, as it has no spin in progress.
        if (!m_paused) m_mods.reels.spin(handle);
    }
}

void CoreTheme::addArrow(eng::Group& row, bool forward, float cursor) {
    auto& arrow = row.add<eng::Image>(images(forward ? "machineArrowRight.png" : "machineArrowLeft.png"));
    arrow.setName(forward ? "arrowForward" : "arrowBack");
    const float x = forward ? cursor + arrow.width() / 2 : kScrollPad;
    arrow.setPosition(x, kScrollH / 2);
    arrow.addTapListener([this, forward](eng::TapEvent& e) {
        // One tap each: the page is made again with new arrows.
        if (e.target) e.target->clearListeners();
        turnPage(forward);
        return true;
    });
    (forward ? m_forward : m_back) = arrow.ref();
    bob(arrow.ref(), x, true);
}

// Each tween's end starts the next one with the direction reversed, moving between homeX +
// kArrowBob and homeX. The loop ends when the arrow or the theme is gone, or when
// destroyMachines() cancels the tween.
void CoreTheme::bob(const eng::NodeRef& arrow, float homeX, bool out) {
    auto* a = arrow.get();
    if (!a) return;
    std::weak_ptr<bool> alive = m_alive;
    m_game.engine().tweens().to(*a, {{"x", homeX + (out ? kArrowBob : 0)}},
                                {.timeMs = kArrowBobMs, .onComplete = [this, alive, arrow, homeX, out] {
                                     if (!alive.expired()) bob(arrow, homeX, !out);
                                 }});
}

void CoreTheme::turnPage(bool forward) {
    // The page number changes and is recorded before the fade. Going back stops at 1; going
    // forward has no limit here, as the forward arrow exists only when another page follows and
    // createMachines() refuses a page outside the list.
    m_page = forward ? m_page + 1 : std::max(1, m_page - 1);
    setLastFilter(filterType(), m_page, std::nullopt);
    auto* sv = scrollView();
    if (!sv) return;
    eng::Tweens& tweens = m_game.engine().tweens();
    tweens.cancelTarget(*sv);
    std::weak_ptr<bool> alive = m_alive;
    tweens.to(*sv, {{"alpha", 0}},
              {.timeMs = kPageFadeMs, .onComplete = [this, alive, forward] {
                   if (alive.expired() || !m_shown) return;
                   destroyMachines();
                   // Turning back opens the previous page at its end, next to where the player
                   // left it; turning forward opens at the default scroll position.
                   createMachines(m_page, !forward, std::nullopt);
                   updatePageWithUserData();
                   if (auto* s = scrollView())
                       m_game.engine().tweens().to(*s, {{"alpha", 1}}, {.timeMs = kPageFadeMs});
               }});
}

// Takes down all that createMachines() built, and can run on an empty row. The maps are cleared
// after their nodes and sets are released, since the handles are found through them.
void CoreTheme::destroyMachines() {
    eng::Tweens& tweens = m_game.engine().tweens();
    // The bobbing tweens restart themselves at each end, so they are cancelled while the arrows
    // can still be reached.
    for (auto* arrow : {m_back.get(), m_forward.get()})
        if (arrow) tweens.cancelTarget(*arrow);
    for (auto& [name, tile] : m_tiles) {
        removeNode(tile.star);
        removeNode(tile.lock);
        removeNode(tile.lockText);
        removeNode(tile.tile);
    }
    for (const auto& [key, handle] : m_reelSets) {
        m_mods.driver.detach(handle);
        m_mods.reels.destroy(handle);
    }
    for (auto& [level, dot] : m_levelDots)
        removeNode(dot);
    m_tiles.clear();
    m_reelSets.clear();
    m_levelDots.clear();
    removeNode(m_houseAd);
    m_back = m_forward = {};
    // Takes out what was not removed singly above, such as the arrows and the small reel groups.
    if (auto* r = row()) r->removeAll();
    if (auto* sv = scrollView()) sv->setScrollWidth(0);
}

// Locks are taken off but never put on: at level 10 the locks for levels 5 and 10 go and the one
// for 15 stays. Stars are turned on from the favourites list, so one just removed from it has to
// be named in order to be turned off.
void CoreTheme::updatePageWithUserData(const std::optional<std::string>& unfavourited) {
    const int64_t level = m_game.store().level();
    for (auto& [name, tile] : m_tiles) {
        if (tile.lock && tile.unlockLevel <= level) {
            removeNode(tile.lock);
            removeNode(tile.lockText);
        }
    }
    if (filterType() == "all")
        for (auto& [dotLevel, dot] : m_levelDots)
            if (dotLevel <= level) swapPicture(dot, LevelTrail::kOn);
    if (unfavourited)
        if (auto it = m_tiles.find(*unfavourited); it != m_tiles.end())
            swapPicture(it->second.starPicture, images("favoriteOff.png"));
    for (const auto& name : m_list.favorites())
        if (auto it = m_tiles.find(name); it != m_tiles.end())
            swapPicture(it->second.starPicture, images("favoriteOn.png"));
}

// --- Taps ----------------------------------------------------------------------------------------------

void CoreTheme::takeTaps(eng::DisplayObject& o, std::function<void()> onTap) {
    o.addTapListener([onTap = std::move(onTap)](eng::TapEvent&) {
        onTap();
        return true;
    });
    o.addTouchListener([this](eng::TouchEvent& e) { return handOver(e); });
}

// The object takes the touch's focus when the finger lands, and a drag past kHandOver in either
// direction passes it to the scroll view. Without that, a drag begun on a tile could not scroll
// the row.
bool CoreTheme::handOver(eng::TouchEvent& e) {
    if (e.phase == eng::TouchPhase::Began) {
        if (e.source) e.source->setFocus(e.target, e.id);
        return true;
    }
    if (e.phase == eng::TouchPhase::Moved) {
        // The rule is the vertical move; a level drag (a mouse) is handed over the same way, or it
        // could never scroll the row from a tile.
        const float dy = std::abs(e.pos.y - e.start.y), dx = std::abs(e.pos.x - e.start.x);
        if (dy > kHandOver || dx > kHandOver)
            if (auto* sv = scrollView()) sv->takeFocus(e);
    }
    return true;
}

void CoreTheme::tapTile(const std::string& name) {
    // m_leaving stays set until the next show(), so a second quick tap neither counts another play
    // nor opens another machine.
    if (m_overlayUp || m_leaving) return;
    auto it = m_tiles.find(name);
    // A tile whose lock still stands does not open.
    if (it == m_tiles.end() || it->second.lock) return;
    StoreTable& store = m_game.store();
    store.setMachineStat("machinesPlayed", name, store.machineStat("machinesPlayed", name) + 1);
    store.save();
    // Adds the scroll position to the record selectFilter() or turnPage() wrote, for
    // createFilters() to restore on the way back.
    if (Value* last = m_game.vars().find<Value>("lastFilter"))
        if (auto* sv = scrollView()) last->set("scrollX", sv->contentPosition().x);
    pause();
    m_leaving = true;
    lobby::gotoMachine(m_game.bus(), name, it->second.isDLC);
}

void CoreTheme::tapLock(const std::string& name) {
    if (m_overlayUp) return;
    auto it = m_tiles.find(name);
    if (it == m_tiles.end() || !it->second.lock) return;
    overlayOpened();
    // The level needed goes with the event, the same number the tile's text shows.
    lobby::machineLocked(m_game.bus(), it->second.unlockLevel);
}

void CoreTheme::tapStar(const std::string& name) {
    if (m_overlayUp) return;
    const bool added = m_list.toggleFavorites(name);
    // Under "favorites" the list itself has changed, so the row is made again from page 1. Under
    // the other filters the tiles stay and just the star pictures change.
    if (filterType() == "favorites")
        selectFilter("favorites", 1, kDefaultScroll);
    else if (!added)
        updatePageWithUserData(name);
    else
        updatePageWithUserData();
}

} // namespace vm
