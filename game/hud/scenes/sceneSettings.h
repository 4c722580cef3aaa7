#pragma once
// The settings screen: three switches, sound, notifications and tournaments, each kept in the store's
// "settings" record as 1 (on) or 0 (off). A tap on a row flips it, tells the part of the game that obeys
// it, logs the analytics event, saves the store and closes the screen: one flip per opening. One of the
// menu family of screens (overlayMenu.h).
#include <string>

#include "engine/display/DisplayObject.h"
#include "engine/scene/Scene.h"

namespace vm {

class Game;

class SceneSettings : public eng::Scene {
  public:
    static constexpr const char* kName = "sceneSettings";
    static constexpr const char* kOnImage = "hud/images/menu/on.png";
    static constexpr const char* kOffImage = "hud/images/menu/off.png";
    static constexpr double kHideDelayMs = 100;

    explicit SceneSettings(Game& game);

    void create(const eng::SceneEvent& e) override;
    void show(const eng::SceneEvent& e) override;
    void hide(const eng::SceneEvent& e) override;

    // Flips a setting ("sound", "notifications", "tournaments"); nothing once the screen is closing.
    void flip(const std::string& field);
    void close();

    // What is shown (tests): the row of a setting, and whether it shows the on picture.
    eng::DisplayObject* row(const std::string& field) const;
    bool showsOn(const std::string& field) const;
    bool closing() const { return m_closing; }

  private:
    void buildRow(const std::string& field, int index, int at);
    bool isOn(const std::string& field) const;

    Game& m_game;
    eng::NodeRef m_rows;
    float m_top = 0;
    bool m_closing = false;
};

} // namespace vm
