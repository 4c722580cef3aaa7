// The power-up reminder from the player's side of the desktop: the game started from a clicked reminder
// (--launch-notification) opens the power-ups menu once the machine shows, and the launcher that the
// reminder's timer runs (--show-notification) shows it and starts the game only when it is clicked,
// and not at all while a game runs on the same documents folder. The desktop's notify-send is a
// stand-in here that records its arguments and answers as the player's click or dismissal would.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "game/store/utilityEncode.h"
#include "support/localHttpServer.h"
#include "support/programRun.h"
#include "support/readFile.h"

namespace vmtest {
namespace {

namespace fs = std::filesystem;

const std::string kAlert = "Your Free Spins bonus is ready, click here to claim!";
const std::string kCustom = R"({"bonusType":"Free Spins","fromScene":"machine"})";

std::string common() {
    return "--simulator --server http://127.0.0.1:" + std::to_string(LocalHttpServer::refusedPort());
}

// A player who has been here before: no welcome and no first-run free spins to wait for.
void returningPlayer(const ProgramRun& p) {
    std::ofstream(p.docs() / "gamestore.json")
        << vm::UtilityEncode::encode(R"({"score": 5000, "freeSpins": 0})");
}

// The menu opens once the machine shows, is closed, and stays closed through a suspend and resume.
const char* kOpensOnce = "wait-scene sceneMachine 15000\n"
                         "wait-image slots/images/overlay/bonusesBG.png 3000\n"
                         "tap-image hud/images/X.png\n"
                         "wait 2000\nsuspend\nresume\nwait 2000\n";

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(ReminderLaunch, ATappedReminderOpensThePowerUpsMenuOnceTheMachineShows) {
    ProgramRun p;
    returningPlayer(p);
    ASSERT_EQ(p.run(kOpensOnce, common() + " --launch-notification '" + kCustom + "'"), 0) << p.err;
    EXPECT_EQ(count(p.out, "Notifications:Tapped:Free Spins"), 1u);
    EXPECT_EQ(count(p.out, "Machines:Buttons:Bonuses"), 1u) << "opened once";
}

class FakeNotifySend {
  public:
    // `answer`: what notify-send prints (the action clicked; "" when dismissed). Without `actions` it
    // refuses --wait, as an older notify-send does.
    FakeNotifySend(const fs::path& dir, const std::string& answer, bool actions = true) : m_dir(dir / "bin") {
        fs::create_directories(m_dir);
        const fs::path tool = m_dir / "notify-send";
        std::ofstream(tool) << "#!/bin/sh\n"
                            << (actions ? "" : "case \"$*\" in *--wait*) exit 1;; esac\n")
                            << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << args().string()
                            << "'\nprintf '" << answer << "'\n";
        fs::permissions(tool, fs::perms::owner_all);
    }
    std::string env() const { return "PATH='" + m_dir.string() + "':\"$PATH\""; }
    fs::path args() const { return m_dir / "args.txt"; }

  private:
    fs::path m_dir;
};

std::string launcherFlags() {
    return "--show-notification '" + kAlert + "' --launch-notification '" + kCustom + "' ";
}

TEST(ReminderLaunch, TheLauncherStartsTheGameOnlyWhenTheReminderIsClicked) {
    {
        SCOPED_TRACE("clicked");
        ProgramRun p;
        returningPlayer(p);
        FakeNotifySend notify(p.dir, "default\\n");
        ASSERT_EQ(p.run(kOpensOnce, launcherFlags() + common(), notify.env()), 0) << p.err;
        // The alert and the action went to the desktop as single arguments.
        const std::string args = readFile(notify.args());
        EXPECT_NE(args.find("\n" + kAlert + "\n"), std::string::npos) << args;
        EXPECT_NE(args.find("--action=default=Claim\n"), std::string::npos) << args;
        EXPECT_NE(args.find("--wait\n"), std::string::npos) << args;
        // The game started with the reminder's data, on the same documents folder.
        EXPECT_EQ(count(p.out, "Notifications:Tapped:Free Spins"), 1u) << p.out.substr(0, 2000);
        EXPECT_EQ(count(p.out, "Machines:Buttons:Bonuses"), 1u);
    }
    {
        SCOPED_TRACE("dismissed");
        ProgramRun p;
        FakeNotifySend notify(p.dir, "");
        ASSERT_EQ(p.run(kOpensOnce, launcherFlags() + common(), notify.env()), 0) << p.err;
        EXPECT_TRUE(fs::exists(notify.args()));
        EXPECT_FALSE(fs::exists(p.docs() / "gamestore.json")) << "no game was started";
    }
    {
        SCOPED_TRACE("the game is running");
        ProgramRun p;
        returningPlayer(p);
        FakeNotifySend notify(p.dir, "default\\n");
        // flock holds the documents folder's lock as a running game does, around the launcher.
        const std::string lock = "flock '" + (p.docs() / ".instance.lock").string() + "'";
        ASSERT_EQ(p.run(kOpensOnce, launcherFlags() + common(), notify.env() + " " + lock), 0) << p.err;
        EXPECT_FALSE(fs::exists(notify.args())) << "nothing was shown";
        EXPECT_NE(p.err.find("the game is running and takes the reminder itself"), std::string::npos)
            << p.err;
        EXPECT_EQ(p.out.find("Notifications:Tapped"), std::string::npos);
    }
    {
        SCOPED_TRACE("a notify-send without actions");
        ProgramRun p;
        FakeNotifySend notify(p.dir, "", false);
        ASSERT_EQ(p.run(kOpensOnce, launcherFlags() + common(), notify.env()), 0) << p.err;
        EXPECT_NE(readFile(notify.args()).find(kAlert), std::string::npos) << "shown all the same";
        EXPECT_NE(p.err.find("cannot offer the reminder's click"), std::string::npos) << p.err;
        EXPECT_FALSE(fs::exists(p.docs() / "gamestore.json"));
    }
    {
        SCOPED_TRACE("no notification service");
        ProgramRun p;
        ASSERT_EQ(p.run(kOpensOnce, launcherFlags() + common(), "PATH=/nonexistent"), 1) << p.err;
        EXPECT_NE(p.err.find("notify-send could not be started"), std::string::npos) << p.err;
    }
}

} // namespace
} // namespace vmtest
