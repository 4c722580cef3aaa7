#pragma once
// A game booted headless with the tournaments installed and a stand-in for the machine scene that
// talks to them as the machine does (init, checkStatus, spinReels, spinEnded). The documents folder
// outlives a run, so a test can restart the app on the same save files later on the clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Engine.h"
#include "engine/display/Assets.h"
#include "engine/scene/Scene.h"
#include "engine/testing/Harness.h"
#include "game/app/game.h"
#include "game/configs/configMain.h"
#include "game/slots/machineLoader.h"
#include "game/store/storeTable.h"
#include "game/store/storeTournament.h"
#include "game/store/utilityEncode.h"
#include "game/tournaments/installTournaments.h"
#include "game/tournaments/overlayTournamentEnd.h"
#include "game/tournaments/tournamentEngine.h"
#include "game/tournaments/tournamentRow.h"
#include "support/gameRun.h"

namespace vmtest {

using json = nlohmann::ordered_json;

inline vm::MachinePtr vellamire() {
    static vm::MachinePtr machine = [] {
        auto load =
            vm::loadMachineFolder(std::filesystem::path(VELLAMIRE_RESOURCE_DIR) / "slots/themes/vellamire");
        EXPECT_TRUE(load.ok()) << load.errorText();
        return load.machine;
    }();
    return machine;
}

// What one run of the app writes before the tournaments load.
struct RunSetup {
    int64_t clockUtc = kClockUtc;
    std::optional<json> tournamentsSection; // replaces entries of configMain's tournaments section
};

class TournamentRun : public GameRun {
  public:
    explicit TournamentRun(std::filesystem::path documents, RunSetup setup = {})
        : GameRun(gameSetup(std::move(documents), setup)) {
        boot();
        if (setup.tournamentsSection)
            for (auto it = setup.tournamentsSection->begin(); it != setup.tournamentsSection->end(); ++it)
                game().configMain().get("tournaments")[it.key()] = it.value();
        vm::installTournaments(game());
        // Stands in for the HUD: records what the tournaments ask of it.
        game().bus().listen("hudListener", [this](const vm::Event& e) {
            hud.push_back(e.intent + (e.field.empty() ? "" : ":" + e.field));
            if (e.intent == "update") hudNumbers.push_back(e.params.get("number").asInt(-1));
            return vm::Value();
        });
        game().registerScene("testMachine", [](vm::Game&) { return std::make_unique<eng::Scene>(); });
        game().registerScene("testOverlay", [](vm::Game&) { return std::make_unique<eng::Scene>(); });
        game().gotoScene("testMachine");
        harness().frames(2);
    }

    vm::TournamentEngine& engine() { return game().get<vm::TournamentEngine>(); }
    vm::TournamentPanel& panel() { return engine().panel(); }

    // The machine scene's creation: init with the machine record, then the status check.
    void openMachine() {
        game().vars().set("machineName", std::string("vellamire"));
        game().vars().set("userIdle", true);
        vm::Value params = vm::Value::record(
            {{"cfgMachineFile", vm::Value::any(vellamire())}, {"machineReels", vm::Value::list()}});
        game().bus().send(vm::Event{"tournamentListener", "init", "", "", {}, params});
        send("checkStatus");
    }
    vm::Value send(const std::string& intent, vm::Value params = vm::Value::record()) {
        return game().bus().send(vm::Event{"tournamentListener", intent, "", "", {}, params});
    }
    // A spin of the machine: "spinReels" at its start, "spinEnded" with the win at its end; the after-spin
    // sequence's continuation counts into `completions`.
    void spin(double totalWon = 0, int* completions = nullptr) {
        game().vars().set("userIdle", false);
        send("spinReels");
        harness().advance(500);
        int local = 0;
        int* counter = completions ? completions : &local;
        vm::Value params =
            vm::Value::record({{"totalWon", vm::Value(totalWon)},
                               {"onComplete", vm::Value(vm::Callback([counter](const vm::Value&) {
                                    ++*counter;
                                    return vm::Value();
                                }))}});
        send("spinEnded", params);
        game().vars().set("userIdle", true);
    }
    // The machine built again: init with the machine record and a counted status check.
    void reenter(int* completions) {
        setIdle(true);
        send("init", vm::Value::record({{"cfgMachineFile", vm::Value::any(vellamire())}}));
        send("checkStatus",
             vm::Value::record({{"onComplete", vm::Value(vm::Callback([completions](const vm::Value&) {
                                     ++*completions;
                                     return vm::Value();
                                 }))}}));
    }
    int hudCount(const std::string& what) const {
        return static_cast<int>(std::count(hud.begin(), hud.end(), what));
    }
    void setIdle(bool idle) { game().vars().set("userIdle", idle); }

