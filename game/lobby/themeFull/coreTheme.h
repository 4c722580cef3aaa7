#pragma once
// coreTheme, the full lobby theme: a wide background drifting behind a horizontally scrolling row of
// machine tiles, each with its live miniature reels, a padlock and its opening level while the player's
// level has not reached it, a trail of level dots to the next machine and a favourite star; the filter
// bar, the page arrows, the statistics icon and both particle layers. The lobby scene builds it once
// and drives it (sceneLobby.h).
//
// The row shows one page of the filter chosen; the app-wide "lastFilter" (type, page, scrollX)
// remembers it, so that coming back from a machine shows the same filter, page and place.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/display/DisplayObject.h"
#include "game/lobby/themeFull/scriptMachineList.h"
#include "game/machine/machineModules.h"

namespace eng {
class Group;
class ScrollView;
struct TouchEvent;
} // namespace eng

namespace vm {

class Game;
class FilterBar;
class PromotionStrip;

class CoreTheme {
  public:
    static constexpr const char* kImages = "lobby/themes/themeFull/images/";
    static constexpr float kTileW = 389, kTileH = 447, kTileTop = 50;
    static constexpr float kReelsBelowTile = 60;
    static constexpr float kScrollY = 63, kScrollW = 1280, kScrollH = 557, kScrollPad = 50;
    static constexpr float kFriction = 0.95f;
    static constexpr float kStatsX = 130, kStatsY = 640;
    static constexpr float kFreeCoinsX = 1150, kFreeCoinsY = 640;
    static constexpr float kBgX = -435;
    static constexpr float kBgDrift = 0.2f, kFgDrift = 1.7f;
    static constexpr float kLevelTextY = 155;
    static constexpr float kStarBelowTile = 35;
    static constexpr float kArrowBob = 20;
    static constexpr double kArrowBobMs = 500;
    static constexpr double kFilterOutMs = 75, kFilterInMs = 100, kPageFadeMs = 300;
    static constexpr float kDefaultScroll = 50;
    // A touch that starts on a tile and moves further than this goes on as a drag of the row.
    static constexpr float kHandOver = 0.5f;

    explicit CoreTheme(Game& game);
    // Leaves the game alone (the run may be over); destroy() first releases what the theme holds.
    ~CoreTheme();
    CoreTheme(const CoreTheme&) = delete;
    CoreTheme& operator=(const CoreTheme&) = delete;

    // Builds the theme into `parent`, hidden; answers its group.
    eng::Group& create(eng::Group& parent);
    // Gives back the reel sets, the frame step and the emitters, while the game lives.
    void destroy();
    void show(std::optional<double> fadeMs = {});
    void hide(std::optional<double> fadeMs = {});
    // The miniature reels: held where they are, and spinning again.
    void pause();
    void resume();
    bool reelsMoving() const;
    void pauseParticles();
    void startParticles();
    // The free-coins meter and the promotion strip, made again for the player now playing.
    void changeUser();
    void updateScrollMenu();
    // While a lobby overlay opened from the theme is up, the tiles ignore taps.
    void overlayOpened() { m_overlayUp = true; }
    void overlayClosed() { m_overlayUp = false; }
    bool overlayUp() const { return m_overlayUp; }

    // Selects a filter and builds its page (the bar's tap, and the first selection of every show).
    void selectFilter(const std::string& type, int page, std::optional<float> scrollX);

    // --- What the row shows, for the lobby's tests and tools
    // ------------------------------------------------
    struct Tile {
        std::string name;
        int position = 0; // in the full machine list
        bool isDLC = false;
        int64_t unlockLevel = 0;
        eng::NodeRef tile, lock, lockText, star, starPicture;
    };
    eng::Group* group() const;
    eng::ScrollView* scrollView() const;
    eng::Group* row() const;
    int page() const { return m_page; }
    const MachinePages& pages() const { return m_pages; }
    const std::map<std::string, Tile>& tiles() const { return m_tiles; }
    const std::map<int, eng::NodeRef>& levelDots() const { return m_levelDots; }
    const std::map<std::string, int>& reelSets() const { return m_reelSets; }
    eng::DisplayObject* arrow(bool forward) const { return (forward ? m_forward : m_back).get(); }
    std::string filterType() const;
    FilterBar* filterBar() const { return m_filters.get(); }
    ScriptMachineList& machineList() { return m_list; }
    eng::DisplayObject* statsIcon() const { return m_stats.get(); }
    eng::DisplayObject* houseAdTile() const { return m_houseAd.get(); }
    PromotionStrip* strip() const { return m_strip.get(); }

  private:
    void createScrollMachines(eng::Group& root);
    void createParticles();
    void createStatsIcon(eng::Group& root);
    void createFreeCoins();
    void destroyFreeCoins();
    void createFilters();
    void generateMachinePage(const MachinePages& pages, int page, std::optional<float> scrollX);
    void createMachines(int page, bool back, std::optional<float> scrollX);
    void destroyMachines();
    void updatePageWithUserData(const std::optional<std::string>& unfavourited = {});
    void frame();

    bool houseAdTile(eng::Group& row, float& cursor);
    bool addTile(eng::Group& row, const std::string& name, float& cursor, bool last,
                 const std::string& filter);
    void addReels(eng::Group& row, Tile& tile, float x);
    void addArrow(eng::Group& row, bool forward, float x);
    void bob(const eng::NodeRef& arrow, float homeX, bool out);
    void turnPage(bool forward);
    void tapTile(const std::string& name);
    void tapLock(const std::string& name);
    void tapStar(const std::string& name);
    // The touch listener of a tile's parts: a touch that moves goes on as a drag of the row.
    bool handOver(eng::TouchEvent& e);
    // Makes `o` answer a single tap with `onTap` and hand a touch that moves on to the row (handOver).
    void takeTaps(eng::DisplayObject& o, std::function<void()> onTap);
    void setLastFilter(const std::string& type, int page, std::optional<float> scrollX);
    std::string font() const;

    Game& m_game;
    MachineModules m_mods;
    ScriptMachineList m_list;
    eng::NodeRef m_group, m_bgLayer, m_fgLayer, m_scroll, m_row, m_stats;
    eng::NodeRef m_back, m_forward;
    std::unique_ptr<FilterBar> m_filters;
    std::unique_ptr<PromotionStrip> m_strip;
    eng::NodeRef m_houseAd;
    eng::FrameListenerId m_frame = {};
    std::optional<float> m_lastScrollX;
    bool m_overlayUp = false;
    bool m_paused = false;
    bool m_shown = false;
    bool m_leaving = false; // a tile was tapped: the way into its machine has begun

    MachinePages m_pages;
    int m_page = 1;
    std::map<std::string, Tile> m_tiles;
    struct PendingTrail {
        float x;      // the tile's right edge
        int position; // its machine's place in the full list
    };
    std::optional<PendingTrail> m_pendingTrail;
    std::map<std::string, int> m_reelSets;
    std::map<int, eng::NodeRef> m_levelDots;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vm
