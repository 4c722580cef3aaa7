#pragma once
#include <memory>
#include <utility>
#include <vector>

#include "engine/display/DisplayObject.h"

namespace eng {

// Owns its children; draws them in order (last on top). A group's origin sits at (x, y); anchors do not
// move it. A removed child is handed to the graveyard and freed at the end of the frame.
class Group : public DisplayObject {
  public:
    Group() : DisplayObject(NodeKind::Group) {}
    explicit Group(NodeKind kind) : DisplayObject(kind) {}
    ~Group() override;

    // Creates a child at the top of the stack.
    template <class T, class... Args> T& add(Args&&... args) {
        auto obj = std::make_unique<T>(std::forward<Args>(args)...);
        T& r = *obj;
        insert(std::move(obj));
        return r;
    }
    // Takes ownership; index < 0 or past the end puts it on top.
    DisplayObject& insert(std::unique_ptr<DisplayObject> obj, int index = -1);
    // Moves an object (with its children) from wherever it is into this group, on top.
    void adopt(DisplayObject& obj);
    std::unique_ptr<DisplayObject> release(DisplayObject& child);

    int numChildren() const { return static_cast<int>(m_children.size()); }
    DisplayObject* child(int i) const {
        return (i >= 0 && i < numChildren()) ? m_children[i].get() : nullptr;
    }
    int indexOf(const DisplayObject& c) const;
    // Removes every child (deferred free, as removeSelf).
    void removeAll();

    void moveToFront(DisplayObject& c);
    void moveToBack(DisplayObject& c);

    float width() const override;
    float height() const override;
    void setWidth(float) override {}
    void setHeight(float) override {}
    Box localBounds() const override;
    bool hitTest(Vec2) const override { return false; }
    void draw(RenderContext& ctx, const Affine& toContent, float alpha) const override;

    // Frees everything removed this frame. The frame loop calls it once per frame.
    static void collectGraveyard();
    // Nulls the weak handles of obj and its subtree and keeps it until collectGraveyard().
    static void bury(std::unique_ptr<DisplayObject> obj);

  private:
    static void detachHandles(DisplayObject& obj);

  protected:
    std::vector<std::unique_ptr<DisplayObject>> m_children;
};

} // namespace eng
