#pragma once
// A game booted headless with the HUD modules installed, on the built resources, with a fixed seed and
// clock. The shell's start-up is not run: tests build the bar themselves ("create", then "show"), and
// the listeners the HUD talks to (machine, tournaments, adverts) are stand-ins that record what they
// were sent.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Engine.h"
#include "engine/display/Assets.h"
#include "engine/display/Objects.h"
#include "engine/scene/Scene.h"
#include "engine/testing/Harness.h"
#include "game/app/game.h"
#include "game/hud/coreHud.h"
#include "game/hud/installHud.h"
#include "game/hud/scripts/scriptCoinAnimate.h"
#include "game/hud/scripts/scriptDiamondAnimate.h"
#include "game/hud/scripts/scriptLevel.h"
#include "game/store/storeTable.h"
#include "support/gameRun.h"

namespace vmtest {

// A plain scene standing in for the machine: the machine's backdrop and nothing else.
class BackdropScene : public eng::Scene {
  public:
    void create(const eng::SceneEvent&) override {
        view().add<eng::Image>("slots/themes/vellamire/images/bg.png").setPosition(640, 360);
    }
};

struct Sent {
    std::string name, intent, type;
    vm::Value params;
};

class HudRun : public GameRun {
  public:
    static constexpr const char* kSettings =
        R"({"serverBase": "http://127.0.0.1:1", "debugUserNames": {"A": "PlayerQ7x2kA", "B": "PlayerQ7x2kB"}})";

    // `settings`: the deployment settings as JSON text.
    explicit HudRun(std::string deviceId = "device-4", std::string settings = kSettings)
        : GameRun(gameSetup(std::move(deviceId), std::move(settings))) {
        boot();
        vm::installHud(game());
        for (const char* name : {"machineListener", "tournamentListener", "adListener"})
            game().bus().listen(name, [this, name](const vm::Event& e) {
                sent.push_back({name, e.intent, e.type, e.params});
                // As the real tournament module does, its turn at the end of a spin hands back.
                if (std::string_view(name) == "tournamentListener" && e.params.get("onComplete").isCallback())
                    e.params.get("onComplete").call();
                return vm::Value();
            });
        game().registerScene("sceneBackdrop", [](vm::Game&) { return std::make_unique<BackdropScene>(); });
    }

    vm::StoreTable& store() { return game().store(); }
    vm::CoreHud& hud() { return game().get<vm::CoreHud>(); }
    vm::ScriptLevel& level() { return game().get<vm::ScriptLevel>(); }

    // The bar as the load screen leaves it: built, filled from the store and shown.
    void buildBar(bool withBackdrop = true) {
        if (withBackdrop) {
            game().gotoScene("sceneBackdrop");
            harness().frames(2);
        }
        hudSend("create");
        hudSend("update", "all");
        hudSend("show");
        harness().frames(2);
    }

    vm::Value hudSend(const std::string& intent, const std::string& field = {}, vm::Value params = {}) {
        return game().bus().send(vm::Event{"hudListener", intent, field, "", {}, std::move(params)});
    }
    vm::Value levelSend(const std::string& intent, const std::string& type = {}, vm::Value params = {}) {
        return game().bus().send(vm::Event{"levelListener", intent, "", type, {}, std::move(params)});
    }

    size_t countSent(const std::string& name, const std::string& intent) const {
        size_t n = 0;
        for (const auto& s : sent)
            n += s.name == name && s.intent == intent;
        return n;
    }

    std::vector<Sent> sent;

  private:
    static GameSetup gameSetup(std::string deviceId, std::string settings) {
        GameSetup g;
        g.deviceId = std::move(deviceId);
        g.settings = std::move(settings);
        g.fonts = true;
        return g;
    }
};

// A params record with a continuation that counts its calls.
inline vm::Value counting(int& calls) {
    return vm::Value(vm::Callback([&calls](const vm::Value&) {
        ++calls;
        return vm::Value();
    }));
}

} // namespace vmtest
