/*
 * Drives the HUD bar through the messages the game sends it and, in places, by direct calls, then
 * checks the display objects, the shown texts and the store. The bar is built before each test, so
 * a test starts from a finished bar, changes the store or the config, sends a message and looks at
 * the result. Animations are checked by advancing the harness a set time and sampling scale,
 * rotation or position midway and after the end. A change in the store or config does not reach
 * the screen by itself: the tests send "update", "show" or "create" after it.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/display/Stage.h"
#include "engine/scene/SceneManager.h"
#include "engine/ui/Button.h"
#include "game/configs/configHud.h"
#include "game/configs/configMain.h"
#include "game/core/numberFormat.h"
#include "game/toolkit/utilityProgressView.h"
#include "game/toolkit/utilityStrokeText.h"
#include "unit/hud/hudFixture.h"

namespace vmtest {
namespace {

using vm::Value;

// GoogleTest makes a new fixture object for each test, so every test has its own HudRun and a
// change to the config or the store is not carried over through the fixture.
class HudTest : public ::testing::Test {
  protected:
    void SetUp() override { run.buildBar(); }
    vm::CoreHud& hud() { return run.hud(); }
    eng::DisplayObject& el(const char* key) {
        auto* o = hud().element(key);
        EXPECT_NE(o, nullptr) << key;
        return *o;
    }
    // The centre of an element on screen.
    eng::Vec2 centre(const char* key) {
        // The box gives the left and top edges, so half the size is added. The score plate, with x
        // 400 and width 277, has its centre at 538.5.
        eng::Box b = el(key).contentBounds();
        return {b.x + b.w / 2, b.y + b.h / 2};
    }
    HudRun run;
};

TEST_F(HudTest, TheBarIsBuiltFromItsLayoutAndStackedAboveTheScenes) {
    eng::Group& bar = *hud().bar();
    eng::Stage& stage = run.engine().stage();
    EXPECT_EQ(bar.parent(), &stage.root());
    // A higher index among the root's children is drawn later, so the bar stays above whatever the
    // scene layer holds.
    EXPECT_GT(stage.root().indexOf(bar), stage.root().indexOf(stage.sceneLayer()));
    EXPECT_TRUE(bar.isVisible());

    // Plates and bar, then the symbols above them, then texts, buttons and the cover on top.
    auto at = [&](const char* key) { return bar.indexOf(el(key)); };
    for (const char* plate : {"imgOverlayUserName", "imgOverlayScore", "imgOverlayLevel", "progressLevel"})
        for (const char* symbol : {"imgLevelSymbol", "imgAvatarSymbol", "imgScoreSymbol"})
            EXPECT_LT(at(plate), at(symbol)) << plate << " under " << symbol;
    EXPECT_LT(at("imgScoreSymbol"), at("txtUserName"));
    EXPECT_LT(at("txtLevel"), at("btnHome"));
    // Child indexes start at 0, so the last child, drawn over all the others, is numChildren() -
    // 1. The cover has to be there to lie over the buttons too.
    EXPECT_EQ(at("bgDisable"), bar.numChildren() - 1);
    EXPECT_FALSE(el("bgDisable").isVisible());

    // Left-anchored plates, centred symbols, texts by their left end and middle.
    EXPECT_FLOAT_EQ(el("imgOverlayScore").contentBounds().x, 400);
    EXPECT_FLOAT_EQ(el("imgOverlayScore").contentBounds().w, 277);
    // The symbol is placed by its centre at 800, so its left edge lies half its width, 41, before
    // that, at 759.
    EXPECT_FLOAT_EQ(el("imgLevelSymbol").contentBounds().x, 800 - 41);
    EXPECT_FLOAT_EQ(el("txtScore").contentBounds().x, 460);
    EXPECT_NEAR(el("btnMenu").contentBounds().x, 1180, 0.01);
    EXPECT_NEAR(el("btnMenu").contentBounds().w, 49, 0.01);
    auto* btn = dynamic_cast<eng::Button*>(&el("btnMenu"));
    ASSERT_NE(btn, nullptr);
    // The button's id is its key with "btn" put in front, and the key already starts with "btn",
    // so the doubled prefix is expected.
    EXPECT_EQ(btn->id(), "btnbtnMenu");
    EXPECT_EQ(hud().progressBar()->maxWidth(), 268);

    // "update" "all" filled the texts from the store.
    EXPECT_EQ(hud().shownText("txtScore"), "1,000");
    EXPECT_EQ(hud().shownText("txtLevel"), "LVL 1");
    EXPECT_EQ(hud().shownText("txtUserName"), run.store().username());
    // The bar is also published as the game variable "hud", and it has to be this same object, not
    // a second one.
    EXPECT_EQ(run.game().vars().get<vm::CoreHud*>("hud"), &hud());
}

TEST_F(HudTest, NumbersAreRoundedAndGroupedAndReadBackAsText) {
    struct Case {
        Value value;
        std::string shown;
    };
    // 999.6 is rounded before it is grouped, so it gains a separator. Text that reads as a number
    // is treated as one, even with spaces around it. "inf" has to stay text, although the usual C
    // parsing functions would accept it as a number.
    const Case cases[] = {{Value(1234567), "1,234,567"}, {Value(999.6), "1,000"}, {Value("12345"), "12,345"},
                          {Value(" 42 "), "42"},         {Value("Ann"), "Ann"},   {Value("inf"), "inf"}};
    for (const Case& c : cases) {
        run.hudSend("update", "score", Value::record({{"number", c.value}}));
        EXPECT_EQ(hud().shownText("txtScore"), c.shown);
        EXPECT_EQ(run.hudSend("read", "score").str(), c.shown);
    }
    EXPECT_TRUE(run.hudSend("read", "score").isString()) << "the shown text, not a number";

    // A digits-only user name is shown as a number, as every other text field.
    run.store().setUsername("12345");
    run.hudSend("update", "profile");
    EXPECT_EQ(hud().shownText("txtUserName"), "12,345");

    // Without a number the stored coins are shown; unknown keys and empty values change nothing.
    run.store().setScore(2500);
    run.hudSend("update", "score");
    EXPECT_EQ(hud().shownText("txtScore"), "2,500");
    // Both calls are made before a single check, so 2,500 has to survive a number sent to an
    // unknown key as well as an empty value sent to a known one.
    hud().changeText("txtNothing", Value(5), true);
    hud().changeText("txtScore", Value(), true);
    EXPECT_EQ(hud().shownText("txtScore"), "2,500");
}

TEST_F(HudTest, ANameStaysOnOneLineInsideItsPlate) {
    auto* name = dynamic_cast<eng::Text*>(hud().element("txtUserName"));
    ASSERT_NE(name, nullptr);
    // A short name keeps the full size; a long one, or one with spaces, shrinks to the 170-unit box.
    for (const char* n : {"Ann", "Player262110", "Lady Evergreen of the Moonlit Glade"}) {
        run.store().setUsername(n);
        run.hudSend("update", "profile");
        EXPECT_EQ(hud().shownText("txtUserName"), n);
        // The half unit above 170 leaves room for rounding in the measured text width.
        EXPECT_LE(name->width(), 170.5f) << n;
        EXPECT_LE(name->height(), 50.f) << n << ": one line";
    }
    // Going back to a short name after the long one shows that each fit starts from the full size.
    // If it started from the last, shrunken size, the text would never grow back to 35.
    run.store().setUsername("Ann");
    run.hudSend("update", "profile");
    EXPECT_FLOAT_EQ(name->style().size, 35.f);
}

TEST_F(HudTest, TheBalanceStaysInsideItsPlate) {
    auto* score = dynamic_cast<eng::Text*>(hud().element("txtScore"));
    auto* plate = hud().element("imgOverlayScore");
    ASSERT_NE(score, nullptr);
    ASSERT_NE(plate, nullptr);
    // The last value is 2 to the power 53, or 9,007,199,254,740,992. Up to there a double holds
    // every whole number exactly, so the cast changes no digit of the balance.
    for (int64_t coins : {int64_t{1000}, int64_t{123456789}, int64_t{1} << 53}) {
        run.hudSend("update", "score", Value::record({{"number", static_cast<double>(coins)}}));
        EXPECT_EQ(hud().shownText("txtScore"), vm::number_format(static_cast<double>(coins), 0));
        // The right edges are compared. The plate runs from 400 to 677 and the text starts at 460,
        // which leaves it at most 217 units.
        EXPECT_LE(score->contentBounds().x + score->contentBounds().w,
                  plate->contentBounds().x + plate->contentBounds().w)
            << coins;
        EXPECT_LE(score->height(), 50.f) << coins << ": one line";
    }
    // As with the names, a small balance after a huge one has to bring the full size back.
    run.hudSend("update", "score", Value::record({{"number", 1000}}));
    EXPECT_FLOAT_EQ(score->style().size, 35.f);
}

TEST_F(HudTest, AGlowSwellsTheTextAndTipsTheCoin) {
    run.hudSend("update", "score", Value::record({{"number", 10}, {"glow", true}}));
    // At 250 ms the swell is close to its largest, and the tolerances allow for the frame on which
    // the sample falls. After 300 ms more the glow is over and the values have to be back exactly,
    // or repeated glows would add up.
    run.harness().advance(250);
    EXPECT_NEAR(el("txtScore").xScale(), 1.5, 0.05);
    EXPECT_NEAR(el("imgScoreSymbol").xScale(), 1.2, 0.05);
    EXPECT_NEAR(el("imgScoreSymbol").rotation(), -25, 1.5);
    run.harness().advance(300);
    EXPECT_FLOAT_EQ(el("txtScore").xScale(), 1);
    EXPECT_FLOAT_EQ(el("imgScoreSymbol").rotation(), 0);
    EXPECT_FLOAT_EQ(el("imgScoreSymbol").xScale(), 1);

    // An outlined text takes the text but never glows.
    nlohmann::ordered_json& txt = run.game().configHud().get("txt");
    // This writes into the live config, which the bar reads when it is built. "create" is
    // therefore needed to replace the plain text with an outlined one, and the cast below proves
    // that it did.
    txt["txtScore"]["strokeText"] = true;
    run.hudSend("create");
    run.hudSend("show");
    ASSERT_NE(dynamic_cast<vm::StrokeText*>(&el("txtScore")), nullptr);
    run.hudSend("update", "score", Value::record({{"number", 77}, {"glow", true}}));
    EXPECT_EQ(hud().shownText("txtScore"), "77");
    run.harness().advance(250);
    // The plain text stood near 1.5 at this same moment, so a scale of exactly 1 means that no
    // glow was started.
    EXPECT_FLOAT_EQ(el("txtScore").xScale(), 1);
}

TEST_F(HudTest, DisabledControlsSwallowTapsAndIconsSpinOnlyWhenEnabled) {
    run.hudSend("disable");
    EXPECT_TRUE(run.hudSend("status").asBool());
    for (const char* key : {"imgAvatarSymbol", "txtUserName", "btnMenu", "imgScoreSymbol"})
        run.harness().tap(centre(key));
    EXPECT_FALSE(hud().isIconSpinning("imgAvatarSymbol"));
    EXPECT_FALSE(hud().isIconSpinning("imgScoreSymbol"));
    EXPECT_FALSE(run.logged("is missing")) << "no screen was asked for";

    run.hudSend("enable");
    EXPECT_FALSE(run.hudSend("status").asBool());
    run.harness().tap(centre("imgScoreSymbol"));
    EXPECT_TRUE(hud().isIconSpinning("imgScoreSymbol"));
    run.harness().advance(250);
    // The angle is kept so that the second tap can be judged against it. A restarted spin would
    // fall back towards 0, while one that goes on can only be at this angle or beyond it.
    float midway = el("imgScoreSymbol").rotation();
    EXPECT_GT(midway, 90);
    run.harness().tap(centre("imgScoreSymbol"));
    EXPECT_GE(el("imgScoreSymbol").rotation(), midway) << "a spinning icon is not restarted";
    // By now the spin has run out. The icon rests at 0, upright, and no longer counts as spinning,
    // so a later tap can start it again.
    run.harness().advance(800);
    EXPECT_FALSE(hud().isIconSpinning("imgScoreSymbol"));
    EXPECT_FLOAT_EQ(el("imgScoreSymbol").rotation(), 0);

    // The avatar opens the profile (and spins), the menu button the menu; either leaves the bar deaf.
    run.harness().tap(centre("imgAvatarSymbol"));
    EXPECT_EQ(run.game().currentOverlay(), "sceneProfile");
    EXPECT_TRUE(hud().isIconSpinning("imgAvatarSymbol"));
    EXPECT_TRUE(hud().menuDisabled());
    // Opening the profile left the bar disabled, so the overlay has to be closed and given time to
    // go before the menu button can take a tap.
    run.game().hideOverlay();
    run.harness().advance(300);
    run.harness().tap(centre("btnMenu"));
    EXPECT_EQ(run.game().currentOverlay(), "overlayMenu");
    EXPECT_TRUE(hud().menuDisabled());
    EXPECT_FALSE(run.logged("is missing"));
}

TEST_F(HudTest, TheHomeButtonShowsOnlyInLobbyModeOutsideTheLobby) {
    EXPECT_EQ(run.game().configMain().mode(), "single");
    EXPECT_FALSE(el("btnHome").isVisible());

    // The mode is changed in the live config. The button's visibility is checked after "show",
    // which works it out again from the mode and the current scene.
    run.game().configMain().get("main")["mode"] = "lobby";
    run.hudSend("show");
    EXPECT_TRUE(el("btnHome").isVisible());
    run.harness().tap(centre("btnHome"));
    // The tap ends the tournament listener and then asks for the lobby. No lobby scene is
    // registered yet, so the log line is the proof that it was asked for.
    EXPECT_EQ(run.countSent("tournamentListener", "destroy"), 1u);
    EXPECT_TRUE(run.logged("scene sceneLobby is missing"));

    run.game().registerScene("sceneLobby", [](vm::Game&) { return std::make_unique<BackdropScene>(); });
    run.game().gotoScene("sceneLobby");
    // The scene change gets two frames to happen before "show" looks at which scene is current.
    run.harness().frames(2);
    run.hudSend("show");
    EXPECT_FALSE(el("btnHome").isVisible());
}

TEST_F(HudTest, SlidesStopCleanlyAndTheCoverFollowsTheBar) {
    eng::Group& bar = *hud().bar();
    hud().hide(400);
    EXPECT_TRUE(el("bgDisable").isVisible()) << "covers the bar while it slides out";
    run.harness().advance(200);
    // The bar slides between 0 and -62, so halfway through the 400 ms it stands near -31.
    EXPECT_NEAR(bar.y(), -31, 2);
    EXPECT_TRUE(bar.isVisible());
    hud().show(400); // stops the slide-out
    // Stopping the slide-out takes it to its end at -62 first, and the slide-in starts from there
    // rather than from -31. The bar is visible again and the cover is gone at once, without
    // waiting for the slide.
    EXPECT_FLOAT_EQ(bar.y(), -62);
    EXPECT_TRUE(bar.isVisible());
    EXPECT_FALSE(el("bgDisable").isVisible());
    run.harness().advance(100);
    // Only 100 of the 400 ms have passed, so the bar is still on its way down. Without a time,
    // hide() does not slide. It has to leave y at 0, or the next plain "show" would bring up a bar
    // that is partly off screen.
    hud().hide(); // stops the slide-in: the bar settles at 0 and hides
    EXPECT_FLOAT_EQ(bar.y(), 0);
    EXPECT_FALSE(bar.isVisible());
    run.hudSend("show");
    EXPECT_TRUE(bar.isVisible());
    EXPECT_FLOAT_EQ(bar.y(), 0);
}

TEST_F(HudTest, TheDimmingLayerGoesBehindAnOverlayAndAwayWithIt) {
    auto& view = run.engine().stage().root().add<eng::Group>();
    // The group gets a child of its own first, so that the test can tell whether the dimming layer
    // goes in behind it, at index 0, or on top.
    view.add<eng::Rect>(10, 10);
    run.hudSend("showOverlay", "", Value::record({{"parent", Value(view.ref())}}));
    auto* dim = dynamic_cast<eng::Rect*>(view.child(0));
    ASSERT_NE(dim, nullptr);
    // The group's own child is a Rect as well, so the cast alone does not tell the two apart. The
    // full-stage size does.
    EXPECT_EQ(dim->contentBounds().w, 1280);
    EXPECT_EQ(dim->contentBounds().h, 720);
    EXPECT_FLOAT_EQ(dim->alpha(), 0.6f);
    run.hudSend("hideOverlay", "", Value::record({{"parent", Value(view.ref())}}));
    EXPECT_EQ(view.numChildren(), 1);
}

TEST_F(HudTest, CoinsFlyIntoTheCountAndItEndsOnTheStoredValue) {
    int done = 0;
    std::vector<double> interim;
    // Called as coins land, with the count so far. It shows the next count by sending a score
    // update from inside the running one and returns it for the next call: 1,000 gives 1,100, then
    // 1,200, and so on.
    Value perNumber = Value(vm::Callback([&](const Value& v) {
        interim.push_back(v.asNumber());
        Value next(v.asNumber() + 100);
        run.hudSend("update", "score", Value::record({{"number", next}}));
        return next;
    }));
    run.store().setScore(1000);
    run.hudSend("update", "score",
                Value::record({{"animate", true},
                               {"xOrigin", 1090},
                               {"yOrigin", 660},
                               {"number", 5},
                               {"time", 1000},
                               {"perNumber", perNumber},
                               {"onComplete", counting(done)},
                               {"glow", true}}));
    // Set after the animation has begun, so the final text is right only if the store is read at
    // the end and not at the start.
    run.store().setScore(1234); // what the caller credits in the meantime
    run.harness().advance(1400);
    // Four of the five coins have landed, which gives 1,000 + 4 x 100 = 1,400. The completion call
    // has to wait for the fifth.
    EXPECT_EQ(interim.size(), 4u);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(hud().shownText("txtScore"), "1,400") << "the interim counts show on the way";
    run.harness().advance(200);
    EXPECT_EQ(done, 1);
    // The callback's own count would have ended on 1,500. The stored balance wins over it, so the
    // interim numbers may be approximate.
    EXPECT_EQ(hud().shownText("txtScore"), "1,234");
}

TEST_F(HudTest, DiamondsFlyFromTheCallerAndAreCreditedDoubledWhileThePowerUpRuns) {
    auto& scene = run.engine().scenes().currentScene()->view();
    // The diamonds are given the scene's view as their parent, which ties them to that scene. The
    // lambda holds the view by reference, so it may be called only while the scene exists.
    auto spin = [&](int number) {
        run.hudSend("update", "level",
                    Value::record({{"animate", true},
                                   {"parent", Value(scene.ref())},
                                   {"xOrigin", 560},
                                   {"xWidth", 160},
                                   {"yOrigin", 640},
                                   {"number", number},
                                   {"delay", 200},
                                   {"upPause", 320},
                                   {"upSpeed", 200},
                                   {"speed", 1200}}));
    };
    vm::ScriptDiamondAnimate& diamonds = run.game().get<vm::ScriptDiamondAnimate>();

    run.store().setBonusEnd("doubleDiamonds", run.game().appNow() + 600);
    spin(3);
    EXPECT_EQ(diamonds.diamondsInFlight(), 3) << "the diamonds drawn are not doubled";
    run.harness().advance(1000);
    EXPECT_EQ(run.store().levelDiamonds(), 0) << "credited when they arrive";
    run.harness().advance(1100);
    // Three diamonds were drawn and 3 x 2 = 6 are credited, so the doubling touches the amount but
    // not the picture.
    EXPECT_EQ(run.store().levelDiamonds(), 6);

    run.store().setBonusEnd("doubleDiamonds", run.game().appNow() - 1);
    // Without "animate" there is no flight to wait for. The 14 are added to the 6 at once, which
    // makes 20; doubled they would have made 34.
    run.hudSend("update", "level", Value::record({{"number", 14}}));
    EXPECT_EQ(run.store().levelDiamonds(), 20) << "expired: not doubled, credited at once";

    // The machine scene goes away with diamonds in the air: they are never credited.
    spin(14);
    // At most ten diamonds are drawn, however many the spin earned, so the number in flight is no
    // measure of the credit.
    EXPECT_EQ(diamonds.diamondsInFlight(), 10);
    run.harness().advance(600);
    run.game().registerScene("sceneBackdrop2", [](vm::Game&) { return std::make_unique<BackdropScene>(); });
    // Another scene is made current first, so that the one being removed is no longer in use. At
    // 600 ms the diamonds are still in the air, as none had been credited after 1,000 ms in the
    // first spin.
    run.game().gotoScene("sceneBackdrop2");
    run.engine().scenes().removeScene("sceneBackdrop");
    run.harness().advance(2000);
    EXPECT_EQ(run.store().levelDiamonds(), 20);
}

TEST_F(HudTest, UpdateAllCompletesALevelTheStoredDiamondsAlreadyPassed) {
    run.store().setLevelDiamonds(100);
    run.store().setAvatar("7");
    run.store().setScore(4321);
    run.hudSend("update", "all");
    EXPECT_EQ(hud().shownText("txtScore"), "4,321");
    EXPECT_EQ(run.store().level(), 2);
    // Level 1 takes 68 diamonds, so of the 100 stored ones 100 - 68 = 32 are carried into level 2.
    EXPECT_EQ(run.store().levelDiamonds(), 32);
    EXPECT_EQ(hud().shownText("txtLevel"), "LVL 2");
    EXPECT_EQ(el("imgAvatarSymbol").sourcePath(), "hud/images/avatars/7.png");
    EXPECT_FLOAT_EQ(el("imgAvatarSymbol").contentBounds().w, 55);
    // The avatar's new picture has to take its place among the symbols. If it were added at the
    // end, it would lie over the texts and the buttons.
    EXPECT_LT(hud().bar()->indexOf(el("imgAvatarSymbol")), hud().bar()->indexOf(el("txtUserName")));
}

} // namespace
} // namespace vmtest
