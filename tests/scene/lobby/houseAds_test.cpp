// House ads: which promoted app the lobby may show on each platform, the checks on records and picture
// names that come from outside, the machine-row tile, and the surveys download with its pictures, its
// kept copy and the files it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "engine/display/Group.h"
#include "engine/display/Image.h"
#include "engine/display/Stage.h"
#include "engine/services/Device.h"
#include "game/lobby/installLobby.h"
#include "game/services/utilityHouseAd.h"
#include "game/store/storeTable.h"
#include "scene/lobby/houseAdFixture.h"
#include "support/gameRun.h"
#include "support/localHttpServer.h"
#include "support/readFile.h"

namespace vmtest {
namespace {

using namespace vm;
namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// The two records share no id or file name, so a result shows which one was picked. They hold no
// download addresses; withPictures adds those where a test needs them.
const json kFairy = promotedApp("com.example.fairy", "111", "fairyThumb.png", "fairyTile.png");
const json kPixie = promotedApp("com.example.pixie", "222", "pixieThumb.png", "pixieTile.png");

// A real picture from the game's resources, needed because files are judged by their content and
// not by their name.
std::string pictureBytes() {
    return readFile(fs::path(VELLAMIRE_RESOURCE_DIR) / "lobby/themes/themeFull/images/menuRate.png");
}

// Runs frames until pred() holds or `seconds` of real time have passed: answers come in real time.
bool waitForAnswers(GameRun& run, const std::function<bool()>& pred, double seconds = 5) {
    // The steady clock keeps a change of the system time from moving the deadline. The condition
    // is tried before the deadline is looked at, so it is tested at least once, and the short
    // sleep keeps the loop from spinning while an answer is on its way.
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until) return false;
        run.harness().frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A booted game with the lobby installed, ready as soon as it is constructed. Debug is forced on
// whatever setup is passed in, as these tests read the log.
struct HouseAdRun : GameRun {
    explicit HouseAdRun(GameSetup s = {}) : GameRun(withDebug(std::move(s))) {
        boot();
        installLobby(game());
    }
    static GameSetup withDebug(GameSetup s) {
        s.debug = true;
        return s;
    }
    UtilityHouseAd& ads() { return game().get<UtilityHouseAd>(); }
    // The list is saved as well as set, because storedApps reads the file on disk and not the
    // store in memory.
    void setApps(const json& apps) {
        game().store().store().set({"promotedApps"}, apps);
        game().store().save();
    }
    // An absent ad becomes the text "none", so the case tables can compare plain strings.
    std::string nextPackage() {
        auto ad = ads().getNextAvailableAd();
        return ad ? ad->androidPackage : "none";
    }
    json storedApps() { return readStore("gamestore.json")["promotedApps"]; }
    // Refreshes and waits for the end; answers whether a list was applied.
    bool refresh() {
        // The optional tells "not finished yet" from "finished, but nothing applied". On a timeout
        // the check fails and the answer is false.
        std::optional<bool> applied;
        ads().refreshSurveys([&](bool a) { applied = a; });
        EXPECT_TRUE(waitForAnswers(*this, [&] { return applied.has_value(); }));
        return applied.value_or(false);
    }
};

TEST(HouseAds, TheNextAdFollowsThePlatformsRule) {
    struct Case {
        const char* what;
        std::string platform;
        bool simulator;
        std::vector<std::string> installed;
        json apps;
        std::string shows;
    };
    const json both = json::array({kFairy, kPixie});
    // On Android the first app that is not installed is shown, and none when all are. iOS shows
    // none, since it cannot tell what is installed. The simulator skips the check and takes the
    // first entry, even an installed one. An empty list gives none everywhere.
    const Case cases[] = {
        {"the desktop has none of them", "android", false, {}, both, "com.example.fairy"},
        {"the first is installed", "android", false, {"com.example.fairy"}, both, "com.example.pixie"},
        {"both are installed", "android", false, {"com.example.fairy", "com.example.pixie"}, both, "none"},
        {"iOS says nothing of installed apps", "ios", false, {}, both, "none"},
        {"the simulator shows the first", "android", true, {"com.example.fairy"}, both, "com.example.fairy"},
        {"empty list on Android", "android", false, {}, json::array(), "none"},
        {"empty list on iOS", "ios", false, {}, json::array(), "none"},
        {"empty list in the simulator", "android", true, {}, json::array(), "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameSetup s;
        s.platform = c.platform;
        s.simulator = c.simulator;
        HouseAdRun run(s);
        fs::path icon = run.documents() / "icon.png";
        std::ofstream(icon, std::ios::binary) << pictureBytes();
        for (const auto& id : c.installed)
            run.engine().device().registerInstalledApp(id, icon.string());
        run.setApps(c.apps);
        EXPECT_EQ(run.nextPackage(), c.shows);
        // The simulator's line is expected only when there is an ad to show, so an empty list must
        // not log it.
        EXPECT_EQ(run.logged("Simulator: Show House Ad"), c.simulator && !c.apps.empty());
        if (c.platform == "android" && !c.simulator && c.shows != "none")
            EXPECT_TRUE(run.logged("\"" + c.shows + "\" is not installed on this system"));
    }
}

TEST(HouseAds, RecordsFromOutsideAreCheckedAndBadOnesSkipped) {
    HouseAdRun run;
    // The record is taken by value, so each bad variant is a changed copy and the shared constants
    // stay as they are.
    auto with = [](json record, const char* field, json value) {
        record[field] = std::move(value);
        return record;
    };
    // Seven bad entries stand before the good one: a text, a record without ids, a parent path, an
    // absolute path, a subfolder, a number for a name, and an id with characters no package has.
    // Reaching kPixie shows that a bad entry is skipped and does not end the search.
    json apps = json::array({
        "not a record",
        json{{"thumbNail", "x.png"}},
        with(kFairy, "thumbNail", "../gamestore.json"),
        with(kFairy, "fullMachine", "/etc/passwd"),
        with(kFairy, "thumbNail", "images/other.png"),
        with(kFairy, "fullMachine", 7),
        with(kFairy, "packageIds", json{{"android", "com.x; rm -rf"}}),
        kPixie,
    });
    run.setApps(apps);
    EXPECT_EQ(run.nextPackage(), "com.example.pixie");
    EXPECT_EQ(run.countLogged("house ads: a promoted app is left out"), 7u);
    EXPECT_TRUE(run.logged("\"../gamestore.json\" is not a plain file name inside houseAds/images"));

    // When the whole value has the wrong type, the answer is no ad and a log line, not an
    // exception.
    run.game().store().store().set({"promotedApps"}, "a text");
    EXPECT_EQ(run.nextPackage(), "none");
    EXPECT_TRUE(run.logged("promotedApps is not a list"));
}

TEST(HouseAds, TheTileIsTheFullMachinePictureOrNothing) {
    HouseAdRun run;
    fs::path images = run.documents() / UtilityHouseAd::kTileFolder;
    fs::create_directories(images);
    std::ofstream(images / "fairyTile.png", std::ios::binary) << pictureBytes();
    std::ofstream(images / "broken.png") << "not a picture";
    eng::Group& parent = run.engine().stage().root().add<eng::Group>();

    auto ad = UtilityHouseAd::readAd(kFairy);
    ASSERT_TRUE(ad);
    eng::Image* tile = run.ads().createHouseAdMachine(parent, *ad, 50, 50);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->width(), 389);
    EXPECT_EQ(tile->height(), 447);
    EXPECT_EQ(tile->x(), 50);
    // An image object can exist without its picture, so a non-null pointer alone would not prove
    // that the file was loaded.
    EXPECT_FALSE(tile->isPlaceholder());

    // A file that is absent, one that cannot be decoded and an empty name must all give null. The
    // unchanged child count shows that no half-made tile stays in the parent, and each failure
    // logs one error, three in all.
    for (const char* file : {"missing.png", "broken.png", ""}) {
        SCOPED_TRACE(file);
        HouseAd bad = *ad;
        bad.fullMachine = file;
        int before = parent.numChildren();
        EXPECT_EQ(run.ads().createHouseAdMachine(parent, bad, 0, 0), nullptr);
        EXPECT_EQ(parent.numChildren(), before);
    }
    EXPECT_EQ(run.countLogged("ERROR: Failed to Create House Ad Machine"), 3u);
}

class SurveysTest : public ::testing::Test {
  protected:
    static constexpr const char* kPath = "/get/vellamire/surveys/";
    // The two fairy pictures are good. The pixie thumbnail answers 200 with HTML, so the status
    // alone must not be enough, and the pixie tile has no route at all.
    SurveysTest() : run(setup(server)) {
        server.on("/pictures/fairyThumb.png", {200, {{"Content-Type", "image/png"}}, pictureBytes()});
        server.on("/pictures/fairyTile.png", {200, {{"Content-Type", "image/png"}}, pictureBytes()});
        server.on("/pictures/pixieThumb.png", {200, {}, "<html>not a picture</html>"});
    }
    static GameSetup setup(const LocalHttpServer& server) {
        GameSetup s;
        s.serverBase = server.url("");
        return s;
    }
    // The addresses are built at run time from the test server's own, on a copy of the record.
    json withPictures(json record, const std::string& thumb, const std::string& full) {
        record["thumbNailUrl"] = server.url("/pictures/" + thumb);
        record["fullMachineUrl"] = server.url("/pictures/" + full);
        return record;
    }
    // Each call replaces the earlier answer, which lets one test serve several bodies in turn.
    void serve(std::string body) {
        server.on(kPath, {200, {{"Content-Type", "application/json"}}, std::move(body)});
    }

