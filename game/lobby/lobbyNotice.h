#pragma once
// The lobby's two notices, sceneMachineLocked (the level at which a machine opens) and sceneUserStats
// (the player's statistics): a dark panel in the middle of the screen with a few lines of text and a
// "Got It!" button. The button slides the notice up and away (the scene stays loaded for the next
// time); once it has gone the lobby hears "overlayClosed", so that its tiles take taps again.
#include <string>
#include <utility>
#include <vector>

#include "engine/scene/Scene.h"

namespace vm {

class Game;

class LobbyNotice : public eng::Scene {
  public:
    static constexpr float kPanelW = 500, kPanelH = 300;
    static constexpr double kCloseMs = 200;
    explicit LobbyNotice(Game& game) : m_game(game) {}
    void create(const eng::SceneEvent& e) override;
    void hide(const eng::SceneEvent& e) override;

  protected:
    // The notice's lines: text, and its distance from the panel's top edge (none: one text, wrapped and
    // centred above the button).
    struct Line {
        std::string text;
        float fromTop = -1;
    };
    virtual std::vector<Line> lines(const eng::SceneEvent& e) = 0;
    // The font group of the notice's text (configFonts).
    virtual const char* fontGroup() const = 0;
    Game& m_game;

  private:
    void close();
    bool m_closing = false;
};

class SceneMachineLocked : public LobbyNotice {
  public:
    static constexpr const char* kName = "sceneMachineLocked";
    using LobbyNotice::LobbyNotice;
    static std::string message(const std::string& levelToUnlock);

  protected:
    std::vector<Line> lines(const eng::SceneEvent& e) override;
    const char* fontGroup() const override { return "machineLocked"; }
};

class SceneUserStats : public LobbyNotice {
  public:
    static constexpr const char* kName = "sceneUserStats";
    using LobbyNotice::LobbyNotice;
    // The statistics rows, name and value, as the notice shows them.
    static std::vector<std::pair<std::string, std::string>> rows(Game& game);

  protected:
    std::vector<Line> lines(const eng::SceneEvent& e) override;
    const char* fontGroup() const override { return "userStats"; }
};

} // namespace vm
