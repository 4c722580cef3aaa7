#pragma once
// A game booted headless with the HUD modules installed, on the built resources, with a fixed seed and
// clock. The shell's start-up is not run: tests build the bar themselves ("create", then "show"), and
// the listeners the HUD talks to (machine, tournaments, adverts) are stand-ins that record what they
// were sent.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Engine.h"
#include "engine/display/Assets.h"
#include "engine/display/Objects.h"
#include "engine/scene/Scene.h"
#include "engine/testing/Harness.h"
#include "game/app/game.h"
#include "game/configs/deploymentSettings.h"
#include "game/hud/coreHud.h"
#include "game/hud/installHud.h"
#include "game/hud/scripts/scriptCoinAnimate.h"
#include "game/hud/scripts/scriptDiamondAnimate.h"
#include "game/hud/scripts/scriptLevel.h"
#include "game/store/storeTable.h"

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

class HudRun {
  public:
    explicit HudRun(std::string deviceId = "device-4") : m_harness(engineOptions(deviceId)) {
        registerFonts();
        vm::GameOptions o;
        o.settings = std::make_shared<const vm::DeploymentSettings>(vm::DeploymentSettings::fromText(
            R"({"serverBase": "http://127.0.0.1:1", "debugUserNames": {"A": "PlayerQ7x2kA", "B": "PlayerQ7x2kB"}})",
            [](const char*) { return std::optional<std::string>(); }));
        o.console = [this](std::string_view l) { lines.emplace_back(l); };
        o.errorConsole = [this](std::string_view l) { lines.emplace_back(l); };
        m_game = std::make_unique<vm::Game>(m_harness.engine(), o);
        vm::installHud(*m_game);
        for (const char* name : {"machineListener", "tournamentListener", "adListener"})
            m_game->bus().listen(name, [this, name](const vm::Event& e) {
                sent.push_back({name, e.intent, e.type, e.params});
                // As the real tournament module does, its turn at the end of a spin hands back.
                if (std::string_view(name) == "tournamentListener" && e.params.get("onComplete").isCallback())
                    e.params.get("onComplete").call();
                return vm::Value();
            });
        m_game->registerScene("sceneBackdrop", [](vm::Game&) { return std::make_unique<BackdropScene>(); });
    }
    ~HudRun() { m_game.reset(); }

    vm::Game& game() { return *m_game; }
    eng::Harness& harness() { return m_harness; }
    eng::Engine& engine() { return m_harness.engine(); }
    vm::StoreTable& store() { return m_game->store(); }
    vm::CoreHud& hud() { return m_game->get<vm::CoreHud>(); }
    vm::ScriptLevel& level() { return m_game->get<vm::ScriptLevel>(); }

    // The bar as the load screen leaves it: built, filled from the store and shown.
    void buildBar(bool withBackdrop = true) {
        if (withBackdrop) {
            m_game->gotoScene("sceneBackdrop");
            m_harness.frames(2);
        }
        hudSend("create");
        hudSend("update", "all");
        hudSend("show");
        m_harness.frames(2);
    }

    vm::Value hudSend(const std::string& intent, const std::string& field = {}, vm::Value params = {}) {
        return m_game->bus().send(vm::Event{"hudListener", intent, field, "", {}, std::move(params)});
    }
    vm::Value levelSend(const std::string& intent, const std::string& type = {}, vm::Value params = {}) {
        return m_game->bus().send(vm::Event{"levelListener", intent, "", type, {}, std::move(params)});
    }

    size_t countSent(const std::string& name, const std::string& intent) const {
        size_t n = 0;
        for (const auto& s : sent)
            n += s.name == name && s.intent == intent;
        return n;
    }
    bool logged(const std::string& part) const {
        for (const auto& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }

    std::vector<Sent> sent;
    std::vector<std::string> lines;

  private:
    static eng::EngineOptions engineOptions(const std::string& deviceId) {
        eng::EngineOptions o;
        o.resources = VELLAMIRE_RESOURCE_DIR;
        o.deviceId = deviceId;
        return o;
    }
    void registerFonts() {
        std::ifstream in(std::string(VELLAMIRE_RESOURCE_DIR) + "/fonts.json");
        auto fonts = nlohmann::json::parse(in, nullptr, false);
        if (!fonts.is_object()) return;
        for (auto it = fonts.begin(); it != fonts.end(); ++it)
            if (it.value().is_string())
                engine().assets().registerFont(it.key(), std::string(VELLAMIRE_RESOURCE_DIR) + "/" +
                                                             it.value().get<std::string>());
    }

    eng::Harness m_harness;
    std::unique_ptr<vm::Game> m_game;
};

// A params record with a continuation that counts its calls.
inline vm::Value counting(int& calls) {
    return vm::Value(vm::Callback([&calls](const vm::Value&) {
        ++calls;
        return vm::Value();
    }));
}

} // namespace vmtest
