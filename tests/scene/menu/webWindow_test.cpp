// The leaderboard and support windows, opened from the menu as a player opens them, against a real
// local HTTP server: the page drawn in the window, the layer rules, the close address, the form, the
// failing page and its retry, and the addresses that must not open inside.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "engine/display/Stage.h"
#include "engine/input/Input.h"
#include "engine/platform/Backend.h"
#include "engine/services/Device.h"
#include "engine/services/Http.h"
#include "engine/web/WebView.h"
#include "game/hud/scenes/webWindow.h"
#include "scene/menu/menuFixture.h"
#include "support/localHttpServer.h"

namespace vmtest {
namespace {

using Server = LocalHttpServer;

// Mean of the red, green and blue values of the screen's left strip, which neither window covers.
double leftStripBrightness(const eng::PixelBuffer& px) {
    double sum = 0;
    int n = 0;
    for (int y = 0; y < px.height; y += 2)
        for (int x = 0; x < 150; x += 2, ++n) {
            auto p = px.at(x, y);
            sum += (p.r + p.g + p.b) / 3.0;
        }
    return n ? sum / n : 0;
}

constexpr const char* kBoardPath = "/get/vellamire/webviewleaderboard/alltime/1000/device-4";
constexpr const char* kSupportPath = "/get/vellamire/webviewsupport/device-4/";

constexpr const char* kBoard = R"html(<html><body style="margin: 0; background-color: #ffffff">
<h1>Leaders</h1>
<table><tr><td>1</td><td>Alice</td><td>98,000</td></tr><tr><td>2</td><td>Bobby</td><td>54,321</td></tr></table>
<p><a href="/get/vellamire/webviewleaderboard/weekly/1000/device-4">Weekly</a></p>
<p><a href="tallow:close?from=board">Done</a></p>
<p><a href="https://elsewhere.example/rules">Rules</a></p>
<p><a href="javascript:alert(1)">Script</a></p>
</body></html>)html";

constexpr const char* kSupport = R"(<html><body style="margin: 0">
<form action="/post/vellamire/support/" method="post">
  <p><input type="text" name="email"></p>
  <p><textarea name="message"></textarea></p>
  <p><input type="submit" value="Send"></p>
</form></body></html>)";

// The menu's game with its server on a local port answering the score upload and the two pages.
class WebRun : public MenuRun {
  public:
    explicit WebRun(Server& server)
        : MenuRun(R"({"serverBase": ")" + server.url("") + R"("})"), server(server) {
        server.on("/post/vellamire/score/", Server::Response{200, {}, "ok"});
        server.on(kBoardPath, Server::Response{200, {}, kBoard});
        server.on(kSupportPath, Server::Response{200, {}, kSupport});
    }
    vm::WebWindow& window() { return game().get<vm::WebWindow>(); }
    eng::WebView* view() { return window().view(); }

