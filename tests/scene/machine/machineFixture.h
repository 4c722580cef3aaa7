#pragma once
// Boots the game headless on the built resources with the machine installed, records what the machine
// sends to the HUD, and builds small machines whose every column shows one chosen symbol, so a spin's
// grid (and so its win) is known before it starts.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Engine.h"
#include "engine/core/Clock.h"
#include "engine/scene/SceneManager.h"
#include "engine/testing/Harness.h"
#include "engine/ui/Alerts.h"
#include "game/app/game.h"
#include "game/machine/installMachine.h"
#include "game/machine/machineButton.h"
#include "game/machine/machineModules.h"
#include "game/machine/sceneMachine.h"
#include "game/slots/machineLoader.h"
#include "game/slots/view/reelSetView.h"
#include "game/store/storeTable.h"
#include "support/gameRun.h"
#include "support/readFile.h"

namespace vmtest {

// The middle row of a 5 x 3 grid, as a pay line.
inline const std::vector<int> kMiddleRow{2, 5, 8, 11, 14};

using vm::Event;
using vm::Game;
using vm::loadMachineTexts;
using vm::MachineButton;
using vm::MachineLoad;
using vm::machineModules;
using vm::MachinePtr;
using vm::SceneMachine;
using vm::StoreTable;
using vm::Value;

inline std::string themeFile(const std::string& theme, const std::string& file) {
    return readFile(std::filesystem::path(VELLAMIRE_SOURCE_DIR) / "assets/slots/themes" / theme / "configs" /
                    file);
}

// A machine with the vellamire screen whose column c shows only the symbol tagged columns[c]. Tags are
// paid by `pays` (tag -> payouts for 1..5 in a row) and read along `lines`.
inline MachinePtr fixedMachine(const std::string& id, const std::vector<std::string>& columns,
                               const std::vector<std::pair<std::string, std::vector<double>>>& pays,
                               const std::vector<std::vector<int>>& lines) {
    auto machine = nlohmann::ordered_json::parse(themeFile("vellamire", "configMachine.json"));
    std::vector<std::string> tags;
    for (const auto& t : columns)
        if (std::find(tags.begin(), tags.end(), t) == tags.end()) tags.push_back(t);
    for (const auto& [t, p] : pays)
        if (std::find(tags.begin(), tags.end(), t) == tags.end()) tags.push_back(t);
    nlohmann::ordered_json reels = nlohmann::ordered_json::array();
    for (const auto& t : tags) {
        nlohmann::ordered_json strips = nlohmann::ordered_json::array();
        for (const auto& c : columns)
            strips.push_back(c == t ? 4 : 0);
        reels.push_back({{"reelStrips", strips}, {"tags", {t}}});
    }
    machine["reels"] = reels;
    nlohmann::ordered_json payouts;
    payouts["tags"] = nlohmann::ordered_json::array();
    for (const auto& t : tags) {
        nlohmann::ordered_json row = nlohmann::ordered_json::array({t});
        std::vector<double> p(5, 0);
        for (const auto& [pt, pv] : pays)
            if (pt == t) p = pv;
        for (double v : p)
            row.push_back(v);
        payouts["tags"].push_back(row);
    }
    payouts["paylines"] = lines;
    MachineLoad load =
        loadMachineTexts(id, machine.dump(), payouts.dump(), themeFile("vellamire", "configButtons.json"),
                         themeFile("vellamire", "configTextFields.json"));
    EXPECT_TRUE(load.ok()) << load.errorText();
    return load.machine;
}

// The digits of the large free-spin count shown now ("" when none shows).
inline std::string largeDigitsShown(SceneMachine& s) {
    auto* row = dynamic_cast<eng::Group*>(s.largeDigits());
    if (!row) return {};
    std::string out;
    for (int i = 0; i < row->numChildren(); ++i) {
        const std::string& p = row->child(i)->sourcePath();
        if (p.size() > 4) out += p[p.size() - 5];
    }
    return out;
}

struct Sent {
    std::string intent, field;
    Value params;
};

class MachineTest : public ::testing::Test {
  protected:
    static GameSetup gameSetup() {
        GameSetup g;
        // No server: a call the machine makes is skipped with a warning, which tests can count.
        g.serverBase = std::string();
        return g;
    }
    MachineTest() : run(gameSetup()), h(run.harness()), game(&run.boot()), errors(run.errors) {
        installMachine(*game);
        game->bus().listen("hudListener", [this](const Event& e) {
            hud.push_back({e.intent, e.field, e.params});
            return Value();
        });
    }

    // Puts a machine in the library under its id (before the scene is entered).
    void addMachine(const MachinePtr& m) { machineModules(*game).library.add(m); }

    // Enters the machine scene and lets it settle.
    SceneMachine& enter(const std::string& machine = "vellamire") {
        vm::SceneChangeOptions go;
        go.params.set("machineName", machine);
        game->gotoScene(SceneMachine::kName, std::move(go));
        h.advance(100);
        auto* s = dynamic_cast<SceneMachine*>(h.engine().scenes().scene(SceneMachine::kName));
        EXPECT_NE(s, nullptr);
        return *s;
    }
    SceneMachine& scene() {
        return *dynamic_cast<SceneMachine*>(h.engine().scenes().scene(SceneMachine::kName));
    }
    StoreTable& store() { return game->store(); }
    eng::Values& vars() { return game->vars(); }

    eng::Vec2 centreOf(const std::string& button) {
        MachineButton* b = scene().button(button);
        EXPECT_NE(b, nullptr) << button;
        if (!b) return {};
        eng::Box box = b->box();
        return {box.x + box.w / 2, box.y + box.h / 2};
    }
    void tapButton(const std::string& button) { h.tap(centreOf(button)); }
    bool spinning() { return vars().flag("areReelsSpinning"); }
    // Runs until the machine is idle again (buttons enabled), at most `ms`.
    bool waitIdle(double ms = 20000) {
        return h.waitUntil([this] { return !spinning() && vars().flag("userIdle"); }, ms);
    }
    std::vector<Sent> hudSent(const std::string& intent, const std::string& field = {}) const {
        std::vector<Sent> out;
        for (const auto& s : hud)
            if (s.intent == intent && (field.empty() || s.field == field)) out.push_back(s);
        return out;
    }
    void setPowerUp(const char* name, int64_t seconds) {
        store().setBonusEnd(name, game->appNow() + seconds);
        store().save();
    }

    GameRun run;
    eng::Harness& h;
    Game* game;
    std::vector<Sent> hud;
    // Warnings and errors the game wrote.
    std::vector<std::string>& errors;
};

} // namespace vmtest