    // The order of these two members matters: the run is set up with the server's address, so the
    // server must be built first, and it is destroyed last.
    LocalHttpServer server;
    HouseAdRun run;
};

TEST_F(SurveysTest, PicturesAreFetchedIntoTheImagesFolderAndTheListBecomesThePromotedApps) {
    json fairy = withPictures(kFairy, "fairyThumb.png", "fairyTile.png");
    // Its pictures do not come: one is not a picture, the other is not on the server.
    json pixie = withPictures(kPixie, "pixieThumb.png", "pixieTile.png");
    serve(json::array({fairy, pixie}).dump());
    ASSERT_TRUE(run.refresh());

    fs::path thumbs = run.documents() / UtilityHouseAd::kThumbNailFolder;
    fs::path tiles = run.documents() / UtilityHouseAd::kTileFolder;
    EXPECT_EQ(readFile(thumbs / "fairyThumb.png"), pictureBytes());
    EXPECT_EQ(readFile(tiles / "fairyTile.png"), pictureBytes());
    EXPECT_FALSE(fs::exists(thumbs / "pixieThumb.png"));
    EXPECT_FALSE(fs::exists(tiles / "pixieTile.png"));
    EXPECT_TRUE(run.logged("the picture pixieThumb.png is not a PNG or JPEG"));
    EXPECT_TRUE(run.logged("the picture pixieTile.png did not come"));
    // Missing pictures do not drop an app: both records are stored just as they were served,
    // download addresses included.
    EXPECT_EQ(run.storedApps(), json::array({fairy, pixie}));
    EXPECT_EQ(run.nextPackage(), "com.example.fairy");

    // A second refresh fetches only what is still missing.
    server.clearRequests();
    ASSERT_TRUE(run.refresh());
    std::vector<std::string> paths;
    for (const auto& r : server.requests())
        paths.push_back(r.path);
    // The requests are sorted because the order in which pictures are asked for is not part of the
    // rule. The list itself is fetched again, but the fairy files already on disk are not.
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths,
              (std::vector<std::string>{kPath, "/pictures/pixieThumb.png", "/pictures/pixieTile.png"}));
}

TEST_F(SurveysTest, FilesThatCannotBeUsedAreRefusedAndTheKeptCopyStands) {
    // This is only 10,000 bytes long, so its depth and not its size is what gets it refused.
    std::string deep = std::string(5000, '[') + std::string(5000, ']');
    // The opposite case: a valid, flat JSON list of about 309,000 bytes (3000 texts of 100
    // characters, with quotes and commas), which only the size limit can refuse.
    json padding = json::array();
    for (int i = 0; i < 3000; ++i)
        padding.push_back(std::string(100, 'x'));
    struct Case {
        const char* what;
        std::string body;
        const char* says;
    };
    const Case cases[] = {
        {"not JSON", "<html>oops</html>", "the file is not JSON"},
        {"nested too deeply", deep, "the file is not JSON (or nested too deeply)"},
        {"too big", padding.dump(), "a list of apps needs; it is ignored"},
        {"not a list", R"({"apps": []})", "the file is not a list of apps"},
    };
    json before = json::array({kPixie});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The list is put back before each case, so a change made by one bad file could not pass
        // unseen into the next.
        run.setApps(before);
        serve(c.body);
        EXPECT_FALSE(run.refresh()) << "nothing kept yet";
        EXPECT_TRUE(run.logged(c.says));
        EXPECT_EQ(run.storedApps(), before) << "the list stays as it was";
    }

