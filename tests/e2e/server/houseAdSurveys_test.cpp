// The surveys file from the real server: downloaded by the game's own client, its pictures fetched
// into the documents folder, a copy kept, and that copy read back by a later run that cannot reach
// the server.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include <nlohmann/json.hpp>

#include "e2e/server/serverFixture.h"
#include "game/lobby/installLobby.h"
#include "game/services/utilityHouseAd.h"
#include "game/store/storeTable.h"
#include "support/gameRun.h"
#include "support/localHttpServer.h"
#include "support/readFile.h"

namespace vmtest {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

bool waitForAnswers(GameRun& run, const std::function<bool()>& pred, double seconds = 5) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until) return false;
        run.harness().frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::optional<bool> refreshSurveys(GameRun& run) {
    std::optional<bool> applied;
    run.game().get<vm::UtilityHouseAd>().refreshSurveys([&](bool a) { applied = a; });
    EXPECT_TRUE(waitForAnswers(run, [&] { return applied.has_value(); }));
    return applied;
}

TEST(HouseAdSurveys, DownloadedFromTheServerKeptAndReadBackWithoutIt) {
    TestServer server;
    LocalHttpServer pictures; // where the maker keeps the pictures
    const std::string png =
        readFile(fs::path(VELLAMIRE_RESOURCE_DIR) / "lobby/themes/themeFull/images/menuFacebook.png");
    pictures.on("/fairyThumb.png", {200, {{"Content-Type", "image/png"}}, png});
    pictures.on("/fairyTile.png", {200, {{"Content-Type", "image/png"}}, png});
    const json surveys = json::array({{{"packageIds", {{"android", "com.example.fairy"}, {"ios", "111"}}},
                                       {"thumbNail", "fairyThumb.png"},
                                       {"fullMachine", "fairyTile.png"},
                                       {"thumbNailUrl", pictures.url("/fairyThumb.png")},
                                       {"fullMachineUrl", pictures.url("/fairyTile.png")}}});
    server.storage().setSetting(vm::server::surveysName("vellamire"), surveys.dump());

    fs::path home = server.folder() / "player";
    {
        GameSetup s;
        s.serverBase = server.base();
        s.deviceId = "dev-3";
        s.documents = home;
        GameRun run(s);
        run.boot();
        vm::installLobby(run.game());
        EXPECT_EQ(refreshSurveys(run), true);
        EXPECT_EQ(run.readStore("gamestore.json")["promotedApps"], surveys);
        auto ad = run.game().get<vm::UtilityHouseAd>().getNextAvailableAd();
        ASSERT_TRUE(ad);
        EXPECT_EQ(ad->androidPackage, "com.example.fairy");
    }
    EXPECT_EQ(json::parse(readFile(home / vm::UtilityHouseAd::kSurveysFile)), surveys);
    EXPECT_EQ(readFile(home / "houseAds/images/fairyThumb.png"), png);
    EXPECT_EQ(readFile(home / "slots/themes/houseAds/images/fairyTile.png"), png);

    // A later run with no server and a store that lost the list (restored from elsewhere) reads the
    // kept copy back.
    GameSetup s;
    s.serverBase = "http://127.0.0.1:" + std::to_string(LocalHttpServer::refusedPort());
    s.documents = home;
    s.debug = true;
    GameRun run(s);
    run.boot();
    vm::installLobby(run.game());
    run.game().store().store().set({"promotedApps"}, json::array());
    EXPECT_EQ(refreshSurveys(run), true);
    EXPECT_TRUE(run.logged("surveys: using the copy kept from an earlier download"));
    EXPECT_EQ(run.readStore("gamestore.json")["promotedApps"], surveys);
}

} // namespace
} // namespace vmtest
