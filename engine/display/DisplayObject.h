#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/Geometry.h"

namespace eng {

class Group;
class DisplayObject;
class DisplayContext;
class RenderContext;
struct TouchEvent;
struct TapEvent;

// A weak handle to a display object. Timers, tweens and callbacks hold these instead of raw pointers:
// once the object is removed, get() returns nullptr and nothing touches freed memory.
class NodeRef {
  public:
    NodeRef() = default;
    explicit NodeRef(const DisplayObject* obj);
    DisplayObject* get() const;
    template <class T> T* as() const { return dynamic_cast<T*>(get()); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const NodeRef& o) const {
        return !m_cell.owner_before(o.m_cell) && !o.m_cell.owner_before(m_cell);
    }

  private:
    std::weak_ptr<DisplayObject*> m_cell;
};

enum class NodeKind {
    Group,
    Image,
    Text,
    Rect,
    RoundedRect,
    Polyline,
    Container,
    Sprite,
    Snapshot,
    Emitter,
    Custom
};

// Blend modes a display object draws with.
enum class BlendMode { Normal, Add, Multiply, Screen };

// The base of everything on the stage. Positions are in the parent's coordinates; (x, y) is where the
// anchor point sits (anchors 0..1 across the object's own width and height, 0.5 by default; groups have no
// anchor and their origin is at (x, y)). Every setter marks the screen as changed so an idle window
// backend can skip redrawing. An object belongs to the display context of the stage whose tree it hangs
// in (from its creation when made by group.add<T>(), else from its insertion); a tree outside any stage
// has none: it loads no pictures and frees what is removed from it at once.
class DisplayObject {
  public:
    using TouchListener = std::function<bool(TouchEvent&)>;
    using TapListener = std::function<bool(TapEvent&)>;

    explicit DisplayObject(NodeKind kind);
    virtual ~DisplayObject();
    DisplayObject(const DisplayObject&) = delete;
    DisplayObject& operator=(const DisplayObject&) = delete;

    NodeKind kind() const { return m_kind; }
    NodeRef ref() const { return NodeRef(this); }

    // Transform and look.
    float x() const { return m_x; }
    float y() const { return m_y; }
    void setX(float v);
    void setY(float v);
    void setPosition(float x, float y);
    float rotation() const { return m_rotation; } // degrees, clockwise
    void setRotation(float deg);
    float xScale() const { return m_xScale; }
    float yScale() const { return m_yScale; }
    void setXScale(float v);
    void setYScale(float v);
    void setScale(float sx, float sy);
    float alpha() const { return m_alpha; }
    void setAlpha(float v);
    bool isVisible() const { return m_visible; }
    void setVisible(bool v);
    float anchorX() const { return m_anchorX; }
    float anchorY() const { return m_anchorY; }
    void setAnchor(float ax, float ay);
    void setAnchorX(float v);
    void setAnchorY(float v);
    BlendMode blendMode() const { return m_blend; }
    void setBlendMode(BlendMode b);

    // Size of the object's own box before scaling (images, rects, texts, containers). For groups,
    // width() and height() are the size of the children's bounds and setting them does nothing.
    virtual float width() const { return m_width; }
    virtual float height() const { return m_height; }
    virtual void setWidth(float w);
    virtual void setHeight(float h);
    void setSize(float w, float h) {
        setWidth(w);
        setHeight(h);
    }

    // Receives touches even while invisible or transparent (the game's isHitTestable).
    bool isHitTestable() const { return m_hitTestable; }
    void setHitTestable(bool v) { m_hitTestable = v; }

    // Free-form identification used by scripts and the debugger.
    const std::string& name() const { return m_name; }
    void setName(std::string n) { m_name = std::move(n); }
    // The resource path an image-like object was drawn from ("" otherwise); `tap-image` finds objects by it.
    virtual const std::string& sourcePath() const;
    // The text a text object shows ("" otherwise); `tap-text` finds objects by it.
    virtual const std::string* shownText() const { return nullptr; }