    json& store() { return game().tournamentStore().data(); }
    json& record() { return store()["tournaments"]["vellamire"]; }
    // The tournament store as saved on disk.
    json savedStore() const { return readStore(vm::StoreTournament::kFileName); }
    json savedStoreTable() const { return readStore(vm::StoreTable::kFileName); }
    int64_t now() const { return game().appNow(); }
    int64_t utcNow() const { return game().utcNow(); }
    void tapCentre(const eng::DisplayObject& obj) {
        eng::Box box = obj.contentBounds();
        harness().tap(box.x + box.w / 2, box.y + box.h / 2);
    }
    // Runs whole frames until the app clock reaches `appSeconds`.
    void runUntil(int64_t appSeconds) {
        while (now() < appSeconds)
            harness().advance(250);
    }
    vm::OverlayTournamentEnd* endOverlay() {
        return dynamic_cast<vm::OverlayTournamentEnd*>(game().engine().scenes().overlayScene());
    }
    // Rewrites the score list, best first, so the player holds `place` with `score`; the rivals above
    // are far ahead and those below far behind.
    void placePlayer(int place, double score) {
        json& scores = record()["scores"];
        size_t n = scores.size();
        json list = json::array();
        for (size_t i = 1; i <= n; ++i) {
            if (static_cast<int>(i) == place)
                list.push_back(json::array({"Your Score", score}));
            else if (static_cast<int>(i) < place)
                list.push_back(json::array({static_cast<int>(i % 110) + 1, 1e9 - static_cast<double>(i)}));
            else
                list.push_back(json::array({static_cast<int>(i % 110) + 1, 0}));
        }
        scores = list;
    }

    // Spins until the spin target starts a tournament; answers the spins it took.
    int spinToStart() {
        int spins = 0;
        while (record().value("status", "") != "running" && spins < 50) {
            spin();
            ++spins;
        }
        return spins;
    }

    std::vector<std::string> lines;
    std::vector<std::string> hud;
    std::vector<int64_t> hudNumbers;

  private:
    static GameSetup gameSetup(std::filesystem::path documents, const RunSetup& s) {
        GameSetup g;
        g.documents = std::move(documents);
        g.clockUtc = s.clockUtc;
        g.settings = R"({"serverBase":"http://127.0.0.1:1"})";
        g.debug = true;
        g.fonts = true;
        return g;
    }
};

// A test's documents folder, removed afterwards.
class TournamentTest : public ::testing::Test {
  protected:
    void SetUp() override { m_documents = keptDocuments("tourney"); }
    void TearDown() override {
        m_run.reset();
        std::filesystem::remove_all(m_documents);
    }
    TournamentRun& boot(RunSetup setup = {}) {
        m_run.reset();
        m_run = std::make_unique<TournamentRun>(m_documents, setup);
        return *m_run;
    }
    void writeTournamentStore(const json& data) {
        std::ofstream(m_documents / vm::StoreTournament::kFileName) << vm::UtilityEncode::encode(data.dump());
    }
    TournamentRun& run() { return *m_run; }

    std::filesystem::path m_documents;
    std::unique_ptr<TournamentRun> m_run;
};

} // namespace vmtest
