/*
 * Implements the state, coordinate maths and event dispatch that display objects share. Property
 * setters store a value and bump the change counter of the object's context, if it has one.
 * Geometry goes through the transforms: each object yields a matrix into its parent's space, and
 * walking the m_parent links turns that into content space for bounds and hit tests. Lifetime
 * rests on a shared cell holding the object's address, which NodeRef watches weakly and which is
 * nulled on removal or destruction.
 */
#include "engine/display/DisplayObject.h"

#include <algorithm>
#include <cmath>

#include "engine/display/DisplayContext.h"
#include "engine/display/Group.h"
#include "engine/input/Events.h"

namespace eng {
namespace {
const std::string kNoPath;
} // namespace

// Shares the object's cell without owning it. A null object gives an empty handle, and an object
// already removed gives one that reads null, since its cell was cleared.
NodeRef::NodeRef(const DisplayObject* obj) {
    if (obj) m_cell = obj->m_cell;
}

// Null comes from either of two cases: the cell is gone with its object, or it still exists but
// was cleared on removal while the object waits to be freed.
DisplayObject* NodeRef::get() const {
    auto cell = m_cell.lock();
    return cell ? *cell : nullptr;
}

void DisplayObject::markChanged() const {
    if (m_context) m_context->markChanged();
}

// Inside Group::add the current building context is the adding group's, so a derived constructor
// can already use it. Elsewhere it is null and insertion sets the context later.
DisplayObject::DisplayObject(NodeKind kind)
    : m_kind(kind), m_context(DisplayContext::Building::current()),
      m_cell(std::make_shared<DisplayObject*>(this)) {
    markChanged();
}

void DisplayObject::enterContext(DisplayContext* context) {
    m_context = context;
    markChanged();
}

// The context is still used here, so it must outlive the objects that point to it.
DisplayObject::~DisplayObject() {
    *m_cell = nullptr;
    markChanged();
}

void DisplayObject::setX(float v) {
    m_x = v;
    markChanged();
}
void DisplayObject::setY(float v) {
    m_y = v;
    markChanged();
}
void DisplayObject::setPosition(float x, float y) {
    m_x = x;
    m_y = y;
    markChanged();
}
void DisplayObject::setRotation(float deg) {
    m_rotation = deg;
    markChanged();
}
void DisplayObject::setXScale(float v) {
    m_xScale = v;
    markChanged();
}
void DisplayObject::setYScale(float v) {
    m_yScale = v;
    markChanged();
}
void DisplayObject::setScale(float sx, float sy) {
    m_xScale = sx;
    m_yScale = sy;
    markChanged();
}
void DisplayObject::setAlpha(float v) {
    m_alpha = std::clamp(v, 0.f, 1.f);
    markChanged();
}
void DisplayObject::setVisible(bool v) {
    m_visible = v;
    markChanged();
}
void DisplayObject::setAnchor(float ax, float ay) {
    m_anchorX = ax;
    m_anchorY = ay;
    markChanged();
}
void DisplayObject::setAnchorX(float v) {
    m_anchorX = v;
    markChanged();
}
void DisplayObject::setAnchorY(float v) {
    m_anchorY = v;
    markChanged();
}
void DisplayObject::setBlendMode(BlendMode b) {
    m_blend = b;
    markChanged();
}
void DisplayObject::setWidth(float w) {
    m_width = std::max(0.f, w);
    markChanged();
}
void DisplayObject::setHeight(float h) {
    m_height = std::max(0.f, h);
    markChanged();
}

// Returned by reference, so the empty string needs static storage rather than a temporary.
const std::string& DisplayObject::sourcePath() const { return kNoPath; }

// release() clears m_parent, which is why a second call does nothing. Without a context bury()
// frees the object immediately, so nothing here may touch members after it.
void DisplayObject::removeSelf() {
    if (m_parent) {
        auto owned = m_parent->release(*this);
        // Weak handles of this object and its subtree go null now; memory is freed at frame end.
        if (owned) Group::bury(std::move(owned));
    }
}

void DisplayObject::toFront() {
    if (m_parent) m_parent->moveToFront(*this);
}
void DisplayObject::toBack() {
    if (m_parent) m_parent->moveToBack(*this);
}

std::optional<double> DisplayObject::getNumber(std::string_view p) const {
    if (p == "x") return m_x;
    if (p == "y") return m_y;
    if (p == "rotation") return m_rotation;
    if (p == "xScale") return m_xScale;
    if (p == "yScale") return m_yScale;
    if (p == "alpha") return m_alpha;
    if (p == "width") return width();
    if (p == "height") return height();
    if (p == "anchorX") return m_anchorX;
    if (p == "anchorY") return m_anchorY;
    return std::nullopt;
}

// Goes through the setters, so clamping and subclass overrides apply: "alpha" with 1.5 stores 1.
// True means the name is known, even where an override ignores the value, as a group does for its
// width.
bool DisplayObject::setNumber(std::string_view p, double value) {
    float v = static_cast<float>(value);
    if (p == "x")
        setX(v);
    else if (p == "y")
        setY(v);
    else if (p == "rotation")
        setRotation(v);
    else if (p == "xScale")
        setXScale(v);
    else if (p == "yScale")
        setYScale(v);
    else if (p == "alpha")
        setAlpha(v);
    else if (p == "width")
        setWidth(v);
    else if (p == "height")
        setHeight(v);
    else if (p == "anchorX")
        setAnchorX(v);
    else if (p == "anchorY")
        setAnchorY(v);
    else
        return false;
    return true;
}

// Listeners run in the order they were added until one returns true. Because the copy is walked,
// one added during dispatch first runs on the next event, and cleared ones still get this one.
bool DisplayObject::dispatchTouch(TouchEvent& e) {
    // Copy: a listener may add listeners or remove this object (whose memory lives to frame end).
    auto listeners = m_touch;
    for (auto& fn : listeners) {
        // Set again before each call, in case the previous listener changed the event's target.
        e.target = this;
        if (fn && fn(e)) return true;
    }
    return false;
}

bool DisplayObject::dispatchTap(TapEvent& e) {
    auto listeners = m_tap;
    for (auto& fn : listeners) {
        e.target = this;
        if (fn && fn(e)) return true;
    }
    return false;
}

// The rightmost factor applies first: scale, then rotate, then move. With xScale 2, no rotation
// and x 100, the own point 10 lands at 120 in the parent.
Affine DisplayObject::localTransform() const {
    return Affine::translate(m_x, m_y) * Affine::rotateDegrees(m_rotation) *
           Affine::scale(m_xScale, m_yScale);
}

Affine DisplayObject::contentTransform() const {
    Affine t = localTransform();
    // Each ancestor multiplies on the left, so the point passes through the nearest parent first
    // and the root last.
    for (const Group* p = m_parent; p; p = p->parent())
        t = p->localTransform() * t;
    return t;
}

// The anchor is the origin: a 100 x 40 object with anchors 0.5 gives the box (-50, -20, 100, 40).
Box DisplayObject::localBounds() const {
    float w = width(), h = height();
    return {-m_anchorX * w, -m_anchorY * h, w, h};
}

Box DisplayObject::contentBounds() const { return contentTransform().boundsOf(localBounds()); }

bool DisplayObject::isEffectivelyVisible() const {
    const DisplayObject* o = this;
    for (; o; o = o->m_parent) {
        if (!o->m_visible || o->m_alpha <= 0.f) return false;
        // Stops while o still points at the topmost object, so the stage-root flag can be read
        // after the loop.
        if (!o->m_parent) break;
    }
    // Only a tree that hangs from a stage's root is shown; a detached or removed object is not.
    return o && o->m_stageRoot;
}

bool DisplayObject::isOnStage() const {
    const DisplayObject* o = this;
    while (o->m_parent)
        o = o->m_parent;
    return o->m_stageRoot;
}

// Visibility plays no part here. The point is mapped into the object's own space, then into that
// of each Container above it, so rotated or scaled clips are tested against their own boxes.
bool DisplayObject::hitTest(Vec2 contentPoint) const {
    if (!shapeContains(contentToLocal(contentPoint))) return false;
    for (const Group* p = m_parent; p; p = p->parent()) {
        if (p->kind() == NodeKind::Container && !p->shapeContains(p->contentToLocal(contentPoint)))
            return false;
    }
    return true;
}

// toContent already includes this object's transform, but alpha holds only what was inherited.
// Inherited 0.5 with an own alpha of 0.5 draws at 0.25.
void DisplayObject::draw(RenderContext& ctx, const Affine& toContent, float alpha) const {
    if (!m_visible || m_alpha <= 0.f) return;
    drawSelf(ctx, toContent, alpha * m_alpha);
}

void DisplayObject::drawSelf(RenderContext&, const Affine&, float) const {}

} // namespace eng
