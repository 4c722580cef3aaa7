#pragma once
#include <memory>
#include <utility>
#include <vector>

#include "engine/display/DisplayContext.h"
#include "engine/display/DisplayObject.h"

namespace eng {

// Owns its children; draws them in order (last on top). A group's origin sits at (x, y); anchors do not
// move it. A removed child is handed to its context's graveyard and freed at the end of the frame.
class Group : public DisplayObject {
  public:
    Group() : DisplayObject(NodeKind::Group) {}
    // A free-standing tree in a stage's context (drawn off-screen with the stage's pictures and fonts).
    explicit Group(DisplayContext& context) : DisplayObject(NodeKind::Group) { enterContext(&context); }
    explicit Group(NodeKind kind) : DisplayObject(kind) {}
    ~Group() override;

    // Creates a child at the top of the stack. It starts in this group's context, and so does whatever
    // its constructor builds.
    template <class T, class... Args> T& add(Args&&... args) {
        DisplayContext::Building building(m_context);
        auto obj = std::make_unique<T>(std::forward<Args>(args)...);
        T& r = *obj;
        insert(std::move(obj));
        return r;
    }
    // Takes ownership; index < 0 or past the end puts it on top (below a kept-on-top child, if any).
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

    // To the top of the stack, below a kept-on-top child.
    void moveToFront(DisplayObject& c);
    void moveToBack(DisplayObject& c);
    // Keeps one child above every other: insertions and moveToFront() go below it (the stage's top layer).
    void keepOnTop(DisplayObject& child);

    float width() const override;
    float height() const override;
    void setWidth(float) override {}
    void setHeight(float) override {}
    Box localBounds() const override;
    bool hitTest(Vec2) const override { return false; }
    void draw(RenderContext& ctx, const Affine& toContent, float alpha) const override;

    // Nulls the weak handles of obj and its subtree and hands it to its context's graveyard (freed at the
    // end of the frame); outside any stage it is freed at once.
    static void bury(std::unique_ptr<DisplayObject> obj);

  private:
    static void detachHandles(DisplayObject& obj);
    // Index one past the last child that is not kept on top.
    int frontIndex() const { return m_onTop ? numChildren() - 1 : numChildren(); }
    DisplayObject* m_onTop = nullptr;

  protected:
    void enterContext(DisplayContext* context) override;
    std::vector<std::unique_ptr<DisplayObject>> m_children;
};

} // namespace eng
