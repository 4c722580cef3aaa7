/*
 * Collects the objects that match a test and that a player could see, then hands them back topmost
 * first. The walk goes in draw order, parents before children and the stage's top layer last, and
 * one reversal at the end turns the list round. The lookups by image, text and name each supply a
 * test and take the first result.
 */
#include "engine/input/Finder.h"

#include <algorithm>

#include "engine/display/Container.h"
#include "engine/display/Group.h"
#include "engine/display/Stage.h"

namespace eng {
namespace {

// Seen by a player: shown, and its centre not cut away by a clipping container around it.
bool seen(const DisplayObject& o) {
    if (!o.isEffectivelyVisible()) return false;
    Vec2 c = centreOf(o);
    // Only the centre is tested, against each Container up the tree: an object scrolled half out
    // still counts while its centre is inside.
    for (const Group* p = o.parent(); p; p = p->parent()) {
        if (p->kind() == NodeKind::Container && !p->shapeContains(p->contentToLocal(c))) return false;
    }
    return true;
}

void walk(DisplayObject& o, const std::function<bool(const DisplayObject&)>& match,
          std::vector<DisplayObject*>& out) {
    // A hidden object ends the walk for its whole subtree. One that merely fails seen() does not,
    // since its children may have their centres inside the clip.
    if (!o.isVisible() || o.alpha() <= 0.f) return;
    if (match(o) && seen(o)) out.push_back(&o);
    if (auto* g = dynamic_cast<Group*>(&o)) {
        for (int i = 0; i < g->numChildren(); ++i)
            walk(*g->child(i), match, out);
    }
}

DisplayObject* first(std::vector<DisplayObject*> v) { return v.empty() ? nullptr : v.front(); }

} // namespace

std::vector<DisplayObject*> findVisible(Stage& stage,
                                        const std::function<bool(const DisplayObject&)>& match) {
    // Draw order: the root's children with the top layer last; then reversed, so the topmost comes first.
    std::vector<DisplayObject*> out;
    Group& root = stage.root();
    if (!root.isVisible() || root.alpha() <= 0.f) return out;
    for (int i = 0; i < root.numChildren(); ++i) {
        DisplayObject* c = root.child(i);
        if (c != &stage.topLayer()) walk(*c, match, out);
    }
    walk(stage.topLayer(), match, out);
    // Parents were added before their children, so after this a child comes ahead of the group
    // that holds it.
    std::reverse(out.begin(), out.end());
    return out;
}

DisplayObject* findByImage(Stage& stage, const std::string& path) {
    return first(
        findVisible(stage, [&](const DisplayObject& o) { return !path.empty() && o.sourcePath() == path; }));
}

DisplayObject* findByText(Stage& stage, const std::string& text) {
    return first(findVisible(stage, [&](const DisplayObject& o) {
        // An object without text gives null and matches nothing, not even a search for an empty
        // text.
        const std::string* t = o.shownText();
        return t && *t == text;
    }));
}

DisplayObject* findByName(Stage& stage, const std::string& name) {
    return first(findVisible(stage, [&](const DisplayObject& o) { return o.name() == name; }));
}

Vec2 centreOf(const DisplayObject& obj) {
    Box b = obj.contentBounds();
    return {b.x + b.w / 2, b.y + b.h / 2};
}

} // namespace eng
