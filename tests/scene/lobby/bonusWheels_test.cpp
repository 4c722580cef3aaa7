// The lobby's bonus wheels and the bonus win: where the horizontal wheel comes to rest and what it
// reads there, its values and free spins, the vertical wheel's winner, the run-of-days multiplier, the
// coins each of them books and pays, Continue handing back to the scene below, and the two warnings.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "engine/core/Clock.h"
#include "engine/core/Random.h"
#include "engine/display/Objects.h"
#include "engine/display/Stage.h"
#include "engine/media/Mixer.h"
#include "engine/media/Particles.h"
#include "engine/scene/SceneManager.h"
#include "game/app/game.h"
#include "game/lobby/bonuses/bonusPrize.h"
#include "game/lobby/bonuses/horizontalWheel/sceneBonus.h"
#include "game/lobby/bonuses/verticalWheel/sceneBonus.h"
#include "game/lobby/installLobby.h"
#include "game/lobby/promotionStrip.h"
#include "game/lobby/sceneBonusWin.h"
#include "game/store/storeTable.h"
#include "game/toolkit/utilityAudio.h"
#include "game/toolkit/utilityParticleEmitter.h"
#include "game/toolkit/utilityPopups.h"
#include "support/gameRun.h"

namespace vmtest {
namespace {

using namespace vm;
using HWheel = horizontalWheel::SceneBonus;
using VWheel = verticalWheel::SceneBonus;

// One name serves three uses: the fixture registers the scene under it, enters it, and the bonus
// win tests pass it as the "parent" parameter, so Continue knows which scene to resume.
constexpr const char* kHost = "bonusHost";

// The scene the wheels are shown over, as the lobby is.
class BonusHost : public eng::Scene, public BonusParent {
  public:
    // A counter rather than a flag, so the tests can tell one resume from two when Continue is
    // tapped twice.
    void resume() override { ++resumed; }
    int resumed = 0;
};

std::filesystem::path shotFolder() {
    auto dir = std::filesystem::path(VELLAMIRE_BINARY_DIR) / "screenshots" / "bonusWheels";
    std::filesystem::create_directories(dir);
    return dir;
}

class BonusWheelTest : public ::testing::Test {
  protected:
    // The initialisers follow the order of the member declarations: h and game are references
    // obtained from run, so run must stay declared first. setup() is static because it is called
    // before any member exists.
    BonusWheelTest() : run(setup()), h(run.harness()), game(run.boot()) {
        installLobby(game);
        // The factory gives the scene away as a unique_ptr and keeps only a raw pointer for the
        // tests to look at; the fixture never deletes it.
        game.registerScene(kHost, [this](Game&) {
            auto s = std::make_unique<BonusHost>();
            host = s.get();
            return s;
        });
        // Records the intent of each event sent to the lobby and answers with an empty Value, so a
        // test can check both what was sent and when.
        game.bus().listen("lobbyListener", [this](const Event& e) {
            lobbyHeard.push_back(e.intent);
            return Value();
        });
        game.gotoScene(kHost);
        h.advance(50);
    }
    static GameSetup setup() {
        GameSetup g;
        g.fonts = true;
        return g;
    }

    // Shows a wheel as the lobby does (modal, faded background).
    void open(const std::string& name, uint64_t seed = 7) {
        // Reseeding comes before the overlay is shown, so that the wheel's random start and spin
        // time follow from the seed and a run can be repeated.
        game.random().reseed(seed);
        OverlayWrapOptions o;
        o.isModal = true;
        o.fadeBackground = true;
        game.showOverlay(name, std::move(o));
        h.frames(1);
    }
    // The three accessors look at whatever overlay is up now and give null when it is of another
    // type. That is how the tests notice the wheel being replaced by the bonus win, and why their
    // waits check for null before asking anything of the wheel.
    HWheel* wheel() { return dynamic_cast<HWheel*>(h.engine().scenes().overlayScene()); }
    VWheel* column() { return dynamic_cast<VWheel*>(h.engine().scenes().overlayScene()); }
    SceneBonusWin* bonusWin() { return dynamic_cast<SceneBonusWin*>(h.engine().scenes().overlayScene()); }

