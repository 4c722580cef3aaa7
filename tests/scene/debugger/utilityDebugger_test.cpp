// The debugger as a tester meets it: opened from the menu in debug mode, its listings of the stores and
// the configuration, the resets that delete a save file and end the app, the ads panel while no ad
// module answers and while one does, the print lines and Clear, and nothing of the deployment settings
// on any page.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/services/Device.h"
#include "engine/ui/Alerts.h"
#include "game/configs/configMain.h"
#include "game/configs/deploymentSettings.h"
#include "game/devtools/printLog.h"
#include "game/devtools/utilityDebugger.h"
#include "game/store/storeTable.h"
#include "game/store/storeTournament.h"
#include "scene/menu/menuFixture.h"

namespace vmtest {
namespace {

using namespace vm;
using Texts = std::vector<std::string>;

// Every deployment setting set, to values that would be seen if any page showed one.
constexpr const char* kSecretSettings = R"({
    "serverBase": "http://127.0.0.1:1/srvQz81",
    "analytics": {"gameKey": "0123456789abcdef0123456789abcdef", "secretKey": "fedcba9876543210fedcba9876543210fedcba98"},
    "debugUserNames": {"A": "PlayerQ7x2kA", "B": "PlayerQ7x2kB"},
    "socialPageUrl": "https://social.example/pageXy7",
    "storePageUrl": "https://store.example/makerWq3",
    "adAccounts": {"kestrel": {"android": {"admob": {"inter": "ca-app-pub-kx91/inter77"}}}}
})";

// Menu fixture with the debug flag on, used by the tests here that need a running game. Pages read
// the game's stores, configuration and print lines, so a test fills those through the run first
// and then calls open().
class DebuggerRun : public MenuRun {
  public:
    // The flag is set in the constructor so that it is in place before any test opens the menu.
    // The settings text is handed on to the base run, which lets one test start the game with its
    // own values.
    explicit DebuggerRun(std::string settings = kSettings) : MenuRun(std::move(settings)) {
        game().vars().set("isDebug", true);
    }

    // Goes the way a tester goes, by tapping the menu entry, and gives the time needed for the
    // overlay to come up. Returns null when the menu does not open or has no such entry, so
    // callers assert on the result before using it.
    UtilityDebugger* open() {
        if (!openMenu() || !harness().tapText("Debugger")) return nullptr;
        harness().advance(100);
        return overlay<UtilityDebugger>();
    }
    // Matches a whole line, not a part of one: "Reset" is not found by the presence of "Reset T".
    bool has(const Texts& texts, const std::string& text) {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    // Filters the recorded events by intent and keeps their order. The result is a fresh copy of
    // everything recorded so far, so a test that wants only new events compares sizes before and
    // after.
    std::vector<Sent> adsSent(const std::string& intent) {
        std::vector<Sent> out;
        for (const Sent& s : sent)
            if (s.name == "adListener" && s.intent == intent) out.push_back(s);
        return out;
    }
};

TEST(UtilityDebugger, OpensFromTheMenuOnTheStorePageAndHandsTheParkedStepsBackWhenItCloses) {
    DebuggerRun run;
    ASSERT_NE(run.openMenu(), nullptr);
    int calls = 0;
    // Parked before the debugger opens: the counter must still be 0 while the overlay is up and
    // reach exactly 1 once it has closed.
    run.parkSteps(calls);
    ASSERT_TRUE(run.harness().tapText("Debugger"));
    run.harness().advance(100);
    UtilityDebugger* d = run.overlay<UtilityDebugger>();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->shownPage(), UtilityDebugger::kStorePage);
    EXPECT_TRUE(d->page(UtilityDebugger::kStorePage)->isVisible());
    EXPECT_FALSE(d->page(UtilityDebugger::kConfigPage)->isVisible());
    ASSERT_EQ(run.adsSent("hide").size(), 1u) << "the banner goes while the debugger is up";
    EXPECT_EQ(run.adsSent("hide")[0].params.get("adType").str(), "banner");
    EXPECT_EQ(calls, 0);

