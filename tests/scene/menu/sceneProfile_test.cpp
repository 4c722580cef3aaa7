// The profile: the name kept to 15 bytes on a letter boundary, the avatar grid's pages and arrows,
// saving on close with the HUD showing the result, and stored avatars that name no picture.
#include <gtest/gtest.h>

#include "engine/ui/TextField.h"
#include "game/store/storeTable.h"
#include "menuFixture.h"

namespace vmtest {
namespace {

using vm::SceneProfile;

void typeName(MenuRun& run, vm::SceneProfile& profile, const std::string& text) {
    run.tapCentre(*profile.nameField());
    // Whatever the field holds goes first, one backspace a letter.
    while (!profile.nameText().empty())
        run.harness().key("backspace");
    ASSERT_TRUE(run.harness().type(text));
}

void closeProfile(MenuRun& run) {
    ASSERT_TRUE(run.harness().tapImage("hud/images/X.png"));
    run.harness().advance(300);
}

TEST(SceneProfile, TheNameIsKeptTo15BytesWithoutSplittingALetter) {
    struct Case {
        std::string typed;
        std::string kept;
    };
    const Case cases[] = {
        {"Abcdefghijklmnopqrst", "Abcdefghijklmno"}, // 20 plain letters
        {"ééééééééééé", "ééééééé"},                  // two bytes each: 7 fit, not 7 and a half
        {"日本語の名前です", "日本語の名"},          // three bytes each: 5 fill the 15
        {"Wren", "Wren"},
        {"", ""}, // an empty name is kept too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        MenuRun run;
        SceneProfile* profile = run.openProfile();
        ASSERT_NE(profile, nullptr);
        typeName(run, *profile, c.typed);
        EXPECT_EQ(profile->nameText(), c.kept);
        // Typed letter by letter the field stops at the same place.
        typeName(run, *profile, "");
        for (size_t i = 0; i < c.typed.size();) {
            size_t n = 1;
            while (i + n < c.typed.size() && (static_cast<unsigned char>(c.typed[i + n]) & 0xC0) == 0x80)
                ++n;
            ASSERT_TRUE(run.harness().type(c.typed.substr(i, n)));
            i += n;
        }
        EXPECT_EQ(profile->nameText(), c.kept);
        closeProfile(run);
        EXPECT_EQ(run.readStore(vm::StoreTable::kFileName)["username"], c.kept);
    }
}

TEST(SceneProfile, Avatar37OnPage3IsStoredAndShownByTheHud) {
    MenuRun run;
    int calls = 0;
    SceneProfile* profile = run.openProfile();
    ASSERT_NE(profile, nullptr);
    EXPECT_TRUE(run.menuOverlayFlag());
    run.parkSteps(calls);
    for (int i = 0; i < 2; ++i)
        run.tapCentre(*profile->nextArrow());
    EXPECT_EQ(profile->page(), 3);
    ASSERT_TRUE(run.harness().tapImage("hud/images/avatars/37.png"));
    EXPECT_EQ(profile->selected(), 37);
    EXPECT_EQ(run.harness().findByName("imgProfileAvatar")->sourcePath(), "hud/images/avatars/37.png");
    EXPECT_EQ(run.store().avatar(), "0") << "nothing is kept before the close";

    ASSERT_TRUE(run.harness().tapImage("hud/images/X.png"));
    run.harness().tap(1095, 60); // the same spot again while the screen slides away
    run.harness().advance(300);
    EXPECT_EQ(run.profile(), nullptr);
    EXPECT_EQ(run.readStore(vm::StoreTable::kFileName)["avatar"], "37");
    EXPECT_EQ(run.hud().element("imgAvatarSymbol")->sourcePath(), "hud/images/avatars/37.png");
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(run.menuOverlayFlag());

    // Opened again (once the steps have ended and the bar answers), it starts from what was stored.
    run.hudSend("enable");
    profile = run.openProfile();
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->selected(), 37);
    EXPECT_EQ(profile->page(), 1);

    // Put aside by another overlay, it takes the family's flag with it.
    run.game().registerScene("overlayNext", [](vm::Game&) { return std::make_unique<eng::Scene>(); });
    run.game().showOverlay("overlayNext");
    run.harness().frames(2);
    EXPECT_FALSE(run.menuOverlayFlag());
}

TEST(SceneProfile, EachPageShowsItsAvatarsAndOnlyTheArrowsThatLeadSomewhere) {
    MenuRun run;
    SceneProfile* profile = run.openProfile();
    ASSERT_NE(profile, nullptr);
    ASSERT_EQ(SceneProfile::pageCount(), 8);
    for (int page = 1; page <= 8; ++page) {
        SCOPED_TRACE(page);
        EXPECT_EQ(profile->page(), page);
        std::vector<int> expected;
        for (int n = (page - 1) * 15 + 1; n <= std::min(page * 15, 106); ++n)
            expected.push_back(n);
        EXPECT_EQ(profile->pageAvatars(), expected);
        EXPECT_EQ(profile->previousArrow() != nullptr, page > 1);
        EXPECT_EQ(profile->nextArrow() != nullptr, page < 8);
        if (page < 8) run.tapCentre(*profile->nextArrow());
    }
    // Page 8 holds 106 alone, in the first place of the grid; the pictures past 106 are not offered.
    eng::DisplayObject* last = run.harness().findByImage("hud/images/avatars/106.png");
    ASSERT_NE(last, nullptr);
    EXPECT_FLOAT_EQ(last->contentBounds().x, 640 - 320 - 60);
    EXPECT_EQ(run.harness().findByImage("hud/images/avatars/107.png"), nullptr);
    run.tapCentre(*profile->previousArrow());
    EXPECT_EQ(profile->page(), 7);
}

TEST(SceneProfile, AStoredAvatarThatNamesNoPictureShowsTheDefaultWithALogLine) {
    for (const char* stored : {"abc", "-5", "999", "", "3.5"}) {
        SCOPED_TRACE(stored);
        MenuRun run;
        run.store().setAvatar(stored);
        run.hudSend("update", "profile");
        EXPECT_EQ(run.hud().element("imgAvatarSymbol")->sourcePath(), "hud/images/avatars/0.png");
        EXPECT_TRUE(
            run.logged("coreHud: the stored avatar \"" + std::string(stored) + "\" is not an avatar number"));
        SceneProfile* profile = run.openProfile();
        ASSERT_NE(profile, nullptr);
        EXPECT_EQ(profile->selected(), 0);
        EXPECT_TRUE(run.logged("profile: the stored avatar"));
        closeProfile(run);
        EXPECT_EQ(run.store().avatar(), "0");
    }
    // Every picture the art has is a good stored value, also those the grid leaves out.
    EXPECT_EQ(SceneProfile::avatarNumber("110"), 110);
    EXPECT_EQ(SceneProfile::avatarNumber("0"), 0);
    EXPECT_EQ(SceneProfile::avatarNumber("111"), std::nullopt);
}

} // namespace
} // namespace vmtest
