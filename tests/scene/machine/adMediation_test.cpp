// The ad module over the desktop network clients: which network each request tries, in what order,
// what it shows, and what the out-of-credits video and a power-up's video do. Each network's fill is
// set per test through the deployment's adFill.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Engine.h"
#include "engine/display/Image.h"
#include "engine/input/Events.h"
#include "engine/input/Input.h"
#include "engine/testing/Harness.h"
#include "engine/ui/Alerts.h"
#include "game/app/game.h"
#include "game/configs/deploymentSettings.h"
#include "game/machine/installMachine.h"
#include "game/machine/sceneMachine.h"
#include "game/services/adEvents.h"
#include "game/services/utilityAdClass.h"
#include "game/store/storeTable.h"
#include "support/gameRun.h"
#include "support/readFile.h"

namespace vmtest {
namespace {

using namespace vm;
using json = nlohmann::ordered_json;

// adFill of the named networks; every other network has no adverts.
json fills(std::initializer_list<const char*> full, std::initializer_list<const char*> failing = {}) {
    // The order of the loops matters. Every network starts without adverts, the full ones then
    // replace their record, and failInit is added last because replacing a record would wipe it
    // out. A network named in both lists keeps its fill and still fails to start.
    json f = json::object();
    for (const char* n : {"admob", "facebook", "chartboost", "applovin", "vungle"})
        f[n] = {{"fill", false}, {"loadMs", 100}};
    for (const char* n : full)
        f[n] = {{"fill", true}, {"loadMs", 100}};
    for (const char* n : failing)
        f[n]["failInit"] = true;
    return f;
}

// Each object is one booted game with the ad module installed. A test sends requests over the bus,
// reads the networks tried from the log, and asks the presenter what is on screen. Most tests make
// it themselves, so they can compare several fills.
class AdMediation {
  public:
    explicit AdMediation(const json& fill, bool simulator = false, bool keepStartLines = false)
        : run(setup(fill, simulator)) {
        game = &run.boot();
        installMachine(*game);
        ads = &game->install(std::make_unique<UtilityAdClass>(*game));
        // Loads take 100 ms, so half a second is ample. The clearing up after it matters: while a
        // banner counts as showing, the module ignores further banner requests, and a test's first
        // one would be lost.
        run.harness().advance(500); // the networks' first loads come in
        // Whatever the start-up screens asked for is put away.
        ads::hide(game->bus(), ads::kBanner);
        ads->presenter().tapClose();
        // Clearing the log makes tried() count the test's own requests alone. The start-up test
        // keeps the lines because they are what it checks.
        if (!keepStartLines) run.lines.clear();
    }
    // This is static because it runs while the run member is still being built, and so that tests
    // which install their own module can use the same settings.
    static GameSetup setup(const json& fill, bool simulator) {
        GameSetup g;
        g.serverBase = std::string();
        g.debug = true;
        g.simulator = simulator;
        // The real deployment settings are read and just their adFill is replaced, so the accounts
        // and ids the tests compare with are the ones in that file.
        json s = json::parse(
            readFile(std::filesystem::path(VELLAMIRE_SOURCE_DIR) / "assets/config/deployment.json"));
        s["adFill"] = fill;
        g.settings = s.dump();
        return g;
    }
    // Remote percentages for one kind ("banner", "interstitial", "video"), under both accounts.
    void percentages(const char* kind, const json& map) {
        // The module draws its account at start, and a test cannot know which one it got. Writing
        // the map under both makes the draw irrelevant.
        for (const char* a : {"kestrel", "plover"})
            game->store().data()["machineConfigs"]["ads"][a][kind] = map;
    }
    // Optional fields are left out of the request unless they are asked for, so a plain call sends
    // the kind alone.
    void show(const char* kind, const std::string& company = {}, bool debug = false) {
        Value p = Value::record({{"adType", kind}});
        if (!company.empty()) p.set("company", company);
        if (debug) p.set("isAdDebug", true);
        ads::send(game->bus(), ads::kShow, std::move(p));
    }
    // The networks tried since the last clear, as "network kind" of the "Trying to show" lines.
    std::vector<std::string> tried() const {
        const std::string lead = "Ads - Trying to show ";
        std::vector<std::string> out;
        // The lead may stand anywhere in a line. What follows it, up to the end of the line, is
        // the entry, for example "admob banner".
        for (const auto& l : run.lines)
            if (auto at = l.find(lead); at != std::string::npos) out.push_back(l.substr(at + lead.size()));
        return out;
    }
    using V = std::vector<std::string>;