    // Frames with real time passing, until every request is answered.
    bool settle() {
        auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
            harness().frames(1);
            bool busy =
                engine().http().pending() > 0 || (view() && view()->state() == eng::WebState::Loading);
            if (!busy) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    bool openFromMenu(const char* entry) {
        if (!openMenu()) return false;
        if (!harness().tapText(entry)) return false;
        return settle() && window().isOpen();
    }
    // The point of the view at (x, y) of its own, on the screen.
    eng::Vec2 inView(float x, float y) {
        eng::Box b = view()->contentBounds();
        return {b.x + x, b.y + y};
    }
    // Taps a text of the page where it was last drawn.
    bool tapPageText(const std::string& text) {
        engine().saveScreenshot(documents() / "draw.png");
        const eng::WebView::DrawnText* d = view()->drawn(text);
        if (!d) return false;
        eng::Vec2 p = inView(d->box.x + d->box.w / 2, d->box.y + d->box.h / 2);
        harness().tap(p);
        return true;
    }
    eng::PixelBuffer screen() {
        auto file = documents() / "shot.png";
        EXPECT_TRUE(engine().saveScreenshot(file));
        return eng::loadPng(file);
    }
    int adShows() {
        return static_cast<int>(std::count_if(sent.begin(), sent.end(), [](const auto& s) {
            return s.name == "adListener" && s.intent == "show" &&
                   s.params.get("adType").asString() == "inter";
        }));
    }
    Server& server;
};

TEST(WebWindow, TheLeaderboardOpensFromTheMenuWithItsPageDrawnInTheWindow) {
    Server server;
    WebRun run(server);
    int parked = 0;
    const double bare = leftStripBrightness(run.screen());
    ASSERT_NE(run.openMenu(), nullptr);
    run.parkSteps(parked);
    ASSERT_TRUE(run.harness().tapText("View Leaderboards"));
    EXPECT_EQ(parked, 0) << "the menu leaves the parked steps to the window";
    ASSERT_TRUE(run.settle());
    ASSERT_TRUE(run.window().isOpen());
    EXPECT_EQ(run.window().kind(), vm::WebWindow::Kind::Leaderboard);
    EXPECT_TRUE(run.menuOverlayFlag());
    EXPECT_EQ(parked, 0);
    EXPECT_TRUE(std::any_of(run.sent.begin(), run.sent.end(), [](const auto& s) {
        return s.name == "machineListener" && s.intent == "disableAutoSpin";
    }));

    // 950 x 600, centred, 25 from the top; the close button 65 right of its right edge, 45 below its top.
    eng::Box b = run.view()->contentBounds();
    EXPECT_FLOAT_EQ(b.x, 165);
    EXPECT_FLOAT_EQ(b.y, 25);
    EXPECT_FLOAT_EQ(b.w, 950);
    EXPECT_FLOAT_EQ(b.h, 600);
    eng::Box x = run.window().closeButton()->contentBounds();
    EXPECT_FLOAT_EQ(x.x + x.w / 2, 165 + 950 + 65);
    EXPECT_FLOAT_EQ(x.y + x.h / 2, 25 + 45);

    eng::PixelBuffer px = run.screen();
    for (const char* t : {"Leaders", "Alice", "98,000", "Bobby", "54,321", "Weekly", "Done"})
        EXPECT_NE(run.view()->drawn(t), nullptr) << t;
    int dark = 0;
    for (int yy = 25; yy < 140; ++yy)
        for (int xx = 165; xx < 600; ++xx) {
            auto p = px.at(xx, yy);
            dark += p.r < 80 && p.g < 80 && p.b < 80;
        }
    EXPECT_GT(dark, 300) << "black text on the white page";
    // The black layer at 70 % leaves 30 % of the game's light outside the window.
    EXPECT_NEAR(leftStripBrightness(px) / bare, 0.3, 0.05);

    // Tapping the layer closes the leaderboard, hands the steps back once and asks for an interstitial.
    run.harness().tap(60, 400);
    EXPECT_FALSE(run.window().isOpen());
    EXPECT_FALSE(run.menuOverlayFlag());
    EXPECT_EQ(parked, 1);
    EXPECT_EQ(run.adShows(), 1);
    run.harness().tap(60, 400);
    EXPECT_EQ(parked, 1);
}

TEST(WebWindow, TheCloseAddressClosesTheWindowAfterAFifthOfASecondAndOtherAddressesFollowTheRules) {
    Server server;
    server.on("/get/vellamire/webviewleaderboard/weekly/1000/device-4", Server::Response{200, {}, kBoard});
    WebRun run(server);
    ASSERT_TRUE(run.openFromMenu("View Leaderboards"));
    ASSERT_TRUE(run.view()->layout());

    // The server's own page loads inside.
    ASSERT_TRUE(run.tapPageText("Weekly"));
    ASSERT_TRUE(run.settle());
    EXPECT_EQ(run.view()->url(), server.url("/get/vellamire/webviewleaderboard/weekly/1000/device-4"));

    // Another site goes to the system browser; a script address is refused; neither loads inside.
    size_t asked = server.requestCount();
    ASSERT_TRUE(run.tapPageText("Rules"));
    ASSERT_EQ(run.engine().device().openedUrls().size(), 1u);
    EXPECT_EQ(run.engine().device().openedUrls()[0], "https://elsewhere.example/rules");
    ASSERT_TRUE(run.tapPageText("Script"));
    EXPECT_TRUE(run.logged("an address of \"javascript:\" is not a web page; it is refused"));
    EXPECT_EQ(run.engine().device().openedUrls().size(), 1u);
    EXPECT_EQ(server.requestCount(), asked);
    EXPECT_TRUE(run.window().isOpen());

    // The close address: nothing loads, the window goes 200 ms later, with the interstitial.
    ASSERT_TRUE(run.tapPageText("Done"));
    run.harness().advance(150);
    EXPECT_TRUE(run.window().isOpen()) << "not before 200 ms";
    run.harness().advance(70);
    bool closedAt = !run.window().isOpen();
    EXPECT_TRUE(closedAt);
    EXPECT_EQ(server.requestCount(), asked);
    EXPECT_EQ(run.adShows(), 1);
}

TEST(WebWindow, TheSupportFormPostsWhatThePlayerTypedAndTheLayerOnlyTakesTheKeyboard) {
    Server server;
    server.on("/post/vellamire/support/", Server::Response{200, {}, "<p>Thanks!</p>"});
    WebRun run(server);
    int parked = 0;
    const double bare = leftStripBrightness(run.screen());
    ASSERT_NE(run.openMenu(), nullptr);
    run.parkSteps(parked);
    ASSERT_TRUE(run.harness().tapText("Contact Us"));
    ASSERT_TRUE(run.settle());
    ASSERT_TRUE(run.window().isOpen());
    EXPECT_EQ(run.window().kind(), vm::WebWindow::Kind::Support);
    eng::Box b = run.view()->contentBounds();
    EXPECT_FLOAT_EQ(b.x, 340);
    EXPECT_FLOAT_EQ(b.w, 600);
    EXPECT_FLOAT_EQ(b.h, 575);
    EXPECT_NEAR(leftStripBrightness(run.screen()) / bare, 0.3, 0.05) << "the black layer";

    auto fields = run.view()->fields();
    ASSERT_EQ(fields.size(), 3u);
    auto centre = [&](int i) {
        return run.inView(fields[i].box.x + fields[i].box.w / 2, fields[i].box.y + fields[i].box.h / 2);
    };
    run.harness().tap(centre(0));
    ASSERT_TRUE(run.harness().type("ann@example.org"));
    // A tap on the layer takes the keyboard and leaves the window up.
    run.harness().tap(100, 680);
    EXPECT_TRUE(run.window().isOpen());
    EXPECT_FALSE(run.engine().input().hasTextTarget());
    EXPECT_FALSE(run.harness().type("lost"));
    run.harness().tap(centre(1));
    run.harness().type("My coins vanished!");
    run.harness().tap(centre(2));
    ASSERT_TRUE(run.settle());
    auto seen = server.requests();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().path, "/post/vellamire/support/");
    EXPECT_EQ(seen.back().body, "email=ann%40example.org&message=My+coins+vanished%21");
    EXPECT_EQ(run.view()->pageText(), "Thanks!");