    // Lets the horizontal wheel spin (once more, after a free spin) and come to rest.
    bool runToStop() {
        // The start has to be awaited first: a wheel that has not begun to turn would satisfy the
        // second wait at once. 7,000 ms leaves room for the 6 s pause between a free spin's stop
        // and the next spin.
        if (!h.waitUntil([&] { return wheel() && wheel()->spinning(); }, 7000)) return false;
        return h.waitUntil([&] { return wheel() && !wheel()->spinning(); }, 20000);
    }
    // Opens the horizontal wheel with seeds from `seed` on until its first stop is on a wedge that
    // `wanted` accepts; the wheel is left standing there.
    template <class Wanted> bool openLandingOn(Wanted wanted, uint64_t seed = 1) {
        for (; seed < 200; ++seed) {
            open(HWheel::kName, seed);
            if (!runToStop()) return false;
            if (wanted(*wheel(), wheel()->lastWedge())) return true;
            game.hideOverlay();
            h.frames(2);
        }
        return false;
    }
    // Reads the amount booked in the journal. An id with no entry reads as 0, the same as an entry
    // of nothing, so a caller comparing amounts needs a prize above zero for the check to mean
    // anything.
    int64_t pendingAmount(const std::string& id) {
        auto e = game.store().journal().find(id);
        return e ? e->amount : 0;
    }

