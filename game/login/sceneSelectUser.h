#pragma once
// sceneSelectUser: the user selection over the lobby, on a first run in lobby mode and when the player
// asks the menu to change user. Three buttons: sign in with Facebook, with Google, or play as a guest.
// No sign-in is carried out: each button logs its analytics event ("User Experience:Login:..."); the
// Facebook button leaves the selection up, the other two close it. The HUD is hidden while it shows;
// once it has gone the HUD is refreshed and shown and the lobby hears "changeUser".
#include <string>

#include "engine/scene/Scene.h"

namespace vm {

class Game;

class SceneSelectUser : public eng::Scene {
  public:
    static constexpr const char* kName = "sceneSelectUser";
    static constexpr const char* kFacebook = "login/images/btnFacebook";
    static constexpr const char* kGoogle = "login/images/btnGoogle";
    static constexpr const char* kGuest = "login/images/btnGuest";
    static constexpr float kButtonW = 360, kButtonH = 84;
    static constexpr float kTopY = 230, kGuestY = 470;
    static constexpr float kPairDX = 200; // from the screen's middle to each of the top two
    static constexpr float kShade = 0.9f;
    static constexpr double kCloseMs = 200;

    explicit SceneSelectUser(Game& game) : m_game(game) {}
    void create(const eng::SceneEvent& e) override;
    void show(const eng::SceneEvent& e) override;
    void hide(const eng::SceneEvent& e) override;

  private:
    void addButton(const std::string& picture, const std::string& id, float x, float y, const char* event,
                   bool closes);
    void close();
    Game& m_game;
    bool m_closing = false;
};

} // namespace vm