    // A tab shows its page only; the back key closes with a fade, and the parked steps go on once.
    ASSERT_TRUE(run.harness().tapText("Config"));
    EXPECT_EQ(d->shownPage(), UtilityDebugger::kConfigPage);
    EXPECT_FALSE(d->page(UtilityDebugger::kStorePage)->isVisible());
    EXPECT_TRUE(run.harness().key("back"));
    // The overlay is gone only after its fade, so time is moved past kFadeMs before its name and
    // the counter are checked.
    run.harness().advance(UtilityDebugger::kFadeMs + 100);
    EXPECT_EQ(run.engine().scenes().overlayName(), "");
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(run.harness().key("back")) << "the key is let go with the overlay";
}

TEST(UtilityDebugger, StoreListingHasTheTimerNotesAndGoesOneLevelDeep) {
    // The clock is passed in as a fixed number, so the time notes come out the same on each run.
    const int64_t now = 1'800'000'000;
    // The ordered kind of JSON keeps the order of insertion, which the comparison below relies on.
    // "stats" becomes an object because its elements are pairs that start with a string, while
    // "list" starts with a number and stays an array.
    nlohmann::ordered_json store = {
        {"bonusTimer", now + 5400},
        {"doubleCredits", now - 10},
        {"vunglePopupTimer", now + 90},
        {"bonusWaitTime", now - 1800},
        {"username", "Ana"},
        {"tutorial", true},
        {"stats", {{"spins", 12}, {"deep", {{"a", {{"b", 1}}}}}}},
        {"bonuses", {{"doubleCredits", now + 600}}},
        {"videoPopupTimer", now},
        {"list", {4, "x"}},
    };
    // Hours are the difference over 3600 and may go below zero: 5400 gives 1.50 and -1800 gives
    // -0.50. Minutes are the difference over 60 (90 gives 1.50), but a time that is past or equal
    // to now reads plain 0. The note also applies inside "bonuses", where 600 gives 10.00. Array
    // entries count from 1, and a record below the first level is written as compact JSON. The
    // flag is true only on the line whose value is the boolean true.
    const std::vector<DebuggerLine> want{
        {"bonusTimer:  1800005400 (1.50 Hours)", false},
        {"doubleCredits:  1799999990 (0 Minutes Remaining)", false},
        {"vunglePopupTimer:  1800000090 (1.50 Minutes Remaining)", false},
        {"bonusWaitTime:  1799998200 (-0.50 Hours)", false},
        {"username:  Ana", false},
        {"tutorial:  true", true},
        {"stats:", false},
        {"spins  :  12", false},
        {"deep  :  {\"a\":{\"b\":1}}", false},
        {"bonuses:", false},
        {"doubleCredits  :  1800000600 (10.00 Minutes Remaining)", false},
        {"videoPopupTimer:  1800000000 (0 Minutes Remaining)", false},
        {"list:", false},
        {"1  :  4", false},
        {"2  :  x", false},
    };
    EXPECT_EQ(UtilityDebugger::listStore(store, now), want);

    // The tournament store and the configuration list a record inside a record in turn.
    nlohmann::ordered_json nested = {{"t", {{"m1", {{"score", 5}, {"on", true}}}}}, {"version", 2}};
    // Here "m1" gets a heading of its own and its fields follow as lines, where listStore would
    // have written the whole record as text. The spacing tells the levels apart: "version:" at the
    // top, "score  :" further in.
    const std::vector<DebuggerLine> nestedWant{
        {"t:", false}, {"m1:", false}, {"score  :  5", false}, {"on  :  true", true}, {"version:  2", false}};
    EXPECT_EQ(UtilityDebugger::listNested(nested), nestedWant);
}

