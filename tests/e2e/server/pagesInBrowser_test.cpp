// The leaderboard and support pages in a real browser (headless Chromium, where it is installed):
// names show as text, and the support form, submitted by the browser, reaches the operator.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "e2e/server/serverFixture.h"
#include "support/readFile.h"

namespace vmtest {
namespace {

namespace fs = std::filesystem;

const fs::path kChromium = "/usr/bin/chromium";

// The document as the browser has it once the page (and any navigation it starts) has settled.
std::string browserDom(const fs::path& dir, const std::string& url) {
    std::string cmd = "timeout 90 '" + kChromium.string() + "' --headless --no-sandbox --disable-gpu " +
                      "--user-data-dir='" + (dir / "profile").string() +
                      "' --virtual-time-budget=5000 --dump-dom '" + url + "' >'" +
                      (dir / "dom.html").string() + "' 2>>'" + (dir / "chromium.log").string() + "'";
    if (std::system(cmd.c_str()) != 0) return {};
    return readFile(dir / "dom.html");
}

TEST(PagesInBrowser, NamesShowAsTextAndTheSupportFormReachesTheOperator) {
    if (!fs::exists(kChromium)) GTEST_SKIP() << "no " << kChromium << " (scripts/setup installs chromium)";
    TestServer server;
    ASSERT_EQ(server.post("/post/vellamire/score/", scoreForm(900, "<img src=x>", "{}", "a")).status, 200);
    ASSERT_EQ(server.post("/post/vellamire/score/", scoreForm(800, "<script>x", "{}", "b")).status, 200);
    ASSERT_EQ(server.post("/post/vellamire/score/", scoreForm(700, "Ann & Co", "{}", "me")).status, 200);

    std::string board =
        browserDom(server.folder(), server.base() + "/get/vellamire/webviewleaderboard/alltime/700/me");
    ASSERT_FALSE(board.empty()) << readFile(server.folder() / "chromium.log");
    EXPECT_NE(board.find("<td>&lt;img src=x&gt;</td>"), std::string::npos) << board;
    EXPECT_NE(board.find("<td>&lt;script&gt;x</td>"), std::string::npos) << board;
    EXPECT_EQ(board.find("<img"), std::string::npos);
    EXPECT_EQ(board.find("<script"), std::string::npos);
    EXPECT_NE(board.find("Your rank: #3 with 700 coins"), std::string::npos);

    // The server's own support page, with a line that fills the fields and submits its form.
    std::string page = server.get("/get/vellamire/webviewsupport/me/", "").body;
    ASSERT_NE(page.find("<head>"), std::string::npos);
    page.replace(page.find("<head>"), 6, "<head><base href=\"" + server.base() + "/\">");
    page.replace(page.rfind("</body>"), 7,
                 "<script>document.querySelector('textarea').value = 'My coins <b>vanished</b>';"
                 "document.querySelector('input[name=contact]').value = 'me@example.org';"
                 "document.forms[0].submit();</script></body>");
    std::ofstream(server.folder() / "support.html") << page;
    std::string after = browserDom(server.folder(), "file://" + (server.folder() / "support.html").string());
    EXPECT_NE(after.find("Thank you, your message was sent."), std::string::npos) << after;
    auto messages = server.storage().messages(5);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].player, "me");
    EXPECT_EQ(messages[0].contact, "me@example.org");
    EXPECT_EQ(messages[0].text, "My coins <b>vanished</b>");
}

} // namespace
} // namespace vmtest
