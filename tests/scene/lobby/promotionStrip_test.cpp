// The lobby's promotion strip, hosted in a bare scene: which cards it shows for the player's store, the
// automatic advance, the arrows and swipes, the taps, and the locked strip with one card or none.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

#include "engine/display/Assets.h"
#include "engine/display/Image.h"
#include "engine/scene/Scene.h"
#include "engine/services/Device.h"
#include "engine/ui/ScrollView.h"
#include "game/lobby/installLobby.h"
#include "game/lobby/promotionStrip.h"
#include "game/store/storeTable.h"
#include "scene/lobby/houseAdFixture.h"
#include "support/gameRun.h"
#include "support/readFile.h"

namespace vmtest {
namespace {

using namespace vm;
namespace fs = std::filesystem;

// The address that the rate card's test expects to see opened.
constexpr const char* kSettings = R"({"storePageUrl": "https://example.org/maker"})";
// The strip's window on the screen, and its arrows beside it.
constexpr float kStripLeft = 542, kStripTop = 613;
// Half of the card width of 196 added to the left edge gives 542 + 98 = 640; 666 is about half of
// a picture's height of 107 below the top.
const eng::Vec2 kStripMiddle{640, 666};
// Works out to (521, 643), and the right arrow to (759, 643): both lie 21 outside the window,
// whose right edge is at 542 + 196 = 738.
const eng::Vec2 kLeftArrow{kStripLeft - 5 - 16, kStripTop + 30};
const eng::Vec2 kRightArrow{kStripLeft + 196 + 5 + 16, kStripTop + 30};

// A scene that holds nothing but the strip, as the lobby theme holds it.
class StripHost : public eng::Scene {
  public:
    explicit StripHost(Game& game, SocialReward social) : m_game(game), m_social(std::move(social)) {}
    void create(const eng::SceneEvent&) override {
        auto& bg = view().add<eng::Image>("lobby/themes/themeFull/images/bg.png");
        bg.setAnchor(0, 0);
        bg.setPosition(-435, 0);
        // This just constructs the strip. Its cards come when build calls create, after the store
        // has been filled.
        strip = std::make_unique<PromotionStrip>(m_game, view(), m_social);
    }
    // The strip was given this scene's view, so it is let go when the scene is destroyed, not
    // later with the host itself.
    void destroy(const eng::SceneEvent&) override { strip.reset(); }
    std::unique_ptr<PromotionStrip> strip;

  private:
    Game& m_game;
    SocialReward m_social;
};

// Everything is on by default, so build({}) asks for three cards. In the tables the order is
// social, rate, ad: {true, false, false} is the social card alone.
struct Cards {
    bool social = true, rate = true, ad = true;
};

// The constructor puts up a StripHost with an unfilled strip; build then writes the store and
// creates the cards. Tests act on the strip through the harness and read back its current card,
// its content position and what reached the store or the device.
class StripTest : public ::testing::Test {
  protected:
    StripTest() : run(setup()), h(run.harness()), game(run.boot()) {
        installLobby(game);
        // Stands in for the social page: a fixed reward of 5000, which the card's text shows, and
        // a counter in place of the visit.
        SocialReward social{[] { return int64_t{5000}; }, [this] { ++visits; }};
        game.registerScene("stripHost", [this, social](Game& g) {
            auto host = std::make_unique<StripHost>(g, social);
            // A plain pointer for the tests' use; the scene itself is owned by whoever receives
            // the returned unique_ptr. The this-> is needed because the local variable has the
            // same name.
            this->host = host.get();
            return host;
        });
        game.gotoScene("stripHost");
        // The scene has to be created before build can use host and its strip.
        h.frames(2);
    }
    // Static because it is called in the initialiser list, before the fixture's members exist.
    static GameSetup setup() {
        GameSetup s;
        s.debug = true;
        s.fonts = true;
        s.settings = kSettings;
        return s;
    }

    // Fills the store for the wanted cards, then builds the strip from it. The table tests call
    // this once per row on the same strip, so create has to replace the cards of the row before.
    PromotionStrip& build(Cards c) {
        StoreTable& store = game.store();
        // The stored values mean "already done", the reverse of the wanted card: 0 shows it and 1
        // leaves it out.
        store.store().setInteger({"likeFacebook"}, c.social ? 0 : 1);
        store.store().setInteger({"ratedApp"}, c.rate ? 0 : 1);
        nlohmann::ordered_json apps = nlohmann::ordered_json::array();
        if (c.ad) {
            EXPECT_TRUE(drawHouseAdPicture(h.engine(), run.documents() / "houseAds/images/fairyThumb.png",
                                           196, 107, "FAIRY SLOTS"));
            apps.push_back(promotedApp("com.example.fairy", "1234567", "fairyThumb.png", "fairyTile.png"));
        }
        // Written even when empty, so an advert from an earlier row does not linger.
        store.store().set({"promotedApps"}, apps);
        store.save();
        PromotionStrip& strip = *host->strip;
        strip.create();
        h.frames(1);
        return strip;
    }

    // 0 on the first card and 196 less for each card further right, so the third rests at -392.
    float contentX() { return host->strip->view()->contentPosition().x; }