    // Tree.
    Group* parent() const { return m_parent; }
    // Detaches from the parent at once (the object stops drawing and receiving input, weak handles
    // to it and its children go null) and frees it at the end of the frame. Safe to call from the
    // object's own listener. Calling it twice is harmless.
    void removeSelf();
    void toFront();
    void toBack();

    // Numeric properties by name, for tweens and scripts: "x", "y", "rotation", "xScale", "yScale",
    // "alpha", "width", "height", "anchorX", "anchorY", plus whatever a subclass adds. Unknown names give
    // nullopt / false.
    virtual std::optional<double> getNumber(std::string_view prop) const;
    virtual bool setNumber(std::string_view prop, double value);

    // Input. A listener returns true when it handled the event (it stops there).
    void addTouchListener(TouchListener fn) { m_touch.push_back(std::move(fn)); }
    void addTapListener(TapListener fn) { m_tap.push_back(std::move(fn)); }
    void clearListeners() {
        m_touch.clear();
        m_tap.clear();
    }
    bool hasTouchListeners() const { return !m_touch.empty(); }
    bool hasTapListeners() const { return !m_tap.empty(); }
    bool dispatchTouch(TouchEvent& e);
    bool dispatchTap(TapEvent& e);

    // Coordinates.
    Affine localTransform() const;   // parent space <- own space
    Affine contentTransform() const; // content space <- own space
    Vec2 localToContent(Vec2 p) const { return contentTransform().apply(p); }
    Vec2 contentToLocal(Vec2 p) const { return contentTransform().inverse().apply(p); }
    // The object's own box in its own coordinates (top-left may be negative: the anchor sits at 0,0).
    virtual Box localBounds() const;
    // Axis-aligned bounds on screen, in content units.
    Box contentBounds() const;

    // True when the object and all its ancestors are visible with non-zero alpha and it is on a stage.
    bool isEffectivelyVisible() const;
    // True when the object hangs from a stage's root (shown or not).
    bool isOnStage() const;
    bool isStageRoot() const { return m_stageRoot; }
    // True when the content point lies inside the object's shape and inside every clipping ancestor.
    virtual bool hitTest(Vec2 contentPoint) const;
    // Whether a point in the object's own coordinates lies inside its shape (its box by default).
    virtual bool shapeContains(Vec2 localPoint) const { return localBounds().contains(localPoint); }

    // Drawing: called with the object's full content transform and inherited alpha.
    virtual void draw(RenderContext& ctx, const Affine& toContent, float alpha) const;

    // The context of the stage this object belongs to (nullptr outside any stage).
    DisplayContext* context() const { return m_context; }

  protected:
    // Bumps the change counter of the object's context.
    void markChanged() const;
    // Moves the object (and whatever it holds) into another context. Subclasses that load pictures or
    // register with the context override it, calling this first.
    virtual void enterContext(DisplayContext* context);
    virtual void drawSelf(RenderContext& ctx, const Affine& toContent, float alpha) const;
    friend class Group;
    friend class NodeRef;
    friend class Stage;
    friend class Snapshot;

    NodeKind m_kind;
    float m_x = 0, m_y = 0, m_rotation = 0, m_xScale = 1, m_yScale = 1, m_alpha = 1;
    float m_anchorX = 0.5f, m_anchorY = 0.5f;
    float m_width = 0, m_height = 0;
    bool m_visible = true;
    bool m_hitTestable = false;
    bool m_stageRoot = false; // set on the root group of a Stage: the top of every tree that is shown
    BlendMode m_blend = BlendMode::Normal;
    std::string m_name;
    Group* m_parent = nullptr;
    DisplayContext* m_context = nullptr;
    std::shared_ptr<DisplayObject*> m_cell;
    std::vector<TouchListener> m_touch;
    std::vector<TapListener> m_tap;
};

} // namespace eng