    // The run owns the game, and the game owns the module. The two pointers below just refer to
    // them.
    GameRun run;
    Game* game = nullptr;
    UtilityAdClass* ads = nullptr;
};

TEST(AdMediation, InterstitialsFallBackThroughTheRotationAndNeverReachVungle) {
    // Vungle is the one network with an advert here, so a list that reached it would show
    // something. All four others are tried within the one request, without time moving on.
    AdMediation empty(fills({"vungle"}));
    empty.show(ads::kInter);
    EXPECT_EQ(empty.tried(), (AdMediation::V{"admob interstitial", "chartboost interstitial",
                                             "applovin interstitial", "facebook interstitial"}));
    EXPECT_FALSE(empty.ads->presenter().fullScreenUp());

    // The first network with an ad ready shows it and the fallbacks end there.
    AdMediation applovin(fills({"applovin"}));
    applovin.show(ads::kInter);
    EXPECT_EQ(applovin.tried(),
              (AdMediation::V{"admob interstitial", "chartboost interstitial", "applovin interstitial"}));
    EXPECT_TRUE(applovin.ads->presenter().fullScreenUp());
    // Closed after its 3 s, AppLovin loads the next one (its hidden event).
    EXPECT_FALSE(applovin.ads->presenter().tapClose());
    // 3,100 ms is just past the 3 s during which closing is refused. The 300 ms after the close
    // then cover the next load of 100 ms.
    applovin.run.harness().advance(3100);
    EXPECT_TRUE(applovin.ads->presenter().tapClose());
    applovin.run.harness().advance(300);
    EXPECT_TRUE(ads::status(applovin.game->bus(), "", "applovin").get("inter").asBool());
}

TEST(AdMediation, VideosTryVungleThenChartboostAndAVideoRunsFifteenSecondsBeforeItsClose) {
    // AppLovin has an advert as well, so its absence from the list shows that the search ended at
    // Chartboost and did not merely run out of networks.
    AdMediation chartboost(fills({"chartboost", "applovin"}));
    chartboost.show(ads::kVideo);
    // AppLovin, last of the list, is not reached.
    EXPECT_EQ(chartboost.tried(), (AdMediation::V{"vungle video", "chartboost video"}));
    EXPECT_TRUE(chartboost.ads->presenter().fullScreenUp());

    AdMediation m(fills({"vungle"}));
    m.show(ads::kVideo);
    EXPECT_EQ(m.tried(), (AdMediation::V{"vungle video"}));
    ASSERT_TRUE(m.ads->presenter().fullScreenUp());
    // Vungle's app plays its three frames in turn, a third of the time each.
    eng::Harness& h = m.run.harness();
    // A placeholder does not count as showing, so a frame whose picture is missing fails here
    // although a node with its name is found.
    auto showing = [&](const char* frame) {
        auto* shown = dynamic_cast<eng::Image*>(h.findByImage(std::string("ads/images/mahjong/") + frame));
        return shown && !shown->isPlaceholder();
    };
    EXPECT_TRUE(showing("video1.png"));
    // Each frame has 5 s of the 15. The checks fall at 6 s, in the second frame, and at 14 s, in
    // the third and still without a close button. At 15.2 s the button is there.
    h.advance(6000);
    EXPECT_TRUE(showing("video2.png"));
    EXPECT_FALSE(showing("video1.png"));
    h.advance(8000);
    EXPECT_TRUE(showing("video3.png"));
    EXPECT_EQ(h.findByImage("ads/images/close.png"), nullptr);
    EXPECT_FALSE(m.ads->presenter().tapClose());
    h.advance(1200);
    EXPECT_NE(h.findByImage("ads/images/close.png"), nullptr);
    // The earlier check went through the presenter. This tap goes to the button on the screen, so
    // it also proves that the picture is what closes the video.
    EXPECT_TRUE(h.tapImage("ads/images/close.png"));
    EXPECT_FALSE(m.ads->presenter().fullScreenUp());
}

TEST(AdMediation, ASecondBannerWhileOneIsUpDoesNothingUntilItIsHidden) {
    AdMediation m(fills({"admob"}));
    m.show(ads::kBanner);
    m.show(ads::kBanner);
    // The second request leaves no line at all: it is dropped before a network is asked. The hide
    // further down clears the flag, so the third request brings the count to two.
    EXPECT_EQ(m.tried(), (AdMediation::V{"admob banner"}));
    EXPECT_TRUE(m.ads->bannerShowing());
    EXPECT_TRUE(m.ads->presenter().bannerUp());

    ads::hide(m.game->bus(), ads::kBanner);
    EXPECT_TRUE(m.run.logged("Ad - Hide Banner"));
    EXPECT_FALSE(m.ads->bannerShowing());
    EXPECT_FALSE(m.ads->presenter().bannerUp());
    m.show(ads::kBanner);
    EXPECT_EQ(m.tried().size(), 2u);
}

TEST(AdMediation, AnAdMobBannerErrorClearsTheFlagAndTheRotationIsSpent) {
    // Facebook is the one network with a banner, so AdMob has nothing to show and reports an
    // error. The flag set for the request has to be cleared, or every later banner would be
    // refused.
    AdMediation m(fills({"facebook"}));
    m.show(ads::kBanner);
    // Banners rotate through AdMob only: Facebook, last of the list, is not reached.
    EXPECT_EQ(m.tried(), (AdMediation::V{"admob banner"}));
    EXPECT_FALSE(m.ads->bannerShowing());
    EXPECT_TRUE(m.run.logged("-- AdMobProvider AD LISTENER"));

    // Named, Facebook polls its banner once a second and shows it once loaded.
    m.show(ads::kBanner, "facebook");
    // The banner already loaded at start, but it is shown at a poll and not at the request. 1,100
    // ms reaches the first poll.
    m.run.harness().advance(1100);
    EXPECT_TRUE(m.ads->bannerShowing());
    EXPECT_TRUE(m.ads->presenter().bannerUp());
}

TEST(AdMediation, AnEmptyFacebookBannerHandsOverAfterItsTenthPollUnlessInAdDebug) {
    AdMediation m(fills({"admob"}));
    m.show(ads::kBanner, "facebook", true);
    // Twelve seconds outlast ten polls of one second each. In ad debug the request still ends with
    // Facebook, so an empty network can be seen as such.
    m.run.harness().advance(12000);
    EXPECT_EQ(m.tried(), (AdMediation::V{"facebook banner"}));
    EXPECT_FALSE(m.ads->bannerShowing());

    m.show(ads::kBanner, "facebook");
    // At 9.5 s nine polls have passed and nothing new is tried: the two entries are the debug
    // request and this one. One second more passes the tenth poll at 10 s, and AdMob takes over.
    m.run.harness().advance(9500);
    EXPECT_EQ(m.tried().size(), 2u);
    m.run.harness().advance(1000);
    EXPECT_EQ(m.tried().back(), "admob banner");
    EXPECT_TRUE(m.ads->presenter().bannerUp());
}

TEST(AdMediation, RemotePercentagesPickTheNetwork) {
    // {admob 100}: every banner tries AdMob first.
    AdMediation all(fills({"admob"}));
    all.percentages("banner", {{"admob", 100}});
    for (int i = 0; i < 5; ++i) {
        all.run.lines.clear();
        all.show(ads::kBanner);
        ASSERT_FALSE(all.tried().empty());
        EXPECT_EQ(all.tried().front(), "admob banner");
        // Without the hide, the next round's request would be ignored as a second banner and its
        // list would be empty.
        ads::hide(all.game->bus(), ads::kBanner);
    }

    // Adding up to 60: a draw past 60 shows nothing for that request, the others try the network.
    AdMediation part(fills({}));
    // The draw runs to 100 and the shares reach 60, so about 40 in 100 requests try nothing. Of
    // the 60 made here that is some 24 without and 36 with a network. The bounds of 5 and 15 are
    // set far below, so chance does not fail the test.
    part.percentages("interstitial", {{"applovin", 20}, {"chartboost", 40}});
    int none = 0, some = 0;
    for (int i = 0; i < 60; ++i) {
        part.run.lines.clear();
        part.show(ads::kInter);
        const auto t = part.tried();
        if (t.empty()) {
            ++none;
            continue;
        }
        ++some;
        // No network has adverts, so each request that starts goes on to fall back through others.
        // Just the first entry tells what the percentages picked.
        EXPECT_TRUE(t.front() == "applovin interstitial" || t.front() == "chartboost interstitial")
            << t.front();
    }
    EXPECT_GT(none, 5);
    EXPECT_GT(some, 15);
}

TEST(AdMediation, BadRemotePercentagesAreLoggedAndTheRotationIsUsed) {
    struct Case {
        const char* name;
        json map;
        const char* logged;
    };
    // None of these maps names AdMob, so an AdMob request below proves that the rotation was used.
    // A bad entry discards the whole map: in the second case AppLovin's valid 50 is not used
    // either.
    const std::vector<Case> cases{
        {"text", {{"chartboost", "100"}}, "is not a whole percentage"},
        {"negative", {{"chartboost", -10}, {"applovin", 50}}, "is not a whole percentage"},
        {"past 100", {{"chartboost", 70}, {"applovin", 50}}, "adds up to 120"},
        {"not a map", json::array({1, 2}), "is not a map of percentages"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdMediation m(fills({"admob"}));
        m.percentages("interstitial", c.map);
        m.show(ads::kInter);
        EXPECT_EQ(m.tried(), (AdMediation::V{"admob interstitial"}));
        EXPECT_TRUE(m.run.logged(c.logged));
        EXPECT_TRUE(m.ads->presenter().fullScreenUp());
    }
}

TEST(AdMediation, APercentageForANetworkWithoutARoutineGoesOnWithTheRotation) {
    AdMediation m(fills({"admob"}));
    // With 100 in 100 the draw cannot pick anything but Vungle, which has videos and no
    // interstitials. No attempt is logged for it, and the request is not lost: the rotation
    // answers.
    m.percentages("interstitial", {{"vungle", 100}});
    m.show(ads::kInter);
    EXPECT_TRUE(m.run.logged("Ads - no interstitial routine for vungle; going on with the rotation"));
    EXPECT_EQ(m.tried(), (AdMediation::V{"admob interstitial"}));
    EXPECT_TRUE(m.ads->presenter().fullScreenUp());
}

TEST(AdMediation, AdDebugWithAnEmptyNetworkShowsNothingAndTriesNoOther) {
    AdMediation m(fills({"admob", "chartboost", "facebook"}));
    // Three other networks have adverts ready, so an empty screen here comes from the debug flag
    // and not from a lack of adverts.
    m.show(ads::kInter, "applovin", true);
    EXPECT_EQ(m.tried(), (AdMediation::V{"applovin interstitial"}));
    EXPECT_FALSE(m.ads->presenter().fullScreenUp());
    // Without the flag the same request falls back to the rotation's first network.
    m.show(ads::kInter, "applovin");
    // The log is not cleared between the two requests, so the last entry is the one that counts:
    // AppLovin is tried again, has nothing, and AdMob follows.
    EXPECT_EQ(m.tried().back(), "admob interstitial");
    EXPECT_TRUE(m.ads->presenter().fullScreenUp());
}

TEST(AdMediation, StatusAnswersThePlatformAndEachNetworksReadiness) {
    AdMediation m(fills({"facebook", "chartboost", "applovin"}));
    EventBus& bus = m.game->bus();
    EXPECT_EQ(ads::status(bus, ads::kSystem).asString(""), "android");
    struct Case {
        const char* company;
        const char* kind;
        Value expected;
    };
    // Chartboost's readiness is expected as the text "true", the others' as booleans. Code that
    // reads these answers has to allow for both.
    const std::vector<Case> cases{
        {"admob", "inter", Value(false)},       {"vungle", "video", Value(false)},
        {"chartboost", "inter", Value("true")}, {"facebook", "banner", Value(true)},
        {"facebook", "inter", Value(true)},     {"applovin", "inter", Value(true)},
    };
    for (const Case& c : cases) {
        // The request is sent by hand to get the whole record back, since the test also checks how
        // many kinds each network reports.
        const Value answer = ads::send(bus, ads::kStatus, Value::record({{"company", c.company}}));
        ASSERT_TRUE(answer.entries()) << c.company;
        EXPECT_EQ(answer.get(c.kind), c.expected) << c.company << " " << c.kind;
    }
    EXPECT_EQ(ads::send(bus, ads::kStatus, Value::record({{"company", "admob"}})).entries()->size(), 1u);
    EXPECT_EQ(ads::send(bus, ads::kStatus, Value::record({{"company", "facebook"}})).entries()->size(), 2u);
    // An unknown network gets nil and not an empty record, so a caller can tell it from a network
    // that has nothing ready.
    EXPECT_TRUE(ads::send(bus, ads::kStatus, Value::record({{"company", "nobody"}})).isNil());
}

TEST(AdMediation, StartUpDrawsTheAccountsCachesAndContainsAFailingNetwork) {
    // AdMob is made to fail at its start. The third argument keeps the start-up lines, which the
    // constructor would otherwise clear.
    AdMediation m(fills({"facebook", "applovin", "vungle"}, {"admob"}), false, true);
    EXPECT_TRUE(m.run.logged("Ads - (banner) - user selected: "));
    EXPECT_TRUE(m.run.logged("Ads - (inter) - user selected: "));
    EXPECT_TRUE(m.run.logged("admob did not initialise"));
    EXPECT_TRUE(m.run.logged("CACHE fbAudienceNetwork"));
    EXPECT_TRUE(m.run.logged("caching facebook banner"));
    EXPECT_TRUE(m.run.logged("caching facebook interstitial"));
    EXPECT_TRUE(m.run.logged("caching applovin ads"));
    EXPECT_TRUE(m.run.logged("-- END vungle AD LISTENER"));
    EXPECT_TRUE(m.run.logged(UtilityAdClass::dashLine()));
    // A module made again (as a new machine scene module would) takes over the listener.
    m.ads = &m.game->install(std::make_unique<UtilityAdClass>(*m.game));
    // The new module starts its networks from the beginning, so it needs its own half second for
    // their loads before it is asked for their status.
    m.run.harness().advance(500);
    // The networks after the failing one still run.
    EXPECT_TRUE(ads::status(m.game->bus(), "", "vungle").get("video").asBool());
    EXPECT_TRUE(ads::status(m.game->bus(), "", "applovin").get("inter").asBool());
}

TEST(AdMediation, TheSimulatorPrintsEveryRequestAndShowsNothing) {
    // Every network has an advert, so if nothing shows below, the simulator is the reason.
    AdMediation m(fills({"admob", "facebook", "chartboost", "applovin", "vungle"}), true);
    m.percentages("video", {{"chartboost", 100}});
    m.show(ads::kBanner);
    m.show(ads::kInter);
    m.show(ads::kVideo);
    // In the simulator full-screen requests ignore the percentages and follow the rotation.
    EXPECT_EQ(m.tried(), (AdMediation::V{"admob banner", "admob interstitial", "vungle video"}));
    EXPECT_TRUE(m.run.logged("Ads - Selected "));
    EXPECT_FALSE(m.ads->presenter().bannerUp());
    EXPECT_FALSE(m.ads->presenter().fullScreenUp());
    EXPECT_FALSE(m.ads->bannerShowing());
}

// The resources' settings fill every network for a player at the window; a headless run made by a
// test or a script leaves that fill out and says so.
TEST(AdMediation, AHeadlessRunLeavesTheSettingsFilesFillOut) {
    GameSetup g;
    g.debug = true;
    GameRun run(g);
    Game& game = run.boot();
    // The setup gives no settings of its own, so the fill comes from the resources. This is
    // checked first because the rest of the test means nothing otherwise.
    ASSERT_TRUE(game.settings().adFillFromFile());
    // The local variable ads does not hide the namespace: before "::" variables are not
    // considered, so ads::status still names the function.
    auto& ads = game.install(std::make_unique<UtilityAdClass>(game));
    // Five seconds leave a load plenty of time to come in, so a network that is not ready below
    // really has no adverts.
    run.harness().advance(5000);
    EXPECT_TRUE(run.logged("Ads - no player at the window: no network has adverts unless VELLAMIRE_AD_FILL"));
    for (const char* network : {"admob", "chartboost", "applovin"})
        EXPECT_FALSE(ads::status(game.bus(), "", network).get("inter").asBool()) << network;
    EXPECT_FALSE(ads::status(game.bus(), "", "vungle").get("video").asBool());
    ads::show(game.bus(), ads::kInter);
    EXPECT_FALSE(ads.presenter().fullScreenUp());
}

// A network client that records what the mediation asks of it and has no adverts.
class RecordedClient final : public AdNetworkClient {
  public:
    // The client never has anything loaded and refuses each show. It also never calls the handler
    // it is given, so the module hears no ad events from it.
    explicit RecordedClient(std::string provider) : m_provider(std::move(provider)) {}
    const std::string& provider() const override { return m_provider; }
    void init(const Value& ids, const Handler&) override { initIds = ids; }
    void load(std::string_view) override {}
    bool isLoaded(std::string_view) const override { return false; }
    bool show(std::string_view, const std::string&) override { return false; }
    void hide(std::string_view) override {}
    void startSession() override { ++sessions; }

    Value initIds;
    int sessions = 0;

  private:
    std::string m_provider;
};

struct RecordedNetworks {
    // The module receives the client and owns it, while the map keeps a plain pointer taken before
    // it is handed over. The pointers are good while the module lives. The factory refers to this
    // object, so it has to stay where it is while clients are being made.
    UtilityAdClass::ClientFactory factory() {
        return [this](const std::string& network) {
            auto c = std::make_unique<RecordedClient>(network);
            clients[network] = c.get();
            return c;
        };
    }
    std::map<std::string, RecordedClient*> clients;
};

// Chartboost counts sessions: one at start and one at every return from the background; no other
// network is asked for one.
TEST(AdMediation, ChartboostStartsASessionAtStartAndOnEveryResume) {
    // The shared setup is used without an AdMediation object, which would install a module over
    // the ordinary clients instead of the recording ones.
    GameRun run(AdMediation::setup(fills({}), false));
    Game& game = run.boot();
    RecordedNetworks networks;
    auto& ads = game.install(std::make_unique<UtilityAdClass>(game, networks.factory()));
    RecordedClient& chartboost = *networks.clients.at("chartboost");
    EXPECT_EQ(chartboost.sessions, 1);
    // It starts with the full-screen account's pair for the platform.
    const json& pair = game.settings().adAccounts()[ads.account(ads::kInter)]["android"]["chartboost"];
    EXPECT_EQ(chartboost.initIds.get("appID").asString(""), pair["appID"].get<std::string>());
    EXPECT_EQ(chartboost.initIds.get("appSignature").asString(""), pair["appSignature"].get<std::string>());

    eng::Input& input = game.engine().input();
    // One session at start and one for each of the two resumes make three. The suspends are in the
    // list to show that they add none.
    for (const char* type : {eng::kApplicationSuspend, eng::kApplicationResume, eng::kApplicationSuspend,
                             eng::kApplicationResume})
        input.systemEvent(type);
    EXPECT_EQ(chartboost.sessions, 3);
    for (const auto& [network, client] : networks.clients)
        if (network != "chartboost") {
            EXPECT_EQ(client->sessions, 0) << network;
        }
}

// The platform the device reports picks the answer to "status system" and the ids every network
// starts with.
TEST(AdMediation, TheDevicesPlatformPicksTheStatusAnswerAndTheIds) {
    struct Case {
        const char* reported;
        // Any name that is not Android here has to end up as "ios", the desktop's "Mac OS X"
        // included, because the settings are looked up by that short name.
        const char* os;
    } cases[] = {{"android", "android"}, {"ios", "ios"}, {"iPhone OS", "ios"}, {"Mac OS X", "ios"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reported);
        GameSetup g = AdMediation::setup(fills({}), false);
        // The platform has to be in the setup before the game boots, since the module starts its
        // networks with their ids as soon as it is made.
        g.platform = c.reported;
        GameRun run(g);
        Game& game = run.boot();
        RecordedNetworks networks;
        auto& ads = game.install(std::make_unique<UtilityAdClass>(game, networks.factory()));
        EXPECT_EQ(ads::status(game.bus(), ads::kSystem).asString(""), c.os);
        EXPECT_EQ(ads.getOS(), c.os);
        // The settings keep the app id of Vungle and AdMob under "inter", while the clients
        // receive it as "appId". Keep the two names apart when changing either side.
        const json& record = game.settings().adAccounts()[ads.account(ads::kInter)][c.os];
        EXPECT_EQ(networks.clients.at("vungle")->initIds.get("appId").asString(""),
                  record["vungle"]["inter"].get<std::string>());
        EXPECT_EQ(networks.clients.at("admob")->initIds.get("appId").asString(""),
                  record["admob"]["inter"].get<std::string>());
    }
}

// Deriving from both classes gives each test the ad helpers as its own members. Vungle has the
// videos these tests need and AdMob the banner.
class AdMachine : public AdMediation, public ::testing::Test {
  protected:
    AdMachine() : AdMediation(fills({"vungle", "admob"})) {}
    SceneMachine& enter() {
        SceneChangeOptions go;
        go.params.set("machineName", "vellamire");
        game->gotoScene(SceneMachine::kName, std::move(go));
        // The wait lets the change of scene finish and the machine send its own banner request
        // before a test goes on.
        run.harness().advance(1500);
        return *dynamic_cast<SceneMachine*>(run.harness().engine().scenes().scene(SceneMachine::kName));
    }
};

TEST_F(AdMachine, TheMachineAsksForABannerWhenItShows) {
    enter();
    ASSERT_FALSE(tried().empty());
    EXPECT_EQ(tried().front(), "admob banner");
    // AdMob's strip along the bottom, advertising its app.
    auto* strip = dynamic_cast<eng::Image*>(run.harness().findByImage("ads/images/solitaire/banner.png"));
    ASSERT_NE(strip, nullptr);
    EXPECT_FALSE(strip->isPlaceholder());
}

TEST_F(AdMachine, OutOfCreditsYesShowsAVideoAndGrantsTenThousandOnceWhenItCloses) {
    SceneMachine& s = enter();
    // Starting from 0 makes the final score equal to the grant, so a second payment would show as
    // 20,000.
    game->store().setScore(0);
    s.outOfCredits();
    auto& alerts = run.harness().engine().alerts();
    ASSERT_TRUE(alerts.isOpen());
    ASSERT_TRUE(alerts.choose("Yes"));
    ASSERT_TRUE(ads->presenter().fullScreenUp());
    // The credit is written to the journal when the video starts and reaches the score when it
    // closes. In between, the score is still 0 and one entry is pending.
    EXPECT_EQ(game->store().score(), 0);
    EXPECT_EQ(game->store().journal().pending().size(), 1u); // an exit now pays it at the next start
    // Fifteen and a half seconds take the video just past the point where it can be closed. Any
    // earlier, tapClose would return false and nothing would be paid.
    run.harness().advance(15500);
    ASSERT_TRUE(ads->presenter().tapClose());
    run.harness().advance(100);
    EXPECT_EQ(game->store().score(), 10000);
    EXPECT_TRUE(game->store().journal().pending().empty());
    EXPECT_EQ(run.countLogged("Credit journal: applied outOfCredits:"), 1u);
}

TEST_F(AdMachine, APowerUpIsAnsweredByAVideo) {
    SceneMachine& s = enter();
    // Entering the machine has already logged a banner request. It is cleared so that the list
    // below holds just what the power-up asked for.
    run.lines.clear();
    s.takeBonusItem("Double Credits", 10);
    EXPECT_EQ(tried(), (AdMediation::V{"vungle video"}));
    EXPECT_TRUE(ads->presenter().fullScreenUp());
}

} // namespace
} // namespace vmtest