    // The close button: the support window goes 500 ms later, once, with no interstitial.
    eng::Box x = run.window().closeButton()->contentBounds();
    run.harness().tap(x.x + x.w / 2, x.y + x.h / 2);
    run.harness().tap(x.x + x.w / 2, x.y + x.h / 2);
    run.harness().advance(400);
    EXPECT_TRUE(run.window().isOpen());
    run.harness().advance(150);
    EXPECT_FALSE(run.window().isOpen());
    EXPECT_EQ(parked, 1);
    EXPECT_EQ(run.adShows(), 0);
    EXPECT_FALSE(run.menuOverlayFlag());
}

TEST(WebWindow, APageThatFailsShowsAMessageAndARetryThatLoadsItAgain) {
    Server server;
    WebRun run(server);
    server.on(kBoardPath, Server::Response{500, {}, "<p>oops</p>"});
    ASSERT_TRUE(run.openFromMenu("View Leaderboards"));
    EXPECT_EQ(run.view()->state(), eng::WebState::Failed);
    auto* message = dynamic_cast<eng::Text*>(run.window().message());
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->isEffectivelyVisible());
    EXPECT_NE(message->text().find("500"), std::string::npos) << message->text();
    EXPECT_FALSE(run.window().spinner()->isVisible());
    ASSERT_TRUE(run.window().retryButton()->isEffectivelyVisible());

    server.on(kBoardPath, Server::Response{200, {}, kBoard, 150});
    ASSERT_TRUE(run.harness().tapText("Retry"));
    EXPECT_TRUE(run.window().spinner()->isEffectivelyVisible()) << "the spinner while it loads";
    EXPECT_FALSE(message->isEffectivelyVisible());
    ASSERT_TRUE(run.settle());
    EXPECT_EQ(run.view()->state(), eng::WebState::Loaded);
    EXPECT_FALSE(run.window().spinner()->isVisible());
    EXPECT_FALSE(run.window().retryButton()->isVisible());
    EXPECT_NE(run.view()->pageText().find("Alice 98,000"), std::string::npos);
}

TEST(WebWindow, AWindowThatWillNotOpenHandsTheParkedStepsBackAtOnce) {
    // The upload with messages fails (nothing listens): the leaderboard never opens.
    MenuRun run(R"({"serverBase": "http://127.0.0.1:)" + std::to_string(Server::refusedPort()) + R"("})");
    int parked = 0;
    ASSERT_NE(run.openMenu(), nullptr);
    run.parkSteps(parked);
    ASSERT_TRUE(run.harness().tapText("View Leaderboards"));
    auto start = std::chrono::steady_clock::now();
    while (parked == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
        run.harness().frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(parked, 1);
    EXPECT_FALSE(run.game().get<vm::WebWindow>().isOpen());
    EXPECT_TRUE(run.harness().findByText("Error, please try again later"));
}

} // namespace
} // namespace vmtest
