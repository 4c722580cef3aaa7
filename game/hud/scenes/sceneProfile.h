#pragma once
// The profile screen: the player's name and avatar, as the HUD shows them and as they travel with every
// score to the server. The name is typed into a one-line field (at most 15 bytes, never ending in half a
// letter); the avatar is picked from a grid of 106 in pages of 15 (5 x 3) with arrows between pages.
// Nothing is kept until the close button: then both go to the store, which is saved, and the HUD shows
// them. One of the menu family of screens (overlayMenu.h).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/display/DisplayObject.h"
#include "engine/scene/Scene.h"

namespace vm {

class Game;

class SceneProfile : public eng::Scene {
  public:
    static constexpr const char* kName = "sceneProfile";
    static constexpr const char* kAvatarFolder = "hud/images/avatars/";
    static constexpr size_t kNameBytes = 15;
    static constexpr int kGridAvatars = 106; // the grid's; the art has a few more
    static constexpr int kArtAvatars = 110;  // pictures 0 (the default) to 110
    static constexpr int kPerPage = 15, kColumns = 5;
    static constexpr float kAvatarSize = 120, kColumnStep = 160, kRowStep = 155;

    explicit SceneProfile(Game& game);

    // The text cut to at most `bytes` bytes, ending on a whole UTF-8 character.
    static std::string cutToBytes(std::string_view text, size_t bytes);
    // The avatar number a stored value names: plain decimal digits of a picture the art has (0 to 110).
    static std::optional<int> avatarNumber(std::string_view stored);
    // A stored value as a log line quotes it: at most 40 bytes, control characters as "?".
    static std::string forLog(std::string_view stored);
    // The picture of an avatar number.
    static std::string avatarPath(int number);
    static int pageCount() { return (kGridAvatars + kPerPage - 1) / kPerPage; }

    void create(const eng::SceneEvent& e) override;
    void show(const eng::SceneEvent& e) override;
    void hide(const eng::SceneEvent& e) override;
    void destroy(const eng::SceneEvent& e) override;

    // Shows page p (1 to pageCount()) of the grid.
    void showPage(int page);
    void select(int avatar);
    void close();

    // What is shown (tests).
    int page() const { return m_page; }
    int selected() const { return m_selected; }
    std::string nameText() const;
    eng::DisplayObject* nameField() const { return m_field.get(); }
    eng::DisplayObject* previousArrow() const { return m_previous.get(); }
    eng::DisplayObject* nextArrow() const { return m_next.get(); }
    // The avatars the grid shows, in order.
    std::vector<int> pageAvatars() const { return m_pageAvatars; }

  private:
    void drawCurrent();
    void onNameChanged();

    Game& m_game;
    eng::NodeRef m_current, m_field, m_grid, m_previous, m_next;
    float m_left = 0, m_top = 0, m_width = 0;
    int m_page = 1;
    int m_selected = 0;
    std::vector<int> m_pageAvatars;
    bool m_closing = false;
};

} // namespace vm
