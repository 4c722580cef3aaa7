/*
 * Builds a root group with two fixed layers, paints the tree from back to front, and finds what
 * lies under a point by going through it from front to back. The hit walk multiplies each parent's
 * transform by the child's own on the way down, as drawing does for the root's children. Both
 * treat the top layer apart from its siblings: drawn last, hit-tested first. The two orders must
 * stay mirrored, or a touch would reach something other than what is seen on top.
 */
#include "engine/display/Stage.h"

#include "engine/display/Container.h"
#include "engine/display/Group.h"
#include "engine/display/RenderContext.h"

namespace eng {
namespace {

bool takesHits(const DisplayObject& o) { return (o.isVisible() && o.alpha() > 0.f) || o.isHitTestable(); }

// Walks one subtree from its top child down, adding what the point hits. `toContent` is the object's own
// -> content transform.
void collectHits(const DisplayObject& obj, const Affine& toContent, Vec2 p,
                 std::vector<DisplayObject*>& out) {
    if (!takesHits(obj)) return;
    auto* self = const_cast<DisplayObject*>(&obj);
    if (auto* group = dynamic_cast<const Group*>(&obj)) {
        bool inClip = true;
        if (obj.kind() == NodeKind::Container) {
            // Nothing outside a container's box can be touched, its children included.
            inClip = obj.shapeContains(toContent.inverse().apply(p));
            if (!inClip) return;
        }
        // The size before the children tells whether one of them was hit. A plain group is listed
        // only if the list grew; a Container that got this far holds the point and is listed even
        // with no child hit.
        size_t before = out.size();
        for (int i = group->numChildren() - 1; i >= 0; --i) {
            const DisplayObject* c = group->child(i);
            collectHits(*c, toContent * c->localTransform(), p, out);
        }
        if (out.size() > before || obj.kind() == NodeKind::Container) out.push_back(self);
        return;
    }
    // The inverse brings the point into the object's own space: where toContent doubles and then
    // shifts by 100, content x 140 is tested as local x 20.
    if (obj.shapeContains(toContent.inverse().apply(p))) out.push_back(self);
}

} // namespace

Stage::Stage(float contentWidth, float contentHeight) : m_w(contentWidth), m_h(contentHeight) {
    // The root has no parent to get a context from, so the stage gives it one before the layers
    // are added.
    static_cast<DisplayObject&>(m_root).enterContext(&m_context);
    m_root.m_stageRoot = true;
    m_root.setName("stage");
    m_sceneLayer = &m_root.add<Group>();
    m_sceneLayer->setName("sceneLayer");
    m_topLayer = &m_root.add<Group>();
    m_topLayer->setName("topLayer");
    m_root.keepOnTop(*m_topLayer);
}

Stage::~Stage() {
    // Free the tree while the context it reaches is whole; then what it buried on the way.
    m_root.removeAll();
    m_context.collectGraveyard();
}

bool Stage::contains(const DisplayObject& obj) const {
    for (const DisplayObject* o = &obj; o; o = o->parent())
        if (o == &m_root) return true;
    return false;
}

std::vector<DisplayObject*> Stage::objectsAt(Vec2 contentPoint) const {
    std::vector<DisplayObject*> out;
    if (!takesHits(m_root)) return out;
    Affine rootT = m_root.localTransform();
    collectHits(*m_topLayer, rootT * m_topLayer->localTransform(), contentPoint, out);
    for (int i = m_root.numChildren() - 1; i >= 0; --i) {
        const DisplayObject* c = m_root.child(i);
        // Already walked before this loop; a second walk would list its objects twice.
        if (c == m_topLayer) continue;
        collectHits(*c, rootT * c->localTransform(), contentPoint, out);
    }
    return out;
}

void Stage::draw(RenderContext& ctx) const {
    if (!m_root.isVisible() || m_root.alpha() <= 0.f) return;
    Affine rootT = m_root.localTransform();
    float a = m_root.alpha();
    for (int i = 0; i < m_root.numChildren(); ++i) {
        const DisplayObject* c = m_root.child(i);
        if (c == m_topLayer || !c->isVisible()) continue;
        c->draw(ctx, rootT * c->localTransform(), a);
    }
    if (m_topLayer->isVisible()) m_topLayer->draw(ctx, rootT * m_topLayer->localTransform(), a);
}

} // namespace eng