TEST(UtilityDebugger, EachPageListsWhatItShowsInAlternatingColours) {
    DebuggerRun run;
    run.store().store().setText({"username"}, "Listed Name");
    run.game().tournamentStore().tournaments()["vellamire"] = {{"rank", 3}};
    // Both planted values contain "configKey", so the single search over the config page further
    // down covers the two of them. The "analytics:" heading itself must still be listed.
    run.game().configMain().get("analytics")["game_key"] = "configKeyA1";
    run.game().configMain().get("analytics")["secret_key"] = "configKeyB2";
    UtilityDebugger* d = run.open();
    ASSERT_NE(d, nullptr);

    // The texts of a page can be read without selecting its tab, so this test never leaves the
    // store page.
    Texts store = d->pageTexts(UtilityDebugger::kStorePage);
    EXPECT_TRUE(run.has(store, "username:  Listed Name"));
    EXPECT_TRUE(run.has(store, "Reset"));
    Texts tournament = d->pageTexts(UtilityDebugger::kTournamentPage);
    EXPECT_TRUE(run.has(tournament, "vellamire:"));
    EXPECT_TRUE(run.has(tournament, "rank  :  3"));
    EXPECT_TRUE(run.has(tournament, "Reset T"));
    Texts config = d->pageTexts(UtilityDebugger::kConfigPage);
    for (const char* section : {"main:", "lobby:", "machine:", "tournaments:", "analytics:"})
        EXPECT_TRUE(run.has(config, section)) << section;
    EXPECT_TRUE(run.has(config, "trackInSimulator  :  false"));
    for (const std::string& t : config)
        EXPECT_EQ(t.find("configKey"), std::string::npos) << t;

    // Lines 70 units from the top, 22 apart; the first, third, ... light grey, the others white.
    const auto at = std::find(store.begin(), store.end(), "username:  Listed Name") - store.begin();
    // The search is by the text on screen, and it works because the store page is the one shown
    // after opening.
    auto* line = dynamic_cast<eng::Text*>(run.harness().findByText("username:  Listed Name"));
    ASSERT_NE(line, nullptr);
    // The index in the page's texts doubles as the row number, so the listing has to come before
    // any button in that list. Index 3, for example, belongs at 70 + 3 * 22 = 136.
    EXPECT_FLOAT_EQ(line->contentBounds().y,
                    UtilityDebugger::kLineTop + UtilityDebugger::kLineStep * static_cast<float>(at));
    // Rows count from 0, so the even ones are the grey ones, with a red part of 211 out of 255;
    // the odd ones have the full 1.0.
    EXPECT_NEAR(line->fill().color.r, at % 2 == 0 ? 211.0 / 255 : 1.0, 1e-3);
}

TEST(UtilityDebugger, ResetDeletesTheSaveFileThroughTheStoreAndEndsTheApp) {
    struct Case {
        const char* button;
        const char* title;
        const char* file;
        const char* choice;
    };
    const Case cases[] = {
        {"Reset", "Reset Store Table?", StoreTable::kFileName, "OK"},
        {"Reset T", "Reset Tourney Table?", StoreTournament::kFileName, "OK"},
        {"Reset", "Reset Store Table?", StoreTable::kFileName, "CANCEL"},
    };
    // Each case gets a new run, because an accepted reset leaves the app asking to close and the
    // stores no longer writing.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " " + c.choice);
        DebuggerRun run;
        // Both files are written first; otherwise the check that one is gone would hold without
        // any reset.
        run.store().save();
        run.game().tournamentStore().save();
        UtilityDebugger* d = run.open();
        ASSERT_NE(d, nullptr);
        // Only the shown page can be tapped, and the debugger opens on the store page. The
        // string_view makes this a comparison of characters, where two plain char pointers would
        // compare addresses.
        if (std::string_view(c.button) == "Reset T") d->selectTab(UtilityDebugger::kTournamentPage);
        ASSERT_TRUE(run.harness().tapText(c.button));
        eng::Alerts& alerts = run.engine().alerts();
        ASSERT_TRUE(alerts.isOpen());
        EXPECT_EQ(alerts.title(), c.title);
        EXPECT_EQ(alerts.message(), "This will cause the app to exit");
        EXPECT_EQ(alerts.buttons(), (Texts{"OK", "CANCEL"}));
        ASSERT_TRUE(alerts.choose(c.choice));
        // The choice is acted on within the next frames, so the file and the close request are
        // looked at only after them.
        run.harness().frames(2);

        const bool ok = std::string_view(c.choice) == "OK";
        // OK must both delete the file and ask the app to close; CANCEL must do neither.
        EXPECT_EQ(std::filesystem::exists(run.documents() / c.file), !ok);
        EXPECT_EQ(run.engine().device().closeRequested(), ok);
        if (!ok) continue;
        // On the way out nothing writes the file back.
        run.store().save();
        run.game().tournamentStore().save();
        EXPECT_FALSE(std::filesystem::exists(run.documents() / c.file));
    }
}