    GameRun run;
    eng::Harness& h;
    Game& game;
    BonusHost* host = nullptr;
    std::vector<std::string> lobbyHeard;
};

// Pins both static helpers with fixed numbers, without a scene, so the tests below can use them on
// a wheel at rest.
TEST(HorizontalWheelReading, BoundaryAnglesAndTheWedgeUnderThePointerAtEachOfThem) {
    struct Case {
        int boundary; // of wedge i = the row's position
        int wedge;    // read when the wheel rests there
    };
    // A boundary is (i - 1) * 360 / 14 cut to whole degrees: wedge 2 starts at 25.71, so 25. The
    // pointer is at 270 degrees, so at rest angle 25 it reads 245 on the wheel; 245 / 25.71 =
    // 9.53, which is inside wedge 10.
    const Case cases[] = {{0, 11},  {25, 10}, {51, 9},  {77, 8},  {102, 7},  {128, 6},  {154, 5},
                          {180, 4}, {205, 3}, {231, 2}, {257, 1}, {282, 14}, {308, 13}, {334, 12}};
    for (int i = 1; i <= 14; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(HWheel::boundaryAngle(i, 14), cases[i - 1].boundary);
        EXPECT_EQ(HWheel::wedgeAt(cases[i - 1].boundary, 14), cases[i - 1].wedge);
    }
}

TEST_F(BonusWheelTest, WedgeValuesAreTheBaseTimesTheLevelWithThreeFreeSpins) {
    game.store().setLevel(3);
    open(HWheel::kName);
    ASSERT_NE(wheel(), nullptr);
    ASSERT_TRUE(wheel()->built());
    // The values at level 3, each three times its base: wedge 1 is 150 * 3 = 450 and wedge 9 is
    // 1000 * 3 = 3000.
    const int64_t values[] = {450, 225, 750, 1500, 675, 600, 300, 225, 3000, 825, 900, 2250, 150, 2250};
    std::vector<int> freeSpins;
    for (int i = 1; i <= 14; ++i) {
        EXPECT_EQ(wheel()->value(i), values[i - 1]) << "wedge " << i;
        if (wheel()->carriesFreeSpin(i)) freeSpins.push_back(i);
    }
    EXPECT_EQ(freeSpins, (std::vector<int>{4, 8, 12}));
    EXPECT_NE(h.findByText("$"), nullptr) << "the labels are drawn letter by letter";
    wheel()->turnTo(180 - 360.0 / 14); // wedges 4 and 5 under the pointer's sides
    h.frames(1);
    EXPECT_TRUE(h.screenshot(shotFolder() / "horizontal-level3.png"));
}

TEST_F(BonusWheelTest, AWealthyPlayerKeepsOneFreeSpinMarkerAndTheOthersFadeOverASecond) {
    struct Case {
        int64_t score;
        int kept;
    };
    // The two scores lie on either side of the limit: exactly 10,000 still keeps all three free
    // spins, and one more cuts them to one.
    for (const Case c : {Case{10001, 1}, Case{10000, 3}}) {
        SCOPED_TRACE(c.score);
        game.store().setScore(c.score);
        open(HWheel::kName);
        ASSERT_NE(wheel(), nullptr);
        // The count drops as soon as the wheel is up, while the markers of the lost free spins are
        // still on screen. What a wedge carries and what it shows are therefore checked
        // separately.
        EXPECT_EQ(wheel()->freeSpinsLeft(), c.kept);
        // Halfway through the one-second fade the alpha should be near 0.5; the wide band allows
        // for the frames already run.
        h.advance(500);
        int fading = 0;
        for (int w : {4, 8, 12})
            if (!wheel()->carriesFreeSpin(w)) {
                ASSERT_NE(wheel()->marker(w), nullptr) << "still fading at 500 ms";
                EXPECT_GT(wheel()->marker(w)->alpha(), 0.3f);
                EXPECT_LT(wheel()->marker(w)->alpha(), 0.7f);
                ++fading;
            }
        // Makes sure the loop above really met the fading markers: two for the score of 10,001,
        // none for 10,000.
        EXPECT_EQ(fading, 3 - c.kept);
        // 1,100 ms in all, just past the fade, so a lost marker must be removed and not merely
        // transparent.
        h.advance(600);
        for (int w : {4, 8, 12}) {
            if (wheel()->carriesFreeSpin(w)) {
                ASSERT_NE(wheel()->marker(w), nullptr);
                EXPECT_FLOAT_EQ(wheel()->marker(w)->alpha(), 1.f);
            } else {
                EXPECT_EQ(wheel()->marker(w), nullptr) << "gone after its second";
            }
        }
        game.hideOverlay();
        h.frames(2);
    }
}

TEST_F(BonusWheelTest, TheSpinRampsHoldsAndSlowsAndTheWheelRestsInsideAWedge) {
    std::set<int> wedgesSeen;
    // Twelve seeds, because the resting place depends on the random start and spin time; one run
    // could land well by luck.
    for (uint64_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        open(HWheel::kName, seed);
        // The pointer is good only until hideOverlay at the end of the round, so it is fetched
        // afresh for each seed.
        HWheel* w = wheel();
        ASSERT_NE(w, nullptr);
        const int spinTime = w->spinTimeMs();
        EXPECT_GE(spinTime, 500);
        EXPECT_LE(spinTime, 1000);
        h.advance(700);
        EXPECT_FALSE(w->spinning()) << "750 ms after it has appeared";
        ASSERT_TRUE(h.waitUntil([&] { return w->spinning(); }, 200));
        // The speed climbs by 0.5 a frame from 0.1 and holds at 8.1 for spinTime.
        h.frames(16);
        EXPECT_EQ(w->phase(), HWheel::SpinPhase::FullSpeed);
        EXPECT_NEAR(w->speed(), 8.1, 1e-9);
        const double heldFrom = h.engine().clock().nowMs();
        ASSERT_TRUE(h.waitUntil([&] { return w->phase() != HWheel::SpinPhase::FullSpeed; }, 2000));
        // The phase can only change on a frame, so the measured hold differs a little from
        // spinTime; 40 ms allows for that.
        EXPECT_NEAR(h.engine().clock().nowMs() - heldFrom, spinTime, 40);
        ASSERT_TRUE(h.waitUntil([&] { return !w->spinning(); }, 20000));
        // Only the first round checks the sounds: the mixer's history keeps growing, so later
        // rounds would find the earlier spins in it and the exact list would not match.
        if (seed == 1) {
            // The ratchet loops on channel 1 while the wheel turns; the stop takes the channel over, and the
            // stars burst at the pointer a moment later.
            std::vector<std::string> onChannel1;
            for (const eng::MixerEvent& m : h.engine().audio().history())
                if (m.channel == 1)
                    onChannel1.push_back((m.kind == eng::MixerEvent::Kind::Play ? "play " : "stop ") +
                                         std::filesystem::path(m.file).filename().string() +
                                         (m.loops < 0 ? " looped" : ""));
            EXPECT_EQ(onChannel1, (std::vector<std::string>{"play wheelspinning.mp3 looped",
                                                            "stop wheelspinning.mp3", "play wheelstop.mp3"}));
            auto* fx = game.find<UtilityParticleEmitter>();
            ASSERT_NE(fx, nullptr);
            EXPECT_NE(fx->get(HWheel::kStarburst), nullptr);
            // The burst must not exist at the stop itself, which together with the check 200 ms
            // later brackets its delay.
            EXPECT_EQ(fx->get(HWheel::kWinner), nullptr);
            h.advance(200);
            eng::Emitter* stars = fx->get(HWheel::kWinner);
            ASSERT_NE(stars, nullptr) << "150 ms after the stop";
            EXPECT_TRUE(stars->isEmitting());
            EXPECT_FLOAT_EQ(stars->x(), 640);
            EXPECT_FLOAT_EQ(stars->y(), HWheel::kPointerTop + HWheel::kPointerSize / 2);
        }
        // At rest on a boundary angle, which puts the pointer well inside a wedge.
        const int rest = static_cast<int>(w->angle());
        EXPECT_DOUBLE_EQ(w->angle(), rest);
        bool onBoundary = false;
        for (int i = 1; i <= 14; ++i)
            onBoundary = onBoundary || HWheel::boundaryAngle(i, 14) == rest;
        EXPECT_TRUE(onBoundary) << rest;
        const double w14 = 360.0 / 14;
        // Works out the wheel's own angle below the pointer without using wedgeAt. The two added
        // turns keep fmod's argument positive: rest 334 gives -64 + 720 = 656, so 296.
        const double underPointer = std::fmod(270.0 - rest + 720.0, 360.0);
        // How far the pointer is past the start of its wedge. Rest 0 gives 270 - 10 * 25.71 =
        // 12.86, about the middle of a wedge 25.71 wide, so rounding cannot tip the reading into a
        // neighbour.
        const double intoWedge = std::fmod(underPointer, w14);
        EXPECT_GT(intoWedge, 5);
        EXPECT_LT(intoWedge, w14 - 5);
        EXPECT_EQ(w->lastWedge(), HWheel::wedgeAt(rest, 14));
        EXPECT_EQ(w->lastWedge(), static_cast<int>(std::ceil(underPointer / w14)))
            << "the wedge read is the one drawn under the pointer";
        // After a single stop the total is just that wedge; adding up over several stops is
        // covered by the free spin test.
        EXPECT_EQ(w->total(), w->value(w->lastWedge()));
        wedgesSeen.insert(w->lastWedge());
        game.hideOverlay();
        h.frames(2);
    }
    EXPECT_GE(wedgesSeen.size(), 5u) << "the rest follows the random start and spin time";
}

TEST_F(BonusWheelTest, AFreeSpinShowsTheTotalThenCutsBackAndSpinsAgainAndTheBonusWinGetsTheSum) {
    game.store().setScore(1000);
    // The value must be above zero as well, since a missing journal entry reads as 0 and would
    // match a worthless wedge.
    ASSERT_TRUE(openLandingOn([](HWheel& w, int k) { return w.freeSpinWon() && w.value(k) > 0; }));
    HWheel* w = wheel();
    // Remembered now because lastWedge() changes with each later stop, while the check after the
    // cut-back is about this one.
    const int first = w->lastWedge();
    int64_t sum = w->value(first);
    EXPECT_EQ(w->freeSpinsLeft(), 3) << "nothing cut back before the panel goes";
    EXPECT_EQ(pendingAmount(w->prize().prizeId()), sum) << "booked at the stop";
    // Read after the booking. The last check expects this score plus the whole sum, so booking a
    // prize must not itself change the score.
    const int64_t before = game.store().score();

    // 1,400 and then 1,600 ms after the stop: the panel has to appear between the two.
    h.advance(1400);
    EXPECT_EQ(w->payoutText(), nullptr);
    h.advance(200);
    auto* text = dynamic_cast<eng::Text*>(w->payoutText());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "$" + std::to_string(sum) + " + Free Spin");
    bool cheered = false;
    // The history is searched for the cheering instead of compared as a whole, because the seeds
    // tried before this one left their sounds in it too.
    for (const eng::MixerEvent& m : h.engine().audio().history())
        cheered = cheered || (m.kind == eng::MixerEvent::Kind::Play && m.channel == 2 &&
                              m.file.find("cheering") != std::string::npos);
    EXPECT_TRUE(cheered);
    EXPECT_TRUE(h.screenshot(shotFolder() / "horizontal-free-spin.png"));

