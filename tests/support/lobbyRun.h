#pragma once
// Boots the whole game headless in lobby mode on the built resources, with the lobby's machines chosen
// by the test, and reads the row of the full theme: tiles, padlocks, level dots, stars and arrows.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Engine.h"
#include "engine/core/Random.h"
#include "engine/display/Objects.h"
#include "engine/display/Stage.h"
#include "engine/scene/SceneManager.h"
#include "engine/testing/Harness.h"
#include "engine/ui/ScrollView.h"
#include "game/app/game.h"
#include "game/app/gameModules.h"
#include "game/configs/configMain.h"
#include "game/lobby/sceneLobby.h"
#include "game/lobby/themeFull/coreTheme.h"
#include "game/machine/machineButton.h"
#include "game/machine/sceneMachine.h"
#include "game/store/storeTable.h"
#include "support/gameRun.h"

namespace vmtest {

namespace fs = std::filesystem;

// The three machines that carry lobby art, in the order the tests call them A, B and C.
inline const std::vector<std::string> kThreeMachines{"vellamire", "twoMachines", "bonusMachine"};

struct LobbySetup {
    std::vector<std::string> machines = kThreeMachines;
    int64_t level = 1;
    // Downloaded machines made in the documents folder from the vellamire theme (configs and art).
    std::vector<std::string> downloaded;
    // Downloaded machines with their art but no configuration, named in "dlcTable" only once the
    // start-up has checked the downloads (so they are not marked unusable).
    std::vector<std::string> artOnly;
    bool firstRun = false; // keep the first-run flag the fresh store gives
    bool bonusDue = false; // the lobby bonus due at the first arrival (else three hours away)
    // The store's promotedApps (house ads); null: as a new player has them.
    nlohmann::ordered_json promotedApps;
    // Registers what other modules would (wheels, the user selection) before the game starts.
    std::function<void(vm::Game&)> install;
    // The game's random numbers from this seed on, from before the start (the harness's own: none).
    std::optional<uint64_t> seed;
    // The documents folder, kept afterwards (a game started again on it finds what this one left);
    // empty: a fresh one, removed.
    fs::path documents;
};

class LobbyRun {
  public:
    static GameSetup gameSetup(const LobbySetup& setup = {}) {
        GameSetup g;
        g.debug = true; // the theme's failure lines are printed ones
        g.serverBase = std::string();
        g.documents = setup.documents;
        return g;
    }

    explicit LobbyRun(const LobbySetup& setup = {}) : run(gameSetup(setup)), h(run.harness()) {
        for (const auto& name : setup.downloaded)
            makeDownloaded(name);
        for (const auto& name : setup.artOnly)
            makeDownloaded(name, false);
        game = &run.boot();
        vm::installGameModules(*game);
        auto& main = game->configMain().get("main");
        main["mode"] = "lobby";
        main.erase("loadCustom");
        game->configMain().get("lobby")["machines"] = setup.machines;
        if (!setup.downloaded.empty()) {
            vm::Value list = vm::Value::list();
            for (const auto& name : setup.downloaded)
                list.push(name);
            game->vars().set("dlcTable", list);
        }
        if (!setup.firstRun) game->vars().set("isFirstRun", false);
        if (setup.install) setup.install(*game);
        if (setup.seed) game->random().reseed(*setup.seed);
        if (!setup.promotedApps.is_null()) game->store().data()["promotedApps"] = setup.promotedApps;
        game->store().setBonusTimer(game->appNow() + (setup.bonusDue ? -1 : 10800));
        game->store().setLevel(setup.level);
        game->store().save();
        game->start();
        if (!setup.artOnly.empty()) {
            EXPECT_TRUE(h.waitUntil([this] { return game->loadScreenFinished(); }, 5000));
            vm::Value list = vm::Value::list();
            for (const auto& name : setup.downloaded)
                list.push(name);
            for (const auto& name : setup.artOnly)
                list.push(name);
            game->vars().set("dlcTable", list);
        }
        EXPECT_TRUE(h.waitUntil([this] { return game->currentScene() == "sceneLobby" && settled(); }, 5000));
    }

    vm::SceneLobby& lobby() {
        return *dynamic_cast<vm::SceneLobby*>(h.engine().scenes().scene(vm::SceneLobby::kName));
    }
    vm::CoreTheme& theme() { return *lobby().theme(); }
    // The row is built and no change of scene or page is under way.
    bool settled() {
        auto* s = dynamic_cast<vm::SceneLobby*>(h.engine().scenes().scene(vm::SceneLobby::kName));
        if (!s || !s->theme() || h.engine().scenes().isChanging()) return false;
        auto* sv = s->theme()->scrollView();
        return sv && sv->alpha() == 1 && !s->theme()->tiles().empty();
    }
    void settle() { h.advance(800); }