TEST(UtilityDebugger, AFailedDeleteSaysSoAndTheAppGoesOn) {
    DebuggerRun run;
    run.store().save();
    UtilityDebugger* d = run.open();
    ASSERT_NE(d, nullptr);
    // Deleted behind the game's back: the store's own remove finds nothing to delete.
    std::filesystem::remove(run.documents() / StoreTable::kFileName);
    ASSERT_TRUE(run.harness().tapText("Reset"));
    ASSERT_TRUE(run.engine().alerts().choose("OK"));
    run.harness().frames(2);
    // The close request depends on the delete having worked. After a failure the tester gets a log
    // line and a second alert in place of the question.
    EXPECT_FALSE(run.engine().device().closeRequested());
    EXPECT_TRUE(run.logged("could not be deleted; the app goes on"));
    EXPECT_EQ(run.engine().alerts().title(), "Reset failed");
}

TEST(UtilityDebugger, AdsPageWithoutAnAdModuleReadsNotAvailableAndItsButtonsStillSend) {
    DebuggerRun run;
    UtilityDebugger* d = run.open();
    ASSERT_NE(d, nullptr);
    Texts ads = d->pageTexts(UtilityDebugger::kAdsPage);
    // Networks come in a fixed order, each with its status lines before its buttons. Comparing the
    // whole list also catches an extra, missing or moved line. With no answer about the system,
    // the last line reads android.
    const Texts want{"admob",
                     "inter status: not available",
                     "Show admob banner",
                     "Show admob inter",
                     "vungle",
                     "video status: not available",
                     "Show vungle video",
                     "chartboost",
                     "inter status: not available",
                     "Show chartboost inter",
                     "Show chartboost video",
                     "facebook",
                     "banner status: not available",
                     "inter status: not available",
                     "Show facebook banner",
                     "Show facebook inter",
                     "applovin",
                     "inter status: not available",
                     "Show applovin inter",
                     "Hide All Banners",
                     "System: android"};
    EXPECT_EQ(ads, want);

    d->selectTab(UtilityDebugger::kAdsPage);
    // Opening the debugger has already sent a hide for the banner, so the button is measured
    // against this count and not against zero.
    const size_t hides = run.adsSent("hide").size();
    ASSERT_TRUE(run.harness().tapText("Show vungle video"));
    ASSERT_EQ(run.adsSent("show").size(), 1u);
    // Taken as a copy, since the list it comes from is a temporary that ends with this statement.
    const Value p = run.adsSent("show")[0].params;
    EXPECT_EQ(p.get("adType").str(), "video");
    EXPECT_EQ(p.get("company").str(), "vungle");
    EXPECT_TRUE(p.get("isAdDebug").asBool());
    ASSERT_TRUE(run.harness().tapText("Hide All Banners"));
    EXPECT_EQ(run.adsSent("hide").size(), hides + 1);
    EXPECT_EQ(run.adsSent("hide").back().params.get("adType").str(), "banner");
}

