// The machine's three help pages: the pay table's lines at the current bet, the symbols of a tag, the pay
// lines in blocks of two, the menu between the pages, a machine that pays nothing, and the layout of a
// machine that gives the other set of layout keys (twoMachines).
#include "machineFixture.h"

#include "engine/display/Objects.h"
#include "game/machine/overlayPayLines.h"
#include "game/machine/overlayPayTable.h"
#include "game/machine/overlayRules.h"
#include "game/machine/payTableLayout.h"
#include "game/toolkit/utilityColors.h"

namespace vmtest {
namespace {

using namespace vm;

// One printed line with its font size. The defaulted comparison lets a test check a whole section,
// text, size and order, in one go.
struct Line {
    std::string text;
    float size;
    bool operator==(const Line&) const = default;
};

class HelpPagesTest : public MachineTest {
  protected:
    // Null when no overlay is up or the one on show is not a pay-table page.
    PayTablePage* page() { return dynamic_cast<PayTablePage*>(h.engine().scenes().overlayScene()); }
    // Opens the page by its button, as a player does. The check is an EXPECT because an ASSERT
    // cannot be used in a function that returns a value. The reference is good only until the page
    // is closed or replaced.
    PayTablePage& openPayTable() {
        tapButton("paytableButton");
        h.advance(50);
        PayTablePage* p = page();
        EXPECT_NE(p, nullptr);
        return *p;
    }
    // Null both for an unknown name and for an object that is no group; the tests use that to show
    // that a section is absent.
    eng::Group* group(const std::string& name) { return dynamic_cast<eng::Group*>(h.findByName(name)); }
    // Collects the texts directly inside a section in the order they were added, leaving out its
    // description. A missing section is reported and gives an empty list.
    std::vector<Line> lines(const std::string& section) {
        std::vector<Line> out;
        eng::Group* g = group(section);
        EXPECT_NE(g, nullptr) << section;
        for (int i = 0; g && i < g->numChildren(); ++i)
            if (auto* t = dynamic_cast<eng::Text*>(g->child(i)))
                if (t->name() != "description") out.push_back({t->text(), t->style().size});
        return out;
    }
    // Looks at direct children only and keeps their order, so an index into the result has a fixed
    // meaning: the tests take the first image as the background and the first polyline as the red
    // line.
    template <class T> std::vector<T*> children(eng::Group& g) {
        std::vector<T*> out;
        for (int i = 0; i < g.numChildren(); ++i)
            if (auto* c = dynamic_cast<T*>(g.child(i))) out.push_back(c);
        return out;
    }
    // The wait lets the page finish closing; the tests check right afterwards that no overlay is
    // left.
    void close() {
        h.tapImage("hud/images/X.png");
        h.advance(600);
    }
};

TEST_F(HelpPagesTest, PayTableLinesFollowTheBetInTextAndSize) {
    struct Case {
        int64_t bet;
        std::vector<Line> jack;
    };
    // The expected amounts are the bet times 1, 2 and 5 for three, four and five jacks: at a bet
    // of 1000 they are 1,000, 2,000 and 5,000. The larger the bet, the longer the numbers and the
    // smaller the font.
    const Case cases[] = {
        {10, {{"x3   10", 27}, {"x4   20", 27}, {"x5   50", 27}}},
        {1000, {{"x3   1,000", 21}, {"x4   2,000", 21}, {"x5   5,000", 21}}},
        {5, {{"x3   5", 30}, {"x4   10", 30}, {"x5   25", 30}}},
    };
    enter();
    for (const Case& c : cases) {
        // The bet changes between two openings of the page.
        store().setBetAmount(c.bet);
        // The page has to be opened anew for each bet, after the bet is set, since the lines are
        // checked as they stand at the opening.
        openPayTable();
        EXPECT_EQ(lines("section:jack"), c.jack) << "bet " << c.bet;
        EXPECT_EQ(group("section:diamonds"), nullptr) << "a tag that pays nothing has no section";
        EXPECT_EQ(group("section:wild"), nullptr) << "special tags are on the rules page";
        close();
        // The next round can only open its page once this one is gone, so the test stops here if
        // it is not.
        ASSERT_EQ(game->currentOverlay(), "");
    }
    EXPECT_EQ(hudSent("enable").size(), std::size(cases)) << "each close gives the HUD back";
}

// Needs no game: both sizes are computed from the bet alone, apart from the description size
// passed in for the rules page.
TEST(PayTableFontSizes, TheRulesPageKeepsItsOwnSteps) {
    struct Case {
        double bet;
        float payTable, rules;
    };
    // Below 50 the rules lines take the description's size (25 here).
    const Case cases[] = {{1, 30, 25},    {25, 26, 25},    {50, 25, 25},    {500, 22, 22},  {1000, 21, 22},
                          {5000, 20, 20}, {10000, 18, 19}, {25000, 17, 20}, {50000, 16, 18}};
    for (const Case& c : cases) {
        // The two scales agree at some bets and part at others: at 500 both give 22, while at 1000
        // the pay table drops to 21 and the rules stay at 22.
        EXPECT_EQ(payTableFontSize(c.bet), c.payTable) << c.bet;
        EXPECT_EQ(rulesLineFontSize(c.bet, 25), c.rules) << c.bet;
    }
}

TEST_F(HelpPagesTest, ATagOfTwoSymbolsShowsBothAtHalfSizeOnTheDiagonal) {
    MachinePtr base = fixedMachine("twinBase", {"jack", "queen", "jack", "queen", "jack"},
                                   {{"jack", {0, 0, 1, 2, 5}}, {"queen", {0, 0, 1, 2, 5}}}, {kMiddleRow});
    // The change is made on a copy with an id of its own. That id is part of the image paths
    // checked below, so they show that the twin's symbols are drawn and not the base's.
    auto twin = std::make_shared<MachineConfig>(*base);
    twin->id = "twin";
    twin->reels[1].tags = {"jack"}; // the queen symbol carries the jack's tag as well
    addMachine(twin);
    enter("twin");
    openPayTable();
    eng::Group* section = group("section:jack");
    ASSERT_NE(section, nullptr);
    std::vector<eng::Image*> images = children<eng::Image>(*section);
    ASSERT_EQ(images.size(), 3u) << "the section background and two symbols";
    // Index 0 is the section's background, so the symbols start at 1.
    eng::Image* first = images[1];
    eng::Image* second = images[2];
    EXPECT_EQ(first->sourcePath(), "slots/themes/twin/images/reels/1.png");
    EXPECT_EQ(second->sourcePath(), "slots/themes/twin/images/reels/2.png");
    EXPECT_FLOAT_EQ(first->width(), 50);
    EXPECT_FLOAT_EQ(second->width(), 50);
    // The offset equals the width of a symbol in both directions, so the second begins at the
    // corner where the first ends and they do not overlap.
    EXPECT_FLOAT_EQ(second->x() - first->x(), 50) << "bottom-right of the first";
    EXPECT_FLOAT_EQ(second->y() - first->y(), 50);
}

TEST_F(HelpPagesTest, ThirtyPayLinesMakeFifteenBlocksInThreeRowsOfFive) {
    enter();
    openPayTable();
    ASSERT_TRUE(h.tapText("Pay Lines"));
    h.advance(50);
    ASSERT_EQ(game->currentOverlay(), OverlayPayLines::kName);
    // Counts blocks by their vertical position, so blocks of one row must have exactly the same y.
    std::map<float, int> perRow;
    // A block is named after the first of its two lines: 1, 3, 5 and so on up to 29, which makes
    // 15 blocks for 30 lines.
    for (int first = 1; first <= 29; first += 2) {
        eng::Group* block = group("payLines:" + std::to_string(first));
        ASSERT_NE(block, nullptr) << first;
        ++perRow[block->y()];
        EXPECT_EQ(children<eng::Rect>(*block).size(), 15u) << "a 5 x 3 grid";
        EXPECT_EQ(children<eng::Polyline>(*block).size(), 2u);
    }
    EXPECT_EQ(group("payLines:31"), nullptr);
    EXPECT_EQ(perRow.size(), 3u);
    for (auto [y, n] : perRow)
        EXPECT_EQ(n, 5) << "row at " << y;

    // Lines 3 (3, 6, 9, 12, 15) and 4 (1, 5, 9, 11, 13) meet in column 3: blue runs 8 units lower there.
    std::vector<eng::Polyline*> pair = children<eng::Polyline>(*group("payLines:3"));
    // Point 0 is the entry at the left edge, so index n is the line's point in column n.
    const auto& red = pair[0]->points();
    const auto& blue = pair[1]->points();
    ASSERT_EQ(red.size(), 7u) << "in from the left edge, five centres, out at the right edge";
    EXPECT_FLOAT_EQ(red.front().x, 35);
    // Five squares of 30 units make the grid 150 wide, starting at 35.
    EXPECT_FLOAT_EQ(red.back().x, 35 + 150);
    // Both lines pass through square 9 here; without the shift blue would cover red.
    EXPECT_FLOAT_EQ(blue[3].y, red[3].y + 8);
    EXPECT_FLOAT_EQ(blue[1].y, 15) << "elsewhere each runs through its squares' centres";
    EXPECT_FLOAT_EQ(red[1].y, 75);
    EXPECT_EQ(pair[0]->color(), machineModules(*game).colors.newColor("red"));
    EXPECT_EQ(pair[1]->color(), machineModules(*game).colors.newColor("blue"));
}

TEST_F(HelpPagesTest, TheMenuReplacesThePageAndIgnoresTheOneOnShow) {
    enter();
    PayTablePage& first = openPayTable();
    // Each menu label carries the name of the page it opens, which is how the tests find it
    // whatever its text says.
    eng::Text* label = dynamic_cast<eng::Text*>(h.findByName(OverlayPayTable::kName));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->fill().color, (eng::Color{0.55f, 1, 0.5f, 1})) << "the page on show is light green";
    ASSERT_TRUE(h.tapText("Pay Table"));
    h.advance(50);
    EXPECT_EQ(page(), &first) << "the same page stays";
    // The pay table is on show, so it comes last: that way every tap asks for a different page,
    // and the round ends where it began.
    for (const char* next : {OverlayRules::kName, OverlayPayLines::kName, OverlayPayTable::kName}) {
        // The label is looked up again after each change, so no pointer into a page that has been
        // replaced is used.
        auto* target = dynamic_cast<eng::Text*>(h.findByName(next));
        ASSERT_NE(target, nullptr) << next;
        ASSERT_TRUE(h.tapText(target->text()));
        h.advance(50);
        EXPECT_EQ(game->currentOverlay(), next);
        // The game and the engine each keep a name for the current overlay, and both must follow
        // the change.
        EXPECT_EQ(h.engine().scenes().overlayName(), next);
    }
    close();
    EXPECT_EQ(game->currentOverlay(), "");
    // Four pages were shown but only one was closed for good, so the HUD is given back once;
    // changing pages must not do it.
    EXPECT_EQ(hudSent("enable").size(), 1u);
}

TEST_F(HelpPagesTest, AMachineThatPaysNothingGetsALogLineAndASoundPage) {
    // The empty payout table leaves no win from which the page could make a section. It must still
    // open, show its notice and close normally.
    addMachine(fixedMachine("paysNothing", {"jack", "jack", "jack", "jack", "jack"}, {}, {kMiddleRow}));
    enter("paysNothing");
    openPayTable();
    EXPECT_TRUE(run.logged("overlayPayTable: the pay table of 'paysNothing' has no payout above 0"));
    EXPECT_NE(h.findByName("payTableNotice"), nullptr);
    EXPECT_EQ(group("section:jack"), nullptr);
    close();
    EXPECT_EQ(game->currentOverlay(), "");
}

// Every page keeps its content on the page's background, below its menu, with either set of layout keys.
struct LayoutCase {
    const char* machine;
    int paying;  // sections of the pay-table page
    int special; // sections of the rules page
    int blocks;  // blocks of the pay-lines page (two lines each)
};
// Joins the page helpers with a parameter, so the same test runs once for each machine listed
// below.
class HelpPagesLayoutTest : public HelpPagesTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(HelpPagesLayoutTest, EveryPageStaysOnItsBackground) {
    const LayoutCase c = GetParam();
    enter(c.machine);
    openPayTable();
    for (const char* name : {OverlayPayTable::kName, OverlayRules::kName, OverlayPayLines::kName}) {
        SCOPED_TRACE(name);
        // The pay table is already open in the first round; the other two are reached through the
        // menu.
        if (game->currentOverlay() != name) {
            auto* target = dynamic_cast<eng::Text*>(h.findByName(name));
            ASSERT_NE(target, nullptr);
            ASSERT_TRUE(h.tapText(target->text()));
            h.advance(50);
        }
        eng::DisplayObject* bg = h.findByImage("slots/images/overlay/payBG.png");
        eng::Group* content = group("payTableContent");
        eng::Group* menu = group("payTableMenu");
        ASSERT_TRUE(bg && content && menu);
        // The boxes are taken anew for each page, since a change of page replaces the objects they
        // come from.
        const eng::Box page = bg->contentBounds(), items = content->contentBounds();
        const eng::Box top = menu->contentBounds();
        EXPECT_GE(items.x, page.x);
        EXPECT_LE(items.x + items.w, page.x + page.w);
        // The content has to start at or below the lower edge of the menu, not just inside the
        // background.
        EXPECT_GE(items.y, top.y + top.h);
        EXPECT_LE(items.y + items.h, page.y + page.h);
        int sections = 0, blocks = 0;
        for (int i = 0; i < content->numChildren(); ++i) {
            // Searching at position 0 only makes this a test for the prefix; each match adds 1 to
            // the count.
            sections += content->child(i)->name().rfind("section:", 0) == 0;
            blocks += content->child(i)->name().rfind("payLines:", 0) == 0;
        }
        // One side is made a std::string so that the text is compared; two plain character
        // pointers would compare by address.
        if (name == std::string(OverlayPayTable::kName)) {
            EXPECT_EQ(sections, c.paying);
        }
        if (name == std::string(OverlayRules::kName)) {
            EXPECT_EQ(sections, c.special);
        }
        // Lines come two to a block and an odd one gets a block of its own, so the 13 lines of
        // twoMachines make 7 blocks.
        if (name == std::string(OverlayPayLines::kName)) {
            EXPECT_EQ(blocks, c.blocks);
        }
    }
    EXPECT_FALSE(run.logged("the pay-table settings of")) << "both key sets are complete";
}

// twoMachines gives the other key set; its rules page explains only the wild, the one special tag
// that pays. vampireMachine's table also prices the bonus machine's forest symbols, which it never
// shows: they get no section.
INSTANTIATE_TEST_SUITE_P(BothKeySets, HelpPagesLayoutTest,
                         ::testing::Values(LayoutCase{"vellamire", 7, 3, 15},
                                           LayoutCase{"twoMachines", 7, 1, 7},
                                           LayoutCase{"vampireMachine", 8, 3, 13}));

TEST_F(HelpPagesTest, AnOddNumberOfPayLinesLeavesTheLastBlockASingleRedLine) {
    enter("twoMachines");
    openPayTable();
    ASSERT_TRUE(h.tapText("Pay Lines"));
    h.advance(50);
    eng::Group* last = group("payLines:13");
    ASSERT_NE(last, nullptr);
    std::vector<eng::Polyline*> drawn = children<eng::Polyline>(*last);
    ASSERT_EQ(drawn.size(), 1u);
    // Red goes to the first line of a block, so a line on its own is red.
    EXPECT_EQ(drawn[0]->color(), machineModules(*game).colors.newColor("red"));
    // A block of two lines starts its grid at 35 instead, as the test of the thirty lines shows.
    EXPECT_FLOAT_EQ(drawn[0]->points().front().x, 30) << "a single line's grid sits 30 units in";
    EXPECT_EQ(children<eng::Rect>(*last).size(), 9u) << "the first reel set's 3 x 3 grid";
}

} // namespace
} // namespace vmtest