    h.advance(2900); // 4,500 ms after the stop
    EXPECT_EQ(w->payoutText(), nullptr);
    EXPECT_EQ(w->freeSpinsLeft(), 1);
    EXPECT_FALSE(w->carriesFreeSpin(first)) << "the wedge just won gives its free spin up";
    // 5,900 ms after the stop, and 6,100 after the next step, which brackets the second spin's
    // start.
    h.advance(1400);
    EXPECT_FALSE(w->spinning());
    h.advance(200);
    EXPECT_TRUE(w->spinning()) << "6 s after the stop";
    h.advance(800);
    EXPECT_TRUE(h.screenshot(shotFolder() / "horizontal-turning.png"));

    // Every later stop adds to the total, free spin or not, until the bonus win takes the sum.
    for (int stops = 0; stops < 20 && !bonusWin(); ++stops) {
        ASSERT_TRUE(h.waitUntil([&] { return !wheel() || !wheel()->spinning(); }, 20000));
        if (!wheel()) break;
        // Added by hand from the wedge just read, so the wheel's running total is checked against
        // a separate sum at each stop.
        sum += wheel()->value(wheel()->lastWedge());
        EXPECT_EQ(wheel()->total(), sum);
        if (!wheel()->freeSpinWon()) {
            EXPECT_TRUE(h.screenshot(shotFolder() / "horizontal-stopped.png"));
            EXPECT_EQ(wheel()->freeSpinsLeft(), 1) << "cut back once only";
        }
        // Waits for whichever comes next, another spin or the bonus win. The result is not tested
        // here, since the loop condition and the assertion after it decide.
        h.waitUntil([&] { return bonusWin() || (wheel() && wheel()->spinning()); }, 7000);
    }
    ASSERT_NE(bonusWin(), nullptr);
    // The bonus win must receive the sum of all stops, not just the last one.
    EXPECT_EQ(bonusWin()->winAmount(), sum);
    // The wheel has gone with its sounds and effects.
    for (const char* sound : {"wheelSpinning", "wheelStop", "wheelCheering"})
        EXPECT_FALSE(game.find<UtilityAudio>()->isFiled(sound)) << sound;
    EXPECT_EQ(game.find<UtilityParticleEmitter>()->get(HWheel::kStarburst), nullptr);
    EXPECT_EQ(game.find<UtilityParticleEmitter>()->get(HWheel::kWinner), nullptr);
    EXPECT_EQ(game.store().score(), before + sum) << "the run of one day adds nothing to it";
}

// Level 7 and a run of three days are set so that a wrong factor would show: the level must not
// touch the prize, while the run must triple it.
TEST_F(BonusWheelTest, TheVerticalWheelCentresItsWinnerAndPaysItsValueNotTheLevels) {
    game.store().setLevel(7);
    game.store().store().setInteger({"consecutiveDays"}, 3);
    const int64_t before = game.store().score();
    open(VWheel::kName, 11);
    VWheel* v = column();
    ASSERT_NE(v, nullptr);
    const auto& strips = VWheel::strips();
    EXPECT_FLOAT_EQ(VWheel::stackHeight(), 1750);
    EXPECT_GE(v->framesLeft(), 400);
    EXPECT_LE(v->framesLeft(), 500);
    EXPECT_GE(v->passesWanted(), 5);
    EXPECT_LE(v->passesWanted(), 10);
    // Strip 0 at the top marks the start; it is compared again after 400 ms, inside the still
    // period.
    EXPECT_FLOAT_EQ(v->stripTop(0), 0);
    h.advance(400);
    EXPECT_FLOAT_EQ(v->stripTop(0), 0) << "still for the first 500 ms";
    h.advance(1500);
    EXPECT_TRUE(h.screenshot(shotFolder() / "vertical-turning.png"));
    ASSERT_TRUE(h.waitUntil([&] { return v->winner().has_value(); }, 60000));
    // Copied out of the wheel, because the checks on the bonus win need it once the wheel has been
    // replaced.
    const size_t won = *v->winner();
    EXPECT_EQ(v->stripOnLine(), won);
    // The winner is centred by its middle, not its top, as the strips have different heights.
    const float middle = v->stripTop(won) + strips[won].height / 2;
    EXPECT_NEAR(middle, VWheel::kLine, 0.5f);
    EXPECT_EQ(v->passesCounted(), v->passesWanted());
    // The strips still lie in their fixed order, each directly under the one before it.
    for (size_t i = 0; i < strips.size(); ++i) {
        const size_t next = (i + 1) % strips.size();
        // The next strip may have wrapped round to the other end of the stack, which makes the
        // plain difference negative. 3500 is two stack heights, so it lifts the sum above zero
        // without changing the remainder.
        const float gap = std::fmod(v->stripTop(next) - v->stripTop(i) - strips[i].height + 3500.f, 1750.f);
        EXPECT_NEAR(gap, 0, 0.01) << i;
    }
    EXPECT_EQ(v->prize().total(), strips[won].value);
    h.advance(100);
    EXPECT_TRUE(h.screenshot(shotFolder() / "vertical-stopped.png"));
    // 2,050 ms after the stop. From here on the test uses won and strips and leaves v alone.
    h.advance(1950);
    ASSERT_NE(bonusWin(), nullptr) << "2 s after the stop";
    EXPECT_EQ(bonusWin()->winAmount(), strips[won].value);
    EXPECT_EQ(bonusWin()->multiplier(), 3);
    // For a strip worth 100 the score rises by 300: 100 paid by the wheel and 100 * (3 - 1) by the
    // bonus win.
    EXPECT_EQ(game.store().score(), before + 3 * strips[won].value)
        << "the prize from the wheel, twice it here";
    EXPECT_TRUE(game.store().journal().pending().empty());
}

// Checks that a long frame moves the strips further than a short one, so the wheel's pace does not
// hang on the frame rate.
TEST_F(BonusWheelTest, TheVerticalWheelMovesByTheTimeBetweenFrames) {
    open(VWheel::kName);
    VWheel* v = column();
    ASSERT_NE(v, nullptr);
    // Past the 500 ms in which the wheel stands still, so that it has a speed to measure.
    h.advance(600);
    ASSERT_TRUE(v->moving());
    // Driven by hand from here: one frame of 1/60 s, then one of 1/20 s at the speed of the moment.
    const double t = h.engine().clock().nowMs() + 1000;
    // This first call only sets the time from which the next one measures; without it the jump of
    // a second would count as a frame.
    v->spinLooper(t);
    const float a = v->stripTop(0);
    const double s1 = v->speed();
    v->spinLooper(t + 1000.0 / 60);
    const float b = v->stripTop(0);
    const double s2 = v->speed();
    // 50 ms are three frames of 1/60 s, hence the three times s2 below. The speed is read before
    // each call, as it may change during one.
    v->spinLooper(t + 1000.0 / 60 + 50);
    const float c = v->stripTop(0);
    // The distance forward round the stack of 1750: from 1740 to 5 is 15, not -1735.
    auto moved = [](float from, float to) { return std::fmod(to - from + 1750.f, 1750.f); };
    EXPECT_NEAR(moved(a, b), s1, 1e-3);
    EXPECT_NEAR(moved(b, c), 3 * s2, 1e-3);
}

TEST_F(BonusWheelTest, TheBonusWinMultipliesByTheRunOfDays) {
    struct Case {
        int64_t run;
        int firstDay, markedDay;
        int64_t multiplier;
        const char* firstLabel;
    };
    // A run above five days shows the second page, Day 6 to Day 10+, and the multiplier stops at
    // 10, so runs of 12 and 14 look alike.
    const Case cases[] = {{1, 1, 1, 1, "Day 1"},
                          {3, 1, 3, 3, "Day 1"},
                          {5, 1, 5, 5, "Day 1"},
                          {12, 6, 10, 10, "Day 6"},
                          {14, 6, 10, 10, "Day 6"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.run);
        game.store().store().setInteger({"consecutiveDays"}, c.run);
        const int64_t before = game.store().score();
        OverlayWrapOptions o = modalOverlay();
        o.params = Value::record({{"winAmount", 1000}, {"parent", kHost}});
        game.showOverlay(SceneBonusWin::kName, std::move(o));
        h.frames(1);
        SceneBonusWin* win = bonusWin();
        ASSERT_NE(win, nullptr);
        EXPECT_EQ(win->firstDay(), c.firstDay);
        EXPECT_EQ(win->markedDay(), c.markedDay);
        EXPECT_EQ(win->multiplier(), c.multiplier);
        EXPECT_NE(h.findByText(c.firstLabel), nullptr);
        EXPECT_EQ(h.findByText("Day 10+") != nullptr, c.firstDay == 6);
        // There are five places for ten days: day 3 uses index 2, and day 10 uses (10 - 1) % 5 =
        // 4, the last place on the second page.
        EXPECT_FLOAT_EQ(win->marker()->x(), SceneBonusWin::kDayPlaces[(c.markedDay - 1) % 5]);
        EXPECT_EQ(dynamic_cast<eng::Text*>(win->totalText())->text(), std::to_string(1000 * c.multiplier));
        EXPECT_EQ(dynamic_cast<eng::Text*>(win->multiplierText())->text(),
                  "x" + std::to_string(c.multiplier));
        // Only the part beyond the wheel's own payment is added here. A run of 3 adds 2,000 and a
        // run of 1 adds nothing, so the prize is not paid twice.
        EXPECT_EQ(game.store().score(), before + 1000 * (c.multiplier - 1)) << "the wheel pays the 1,000";
        game.hideOverlay();
        h.frames(2);
    }
}

TEST_F(BonusWheelTest, ContinueComesAfterTheAnimationResumesTheHostAndTellsTheLobbyOnceGone) {
    game.store().store().setInteger({"consecutiveDays"}, 3);
    // The fade gives the overlay a time of leaving, which lets the test tell what happens at the
    // tap from what happens once it has gone.
    OverlayWrapOptions o = modalOverlay(eng::Effect::Fade);
    o.params = Value::record({{"winAmount", 1000}, {"parent", kHost}});
    game.showOverlay(SceneBonusWin::kName, std::move(o));
    h.frames(1);
    SceneBonusWin* win = bonusWin();
    ASSERT_NE(win, nullptr);
    eng::DisplayObject* go = win->continueText();
    h.advance(1400);
    EXPECT_FLOAT_EQ(win->marker()->alpha(), 0);
    EXPECT_FLOAT_EQ(win->totalText()->alpha(), 0);
    EXPECT_FALSE(go->isVisible());
    h.tapText("Continue"); // not there yet: nothing happens
    // 4,400 ms in, the day marker has come up but the later steps are still running, so Continue
    // stays hidden.
    h.advance(3000);
    EXPECT_FLOAT_EQ(win->marker()->alpha(), 1);
    EXPECT_FALSE(go->isVisible());
    h.advance(2200);
    ASSERT_TRUE(go->isVisible());
    EXPECT_NEAR(win->multiplierText()->x(), 850, 0.01) << "back on its row";
    EXPECT_FLOAT_EQ(win->totalText()->alpha(), 1);
    EXPECT_FLOAT_EQ(win->totalText()->xScale(), 1);
    EXPECT_EQ(dynamic_cast<eng::Text*>(win->totalText())->fill().color, (eng::Color{1, 1, 1, 1}));
    EXPECT_TRUE(h.screenshot(shotFolder() / "bonus-win.png"));
    EXPECT_EQ(host->resumed, 0);
    std::vector<std::string> hudHeard;
    // Listening starts only now, so that the list holds just what Continue causes and nothing from
    // the overlay's opening.
    game.bus().listen("hudListener", [&](const Event& e) {
        hudHeard.push_back(e.intent);
        return Value();
    });
    ASSERT_TRUE(h.tapText("Continue"));
    // A second tap with no time in between, while the overlay is still up and fading; the host
    // must still be resumed only once.
    h.tapText("Continue");
    EXPECT_EQ(host->resumed, 1);
    EXPECT_TRUE(lobbyHeard.empty()) << "not before it has gone";
    EXPECT_EQ(hudHeard, std::vector<std::string>{"hideOverlay"}) << "the HUD stays disabled while it fades";
    h.advance(600);
    EXPECT_EQ(bonusWin(), nullptr);
    EXPECT_EQ(lobbyHeard, std::vector<std::string>{"updateBonus"});
    EXPECT_EQ(hudHeard, (std::vector<std::string>{"hideOverlay", "enable"}))
        << "and answers once it has gone";
    EXPECT_EQ(host->resumed, 1);
}

TEST_F(BonusWheelTest, ContinueIsAButtonOnAPlateThatTakesTheTapBesideItsWord) {
    OverlayWrapOptions o = modalOverlay(eng::Effect::Fade);
    o.params = Value::record({{"winAmount", 1000}, {"parent", kHost}});
    game.showOverlay(SceneBonusWin::kName, std::move(o));
    h.frames(1);
    ASSERT_NE(bonusWin(), nullptr);
    h.advance(5600);
    eng::DisplayObject* go = bonusWin()->continueText();
    ASSERT_TRUE(go->isVisible());
    // The plate stands clear of the rows above it and of the lobby's promotion strip along the bottom
    // edge, whose cards would otherwise show around it.
    const eng::Box plate = bonusWin()->continuePlate()->contentBounds();
    const eng::Box total = bonusWin()->totalText()->contentBounds();
    EXPECT_GT(plate.y, total.y + total.h);
    EXPECT_LE(plate.y + plate.h, h.engine().stage().contentHeight() - PromotionStrip::kHeight);
    // Beside the word, on its plate.
    const eng::Box word = go->contentBounds();
    // Twenty units left of the word, so the tap misses the text and only the plate can take it.
    h.tap(word.x - 20, word.y + word.h / 2);
    EXPECT_EQ(host->resumed, 1);
    h.advance(600);
    EXPECT_EQ(bonusWin(), nullptr);
}

TEST_F(BonusWheelTest, TheTwoWarningsOfTheHorizontalWheel) {
    struct Case {
        const char* name;
        horizontalWheel::WheelSetup setup;
        const char* warning;
        bool built;
    };
    // The two setups differ in weight: without its picture the wheel cannot be built at all, while
    // one wedge taken off makes the count odd and brings only a warning.
    horizontalWheel::WheelSetup missing;
    missing.folder = "lobby/bonuses/noSuchWheel/";
    horizontalWheel::WheelSetup odd;
    odd.wedges.pop_back();
    const Case cases[] = {{"missing picture", missing, "images/wheel.png missing", false},
                          {"odd wedges", odd, "Warning: Wheel must have even number of wedges", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string("testWheel/") + c.name;
        // The setup is copied into the factory, and each case has a name of its own, so neither
        // registration depends on the loop or replaces the other.
        game.registerScene(name, [setup = c.setup](Game& g) { return std::make_unique<HWheel>(g, setup); });
        const int resumedBefore = host->resumed;
        // Both counts are taken before opening and compared as differences, because the first case
        // leaves its popup and its resume behind for the second.
        const size_t popupsBefore = game.popups().open().size();
        open(name);
        h.advance(100);
        EXPECT_EQ(game.popups().open().size(), popupsBefore + 1);
        EXPECT_NE(h.findByText(c.warning), nullptr);
        if (c.built) {
            ASSERT_NE(wheel(), nullptr);
            EXPECT_TRUE(wheel()->built());
            EXPECT_TRUE(runToStop()) << "and it still spins";
            // Only the built wheel has to be hidden by the test; the one without a picture has
            // already closed itself and resumed the host.
            game.hideOverlay();
        } else {
            EXPECT_EQ(game.currentOverlay(), "") << "nothing to spin: the wheel goes";
            EXPECT_EQ(host->resumed, resumedBefore + 1);
        }
        h.frames(2);
    }
}

} // namespace
} // namespace vmtest