    GameRun run;
    eng::Harness& h;
    Game& game;
    StripHost* host = nullptr;
    int visits = 0;
};

TEST_F(StripTest, OneCardOrNoneLocksTheStripWithoutArrowsOrAdvance) {
    struct Case {
        Cards cards;
        std::vector<std::string> kinds;
    };
    const Case cases[] = {
        {{true, false, false}, {"fbLike"}},
        {{false, true, false}, {"rateUs"}},
        {{false, false, true}, {"promoApp"}},
        // Rated and paid, with no house ad: an empty strip.
        {{false, false, false}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.kinds));
        PromotionStrip& strip = build(c.cards);
        EXPECT_EQ(strip.cardKinds(), c.kinds);
        ASSERT_TRUE(strip.isBuilt());
        EXPECT_TRUE(strip.view()->isLocked());
        EXPECT_FALSE(strip.advancing());
        EXPECT_EQ(h.findByName("menuArrowLeft"), nullptr);
        EXPECT_EQ(h.findByName("menuArrowRight"), nullptr);
        // 80 is more than the 50 that changes card on an unlocked strip, and the 6000 ms below
        // outlast the five-second advance, so either would show a strip that was not locked.
        h.drag(kStripMiddle, kStripMiddle - eng::Vec2{80, 0}, 200);
        h.advance(6000);
        EXPECT_EQ(contentX(), 0) << "neither a swipe nor time moves it";
    }
}

TEST_F(StripTest, ThreeCardsAdvanceEveryFiveSecondsAndWrapToTheFirst) {
    PromotionStrip& strip = build({});
    EXPECT_EQ(strip.cardKinds(), (std::vector<std::string>{"fbLike", "rateUs", "promoApp"}));
    EXPECT_NE(h.findByText("Earn: 5000 Coins"), nullptr);
    EXPECT_NE(h.findByName("menuArrowLeft"), nullptr);
    EXPECT_NE(h.findByName("menuArrowRight"), nullptr);
    EXPECT_FALSE(strip.view()->isLocked());

    h.advance(4900);
    EXPECT_EQ(strip.currentCard(), 0);
    // The checks fall at 9900, 14900, 19900 and 24900 ms, shortly before the next advance is due,
    // so the last move has long ended. The third shows the wrap from card 2 to card 0.
    for (int want : {1, 2, 0, 1}) {
        h.advance(5000);
        EXPECT_EQ(strip.currentCard(), want);
        EXPECT_FLOAT_EQ(contentX(), -196.f * want) << "each move ends on a whole card";
    }
}

TEST_F(StripTest, ASwipeOfMoreThanFiftyChangesCardAndAShorterOneSnapsBack) {
    struct Case {
        int fromCard;
        float dx; // the finger's travel; negative is to the left
        int shows;
    };
    // From card 0, -40 is too short and returns to 0, while -60 passes 50 and rests on card 1 at
    // -196.
    const Case cases[] = {
        {0, -40, 0}, {0, -60, 1}, {1, 40, 1},
        {1, 60, 0},  {1, -60, 2}, {2, -60, 2}, // past the last card it springs back
        {0, 60, 0},                            // and before the first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "card " << c.fromCard << " swipe " << c.dx);
        PromotionStrip& strip = build({});
        strip.view()->scrollToPosition(-196.f * c.fromCard, std::nullopt);
        h.drag(kStripMiddle, kStripMiddle + eng::Vec2{c.dx, 0}, 150);
        // Time enough for the strip to come to rest, yet far short of the five seconds after which
        // it would advance by itself.
        h.advance(1000);
        EXPECT_EQ(strip.currentCard(), c.shows);
        EXPECT_FLOAT_EQ(contentX(), -196.f * c.shows);
        EXPECT_FALSE(strip.busy());
    }
}

TEST_F(StripTest, ArrowsStepTheStripAndAnyTapStopsTheAdvanceUntilItIsRebuilt) {
    PromotionStrip& strip = build({});
    h.tap(kRightArrow);
    // A move takes 400 ms, so it has ended by the time the card is read.
    h.advance(500);
    EXPECT_EQ(strip.currentCard(), 1);
    EXPECT_FALSE(strip.advancing());
    // Three advances would fit in this time if the tap had not stopped them.
    h.advance(15000);
    EXPECT_EQ(strip.currentCard(), 1) << "no advance after a tap";
    h.tap(kRightArrow);
    h.advance(500);
    h.tap(kRightArrow); // already on the last card
    h.advance(500);
    EXPECT_EQ(strip.currentCard(), 2);
    h.tap(kLeftArrow);
    h.advance(500);
    EXPECT_EQ(strip.currentCard(), 1);

    // update rebuilds from the store: the strip is back on its first card and the advance runs
    // again.
    strip.update();
    EXPECT_EQ(strip.currentCard(), 0);
    EXPECT_TRUE(strip.advancing());
    // 5000 ms to the advance and 400 ms for its move, with 100 to spare.
    h.advance(5500);
    EXPECT_EQ(strip.currentCard(), 1);

    // A tap on a card stops it too, and the social card's tap is the page visit.
    strip.update();
    // The rebuild has put the social card in the window, so that is the card tapped.
    h.tap(kStripMiddle);
    EXPECT_EQ(visits, 1);
    EXPECT_FALSE(strip.advancing());
}

TEST_F(StripTest, AMoveAskedForWhileOneRunsIsIgnored) {
    PromotionStrip& strip = build({});
    h.tap(kRightArrow);
    h.advance(300); // the move takes 400 ms; 300 ms apart the taps are two single taps
    EXPECT_TRUE(strip.busy());
    h.tap(kRightArrow);
    h.advance(1000);
    // Card 1 and not 2: the second tap was dropped, not kept for when the first move had ended.
    EXPECT_EQ(strip.currentCard(), 1);
    EXPECT_FALSE(strip.busy());

    // A finger that stops a move half-way leaves the strip on a whole card and free to move again.
    h.tap(kRightArrow);
    h.frames(3);
    ASSERT_TRUE(strip.busy());
    h.press(kStripMiddle);
    h.advance(700); // held too long to be a tap
    h.release(kStripMiddle);
    h.advance(1000);
    EXPECT_FALSE(strip.busy());
    EXPECT_FLOAT_EQ(std::fmod(contentX(), 196.f), 0.f) << "it rests on a whole card";
    // Where the stopped move comes to rest is left open. It started from card 1 towards card 2,
    // and both have a card to their left, so the arrow can be expected to go back by one.
    int resting = strip.currentCard();
    h.tap(kLeftArrow);
    h.advance(1000);
    EXPECT_EQ(strip.currentCard(), resting - 1);
}

TEST_F(StripTest, TheRateCardSavesTheRatingOpensTheStoreAndIsGoneAtTheNextRebuild) {
    PromotionStrip& strip = build({});
    // The second card, rateUs, is brought into the window so that the tap lands on it.
    strip.view()->scrollToPosition(-196, std::nullopt);
    h.tap(kStripMiddle);
    // Read from the file with no frame in between: the rating has to be saved within the tap
    // itself, before the player goes off to the store.
    EXPECT_EQ(run.readStore("gamestore.json")["ratedApp"], 1);
    const auto& popups = h.engine().device().storePopups();
    // The pop-up is still asked for once, though the desktop cannot show it.
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].kind, eng::StorePopup::Kind::RateApp);
    // The desktop has no store pop-up; the maker's store page opens instead.
    EXPECT_EQ(h.engine().device().openedUrls(), std::vector<std::string>{"https://example.org/maker"});
    EXPECT_EQ(strip.cardKinds(), (std::vector<std::string>{"fbLike", "rateUs", "promoApp"}))
        << "until rebuilt";

    strip.update();
    EXPECT_EQ(strip.cardKinds(), (std::vector<std::string>{"fbLike", "promoApp"}));
}

