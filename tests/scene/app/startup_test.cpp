/*
 * Takes a game from boot to its first scene and checks what happens on the way: the store is
 * loaded, last session's figures are reported, a tapped notification is kept, the remote
 * configuration is merged and small lobby images are made. Scenes that are not under test are
 * replaced by StandIn objects that keep the parameters they were shown with. A test that needs a
 * network starts a local server and hands its address to the run; without one the requests get no
 * answer and start-up has to go on. Stored files and answers are put in place before the boot or
 * start that reads them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/display/Assets.h"
#include "engine/display/Objects.h"
#include "engine/scene/Scene.h"
#include "engine/services/Device.h"
#include "game/app/gameModules.h"
#include "game/app/sceneLoadScreen.h"
#include "game/configs/configMain.h"
#include "game/core/sceneParams.h"
#include "game/services/utilityAnalytics.h"
#include "game/store/storeTable.h"
#include "game/tournaments/tournamentEngine.h"
#include "support/localHttpServer.h"
#include "unit/app/appFixture.h"

namespace vmtest {
namespace {

using Server = vmtest::LocalHttpServer;
using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

// A stand-in for a scene a later part builds; keeps the parameters it was shown with.
struct StandIn : eng::Scene {
    // The pointer may be null when a test does not care about the parameters. Otherwise the value
    // belongs to the test and must outlive the scene.
    explicit StandIn(vm::Value* seen) : m_seen(seen) {}
    void show(const eng::SceneEvent& e) override {
        // Takes the parameters in the first of the show phases, so they are there as soon as the
        // scene begins to appear.
        if (e.phase == eng::Phase::Will && m_seen) *m_seen = vm::sceneParams(e);
    }
    vm::Value* m_seen;
};

// The factory keeps a copy of the pointer, so every scene it makes writes to the same value.
void standIn(vm::Game& game, const std::string& name, vm::Value* seen = nullptr) {
    game.registerScene(name, [seen](vm::Game&) { return std::make_unique<StandIn>(seen); });
}

// Names in the order they were recorded, so comparing the list checks both order and number. It
// works on the recording client and sends nothing.
std::vector<std::string> eventNames(vm::Game& game) {
    std::vector<std::string> names;
    for (const auto& e : game.analytics().recording()->events())
        names.push_back(e.name);
    return names;
}

TEST(StartUp, FirstStartWithoutNetworkOpensTheMachine) {
    AppRun run;
    vm::Game& game = run.boot();
    vm::Value shown;
    standIn(game, "sceneMachine", &shown);
    std::vector<std::string> hud;
    // Joined before start() because "create" is sent while the load screen comes up.
    game.bus().listen("hudListener", [&](const vm::Event& e) {
        hud.push_back(e.intent + (e.field.empty() ? "" : ":" + e.field));
        return vm::Value();
    });
    game.start();
    run.harness().frames(2);
    EXPECT_EQ(game.currentScene(), "sceneLoadScreen");
    EXPECT_NE(run.harness().findByImage("Default-Landscape.png"), nullptr);
    EXPECT_EQ(hud, std::vector<std::string>{"create"});
    run.harness().advance(50);
    EXPECT_FALSE(game.loadScreenFinished()); // the queue waits 100 ms after the show

    // The limit keeps a start-up that hangs from blocking the test: the scene must change within
    // it.
    ASSERT_TRUE(run.harness().waitUntil([&] { return game.currentScene() == "sceneMachine"; }, 500));
    EXPECT_TRUE(game.analytics().recording()->started());
    // On a first start there is no earlier session, so nothing is reported.
    EXPECT_TRUE(eventNames(game).empty());
    // Both requests fail and each leaves one line; the start goes on with what the game has.
    EXPECT_TRUE(run.printed("restore users data: no answer"));
    EXPECT_TRUE(run.printed("fetch machine configs: no answer"));
    EXPECT_EQ(hud, (std::vector<std::string>{"create", "update:all"}));
    EXPECT_EQ(shown["machineName"].str(), "vellamire");
    EXPECT_EQ(shown["isDLC"], vm::Value(false));
    EXPECT_TRUE(shown["launchArgs"].isRecord());
}

// Start-up finishes although the scene it should open is not registered: the load screen stays and
// the problem is logged once, not again on later frames.
TEST(StartUp, MissingMachineSceneIsLoggedAndTheLoadScreenStays) {
    AppRun run;
    vm::Game& game = run.bootAndStart();
    run.harness().advance(1000);
    EXPECT_TRUE(game.loadScreenFinished());
    EXPECT_EQ(game.currentScene(), "sceneLoadScreen");
    EXPECT_EQ(run.count("scene sceneMachine is missing"), 1u);
}

// Figures above 0 become events and are then set to 0 in the store, so the next start does not
// report them again. A figure of 0 gives no event, and spins count only if the store names a
// machine: the third row reports nothing and keeps its 4.
TEST(StartUp, LastSessionFigures) {
    struct Case {
        const char* what;
        json stored;
        std::vector<std::string> events;
    } cases[] = {
        {"a 95 s session", {{"stats", {{"previousSessionLength", 95}}}}, {"Session Length"}},
        {"a 0 s session", {{"stats", {{"previousSessionLength", 0}}}}, {}},
        {"spins before any machine was opened", {{"stats", {{"spinsPerSession", 4}}}}, {}},
        {"spins after a machine was played",
         {{"debug", {{"machine", "vellamire"}}},
          {"stats", {{"spinsPerSession", 12}, {"autoSpinsPerSession", 0}, {"freeSpinsPerSession", 3}}}},
         {"Machines:Spins Per Session", "Machines:Free Spins Per Session"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AppRun run;
        // Written before the game boots, since the store is read then.
        run.writeStore("gamestore.json", c.stored);
        vm::Game& game = run.bootAndStart();
        run.harness().advance(500);
        ASSERT_TRUE(game.loadScreenFinished());
        EXPECT_EQ(eventNames(game), c.events);
        auto saved = run.readStore("gamestore.json")["stats"];
        for (const char* k :
             {"previousSessionLength", "spinsPerSession", "autoSpinsPerSession", "freeSpinsPerSession"}) {
            bool reported = !c.events.empty();
            // Rows without events skip this, because figures that were not reported may keep their
            // value.
            if (reported) {
                EXPECT_EQ(saved[k], 0) << k;
            }
        }
        if (std::string(c.what) == "a 95 s session") {
            EXPECT_EQ(game.analytics().recording()->events()[0].value.asNumber(), 95);
            EXPECT_TRUE(run.printed("sessionLength    95", true));
        }
        if (std::string(c.what) == "spins before any machine was opened") {
            EXPECT_EQ(saved["spinsPerSession"], 4);
        }
    }
}

// The text the app was launched with is kept if it is a JSON record. An event is logged only if
// the record also names a bonus, so the second row is remembered without one.
TEST(StartUp, TappedNotification) {
    struct Case {
        const char* json;
        bool kept;
        const char* event;
    } cases[] = {
        {R"({"bonusType": "Double Credits", "fromScene": "machine"})", true,
         "Notifications:Tapped:Double Credits"},
        {R"({"fromScene": "machine"})", true, nullptr},
        {"not json", false, nullptr},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.json);
        AppSetup s;
        s.launchNotificationJson = c.json;
        AppRun run(s);
        vm::Game& game = run.bootAndStart();
        run.harness().advance(500);
        const vm::Value* kept = game.vars().find<vm::Value>("localNotification");
        EXPECT_EQ(kept != nullptr, c.kept);
        if (kept) {
            EXPECT_EQ((*kept)["fromScene"].str(), "machine");
        }
        auto& events = game.analytics().recording()->events();
        EXPECT_EQ(events.size(), c.event ? 1u : 0u);
        if (c.event && !events.empty()) {
            EXPECT_EQ(events[0].name, c.event);
            EXPECT_EQ(events[0].value.asNumber(), 1);
        }
        if (!c.kept) {
            // Text that cannot be parsed must be reported as an error and must not stop the start.
            EXPECT_FALSE(run.errors.empty());
        }
    }
}

// One answer serves both rows. A value given per letter, {"A": 600, "B": 120}, is resolved to the
// player's letter: 600 in the first row, 120 in the second. Each value is judged separately, so
// levelsPerMachine is taken although machinesPerPage beside it is refused.
TEST(StartUp, RemoteConfigurationIsMergedByVersion) {
    const std::string answer = R"({"configs": {"id": "split1",
        "tournaments": {"tournamentTime": {"A": 600, "B": 120}, "numOfPlayers": [120, 100]},
        "main": {"mode": 5}, "lobby": {"machinesPerPage": 30, "levelsPerMachine": 8},
        "machine": {"betAmounts": [1, 2]}}})";
    struct Case {
        const char* what;
        std::string username; // a reserved name forces its letter
        int64_t time;
        const char* split;
    } cases[] = {{"device key A", "", 600, "SPLIT TO VERSION: A"},
                 {"reserved name B", "PlayerQ7x2kB", 120, "SPLIT TO VERSION: B"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Server server;
        server.on("/get/vellamire/machinedata/device-4/", Server::Response{200, {}, answer});
        AppSetup s;
        s.serverBase = server.url("");
        AppRun run(s);
        // The name has to be in the store before boot, as it decides the letter when the
        // configuration is merged.
        if (!c.username.empty()) run.writeStore("gamestore.json", {{"username", c.username}});
        vm::Game& game = run.bootAndStart();
        run.harness().advance(500);
        ASSERT_TRUE(game.loadScreenFinished());
        vm::ConfigMain& config = game.configMain();
        EXPECT_TRUE(run.printed(c.split, true));
        EXPECT_EQ(config.tournamentNumber("tournamentTime"), c.time);
        EXPECT_EQ(config.levelsPerMachine(), 8);
        // Refused: out of bounds, the wrong order, the wrong type, a section that is never merged.
        EXPECT_EQ(config.machinesPerPage(), 5);
        // [120, 100] runs from high to low and is refused as a pair, so the built-in 150 to 200
        // stays.
        EXPECT_EQ(config.tournamentRange("numOfPlayers"), (std::pair<int64_t, int64_t>{150, 200}));
        EXPECT_EQ(config.mode(), "single");
        EXPECT_EQ(config.betAmounts().size(), 14u);
        EXPECT_TRUE(run.printed("main.mode = 5 refused"));
        // The stored id is the server's id with a suffix. It is expected to be the same in both
        // rows, the one with the reserved name included.
        EXPECT_EQ(game.store().data()["machineConfigs"]["configs"]["id"], "split1-A");
    }
}

// The command line's override is merged after the server's configuration, for the same version letter
// and within the same bounds: what it sets wins, what it may not set leaves the server's value.
TEST(StartUp, TheCommandLineOverrideComesAfterTheServersConfiguration) {
    Server server;
    server.on("/get/vellamire/machinedata/device-4/",
              Server::Response{200, {}, R"({"configs": {"id": "split1",
                  "tournaments": {"tournamentTime": {"A": 600, "B": 120}},
                  "lobby": {"levelsPerMachine": 8, "machinesPerPage": 4}}})"});
    AppSetup s;
    s.serverBase = server.url("");
    // Covers three outcomes: machinesPerPage 6 replaces the server's 4, levelsPerMachine 30 is
    // refused so the server's 8 stays, and the mode is set to a value that is allowed.
    s.configOverrideJson = R"({"tournaments": {"tournamentTime": {"A": 900, "B": 60}},
                              "lobby": {"levelsPerMachine": 30, "machinesPerPage": 6}, "main": {"mode": "lobby"}})";
    AppRun run(s);
    // This reserved name forces letter B, so the tournament time goes from the server's 120 to the
    // override's 60, not to 900.
    run.writeStore("gamestore.json", {{"username", "PlayerQ7x2kB"}});
    vm::Game& game = run.bootAndStart();
    run.harness().advance(500);
    ASSERT_TRUE(game.loadScreenFinished());
    vm::ConfigMain& config = game.configMain();
    EXPECT_EQ(config.tournamentNumber("tournamentTime"), 60);
    EXPECT_EQ(config.machinesPerPage(), 6);
    EXPECT_EQ(config.levelsPerMachine(), 8) << "30 is beyond the bounds: the server's value stays";
    EXPECT_EQ(config.mode(), "lobby");
    EXPECT_TRUE(run.printed("--config-override: lobby.levelsPerMachine = 30 refused"));
}

TEST(StartUp, TournamentRulesReadTheMergedConfiguration) {
    // The rules are made with the first machine scene, after the merge: the remote override of their
    // name and settings is what they run with.
    struct Case {
        const char* what;
        const char* tournaments; // the remote tournaments section
        const char* logged;
        // 300 in the first row is the built-in time, as nothing overrides it there.
        int64_t time;
        const char* module;
    } cases[] = {
        {"no override", "{}", "tournaments: running scriptTournamentA", 300, "scriptTournamentA"},
        {"named rules", R"({"script": "scriptTournamentA", "tournamentTime": 600})",
         "tournaments: running scriptTournamentA", 600, "scriptTournamentA"},
        {"the opt-in rules", R"({"script": "scriptTournamentB", "tournamentTime": 600})",
         "tournaments: running scriptTournamentB", 600, "scriptTournamentB"},
        {"a name the settings refuse", R"({"script": "scriptTournamentZ", "tournamentTime": 600})",
         "tournaments: running scriptTournamentA", 600, "scriptTournamentA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Server server;
        // The row's section is set into the answer as text: "{}" gives {"configs": {"tournaments":
        // {}}}, an answer that changes nothing.
        server.on(
            "/get/vellamire/machinedata/device-4/",
            Server::Response{200, {}, std::string(R"({"configs": {"tournaments": )") + c.tournaments + "}}"});
        AppSetup s;
        s.serverBase = server.url("");
        AppRun run(s);
        vm::Game& game = run.boot();
        vm::installGameModules(game);
        // Rules that existed already would have been built from settings the merge had not reached
        // yet.
        EXPECT_EQ(game.find<vm::TournamentEngine>(), nullptr);
        game.start();
        ASSERT_TRUE(run.harness().waitUntil([&] { return game.currentScene() == "sceneMachine"; }, 1000));
        auto* rules = game.find<vm::TournamentEngine>();
        ASSERT_NE(rules, nullptr);
        EXPECT_EQ(rules->moduleName(), c.module);
        // In the row with the refused name the time is still 600: the bad name is dropped alone
        // and the rest of its section is merged.
        EXPECT_EQ(rules->settings().tournamentTime, c.time);
        EXPECT_TRUE(run.printed(c.logged));
        EXPECT_FALSE(run.printed("are not available"));
    }
}

// No server is set, so the configuration saved by an earlier run is merged in its place, with the
// letter stored beside it. Its time is a plain number and not a choice per letter.
TEST(StartUp, WithoutAnswerTheStoredConfigurationServes) {
    AppRun run;
    run.writeStore(
        "gamestore.json",
        {{"machineConfigs", {{"configs", {{"version", "A"}, {"tournaments", {{"tournamentTime", 900}}}}}}}});
    vm::Game& game = run.bootAndStart();
    run.harness().advance(500);
    EXPECT_EQ(game.configMain().tournamentNumber("tournamentTime"), 900);
    EXPECT_TRUE(run.printed("SPLIT TO VERSION: A", true));
}

// The answer's forceUpdate starts a chain of three requests: the configuration, the restore, then
// a post that removes the flag on the server so that the update is not forced again.
TEST(StartUp, ForcedUpdateRestoresAndDropsTheOverride) {
    Server server;
    server.on("/get/vellamire/machinedata/device-4/",
              Server::Response{200, {}, R"({"forceUpdate": true, "configs": {}})"});
    // userData is JSON text inside a JSON string, so it takes a second parse to reach the score.
    server.on("/get/vellamire/restore/device-4/",
              Server::Response{200, {}, R"({"userData": "{\"score\": 4242}"})"});
    server.on("/post/vellamire/removeoverride/", Server::Response{200, {}, "dropped"});
    AppSetup s;
    s.serverBase = server.url("");
    AppRun run(s);
    run.writeStore("gamestore.json", {{"score", 10}, {"username", "Someone"}}); // not a first run
    vm::Game& game = run.bootAndStart();
    ASSERT_FALSE(game.vars().flag("isFirstRun"));
    // "dropped" is the body of the last answer, so once it is printed the whole chain has run. The
    // wait is in real time because the answers come from a real server.
    ASSERT_TRUE(run.waitReal([&] { return run.printed("dropped", true); }));
    EXPECT_TRUE(game.vars().flag("forceOverride"));
    EXPECT_EQ(game.store().score(), 4242);
    std::vector<std::string> paths;
    for (const auto& r : server.requests())
        paths.push_back(r.method + " " + r.path);
    // Compares the complete list, so a missing, repeated or misplaced request fails.
    EXPECT_EQ(paths, (std::vector<std::string>{"GET /get/vellamire/machinedata/device-4/",
                                               "GET /get/vellamire/restore/device-4/",
                                               "POST /post/vellamire/removeoverride/"}));
}

TEST(StartUp, CorruptSaveIsMovedAsideAndTheGameGoesOn) {
    AppRun run;
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the game boots.
    std::ofstream(run.harness().documents() / "gamestore.json") << "%%% not base64 %%%";
    vm::Game& game = run.bootAndStart();
    // With its save unreadable the game behaves as on a first run and begins with the starting
    // score of 1000.
    EXPECT_TRUE(game.vars().flag("isFirstRun"));
    EXPECT_EQ(game.store().score(), 1000);
    bool movedAside = false;
    // Compares only the start of the name, since what follows "corrupt-" is not fixed.
    for (const auto& f : fs::directory_iterator(run.harness().documents()))
        movedAside |= f.path().filename().string().rfind("gamestore.json.corrupt-", 0) == 0;
    EXPECT_TRUE(movedAside);
    run.harness().advance(500);
    EXPECT_TRUE(game.loadScreenFinished());
}

// The first run makes the small images; the second, on the same folder, must find them and leave
// them as they are.
TEST(StartUp, LobbyModeMakesSmallImagesOnce) {
    fs::path docs;
    fs::file_time_type made;
    {
        AppRun run;
        // Keeps the folder when the harness goes away, so the second run can use it. The test
        // deletes it itself at the end.
        run.harness().keepDocuments();
        docs = run.harness().documents();
        vm::Game& game = run.boot();
        game.configMain().get("main")["mode"] = "lobby";
        game.start();
        run.harness().advance(1000);
        ASSERT_TRUE(game.loadScreenFinished());
        for (int n = 1; n <= 11; ++n)
            EXPECT_TRUE(fs::exists(docs / "vellamire" / (std::to_string(n) + "-small.png"))) << n;
        EXPECT_TRUE(fs::exists(docs / "twoMachines" / "1-small.png"));
        // Machines whose images could not be prepared are listed here; the one with usable images
        // must not be.
        const vm::Value* invalid = game.vars().find<vm::Value>("invalidMachines");
        ASSERT_NE(invalid, nullptr);
        EXPECT_TRUE((*invalid)["vampireMachine"].truthy());
        EXPECT_FALSE((*invalid)["vellamire"].truthy());
        // Remembered to tell in the second run whether the file was written again.
        made = fs::last_write_time(docs / "vellamire" / "1-small.png");
        eng::TextureRef small = run.engine().assets().image("vellamire/1-small.png", eng::BaseDir::Documents);
        ASSERT_TRUE(small);
        // 0.3 x 160 = 48 and 0.3 x 138 = 41.4, so a tolerance of 1 allows for rounding either way.
        EXPECT_NEAR(small->width(), 48, 1); // 30 % of 160 x 138
        EXPECT_NEAR(small->height(), 41, 1);
    }
    AppSetup again;
    again.documents = docs;
    {
        AppRun run(again);
        vm::Game& game = run.boot();
        game.configMain().get("main")["mode"] = "lobby";
        game.start();
        run.harness().advance(1000);
        // An unchanged write time shows that the image was reused; checking that it exists would
        // not tell the two apart.
        EXPECT_EQ(fs::last_write_time(docs / "vellamire" / "1-small.png"), made);
        EXPECT_FALSE(run.printed("Cannot find image"));
    }
    fs::remove_all(docs);
}

} // namespace
} // namespace vmtest
