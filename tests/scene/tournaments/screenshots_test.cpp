// The panel and the end overlay draw their own art (no missing picture anywhere in them), and leave
// screenshots of each state under <build>/screenshots/tournaments for review.
#include "tournamentFixture.h"

#include "engine/display/Stage.h"
#include "engine/scene/SceneManager.h"
#include "engine/ui/Button.h"

namespace vmtest {
namespace {

// Walks the display tree depth first and adds the source path of each image that is a placeholder.
// A picture missing in two places is listed twice, and `out` is only added to, so the caller
// starts with an empty list.
void missingPictures(const eng::DisplayObject& obj, std::vector<std::string>& out) {
    if (auto* image = dynamic_cast<const eng::Image*>(&obj); image && image->isPlaceholder())
        out.push_back(image->sourcePath());
    if (auto* group = dynamic_cast<const eng::Group*>(&obj))
        for (int i = 0; i < group->numChildren(); ++i)
            missingPictures(*group->child(i), out);
}

std::filesystem::path shotFolder() {
    auto dir = std::filesystem::path(VELLAMIRE_BINARY_DIR) / "screenshots" / "tournaments";
    std::filesystem::create_directories(dir);
    return dir;
}

class Screens : public TournamentTest {
  protected:
    TournamentRun& machine() {
        // The override has to go in with the boot: TournamentRun writes it into the configuration
        // before it installs the tournaments.
        auto& r = boot(RunSetup{kClockUtc, json{{"numOfPlayers", {170, 170}}}});
        auto& view = r.game().engine().scenes().currentScene()->view();
        view.add<eng::Image>("slots/themes/vellamire/images/bg.png").setPosition(640, 360);
        r.game().store().setBetAmount(10);
        r.openMachine();
        return r;
    }
    void shoot(TournamentRun& r, const eng::DisplayObject& subject, const std::string& name) {
        std::vector<std::string> missing;
        // Only the subject's tree is searched, while the picture is taken through the harness, so
        // the background the tests add is not checked. The expectation does not stop the test, so
        // the screenshot is still taken when a picture is missing.
        missingPictures(subject, missing);
        EXPECT_TRUE(missing.empty()) << name << ": " << testing::PrintToString(missing);
        EXPECT_TRUE(r.harness().screenshot(shotFolder() / (name + ".png")));
    }
};

TEST_F(Screens, LivePanelAndEndDisplay) {
    auto& r = machine();
    // Gives up quietly after 50 spins, so the liveUp check below is what vouches for a live
    // tournament.
    r.spinToStart();
    r.spin(4);
    r.spin(25);
    r.setIdle(true);
    r.harness().advance(31000);
    // A remembered place three higher than the present one, say 8 against 5, gives the update a
    // difference to show.
    r.engine().setRememberedPlace(r.engine().self().place + 3);
    r.panel().updateLiveDisplay();
    r.harness().advance(400); // the rank change under way
    ASSERT_TRUE(r.panel().liveUp());
    shoot(r, *r.panel().base(), "panel-live");

    r.setIdle(false);
    r.runUntil(r.engine().recordNumber("endTime") + 2);
    ASSERT_TRUE(r.panel().processingUp());
    r.harness().advance(300);
    shoot(r, *r.panel().base(), "panel-processing");
    r.runUntil(r.now() + 11);
    r.spin(0);
    ASSERT_TRUE(r.panel().endUp());
    if (r.endOverlay()) r.game().hideOverlay();
    r.harness().advance(1500);
    shoot(r, *r.panel().base(), "panel-end");
}

TEST_F(Screens, OfferAndOptedInPanels) {
    auto& r = boot(RunSetup{kClockUtc, json{{"script", "scriptTournamentB"},
                                            {"numOfPlayers", {170, 170}},
                                            {"initOptInWaitTime", {60, 60}}}});
    auto& view = r.game().engine().scenes().currentScene()->view();
    view.add<eng::Image>("slots/themes/vellamire/images/bg.png").setPosition(640, 360);
    r.game().store().setBetAmount(10);
    r.openMachine();
    // At most ten spins; the loop ends early once the offer is up, and the assertion after it
    // catches the case where it never came.
    for (int i = 0; i < 10 && !r.panel().availableUp(); ++i)
        r.spin();
    ASSERT_TRUE(r.panel().availableUp());
    r.runUntil(r.now() + 30);
    shoot(r, *r.panel().base(), "panel-offer");
    ASSERT_NE(r.panel().optInButton(), nullptr);
    r.tapCentre(*r.panel().optInButton());
    r.harness().advance(1500);
    ASSERT_TRUE(r.panel().optedInUp());
    shoot(r, *r.panel().base(), "panel-opted-in");

    // The end of that tournament, seen: the end display offers the next one.
    r.runUntil(*r.engine().countdownTarget() + 1);
    // No spin is made after opting in: passing the countdown target by a second has to bring the
    // live panel up by itself.
    ASSERT_TRUE(r.panel().liveUp());
    r.runUntil(r.engine().recordNumber("endTime") + 12);
    ASSERT_TRUE(r.panel().endUp());
    if (r.endOverlay()) r.game().hideOverlay();
    r.harness().advance(1500);
    shoot(r, *r.panel().base(), "panel-end-offer");
}

TEST_F(Screens, EndOverlayInBothForms) {
    // Each pass boots a new run on the same documents folder, which ends the run before it, so `r`
    // and the overlay must not be kept across passes. Rank 1 carries winnings of 1700 and is saved
    // as overlay-prize; rank 7 carries 0 and is saved as overlay-plain.
    for (int rank : {1, 7}) {
        auto& r = machine();
        vm::OverlayWrapOptions o;
        o.fadeBackground = true;
        o.isModal = true;
        o.params = vm::Value::record({{"rank", rank},
                                      {"totalWinnings", rank == 1 ? 1700 : 0},
                                      {"endTime", vm::TournamentEngine::endTimeText(r.now())},
                                      {"endedWhileClosed", true}});
        r.game().showOverlay(vm::OverlayTournamentEnd::kName, o);
        r.harness().advance(rank == 1 ? 4000 : 1000);
        auto* overlay = r.endOverlay();
        ASSERT_NE(overlay, nullptr);
        EXPECT_TRUE(overlay->button()->isVisible());
        shoot(r, overlay->view(), rank == 1 ? "overlay-prize" : "overlay-plain");
    }
}

} // namespace
} // namespace vmtest