TEST_F(StripTest, TheAdvertCardOpensTheAppsStorePageAndAMissingPictureLeavesItOut) {
    PromotionStrip& strip = build({false, false, true});
    h.tap(kStripMiddle);
    EXPECT_TRUE(run.logged("Go To App Store"));
    const auto& popups = h.engine().device().storePopups();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].kind, eng::StorePopup::Kind::AppPage);
    EXPECT_EQ(popups[0].androidPackage, "com.example.fairy");
    EXPECT_EQ(popups[0].iosAppId, "1234567");

    fs::remove(run.documents() / "houseAds/images/fairyThumb.png");
    // Removing the file is not enough on its own, as the assets may still remember the picture;
    // both must go before the rebuild looks for it.
    h.engine().assets().forget("houseAds/images/fairyThumb.png", eng::BaseDir::Documents);
    strip.update();
    EXPECT_TRUE(strip.cardKinds().empty());
    EXPECT_TRUE(run.logged("ERROR: Failed to Create House Ad Machine in Scroll Menu"));
}

TEST_F(StripTest, EachCardIsDrawnInTheWindowInTurn) {
    PromotionStrip& strip = build({});
    strip.view()->scrollToPosition(0, std::nullopt);
    std::vector<std::string> shots;
    // Null when the variable is not set, and then nothing is copied.
    const char* keep = std::getenv("VELLAMIRE_STRIP_SHOTS"); // a folder to keep them in, for a look
    for (int card = 0; card < 3; ++card) {
        strip.view()->scrollToPosition(-196.f * card, std::nullopt);
        // The strip has to be drawn at its new position before the picture is taken.
        h.frames(1);
        fs::path file = run.documents() / ("strip-" + std::to_string(card) + ".png");
        ASSERT_TRUE(h.screenshot(file));
        shots.push_back(readFile(file));
        if (keep) fs::copy_file(file, fs::path(keep) / file.filename(), fs::copy_options::overwrite_existing);
    }
    // The files are compared byte for byte. The third comparison is needed as well, since the
    // first and last could be alike while both differ from the middle one.
    EXPECT_NE(shots[0], shots[1]);
    EXPECT_NE(shots[1], shots[2]);
    EXPECT_NE(shots[0], shots[2]);
}

} // namespace
} // namespace vmtest
