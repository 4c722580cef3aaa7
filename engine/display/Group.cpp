/*
 * Keeps the ordered child list of a group, where a child's index is its drawing order and its
 * owner is the list's unique_ptr. Children enter through insert() and leave through release(),
 * which keep the parent link, context and kept-on-top pointer in step with the list. Moving to
 * another group chains the two, while removal follows release() with bury(). Bounds and drawing
 * recurse through the same list.
 */
#include "engine/display/Group.h"

#include <algorithm>

#include "engine/core/Log.h"

namespace eng {

// Handles are cleared before ownership moves on, so none can reach an object waiting to be freed.
// With no context, obj is destroyed on return.
void Group::bury(std::unique_ptr<DisplayObject> obj) {
    if (!obj) return;
    detachHandles(*obj);
    if (DisplayContext* context = obj->m_context) context->bury(std::move(obj));
}

// The early return relies on the subtree already sharing this group's context, which insert()
// ensures by switching a child before listing it.
void Group::enterContext(DisplayContext* context) {
    if (context == m_context) return;
    DisplayObject::enterContext(context);
    for (auto& c : m_children)
        c->enterContext(context);
}

void Group::detachHandles(DisplayObject& obj) {
    // The cell is shared with every NodeRef; pointing it at nothing makes them all read null.
    *obj.m_cell = nullptr;
    if (auto* g = dynamic_cast<Group*>(&obj)) {
        for (auto& c : g->m_children)
            detachHandles(*c);
    }
}

// Members are destroyed after this body, so children are unlinked first and their destructors
// cannot follow m_parent into a half-destroyed group.
Group::~Group() {
    for (auto& c : m_children)
        c->m_parent = nullptr;
}

// obj must not be null. The returned reference stays valid because only the owning pointer moves.
DisplayObject& Group::insert(std::unique_ptr<DisplayObject> obj, int index) {
    DisplayObject& r = *obj;
    if (r.m_parent) r.m_parent->release(r).release(); // never happens for a fresh object
    r.m_parent = this;
    if (r.m_context != m_context) r.enterContext(m_context);
    // With three children and one kept on top, frontIndex() is 2, so index 2, 5 or -1 all land
    // just below the kept child.
    if (index < 0 || index >= frontIndex())
        m_children.insert(m_children.begin() + frontIndex(), std::move(obj));
    else
        m_children.insert(m_children.begin() + index, std::move(obj));
    markChanged();
    return r;
}

void Group::adopt(DisplayObject& obj) {
    if (obj.m_parent == this) {
        moveToFront(obj);
        return;
    }
    if (!obj.m_parent) return; // not owned by a group: nothing to move
    // The walk starts at this group itself, so adopting a group into itself is refused too.
    for (const DisplayObject* a = this; a; a = a->m_parent) {
        if (a == &obj) {
            // A group cannot hold its own ancestor: the tree would own itself.
            Log::warning("display: cannot move a group into one of its own children");
            return;
        }
    }
    // Released without bury(), so weak handles survive the move.
    auto owned = obj.m_parent->release(obj);
    if (owned) insert(std::move(owned));
}

// Returns null if child is not in this group. Otherwise the caller owns it, with its handles and
// context unchanged.
std::unique_ptr<DisplayObject> Group::release(DisplayObject& child) {
    auto it = std::find_if(m_children.begin(), m_children.end(), [&](auto& p) { return p.get() == &child; });
    if (it == m_children.end()) return nullptr;
    auto owned = std::move(*it);
    m_children.erase(it);
    owned->m_parent = nullptr;
    // Left set, it would make frontIndex() reserve the last slot for a child no longer here.
    if (m_onTop == owned.get()) m_onTop = nullptr;
    markChanged();
    return owned;
}

int Group::indexOf(const DisplayObject& c) const {
    for (int i = 0; i < numChildren(); ++i)
        if (m_children[i].get() == &c) return i;
    return -1;
}

// removeSelf() takes the child out of m_children through release(), which is what ends the loop.
void Group::removeAll() {
    while (!m_children.empty())
        m_children.back()->removeSelf();
}

void Group::moveToFront(DisplayObject& c) {
    int i = indexOf(c);
    if (i < 0 || &c == m_onTop || i == frontIndex() - 1) return;
    auto owned = std::move(m_children[i]);
    m_children.erase(m_children.begin() + i);
    // frontIndex() is read again after the erase. Moving A in A B C T, with T kept on top, leaves
    // B C T and index 2, giving B C A T.
    m_children.insert(m_children.begin() + frontIndex(), std::move(owned));
    markChanged();
}

// Only one child can be kept on top; a former one loses the role but keeps its place in the order.
void Group::keepOnTop(DisplayObject& child) {
    int i = indexOf(child);
    if (i < 0) return;
    m_onTop = nullptr;
    if (i != numChildren() - 1) {
        auto owned = std::move(m_children[i]);
        m_children.erase(m_children.begin() + i);
        m_children.push_back(std::move(owned));
        markChanged();
    }
    m_onTop = &child;
}

void Group::moveToBack(DisplayObject& c) {
    int i = indexOf(c);
    if (i <= 0 || &c == m_onTop) return;
    auto owned = std::move(m_children[i]);
    m_children.erase(m_children.begin() + i);
    m_children.insert(m_children.begin(), std::move(owned));
    markChanged();
}

// Invisible children count too. Nothing is cached, so each width() or height() call walks the
// whole subtree.
Box Group::localBounds() const {
    Box all;
    for (auto& c : m_children)
        all = all.unite(c->localTransform().boundsOf(c->localBounds()));
    return all;
}

float Group::width() const { return localBounds().w; }
float Group::height() const { return localBounds().h; }

void Group::draw(RenderContext& ctx, const Affine& toContent, float alpha) const {
    if (!m_visible || m_alpha <= 0.f) return;
    float a = alpha * m_alpha;
    for (auto& c : m_children) {
        if (!c->isVisible()) continue;
        c->draw(ctx, toContent * c->localTransform(), a);
    }
}

} // namespace eng