TEST(UtilityDebugger, AdsPageShowsTheAnswersOfTheMomentItOpened) {
    DebuggerRun run;
    bool ready = true;
    // Stands in for an ad module. It answers only the "status" intent: plain text for the system,
    // a record keyed by ad type for a network. Chartboost answers with the words "true" and
    // "false" instead of booleans, and its line must read the same as the others.
    run.game().bus().listen("adListener", [&ready](const Event& e) {
        if (e.intent != "status") return Value();
        if (e.params.get("adType").str() == "system") return Value("ios");
        const std::string company = e.params.get("company").str();
        if (company == "facebook") return Value::record({{"banner", ready}, {"inter", false}});
        if (company == "chartboost") return Value::record({{"inter", ready ? "true" : "false"}});
        return Value::record({{company == "vungle" ? "video" : "inter", ready}});
    });
    UtilityDebugger* d = run.open();
    ASSERT_NE(d, nullptr);
    // The answers change only after the page was built. The lines below must still read true,
    // which shows that the page does not ask again while it is open.
    ready = false;
    run.harness().advance(500);
    Texts ads = d->pageTexts(UtilityDebugger::kAdsPage);
    for (const char* line :
         {"video status: true", "banner status: true", "inter status: false", "System: ios"})
        EXPECT_TRUE(run.has(ads, line)) << line;
    // Facebook answers false for inter and vungle answers only for video, which leaves three
    // networks.
    EXPECT_EQ(std::count(ads.begin(), ads.end(), "inter status: true"), 3) << "admob, chartboost, applovin";
}

TEST(UtilityDebugger, PrintPageShowsTheKeptLinesAndClearEmptiesThemAndCloses) {
    DebuggerRun run;
    // Lines printed while the run was being set up would otherwise appear on the page.
    run.game().printLog().clearPrints();
    UtilityDebugger* d = run.open();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->pageTexts(UtilityDebugger::kPrintPage), (Texts{"Clear"})) << "no lines: the button alone";
    d->close();
    run.harness().advance(UtilityDebugger::kFadeMs + 100);

    run.game().print({"first line"});
    run.game().print({"second line"});
    // The pointer is fetched again because the earlier overlay has closed; the old one must not be
    // used past that point.
    d = run.open();
    ASSERT_NE(d, nullptr);
    Texts prints = d->pageTexts(UtilityDebugger::kPrintPage);
    // The two printed lines and the button make three; more is allowed.
    ASSERT_GE(prints.size(), 3u);
    // Newest first, as the log keeps them (the menu's own lines may come between).
    auto at = [&](const char* text) {
        // Looks for a part of the line, so whatever else the log puts around the text does not
        // matter.
        return std::find_if(prints.begin(), prints.end(),
                            [&](const std::string& p) { return p.find(text) != std::string::npos; });
    };
    ASSERT_NE(at("second line"), prints.end());
    EXPECT_LT(at("second line"), at("first line"));
    d->selectTab(UtilityDebugger::kPrintPage);
    ASSERT_TRUE(run.harness().tapText("Clear"));
    run.harness().advance(UtilityDebugger::kFadeMs + 100);
    EXPECT_EQ(run.engine().scenes().overlayName(), "");
    for (const std::string& line : run.game().printLog().getPrintStatements())
        EXPECT_EQ(line.find("first line"), std::string::npos) << line;
}