    // Records that name pictures outside their folders are left out; the rest is kept.
    json escaping = withPictures(kPixie, "pixieThumb.png", "pixieTile.png");
    // One bad name drops the whole record, though its other picture name is fine. Two records go
    // this way, and each logs one line.
    escaping["thumbNail"] = "../../gamestore.json";
    json absolute = kPixie;
    absolute["fullMachine"] = "/tmp/tile.png";
    json fairy = withPictures(kFairy, "fairyThumb.png", "fairyTile.png");
    serve(json::array({escaping, absolute, fairy}).dump());
    ASSERT_TRUE(run.refresh());
    EXPECT_EQ(run.countLogged("surveys: app "), 2u);
    EXPECT_EQ(run.storedApps(), json::array({fairy}));
    // The kept copy holds the list after the check, not the raw download, so falling back to it
    // cannot bring the refused records back.
    EXPECT_EQ(readFile(run.documents() / UtilityHouseAd::kSurveysFile), json::array({fairy}).dump());

    // Now a bad answer, or none at all, falls back to the copy kept from that download.
    run.setApps(json::array());
    // The stored list was emptied just before, so the fairy record can only return from the kept
    // file. The refresh answers true although the download was bad, because it reports that a list
    // was applied, not where it came from.
    serve("not json");
    EXPECT_TRUE(run.refresh());
    EXPECT_TRUE(run.logged("surveys: using the copy kept from an earlier download"));
    EXPECT_EQ(run.storedApps(), json::array({fairy}));
}

} // namespace
} // namespace vmtest
