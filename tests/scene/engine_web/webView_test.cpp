// The web view on a headless engine against a real local HTTP server: pages laid out and drawn with the
// engine's fonts, links and forms, scrolling, and the pages and pictures that must not break it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Log.h"
#include "engine/display/Stage.h"
#include "engine/input/Input.h"
#include "engine/platform/Backend.h"
#include "engine/services/Http.h"
#include "engine/testing/Harness.h"
#include "engine/web/WebView.h"
#include "support/localHttpServer.h"

namespace vmtest {
namespace {

using namespace eng;
using Server = LocalHttpServer;

// Loads pages into a 600 x 400 web view, from a local HTTP server or as text given to setHtml(),
// and checks what was laid out, drawn and sent. Answers arrive while frames run, so after a load
// the tests wait in settle() before they look at the state, the text, the pixels or the server's
// list of requests. The view fills the stage's top-left corner, so boxes reported by the view can
// be tapped as they are. The fixture gathers log warnings and the requests put to the navigation
// hook, and its allow flag decides whether those go ahead.
constexpr const char* kBoard = R"(<html><head><style>
  body { background-color: #ffffff; margin: 0; }
  td { padding: 4px 12px; }
  .me { background-color: #204080; color: #ffffff; }
</style></head><body>
<h1>All-time leaders</h1>
<table>
  <tr><th>Rank</th><th>Name</th><th>Score</th></tr>
  <tr><td>1</td><td>Alice</td><td>98,000</td></tr>
  <tr class="me"><td>2</td><td>Bobby</td><td>54,321</td></tr>
</table>
<p><a href="/week">This week</a> <a href="tallow:close">Close</a> <a href="https://elsewhere.example/x">Out</a></p>
</body></html>)";

// The hidden input is the first field and takes index 0, so the subject is field 1. Fields are
// sent in the order they stand here.
constexpr const char* kForm = R"(<html><body style="margin: 0">
<form action="/send" method="post">
  <input type="hidden" name="user" value="device 7">
  <div><input type="text" name="subject" placeholder="Subject"></div>
  <div><textarea name="message">Hi</textarea></div>
  <div><input type="submit" name="go" value="Send"></div>
</form></body></html>)";

// The view on a harness: 600 x 400 at the top-left corner of the stage, every warning kept.
struct WebViewTest : ::testing::Test {
    Harness harness;
    // Owned by the harness's scene layer; this pointer is good only while the harness lives.
    WebView* view = nullptr;
    std::vector<std::string> warnings;
    std::vector<WebRequest> asked;
    // The hook's answer: false refuses the request after it has been recorded.
    bool allow = true;

    WebViewTest() {
        Log::setSink([this](LogLevel level, std::string_view line) {
            // The line is a view of the logger's text, so a string copy is kept.
            if (level >= LogLevel::Warning) warnings.emplace_back(line);
        });
        Engine& e = harness.engine();
        view = &e.stage().sceneLayer().add<WebView>(e.input(), e.http(), 600, 400);
        view->setAnchor(0, 0);
        view->setNavigationHook([this](const WebRequest& r) {
            asked.push_back(r);
            return allow;
        });
    }
    // The sink is global and captures this fixture. It is taken off before the members are
    // destroyed, so a line logged while the harness shuts down cannot reach a list that is gone.
    ~WebViewTest() override { Log::setSink({}); }

