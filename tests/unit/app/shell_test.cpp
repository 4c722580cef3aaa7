/*
 * Boots the game in a test harness and checks what a player or the rest of the program would
 * notice of its shell: module lifetimes, HUD events around overlays, toasts, popups and analytics.
 * The tests act through the game object, then read the result from the display tree, the printed
 * log or a recording helper. Time moves when the harness advances frames or milliseconds, so
 * checks made straight after a call cover its immediate effect, and those after an advance cover
 * timers and slides. Tests and table cases boot their own run, so nothing carries over between
 * them.
 */
#include <gtest/gtest.h>

#include "engine/display/Objects.h"
#include "engine/display/Stage.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Alerts.h"
#include "game/configs/configFonts.h"
#include "game/services/utilityAnalytics.h"
#include "game/store/storeTable.h"
#include "game/toolkit/utilityPopups.h"
#include "game/toolkit/utilityToast.h"
#include "unit/app/appFixture.h"

namespace vmtest {
namespace {

// --- Module registry ---------------------------------------------------------------------------------

struct Recorder {
    // The log is borrowed, not owned, so the vector has to outlive the recorder, whose destructor
    // still writes to it.
    Recorder(std::vector<std::string>* l, std::string n) : log(l), name(std::move(n)) {}
    // A copy would log the same name a second time on destruction and spoil the order being
    // checked.
    Recorder(const Recorder&) = delete;
    ~Recorder() { log->push_back(name); }
    std::vector<std::string>* log;
    std::string name;
};
// Adds nothing but a distinct type, which is what the registry looks modules up by. The inherited
// destructor does the logging.
struct ModuleA : Recorder {
    using Recorder::Recorder;
};
struct ModuleB : Recorder {
    using Recorder::Recorder;
};

// The list is declared outside the inner block because the modules write to it while the run is
// being torn down at the block's end.
TEST(GameModules, InstalledByTypeAndDestroyedNewestFirst) {
    std::vector<std::string> destroyed;
    {
        AppRun run;
        vm::Game& game = run.boot();
        EXPECT_EQ(game.find<ModuleA>(), nullptr);
        auto& a = game.install(std::make_unique<ModuleA>(&destroyed, "a1"));
        game.install(std::make_unique<ModuleB>(&destroyed, "b"));
        EXPECT_EQ(&game.get<ModuleA>(), &a);
        // Installing a type again replaces the earlier module.
        game.install(std::make_unique<ModuleA>(&destroyed, "a2"));
        // The replaced module is destroyed during the install call itself, not kept until the game
        // ends.
        EXPECT_EQ(destroyed, std::vector<std::string>{"a1"});
        EXPECT_EQ(game.get<ModuleA>().name, "a2");
    }
    // Installs ran a1, b, a2. With a1 already gone, newest first gives a2, then b. Had a2
    // inherited the place of a1, b would have come before it.
    EXPECT_EQ(destroyed, (std::vector<std::string>{"a1", "a2", "b"}));
}

// --- Overlay wrapper -----------------------------------------------------------------------------------

struct Blank : eng::Scene {};

// Records HUD events in two parallel lists: the same index in both belongs to the same event. The
// listener captures this, so the spy must stay where it was built.
struct HudSpy {
    explicit HudSpy(vm::Game& game) {
        game.bus().listen("hudListener", [this](const vm::Event& e) {
            intents.push_back(e.intent);
            parents.push_back(e.params["parent"].asNode());
            return vm::Value();
        });
    }
    std::vector<std::string> intents;
    std::vector<eng::NodeRef> parents;
};

// Runs a table of show and hide options and compares the exact sequence of HUD events, so an extra
// event fails as surely as a lost one.
TEST(OverlayWrapper, KeepsTheHudInStep) {
    struct Case {
        const char* what;
        vm::OverlayWrapOptions show;
        vm::HideOptions hide;
        // When set, a menuOnComplete callback is stored before the hide, and the HUD must then
        // stay disabled.
        bool menuPending;
        std::vector<std::string> onShow, onHide;
    };
    vm::OverlayWrapOptions faded;
    faded.fadeBackground = true;
    faded.disableHud = true;
    vm::HideOptions keep;
    keep.keepHudDisabled = true;
    // The plain case shows that the two halves are not symmetrical: showing sends nothing, yet
    // hiding still sends both hideOverlay and enable.
    Case cases[] = {
        {"faded, hud disabled", faded, {}, false, {"disable", "showOverlay"}, {"hideOverlay", "enable"}},
        {"plain", {}, {}, false, {}, {"hideOverlay", "enable"}},
        {"keepHudDisabled", faded, keep, false, {"disable", "showOverlay"}, {"hideOverlay"}},
        {"menu continuation pending", faded, {}, true, {"disable", "showOverlay"}, {"hideOverlay"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        AppRun run;
        vm::Game& game = run.bootAndStart();
        game.registerScene("overlayTest", [](vm::Game&) { return std::make_unique<Blank>(); });
        run.harness().frames(2);
        // Attached after the start-up frames, so events sent while the game was starting are not
        // in the lists.
        HudSpy hud(game);
        eng::NodeRef view = game.showOverlay("overlayTest", c.show);
        ASSERT_TRUE(view);
        EXPECT_EQ(hud.intents, c.onShow);
        if (c.show.fadeBackground) {
            // In the faded cases the last event is showOverlay, and its parent must be the view
            // just returned.
            EXPECT_TRUE(hud.parents.back() == view);
        }
        EXPECT_EQ(game.currentOverlay(), "overlayTest");
        // Above everything the game put on the stage (the HUD bar lives there).
        auto& hudBar = run.engine().stage().root().add<eng::Group>();
        // The group joins the root after the overlay did, and two frames later the overlay must
        // still have the higher index.
        run.harness().frames(2);
        auto& root = run.engine().stage().root();
        EXPECT_LT(root.indexOf(hudBar), root.indexOf(*view.get()));
        EXPECT_EQ(run.engine().scenes().overlayName(), "overlayTest");

        // Emptied so that the comparison below sees the hide's events alone and front() is the
        // first of them.
        hud.intents.clear();
        hud.parents.clear();
        // An empty callback is enough, since what counts is that the variable is set. It must be
        // in place before hideOverlay runs.
        if (c.menuPending) game.vars().set("menuOnComplete", std::function<void()>([] {}));
        game.hideOverlay(c.hide);
        EXPECT_EQ(hud.intents, c.onHide);
        EXPECT_TRUE(hud.parents.front() == view); // "hideOverlay" names the overlay's view
        // The game's own record clears within the call, while the scene manager's is checked after
        // two more frames.
        EXPECT_EQ(game.currentOverlay(), "");
        run.harness().frames(2);
        EXPECT_EQ(run.engine().scenes().overlayName(), "");
    }
}

// Asks for disableHud on purpose: if the HUD were told before the overlay was looked up, the spy
// would hold a stray disable event.
TEST(OverlayWrapper, MissingOverlayIsLoggedAndNothingElse) {
    AppRun run;
    vm::Game& game = run.bootAndStart();
    HudSpy hud(game);
    vm::OverlayWrapOptions o;
    o.disableHud = true;
    EXPECT_FALSE(game.showOverlay("overlayLevelUp", o));
    EXPECT_TRUE(hud.intents.empty());
    EXPECT_TRUE(run.printed("overlay overlayLevelUp is missing"));
    EXPECT_EQ(game.currentOverlay(), "");
}

// --- Toasts ----------------------------------------------------------------------------------------------

TEST(Toasts, SlideInFromTheirEdgeAndGoAfterTheirTime) {
    // Directions name the way the toast travels, so "left" comes to rest against the right edge: a
    // toast 200 wide has its centre at 1280 - 100 = 1180. For "down", one 40 high rests at 20 - 2
    // = 18, its top edge 2 above the stage.
    struct {
        const char* direction;
        // Where the toast rests: a function of its size.
        float (*x)(float w), (*y)(float h);
    } cases[] = {
        {"down", [](float) { return 640.f; }, [](float h) { return h / 2 - 2; }},
        {"left", [](float w) { return 1280 - w / 2; }, [](float) { return 50.f; }},
        {"right", [](float w) { return w / 2; }, [](float) { return 75.f; }},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.direction);
        AppRun run;
        vm::Game& game = run.boot();
        eng::NodeRef t = game.showToast("Hello there", 1000, c.direction);
        auto* g = t.as<eng::Group>();
        ASSERT_NE(g, nullptr);
        EXPECT_TRUE(run.printed("~~~~~TOAST~~~~~    Hello there", true));
        // Size depends on the text, so it is measured here and fed to the case's functions instead
        // of being fixed in the table.
        float w = g->width(), h = g->height();
        // It starts off screen.
        eng::Box start = g->contentBounds();
        EXPECT_TRUE(start.x + start.w <= 0 || start.x >= 1280 || start.y + start.h <= 0)
            << start.x << "," << start.y;
        run.harness().advance(300);
        EXPECT_NEAR(g->x(), c.x(w), 0.5);
        EXPECT_NEAR(g->y(), c.y(h), 0.5);
        EXPECT_NE(run.harness().findByText("Hello there"), nullptr);
        // On show for its time, then the slide out.
        run.harness().advance(1000);
        // 1300 ms have passed since the call and the toast still exists. By 1600 ms it has slid
        // out and the reference reads as empty.
        EXPECT_TRUE(t);
        run.harness().advance(300);
        EXPECT_FALSE(t);
    }
}

TEST(Toasts, UntimedStayTappedGoAtOnce) {
    AppRun run;
    vm::Game& game = run.boot();
    int taps = 0;
    eng::NodeRef stays = game.showToast("Stays");
    eng::NodeRef tapped = game.showToast("Tap me", 2000, "down", [&] { ++taps; });
    run.harness().advance(300);
    // Both are up at once; neither waits for the other.
    EXPECT_NE(run.harness().findByText("Stays"), nullptr);
    ASSERT_TRUE(run.harness().tapText("Tap me"));
    EXPECT_EQ(taps, 1);
    // Checked without advancing the clock, so a tap has to remove the toast at once, with no slide
    // out.
    EXPECT_FALSE(tapped);
    // Its timer fires later and finds nothing.
    run.harness().advance(3000);
    // The toast was due to leave after 2000 ms. Passing that moment must neither fail nor run the
    // tap callback again.
    EXPECT_EQ(taps, 1);
    run.harness().advance(60000);
    EXPECT_TRUE(stays);
    // Not one of the directions used for showing. The toast must still go, and within the call.
    game.toast().destroy(stays, "sideways");
    EXPECT_FALSE(stays);
}

TEST(Toasts, TextSizeAndBox) {
    AppRun run;
    vm::Game& game = run.boot();
    EXPECT_FLOAT_EQ(game.toast().fontSize(), 25.6f);
    eng::NodeRef t = game.showToast("Box");
    auto* g = t.as<eng::Group>();
    eng::DisplayObject *text = nullptr, *bg = nullptr;
    for (int i = 0; i < g->numChildren(); ++i) {
        if (g->child(i)->name() == "text") text = g->child(i);
        if (g->child(i)->name() == "background") bg = g->child(i);
    }
    ASSERT_TRUE(text && bg);
    EXPECT_GT(g->indexOf(*text), g->indexOf(*bg));
    // The background follows the text with fixed margins: a text of 100 by 30 gets a box of 140 by
    // 48.
    EXPECT_FLOAT_EQ(bg->width(), text->width() + 40);
    EXPECT_FLOAT_EQ(bg->height(), text->height() + 18);
}

// --- Popups
// -------------------------------------------------------------------------------------------------

TEST(Popups, MessageAndAlert) {
    AppRun run;
    vm::Game& game = run.boot();
    auto& h = run.harness();
    // Counts the taps that get through to a full-stage button lying under the popups.
    int below = 0;
    auto& button = run.engine().stage().root().add<eng::Rect>(1280, 720);
    // With the anchor at the top left corner, the rectangle covers the stage from its origin and
    // so includes the point tapped below.
    button.setAnchor(0, 0);
    button.addTapListener([&](eng::TapEvent&) {
        ++below;
        return true;
    });

    game.popups().message("", "Body text");
    h.frames(1);
    EXPECT_NE(h.findByText("Body text"), nullptr);
    // An empty title produces no title object at all, not an empty text.
    EXPECT_EQ(h.findByName("title"), nullptr);
    h.tap(100, 650); // outside the close image
    // The popup swallows the tap without closing: the button beneath hears nothing and the popup
    // stays open.
    EXPECT_EQ(below, 0);
    EXPECT_EQ(game.popups().open().size(), 1u);
    ASSERT_TRUE(h.tapImage(vm::UtilityPopups::kMessageClose));
    EXPECT_TRUE(game.popups().open().empty());

    game.popups().message("Title", "Body");
    EXPECT_NE(h.findByText("Title"), nullptr);
    {
        // Bottom to top: the dimming layer, the frame, the texts, the close image.
        auto* close = h.findByImage(vm::UtilityPopups::kMessageClose);
        ASSERT_NE(close, nullptr);
        eng::Group* popup = close->parent();
        ASSERT_NE(popup, nullptr);
        int at = popup->indexOf(*close);
        // The last child is drawn on top, so no other part of the popup can cover the close image.
        EXPECT_EQ(at, popup->numChildren() - 1);
        EXPECT_LT(popup->indexOf(*h.findByText("Title")), at);
        EXPECT_LT(popup->indexOf(*h.findByText("Body")), at);
    }
    ASSERT_TRUE(h.tapImage(vm::UtilityPopups::kMessageClose));

    game.popups().alert("Timed", 1500);
    // An alert with a time offers no close image. It is still up at 1400 ms and gone at 1600 ms,
    // on either side of its 1500.
    EXPECT_EQ(h.findByImage(vm::UtilityPopups::kAlertClose), nullptr);
    h.advance(1400);
    EXPECT_NE(h.findByText("Timed"), nullptr);
    h.advance(200);
    EXPECT_EQ(h.findByText("Timed"), nullptr);

    game.popups().alert("Until closed");
    h.advance(60000);
    EXPECT_NE(h.findByText("Until closed"), nullptr);
    ASSERT_TRUE(h.tapImage(vm::UtilityPopups::kAlertClose));
    EXPECT_EQ(h.findByText("Until closed"), nullptr);
    EXPECT_EQ(below, 0);
    h.tap(100, 650);
    // The same point now reaches the button, which proves that the earlier zeros came from the
    // popups blocking it and not from a tap that missed.
    EXPECT_EQ(below, 1);
}

TEST(Popups, TheEnginesAlertsWearThePopupsLook) {
    AppRun run;
    vm::Game& game = run.boot();
    auto& h = run.harness();
    game.engine().alerts().show("Out of credits!", "Would you like to view an ad to earn 10,000 credits?",
                                {"No", "Yes"});
    h.frames(1);
    EXPECT_NE(h.findByImage(vm::UtilityPopups::kMessageFrame), nullptr);
    auto* title = dynamic_cast<eng::Text*>(h.findByText("Out of credits!"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->style().font, game.configFonts().get("popups", 2));
    auto* message =
        dynamic_cast<eng::Text*>(h.findByText("Would you like to view an ad to earn 10,000 credits?"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->style().font, game.configFonts().get("popups", 1));
    // Buttons count from one, so 2 is "Yes", the second label.
    ASSERT_NE(game.engine().alerts().buttonObject(2), nullptr);
    EXPECT_EQ(game.engine().alerts().buttonObject(2)->sourcePath(), vm::UtilityPopups::kAlertButton);
    // The art is there to draw, not a placeholder.
    auto* face = dynamic_cast<eng::Image*>(game.engine().alerts().buttonObject(2));
    ASSERT_NE(face, nullptr);
    EXPECT_FALSE(face->isPlaceholder());
    EXPECT_TRUE(game.engine().alerts().choose("Yes"));
}

// --- Analytics ---------------------------------------------------------------------------------------------

TEST(Analytics, PrintsTagsAndSends) {
    AppRun run;
    vm::Game& game = run.boot();
    auto& analytics = game.analytics();
    ASSERT_NE(analytics.recording(), nullptr);
    analytics.init();
    EXPECT_TRUE(analytics.recording()->started());
    EXPECT_EQ(analytics.recording()->setup().buildName, "Vellamire");

    game.logEvent("Session Length", 95);
    // The columns are event, value and the version of the machine configuration, which reads nil
    // until the store has one.
    EXPECT_TRUE(run.printed("ANALYTICS:    Session Length    95    nil", true));
    game.logEvent("User Experience:Login:Guest");
    // A missing value is printed as an empty column, unlike a missing version, and is recorded as
    // a nil value.
    EXPECT_TRUE(run.printed("ANALYTICS:    User Experience:Login:Guest        nil", true));

    // Set between two events to show that the version is looked up when an event is logged: the
    // earlier ones keep "nil" and the next gets "B".
    game.store().store().set({"machineConfigs"}, nlohmann::ordered_json{{"configs", {{"version", "B"}}}});
    game.logEvent("Machines:RTP", 96.5);
    EXPECT_TRUE(run.printed("ANALYTICS:    Machines:RTP    96.5    B", true));

    const auto& sent = analytics.recording()->events();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].area, "nil");
    EXPECT_EQ(sent[0].value.asNumber(), 95);
    EXPECT_TRUE(sent[1].value.isNil());
    EXPECT_EQ(sent[2].area, "B");
}

// In the simulator the printed line still appears, but init does not start the recorder and no
// event reaches it.
TEST(Analytics, SimulatorOnlyPrints) {
    AppSetup s;
    s.simulator = true;
    AppRun run(s);
    vm::Game& game = run.boot();
    EXPECT_TRUE(game.isDebug());
    game.analytics().init();
    game.logEvent("Tournament:User Rank", 3);
    EXPECT_TRUE(run.printed("ANALYTICS:    Tournament:User Rank    3    nil", true));
    EXPECT_FALSE(game.analytics().recording()->started());
    EXPECT_TRUE(game.analytics().recording()->events().empty());
}

} // namespace
} // namespace vmtest
