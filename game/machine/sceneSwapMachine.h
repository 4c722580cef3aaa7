#pragma once
// sceneSwapMachine: the short scene between a machine and the bonus machine. It takes the background of
// the machine being left into its own view, removes that machine's scene entirely (the next one is built
// afresh with its own parameters) and slides the next machine in: to the left into the bonus machine,
// to the right on the way back.
#include <string>

#include "engine/display/DisplayObject.h"
#include "engine/scene/Effect.h"
#include "engine/scene/Scene.h"

namespace vm {

class Game;

// Where the swap goes.
struct SwapTo {
    std::string machineName;
    bool isBonusMachine = false;
    bool fromBonusMachine = false;
    int freeSpins = 0;
    eng::NodeRef returnBackground; // the background of the machine being left (may be empty)
};

class SceneSwapMachine : public eng::Scene {
  public:
    static constexpr const char* kName = "sceneSwapMachine";
    static constexpr double kEnterMs = 100;
    static constexpr double kSlideMs = 500;
    explicit SceneSwapMachine(Game& game) : m_game(game) {}

    // Goes to the swap scene, which goes on to the machine.
    static void go(Game& game, const SwapTo& to);

    void create(const eng::SceneEvent& e) override;
    void show(const eng::SceneEvent& e) override;
    void hide(const eng::SceneEvent& e) override;

    // The slide chosen for the machine that comes next.
    eng::Effect slide() const { return m_slide; }

  private:
    Game& m_game;
    SwapTo m_to;
    eng::Effect m_slide = eng::Effect::SlideLeft;
};

} // namespace vm
