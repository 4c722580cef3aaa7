#pragma once
// The main menu: a panel that slides in from the right edge over the game when the HUD's menu button is
// tapped. Its entries lead to the profile, the leaderboards, the settings, the debugger (debug mode
// only), the player switch (lobby mode only), the rating prompt (after 50 spins, until the player has
// rated) and the maker's store page; the version and device id at its foot restore the account from the
// server when tapped.
//
// The menu, the profile, the settings and the server's web windows are one family of screens: the
// app-wide flag "menuOverlay" is set while one of them is up, and a spin that ends meanwhile parks the
// rest of its after-spin steps in "menuOnComplete", which the family hands back when its last screen
// closes (menuFamily below).
//
// The panel can be dragged sideways: let go while moving right, more than a quarter of the way out, and
// the menu closes; any other release slides it back.
#include <string>
#include <vector>

#include "engine/anim/Tweens.h"
#include "engine/display/DisplayObject.h"
#include "engine/scene/Scene.h"

namespace vm {

class Game;

namespace menuFamily {
// When a screen of the family will show: the HUD is told to stay deaf when another one was up already,
// else the flag is set.
void willShow(Game& game);
// Hands the parked after-spin steps back, if any (taken out first, so they run once).
void release(Game& game);
} // namespace menuFamily

class OverlayMenu : public eng::Scene {
  public:
    static constexpr const char* kName = "overlayMenu";
    static constexpr float kCellHeight = 75;
    static constexpr float kTopOffset = 6;
    static constexpr float kContactOffset = 45; // "Contact Us" sits apart from the others
    static constexpr float kLabelX = 45;
    static constexpr double kSlideInMs = 350, kSlideBackMs = 225, kSlideOutMs = 200;
    static constexpr int kRatePromptAfterSpins = 50;

    explicit OverlayMenu(Game& game);

    void create(const eng::SceneEvent& e) override;
    void show(const eng::SceneEvent& e) override;
    void hide(const eng::SceneEvent& e) override;
    void destroy(const eng::SceneEvent& e) override;

    // What is shown (tests).
    std::vector<std::string> entryLabels() const;
    eng::DisplayObject* panel() const { return m_panel.get(); }
    // The panel's left edge when fully open.
    float openX() const;
    bool closing() const { return m_closing; }

  private:
    enum class Direction { Open, Close };
    struct Entry {
        std::string label;
        const char* cell;
        void (OverlayMenu::*action)();
    };

    std::vector<Entry> entries() const;
    bool onTouch(const eng::TouchEvent& e);
    void slideBack();
    // Slides the panel out, then hides the menu and hands the parked steps back.
    void close();
    // Hides the menu at once for a screen that takes its place; that screen hands the steps back.
    void handOff();

    void editProfile();
    void viewLeaderboards();
    void openSettings();
    void openDebugger();
    void changeUser();
    void rateApp();
    void moreGames();
    void contactUs();
    void restoreAccount();
    // Opens the maker's store page in the system's browser; false when no address is set.
    bool openStorePage(const char* why);

    Game& m_game;
    eng::NodeRef m_menu, m_panel;
    eng::TweenId m_slide = {};
    float m_touchX = 0;
    Direction m_direction = Direction::Close;
    bool m_closing = false;
};

} // namespace vm
