#pragma once
// A machine played from start to finish by an end-to-end test: the machine scene shown, a level-up
// collected as a player would, playing on until the machine the player came to is idle again, and
// screenshot lines for <build>/machine-screens.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/scene/SceneManager.h"
#include "engine/testing/Harness.h"
#include "game/app/game.h"
#include "game/machine/sceneMachine.h"

namespace vmtest {

class MachineSession {
  public:
    MachineSession(eng::Harness& h, vm::Game& game)
        : m_h(h), m_game(game), m_shots(std::filesystem::path(VELLAMIRE_BINARY_DIR) / "machine-screens") {
        std::filesystem::create_directories(m_shots);
    }

    vm::SceneMachine* machine() const {
        return dynamic_cast<vm::SceneMachine*>(m_h.engine().scenes().scene(vm::SceneMachine::kName));
    }
    // The script line that saves a screenshot named `name` in machine-screens.
    std::string shot(const char* name) const { return "screenshot " + (m_shots / name).string() + "\n"; }
    const std::filesystem::path& shotsDir() const { return m_shots; }

    // A level reached on the way is collected, so the next tap finds the machine.
    void collectLevelUp() {
        if (m_game.currentOverlay() != "overlayLevelUp") return;
        ASSERT_TRUE(m_h.waitUntil(
            [&] {
                auto* b = m_h.findByName("btnCollect");
                return b && b->isVisible();
            },
            10000));
        ASSERT_EQ(m_h.runScript("tap 640 578\nwait 1500\n"), 0);
    }
    // Plays on by itself (collecting levels) until the machine the player came to is idle again, for at
    // most `ms`; false when it never was.
    bool playUntilIdle(double ms) {
        eng::Values& vars = m_game.vars();
        for (double t = 0; t < ms; t += 100) {
            m_h.advance(100);
            collectLevelUp();
            vm::SceneMachine* m = machine();
            if (m && !m->isBonusMachine() && m_game.currentOverlay().empty() && !vars.has("freeSpins") &&
                m->afterSpinStep() == 0 && vars.flag("userIdle") && !vars.flag("areReelsSpinning") &&
                !m_h.engine().scenes().isChanging())
                return true;
        }
        return false;
    }

  private:
    eng::Harness& m_h;
    vm::Game& m_game;
    std::filesystem::path m_shots;
};

} // namespace vmtest