    // The machines on the page, left to right.
    std::vector<std::string> rowNames() {
        std::vector<std::pair<float, std::string>> byX;
        for (const auto& [name, tile] : theme().tiles())
            byX.emplace_back(tile.tile.get()->x(), name);
        std::sort(byX.begin(), byX.end());
        std::vector<std::string> out;
        for (auto& [x, n] : byX)
            out.push_back(n);
        return out;
    }
    // The padlock's level text of a machine ("" without a padlock).
    std::string lockText(const std::string& name) {
        const auto& tile = theme().tiles().at(name);
        if (!tile.lock) return "";
        auto* t = tile.lockText.as<eng::Text>();
        return t ? t->text() : "?";
    }
    // Levels of the dots that are on.
    std::vector<int> dotsOn() {
        std::vector<int> on;
        for (const auto& [level, dot] : theme().levelDots())
            if (dot.get() && dot.get()->sourcePath().find("levelOn") != std::string::npos)
                on.push_back(level);
        return on;
    }
    bool starOn(const std::string& name) {
        return theme().tiles().at(name).starPicture.get()->sourcePath().find("favoriteOn") !=
               std::string::npos;
    }
    // The centre of a display object on the screen.
    static eng::Vec2 centre(const eng::DisplayObject* o) {
        eng::Box b = o->contentBounds();
        return {b.x + b.w / 2, b.y + b.h / 2};
    }
    // Scrolls the row until the object stands in the middle of the screen, then taps it.
    void tap(const eng::NodeRef& node) {
        ASSERT_TRUE(node);
        reveal(node);
        h.tap(centre(node.get()));
    }
    void reveal(const eng::NodeRef& node) {
        auto* sv = theme().scrollView();
        const float off = centre(node.get()).x - 640;
        if (off > 500 || off < -500) {
            sv->scrollToPosition(sv->contentPosition().x - off, std::nullopt);
            h.frames(1);
        }
    }
    void tapFilter(const std::string& label) {
        ASSERT_TRUE(h.tapText(label)) << label;
        settle();
    }

    // The lobby is the scene, with its row built and no overlay up.
    bool inLobby() {
        return game->currentScene() == vm::SceneLobby::kName && game->currentOverlay().empty() && settled();
    }

    // --- A machine opened from the row
    vm::SceneMachine* machine() {
        return dynamic_cast<vm::SceneMachine*>(h.engine().scenes().scene(vm::SceneMachine::kName));
    }
    // The machine waits for the player: no spin, overlay, free spins or after-spin step under way.
    bool machineIdle() {
        vm::SceneMachine* m = machine();
        return m && game->currentScene() == vm::SceneMachine::kName && game->currentOverlay().empty() &&
               !game->vars().has("freeSpins") && m->afterSpinStep() == 0 && game->vars().flag("userIdle") &&
               !game->vars().flag("areReelsSpinning") && !h.engine().scenes().isChanging();
    }
    // Taps the spin button `times` times, each once the machine is idle again.
    void spin(int times) {
        for (int i = 0; i < times; ++i) {
            vm::MachineButton* b = machine() ? machine()->button("spinButton") : nullptr;
            ASSERT_NE(b, nullptr);
            eng::Box box = b->box();
            h.tap(box.x + box.w / 2, box.y + box.h / 2);
            ASSERT_TRUE(h.waitUntil([this] { return machineIdle(); }, 60000)) << "spin " << i;
        }
    }

    GameRun run;
    eng::Harness& h;
    vm::Game* game = nullptr;

  private:
    // A downloaded machine as the documents folder holds one: its configuration under <name>/configs and
    // its pictures under slots/themes/<name>/images.
    void makeDownloaded(const std::string& name, bool withConfig = true) {
        const fs::path resources = VELLAMIRE_RESOURCE_DIR;
        const fs::path docs = run.documents();
        if (withConfig) {
            fs::create_directories(docs / name / "configs");
            for (const auto& f : fs::directory_iterator(resources / "slots/themes/vellamire/configs"))
                fs::copy_file(f.path(), docs / name / "configs" / f.path().filename());
        }
        fs::create_directories(docs / "slots/themes" / name);
        fs::copy(resources / "slots/themes/vellamire/images", docs / "slots/themes" / name / "images",
                 fs::copy_options::recursive);
    }
};

} // namespace vmtest

namespace vmtest {

// A screen that stands in for an overlay of another module (a bonus wheel, the user selection).
class StandInOverlay : public eng::Scene {
  public:
    void create(const eng::SceneEvent&) override {
        auto& cover = view().add<eng::Rect>(1280.f, 720.f);
        cover.setPosition(640, 360);
        cover.setAlpha(0.01f);
    }
};

} // namespace vmtest