    // Runs frames (with real time passing for the server's thread) until the view is no longer loading.
    bool settle(int ms = 5000) {
        // The limit is in real time, since the server's thread does not follow the harness's
        // frames.
        auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(ms)) {
            harness.frames(1);
            // Both conditions are needed: the page can be loaded while its pictures are still
            // under way.
            if (view->state() != WebState::Loading && harness.engine().http().pending() == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    bool loaded(const std::string& url) {
        view->load(url);
        // settle() also succeeds for a page that failed, so the state has to be checked as well.
        return settle() && view->state() == WebState::Loaded;
    }
    PixelBuffer screen() {
        // The picture goes through a PNG file that each call overwrites. Tests that drop the
        // result call this to have the view drawn, so that drawn() has texts and boxes to report.
        auto file = harness.documents() / "shot.png";
        EXPECT_TRUE(harness.engine().saveScreenshot(file));
        return loadPng(file);
    }
    bool warned(std::string_view text) const {
        // An empty text would match whatever warning there is, so callers need to pass a real
        // piece of the line.
        return std::any_of(warnings.begin(), warnings.end(),
                           [&](const std::string& w) { return w.find(text) != std::string::npos; });
    }
    bool drew(const std::string& text) const { return view->drawn(text) != nullptr; }
    WebView::FieldInfo field(const std::string& name) {
        for (auto& f : view->fields())
            if (f.name == name) return f;
        // This records a failure without leaving the test, so an empty field goes back and the
        // caller runs on.
        ADD_FAILURE() << "no field " << name;
        return {};
    }
    void tapInView(Box b) { harness.tap(b.x + b.w / 2, b.y + b.h / 2); }
};

// Dark means all three channels are below 90. Black text passes, while the blue row (32, 64, 128)
// does not, because of its last channel. The area must lie within the picture.
int darkPixels(const PixelBuffer& px, Box area) {
    int n = 0;
    for (int y = int(area.y); y < int(area.y + area.h); ++y)
        for (int x = int(area.x); x < int(area.x + area.w); ++x) {
            auto p = px.at(x, y);
            n += p.r < 90 && p.g < 90 && p.b < 90;
        }
    return n;
}

TEST_F(WebViewTest, ALeaderboardPageIsLaidOutAndItsTextDrawnInTheView) {
    Server server;
    server.on("/board", Server::Response{200, {{"Content-Type", "text/html"}}, kBoard});
    ASSERT_TRUE(loaded(server.url("/board")));
    // Cells and rows are joined by single spaces, so two table rows read as one run of text.
    EXPECT_NE(view->pageText().find("1 Alice 98,000 2 Bobby 54,321"), std::string::npos) << view->pageText();

    PixelBuffer px = screen();
    for (const char* t : {"All-time", "leaders", "Alice", "98,000", "Bobby", "54,321", "This", "Close"})
        EXPECT_TRUE(drew(t)) << t;
    // Black text on the white page inside the view, and the player's own row in its dark blue.
    EXPECT_GT(darkPixels(px, {0, 0, 600, 60}), 200) << "the heading";
    EXPECT_GT(darkPixels(px, {0, 60, 600, 80}), 100) << "the table";
    EXPECT_EQ(darkPixels(px, {0, 300, 600, 100}), 0) << "nothing below the page";
    int blue = 0;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 600; ++x) {
            auto p = px.at(x, y);
            // The row's #204080 is (32, 64, 128), inside all of these limits; the white page and
            // the white text are not.
            blue += p.r < 50 && p.g > 50 && p.g < 80 && p.b > 110 && p.b < 150;
        }
    EXPECT_GT(blue, 500) << "the background of the player's row";
}

TEST_F(WebViewTest, LinksAreResolvedAndAskedForBeforeTheyLoad) {
    Server server;
    server.on("/board", Server::Response{200, {}, kBoard});
    server.on("/week", Server::Response{200, {}, "<p>Weekly board</p>"});
    ASSERT_TRUE(loaded(server.url("/board")));
    // Links are tapped through the boxes of drawn text, so the page has to be drawn first.
    screen();

    // A tap on a link's text, as a player's finger; the hook hears what the page asked for.
    auto tapLink = [&](const std::string& text, bool follow = false) {
        asked.clear();
        // With follow off the hook refuses, so the same page stays up for the next link.
        allow = follow;
        const WebView::DrawnText* d = view->drawn(text);
        // ASSERT macros cannot be used in a lambda that returns a value. The reason comes back as
        // text instead and shows up in the failed comparison.
        if (!d) return std::string("no text ") + text;
        tapInView(d->box);
        // Exactly one request counts; none, or two for one tap, both give the fallback text.
        return asked.size() == 1 ? asked[0].url : std::string("nothing asked");
    };
    EXPECT_EQ(tapLink("Close"), "tallow:close") << "the close address reaches the hook as written";
    EXPECT_EQ(tapLink("Out"), "https://elsewhere.example/x");
    EXPECT_EQ(tapLink("This"), server.url("/week")) << "a relative link resolves against the page";
    asked.clear();
    tapInView(view->drawn("Alice")->box);
    EXPECT_TRUE(asked.empty()) << "text that is no link";
    EXPECT_EQ(view->url(), server.url("/board")) << "refused links leave the page";
    // Only the page itself was fetched: the refused links never reached the server.
    EXPECT_EQ(server.requestCount(), 1u);

    // The second word of "This week" has its own box and must lead to the same address as the
    // first.
    ASSERT_EQ(tapLink("week", true), server.url("/week"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(view->state(), WebState::Loaded);
    EXPECT_EQ(view->pageText(), "Weekly board");
}

TEST_F(WebViewTest, TheFormPostsWhatWasTypedWithTheMouseAndKeyboard) {
    Server server;
    server.on("/support", Server::Response{200, {}, kForm});
    server.on("/send", Server::Response{200, {}, "<p>Thank you</p>"});
    ASSERT_TRUE(loaded(server.url("/support")));
    // Field boxes come from the layout, and nothing has been drawn yet that would have needed one.
    ASSERT_TRUE(view->layout());

    tapInView(field("subject").box);
    EXPECT_EQ(view->focusedField(), 1);
    EXPECT_TRUE(harness.type("Coins & more"));
    // Takes the final e off again, so that a two-byte letter replaces it: "Coins & moré".
    harness.key("deleteBack");
    harness.type("é");
    tapInView(field("message").box);
    // Typing goes on after the text already there, which gives "Hi there".
    harness.type(" there");
    harness.key("enter"); // a new line in the text area, not a submit
    harness.type("Bye");
    screen();
    EXPECT_TRUE(drew("Coins & moré"));
    // Still only the fetch of the form, so Enter in the text area sent nothing.
    EXPECT_EQ(server.requestCount(), 1u);

    tapInView(field("go").box);
    ASSERT_TRUE(settle());
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].method, "POST");
    EXPECT_EQ(seen[1].path, "/send");
    EXPECT_EQ(seen[1].header("content-type"), "application/x-www-form-urlencoded");
    // Spaces become +, the & becomes %26, é its two UTF-8 bytes %C3%A9 and the new line %0A. The
    // hidden field goes along, and so does the pressed button.
    EXPECT_EQ(seen[1].body, "user=device+7&subject=Coins+%26+mor%C3%A9&message=Hi+there%0ABye&go=Send");
    // The hook heard the form's request but not the load() made by the test itself.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].method, "POST");
    EXPECT_EQ(view->pageText(), "Thank you");
    EXPECT_EQ(view->focusedField(), -1);
    EXPECT_FALSE(harness.engine().input().hasTextTarget()) << "the keyboard left with the form";
}

TEST_F(WebViewTest, EnterInATextInputSendsAGetFormInItsAddress) {
    Server server;
    server.on("/find", Server::Response{200, {}, "<p>found</p>"});
    // The second argument is only the base for relative addresses; /page is never fetched, as the
    // single request below shows.
    view->setHtml(R"(<form action="find?old=1"><input name="q" maxlength="4"></form>)", server.url("/page"));
    ASSERT_TRUE(view->layout());
    tapInView(field("q").box);
    harness.type("a b+cdef"); // kept to four letters
    harness.key("enter");
    ASSERT_TRUE(settle());
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests()[0].method, "GET");
    // The form's query replaces the action's old=1. The field kept "a b+", whose space becomes +
    // and whose own plus becomes %2B.
    EXPECT_EQ(server.requests()[0].query, "q=a+b%2B");
}

TEST_F(WebViewTest, ADragScrollsALongPageWithinItsLength) {
    std::string rows;
    for (int i = 1; i <= 100; ++i)
        rows += "<tr><td>" + std::to_string(i) + "</td><td>Player " + std::to_string(i) + "</td></tr>";
    view->setHtml("<table>" + rows + "</table>", "http://127.0.0.1/");
    float height = view->pageHeight();
    ASSERT_GT(height, 1000);
    harness.drag({300, 350}, {300, 50}, 200);
    // The finger moved up by 300 and the page follows it, give or take 12.
    EXPECT_NEAR(view->scrollY(), 300, 12);
    // Moving down by 340 is more than was scrolled, so the view has to stop at 0.
    harness.drag({300, 50}, {300, 390}, 100);
    EXPECT_EQ(view->scrollY(), 0) << "not above the top";
    view->scrollTo(1e9);
    // The furthest scroll puts the page's last line at the view's lower edge: page height less the
    // view's 400.
    EXPECT_EQ(view->scrollY(), height - 400) << "not past the bottom";
    // Drawn again at the new scroll position before asking which texts are visible.
    screen();
    EXPECT_TRUE(drew("100"));
    EXPECT_FALSE(drew("Player 1")) << "rows scrolled out are not drawn";
}

TEST_F(WebViewTest, PagesThatCannotBeShownFailWithALogLineAndNothingBreaks) {
    Server server;
    server.on("/broken", Server::Response{500, {}, "<p>Internal error</p>"});
    view->load(server.url("/broken"));
    // load() returns at once; the answer is taken in by the frames that settle() runs.
    EXPECT_EQ(view->state(), WebState::Loading);
    ASSERT_TRUE(settle());
    EXPECT_EQ(view->state(), WebState::Failed);
    EXPECT_NE(view->failure().find("500"), std::string::npos);
    EXPECT_TRUE(warned("answered 500"));
    EXPECT_EQ(view->pageText(), "") << "the error page is not shown";

    // A connection that is refused must end in Failed just like an error answer.
    const std::string refused = "http://127.0.0.1:" + std::to_string(Server::refusedPort()) + "/x";
    view->load(refused);
    ASSERT_TRUE(settle());
    EXPECT_EQ(view->state(), WebState::Failed);
    // Emptied so that the 2 below stands for one load and one reload.
    server.clearRequests();
    view->load(server.url("/broken"));
    ASSERT_TRUE(settle());
    view->reload();
    ASSERT_TRUE(settle());
    EXPECT_EQ(server.requestCount(), 2u) << "the retry asks again";

    // Over the HTTP client's cap on answers: stopped on the way, never laid out.
    server.on("/huge",
              Server::Response{200, {}, "<p>" + std::string(Http::kDefaultMaxResponseBytes + 10, 'x')});
    view->load(server.url("/huge"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(view->state(), WebState::Failed);
    EXPECT_EQ(view->failure(), "The page is too big to show.");
    EXPECT_TRUE(warned("\"huge\" is too big"));

    view->load("file:///etc/passwd");
    // Read without settle(): an address of another kind fails within load() itself.
    EXPECT_EQ(view->state(), WebState::Failed);
    EXPECT_TRUE(warned("only http and https pages load here"));

    // An empty warning means that the log is not checked for that case.
    struct Case {
        const char* label;
        std::string html;
        WebState state;
        const char* warning;
    };
    // The first page is over the cap by just its 7 bytes of tags, and the nested one opens 40,000
    // elements without closing any. The zero byte page passes its length, 19, because a string
    // built from the bare literal would end at the zero.
    const Case cases[] = {
        {"huge", "<p>" + std::string(WebView::kMaxPageBytes, 'x') + "</p>", WebState::Failed,
         "more than the"},
        {"stray brackets", std::string(5000, '<'), WebState::Loaded, ""},
        {"nested",
         [] {
             std::string s;
             for (int i = 0; i < 20000; ++i)
                 s += "<div><span>";
             return s;
         }(),
         WebState::Failed, "nests its elements"},
        {"malformed", "<table><tr><td>cell<p>para</b></i><div>unclosed <a href='x'>link", WebState::Loaded,
         ""},
        {"zero byte", std::string("<p>before\0after</p>", 19), WebState::Loaded, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Cleared for each case, or a warning from an earlier page could satisfy this one.
        warnings.clear();
        view->setHtml(c.html, server.url("/"));
        // setHtml() needs no network, so the state is final when it returns.
        EXPECT_EQ(view->state(), c.state);
        if (*c.warning) {
            EXPECT_TRUE(warned(c.warning));
        }
        screen(); // drawing whatever is there does not crash
    }
    view->setHtml("<table><tr><td>cell<p>para</b></i><div>unclosed", server.url("/"));
    // Closing tags that match nothing are dropped, while the text around them is kept in order.
    EXPECT_EQ(view->pageText(), "cell para unclosed");
}

TEST_F(WebViewTest, PicturesComeInWhenTheyArriveAndOnesThatDoNotDecodeStayEmptyBoxes) {
    Server server;
    PixelBuffer red{8, 4, {}};
    // 8 x 4 makes 32 pixels of four bytes each.
    for (int i = 0; i < 32; ++i)
        red.rgba.insert(red.rgba.end(), {255, 0, 0, 255});
    auto file = harness.documents() / "red.png";
    ASSERT_TRUE(savePng(red, file));
    std::string png;
    {
        std::FILE* f = std::fopen(file.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        char buf[4096];
        // Appended by length, since PNG data contains zero bytes.
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
            png.append(buf, n);
        std::fclose(f);
    }
    server.on("/red.png", Server::Response{200, {{"Content-Type", "image/png"}}, png});
    server.on("/bad.png", Server::Response{200, {{"Content-Type", "image/png"}}, "not a picture at all"});
    server.on("/page", Server::Response{200, {}, R"(<body style="margin:0">
        <img src="red.png" width="80" height="40"><img src="/bad.png" width="80" height="40"><p>after</p></body>)"});
    // settle() waits until no request is pending, so both pictures have been answered by now.
    ASSERT_TRUE(loaded(server.url("/page")));
    PixelBuffer px = screen();
    // The middle of the first 80 x 40 box, which the 8 x 4 picture fills at ten times its size.
    EXPECT_EQ(px.at(40, 20), (PixelBuffer::Rgba{255, 0, 0, 255})) << "the picture, scaled to its box";
    // The second box starts at x 80, right beside the first, so its middle is at 120.
    auto empty = px.at(120, 20);
    EXPECT_FALSE(empty.r == 255 && empty.b == 255 && empty.g == 0) << "no magenta stand-in";
    EXPECT_TRUE(warned("\"bad.png\" does not decode"));
    EXPECT_TRUE(drew("after"));
}

} // namespace
} // namespace vmtest