TEST(UtilityDebugger, NoPageShowsAnyDeploymentSetting) {
    DebuggerRun run(kSecretSettings);
    // The values find their way into what the pages list: the reserved user name into the store, the
    // server's address into the print lines, an ad id into the configuration.
    run.store().store().setText({"username"}, "PlayerQ7x2kA");
    run.game().print({"GET http://127.0.0.1:1/srvQz81/get/x"});
    run.game().configMain().get("machine")["note"] = "id ca-app-pub-kx91/inter77 here";
    run.game().tournamentStore().data()["link"] = "https://social.example/pageXy7";
    UtilityDebugger* d = run.open();
    ASSERT_NE(d, nullptr);
    const DeploymentSettings& s = run.game().settings();
    const Texts secrets{s.serverBase(), s.analyticsGameKey(), s.analyticsSecretKey(), s.debugUserA(),
                        s.debugUserB(), s.socialPageUrl(),    s.storePageUrl(),       "ca-app-pub-kx91"};
    // An empty value would be found at position 0 of any text, so the search below would mean
    // nothing for it. This also shows that the settings were really read.
    for (const std::string& secret : secrets)
        ASSERT_FALSE(secret.empty());
    bool hiddenSeen = false;
    for (const char* page :
         {UtilityDebugger::kStorePage, UtilityDebugger::kTournamentPage, UtilityDebugger::kConfigPage,
          UtilityDebugger::kAdsPage, UtilityDebugger::kPrintPage})
        for (const std::string& text : d->pageTexts(page)) {
            // Proves that the planted values reached the pages and were replaced. Without it the
            // test could pass just because none of them was listed.
            hiddenSeen |= text.find("(hidden)") != std::string::npos;
            for (const std::string& secret : secrets)
                EXPECT_EQ(text.find(secret), std::string::npos) << page << ": " << text;
        }
    EXPECT_TRUE(hiddenSeen);
}

TEST(UtilityDebugger, AHugeOrDeeplyNestedRecordListsCapped) {
    nlohmann::ordered_json big = nlohmann::ordered_json::object();
    // Many long values press on the line cap and the length cap at once.
    for (int i = 0; i < 2000; ++i)
        big["k" + std::to_string(i)] = std::string(1000, 'v');
    // Built from the inside out: each turn wraps the last result in a new record, giving 200
    // levels around the number 1.
    nlohmann::ordered_json deep = 1;
    for (int i = 0; i < 200; ++i)
        deep = nlohmann::ordered_json{{"d", deep}};
    big["deep"] = deep;
    big["wide"] = nlohmann::ordered_json::array();
    for (int i = 0; i < 5000; ++i)
        big["wide"].push_back(i);

    for (const auto& lines : {UtilityDebugger::listStore(big, 0), UtilityDebugger::listNested(big)}) {
        // The cap counts listed lines only; the one extra is the closing note, which starts with
        // "... ".
        ASSERT_EQ(lines.size(), UtilityDebugger::kMaxLines + 1);
        EXPECT_EQ(lines.back().text.rfind("... ", 0), 0u) << lines.back().text;
        for (const DebuggerLine& l : lines)
            EXPECT_LE(l.text.size(), UtilityDebugger::kMaxValueChars * 2 + 3);
    }
    // Nesting past the depth limit is one line of text, not a line per level.
    const auto nested = UtilityDebugger::listNested({{"deep", deep}});
    // The 200 levels give one line for each permitted level and then a last one that holds the
    // rest as text, which is why it starts with a brace after the key.
    EXPECT_EQ(nested.size(), static_cast<size_t>(UtilityDebugger::kMaxDepth) + 1);
    EXPECT_EQ(nested.back().text.rfind("d  :  {", 0), 0u);

    // A multi-byte letter at the cut is kept whole.
    const auto cut =
        UtilityDebugger::listStore({{"n", std::string(UtilityDebugger::kMaxValueChars - 1, 'a') + "é"}}, 0);
    ASSERT_EQ(cut.size(), 1u);
    // In UTF-8 the last letter takes two bytes, so the value is one byte over the limit and the
    // limit falls in the middle of the letter. The letter is dropped entirely, leaving
    // kMaxValueChars - 1 letters before the dots. The key and its colon do not count towards the
    // limit.
    EXPECT_EQ(cut[0].text, "n:  " + std::string(UtilityDebugger::kMaxValueChars - 1, 'a') + "...");

    // In the game the store page opens with the cap and a log line.
    DebuggerRun run;
    run.store().store().set({"huge"}, big);
    UtilityDebugger* d = run.open();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(run.logged("debugger: a listing was cut to"));
    // At most the capped lines, the closing note and the Reset button.
    EXPECT_LE(d->pageTexts(UtilityDebugger::kStorePage).size(), UtilityDebugger::kMaxLines + 2);
}

} // namespace
} // namespace vmtest
