/*
 * Tests which display objects lie under a point and in what order, and the tree rules this depends
 * on. Stage::objectsAt lists hits from the topmost down, with a group after its children, and
 * takes visibility, clipping and transforms into account. The other tests cover the top layer's
 * fixed place at the end of the root, visibility off the stage, and moving groups between parents.
 * Rects are placed by their centre, so a rect of 40 at 110 spans 90 to 130.
 */
#include <gtest/gtest.h>

#include "engine/display/Objects.h"
#include "engine/display/Stage.h"

namespace vmtest {
namespace {

using namespace eng;

// Rects need no pictures, so hit testing runs on a bare stage.
Rect& rectAt(Group& g, float x, float y, float w, float h, const char* name) {
    auto& r = g.add<Rect>(w, h);
    r.setPosition(x, y);
    r.setName(name);
    return r;
}

// Turns the hits into names so that a whole stack can be compared at once, order included.
std::vector<std::string> namesAt(const Stage& s, Vec2 p) {
    std::vector<std::string> out;
    for (auto* o : s.objectsAt(p))
        out.push_back(o->name());
    return out;
}

TEST(StageObjectsAt, TopmostFirstWithGroupsAfterTheirChildren) {
    Stage stage(1280, 720);
    auto& scene = stage.sceneLayer().add<Group>();
    scene.setName("scene");
    rectAt(scene, 100, 100, 100, 100, "below");
    auto& button = scene.add<Group>();
    button.setName("button");
    button.setPosition(50, 50);
    // Its place is relative to the button: 50 + 60 puts the centre at (110, 110), over the middle
    // of \"below\". The point (60, 60) lies in \"below\" but outside this face, so there the
    // button is not listed either.
    rectAt(button, 60, 60, 40, 40, "face");

    EXPECT_EQ(namesAt(stage, {110, 110}),
              (std::vector<std::string>{"face", "button", "below", "scene", "sceneLayer"}));
    EXPECT_EQ(namesAt(stage, {60, 60}), (std::vector<std::string>{"below", "scene", "sceneLayer"}));
    EXPECT_TRUE(stage.objectsAt({900, 600}).empty());

    stage.sceneLayer().child(0)->toBack(); // no-op: only child
    scene.child(0)->toFront();             // "below" now above the button
    EXPECT_EQ(namesAt(stage, {110, 110})[0], "below");
}

TEST(StageObjectsAt, TopLayerStaysAboveObjectsAddedToRootLater) {
    Stage stage(1280, 720);
    rectAt(stage.topLayer(), 10, 10, 20, 20, "toast");
    rectAt(stage.root(), 10, 10, 20, 20, "hud"); // added after the top layer
    auto names = namesAt(stage, {10, 10});
    // Stops the test here if there are too few hits, since the next line indexes the list.
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[0], "toast");
}

TEST(StageTopLayer, StaysTheRootsLastChildWhateverHappensBelowIt) {
    Stage stage(1280, 720);
    Group& root = stage.root();
    // Looks up the last child anew at each call, as the list changes between the checks.
    auto last = [&] { return root.child(root.numChildren() - 1); };
    auto& hud = root.add<Group>();
    EXPECT_EQ(last(), &stage.topLayer());
    hud.toFront();
    // Second from the end is the highest place an ordinary child can get: directly under the top
    // layer.
    EXPECT_EQ(root.indexOf(hud), root.numChildren() - 2);
    // An index past the end is cut back to that same place instead of failing. The next steps try
    // the other ways to disturb the order: adopting a child and sending the top layer itself to
    // the back.
    root.insert(std::make_unique<Group>(), 99);
    auto& moved = stage.sceneLayer().add<Group>();
    root.adopt(moved);
    stage.topLayer().toBack();
    EXPECT_EQ(last(), &stage.topLayer());
    EXPECT_EQ(root.indexOf(moved), root.numChildren() - 2);
    // An index below the top layer is taken as asked.
    auto& under = static_cast<Group&>(root.insert(std::make_unique<Group>(), 0));
    EXPECT_EQ(root.indexOf(under), 0);
}

TEST(StageObjectsAt, InvisibleAndTransparentAreSkippedUnlessHitTestable) {
    struct Case {
        const char* what;
        bool visible;
        float alpha;
        bool hitTestable;
        bool onParent; // the flags are set on the parent group instead of the rect
        bool hit;
    };
    // An object that is invisible or has alpha 0 takes no hits unless its own hit-testable flag is
    // set. The same flags on a parent decide for the child: an invisible group hides the rect in
    // it, and a hit-testable one lets it through.
    const Case cases[] = {
        {"shown", true, 1, false, false, true},
        {"invisible", false, 1, false, false, false},
        {"alpha 0", true, 0, false, false, false},
        {"invisible but hit-testable", false, 1, true, false, true},
        {"alpha 0 but hit-testable", true, 0, true, false, true},
        {"under an invisible group", false, 1, false, true, false},
        {"under a transparent group", true, 0, false, true, false},
        {"under a hit-testable invisible group", false, 1, true, true, true},
    };
    for (const Case& c : cases) {
        Stage stage(1280, 720);
        auto& g = stage.sceneLayer().add<Group>();
        auto& r = rectAt(g, 50, 50, 20, 20, "r");
        DisplayObject& target = c.onParent ? static_cast<DisplayObject&>(g) : r;
        target.setVisible(c.visible);
        target.setAlpha(c.alpha);
        target.setHitTestable(c.hitTestable);
        auto hits = stage.objectsAt({50, 50});
        // Looks for the rect by address, so the group and the layer in the same list do not
        // matter.
        bool found = std::find(hits.begin(), hits.end(), &r) != hits.end();
        EXPECT_EQ(found, c.hit) << c.what;
    }
}

TEST(StageObjectsAt, ClippingContainerHidesChildrenOutsideItsBox) {
    Stage stage(1280, 720);
    auto& box = stage.sceneLayer().add<Container>(100, 100);
    box.setName("box");
    box.setPosition(200, 200);                       // spans 150..250 around its centre
    auto& wide = rectAt(box, 0, 0, 400, 20, "wide"); // reaches far outside the container

    auto inside = stage.objectsAt({240, 200});
    ASSERT_GE(inside.size(), 2u);
    EXPECT_EQ(inside[0], &wide);
    EXPECT_EQ(inside[1], &box);
    // The rect spans 0 to 400 across, but its container ends at 250, so a touch at 300 must find
    // nothing.
    EXPECT_TRUE(stage.objectsAt({300, 200}).empty()) << "drawn part is clipped away, so not touchable";
    // Asking the object directly gives the same answer, so the parent's clipping counts in hitTest
    // as well.
    EXPECT_TRUE(wide.hitTest({240, 200}));
    EXPECT_FALSE(wide.hitTest({300, 200}));

    // A container also takes touches on its empty area.
    auto empty = stage.objectsAt({160, 160});
    ASSERT_FALSE(empty.empty());
    EXPECT_EQ(empty[0], &box);
}

TEST(StageObjectsAt, FollowsTransformsAndForgetsRemovedObjects) {
    Stage stage(1280, 720);
    auto& g = stage.sceneLayer().add<Group>();
    g.setPosition(400, 300);
    g.setScale(2, 2);
    auto& bar = rectAt(g, 0, 0, 100, 10, "bar");
    // The doubled scale makes the bar 200 by 20 and the turn swaps the sides, so y = 390 is within
    // its 200 to 400 and x = 480 is far outside its 390 to 410.
    bar.setRotation(90); // now 20 wide and 200 tall on screen around (400, 300)
    EXPECT_FALSE(stage.objectsAt({400, 390}).empty());
    EXPECT_TRUE(stage.objectsAt({480, 300}).empty());

    // Ten wide around its path, the line reaches 5 to either side: 104 is 4 away and hits, 110 is
    // 10 away and misses.
    auto& line = stage.sceneLayer().add<Polyline>(std::vector<Vec2>{{0, 0}, {100, 0}}, 10);
    line.setPosition(600, 100);
    EXPECT_FALSE(stage.objectsAt({650, 104}).empty());
    EXPECT_TRUE(stage.objectsAt({650, 110}).empty());

    bar.removeSelf();
    // Removed objects drop out at once, before the graveyard is collected. The group is still
    // there, but a plain group without a child under the point is not a hit.
    EXPECT_TRUE(stage.objectsAt({400, 390}).empty());
    stage.context().collectGraveyard();
}

TEST(DisplayObjectVisibility, OnlyObjectsOnAStageAreEffectivelyVisible) {
    Stage stage(1280, 720);
    auto& r = stage.sceneLayer().add<Rect>(10, 10);
    EXPECT_TRUE(r.isEffectivelyVisible());
    // Alpha 0 on the layer hides what is in it, although the rect's own alpha is untouched.
    stage.sceneLayer().setAlpha(0);
    EXPECT_FALSE(r.isEffectivelyVisible());
    stage.sceneLayer().setAlpha(1);

    // This group has no stage above it, so its child does not count as visible, whatever its own
    // flags say.
    Group loose;
    auto& detached = loose.add<Rect>(10, 10);
    EXPECT_FALSE(detached.isEffectivelyVisible());
    EXPECT_FALSE(detached.isOnStage());
}

} // namespace
} // namespace vmtest

namespace vmtest {
namespace {

using namespace eng;

TEST(GroupAdopt, RefusesToMoveAGroupIntoItsOwnChild) {
    Stage stage(1280, 720);
    auto& outer = stage.sceneLayer().add<Group>();
    auto& inner = outer.add<Group>();
    // Carrying this out would make the two groups each other's parent and cut both off from the
    // stage. The call is refused quietly and both parents stay as they were.
    inner.adopt(outer);
    EXPECT_EQ(outer.parent(), &stage.sceneLayer());
    EXPECT_EQ(inner.parent(), &outer);

    auto& other = stage.sceneLayer().add<Group>();
    other.adopt(inner);
    EXPECT_EQ(inner.parent(), &other);
    // An allowed move also takes the child out of its old parent's list, so it is never held by
    // two groups.
    EXPECT_EQ(outer.numChildren(), 0);
}

} // namespace
} // namespace vmtest
