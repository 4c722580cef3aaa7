// Rectangles (plain and rounded, with strokes), polylines and clipping containers.
#include <cmath>

#include "engine/display/Container.h"
#include "engine/display/Group.h"
#include "engine/display/Polyline.h"
#include "engine/display/Rect.h"
#include "engine/display/RenderContext.h"

namespace eng {
namespace {

constexpr float kPi = 3.14159265358979f;

// Clamping t gives a point just outside the range the end colour instead of a value beyond it.
Color lerp(Color a, Color b, float t) {
    t = std::clamp(t, 0.f, 1.f);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Color withAlpha(Color c, float alpha) { return {c.r, c.g, c.b, c.a * alpha}; }

// Outline of a box with rounded corners, clockwise from the top-left arc; every corner gets segs + 1
// points (all equal for a sharp corner) so that two outlines pair up point by point.
void roundedOutline(const Box& b, float r, int segs, std::vector<Vec2>& out) {
    out.clear();
    // At most half the shorter side, so that arcs cannot overlap: a 40 by 20 box with radius 30
    // gets radius 10 and fully round ends.
    r = std::clamp(r, 0.f, std::min(b.w, b.h) * 0.5f);
    const Vec2 centres[4] = {{b.x + r, b.y + r},
                             {b.x + b.w - r, b.y + r},
                             {b.x + b.w - r, b.y + b.h - r},
                             {b.x + r, b.y + b.h - r}};
    // y grows downwards, so growing angles run clockwise on screen. kPi points left and 1.5 * kPi
    // up, which takes the first arc from the left edge to the top edge.
    const float starts[4] = {kPi, 1.5f * kPi, 0.f, 0.5f * kPi};
    for (int c = 0; c < 4; ++c) {
        for (int i = 0; i <= segs; ++i) {
            // Divides by segs, which must be at least 1; cornerSegments() returns 2 or more.
            float a = starts[c] + (0.5f * kPi) * i / segs;
            out.push_back({centres[c].x + r * std::cos(a), centres[c].y + r * std::sin(a)});
        }
    }
}

// One segment per 3 pixels of radius on the target, plus 2. The context's scale and the object's
// own are multiplied: radius 10 at a combined scale of 3 is 30 pixels and gives 12 segments. From
// 66 pixels up the count stays at 24.
int cornerSegments(float radius, const RenderContext& ctx, const Affine& toContent) {
    float s = ctx.pixelScale() * std::sqrt(std::fabs(toContent.a * toContent.d - toContent.b * toContent.c));
    return std::clamp(static_cast<int>(radius * s / 3.f) + 2, 2, 24);
}

// A negative d shrinks the box. A side that would become negative collapses onto the centre
// instead: a box 10 wide at x 0 with d = -6 would be -2 wide, and becomes 0 wide at x 5. A very
// thick stroke then covers the whole inside.
Box inflate(const Box& b, float d) {
    Box r{b.x - d, b.y - d, b.w + 2 * d, b.h + 2 * d};
    if (r.w < 0) {
        r.x = b.x + b.w * 0.5f;
        r.w = 0;
    }
    if (r.h < 0) {
        r.y = b.y + b.h * 0.5f;
        r.h = 0;
    }
    return r;
}

} // namespace

// ---- Rect

Rect::Rect(float width, float height, float cornerRadius)
    : DisplayObject(cornerRadius > 0 ? NodeKind::RoundedRect : NodeKind::Rect),
      m_radius(std::max(0.f, cornerRadius)) {
    m_width = std::max(0.f, width);
    m_height = std::max(0.f, height);
}

void Rect::setFillColor(Color c) {
    m_fill = Paint::solid(c);
    markChanged();
}
void Rect::setFillGradient(Gradient g) {
    m_fill = Paint{g.top, g};
    markChanged();
}
void Rect::setStrokeColor(Color c) {
    m_stroke.paint = Paint::solid(c);
    markChanged();
}
void Rect::setStrokeGradient(Gradient g) {
    m_stroke.paint = Paint{g.top, g};
    markChanged();
}
void Rect::setStrokeWidth(float w) {
    m_stroke.width = std::max(0.f, w);
    markChanged();
}
void Rect::setCornerRadius(float r) {
    m_radius = std::max(0.f, r);
    markChanged();
}

std::optional<double> Rect::getNumber(std::string_view prop) const {
    if (prop == "strokeWidth") return m_stroke.width;
    if (prop == "cornerRadius") return m_radius;
    return DisplayObject::getNumber(prop);
}

// Goes through the setters, so a value set by name is held to 0 or more and marks the object
// changed, like a direct call. Other names are left to DisplayObject.
bool Rect::setNumber(std::string_view prop, double value) {
    if (prop == "strokeWidth")
        setStrokeWidth(static_cast<float>(value));
    else if (prop == "cornerRadius")
        setCornerRadius(static_cast<float>(value));
    else
        return DisplayObject::setNumber(prop, value);
    return true;
}

// Draws the fill first and the stroke over it, so the inner half of the stroke covers the rim of
// the fill. Square corners need one rectangle for the fill; rounded ones take a triangle fan.
void Rect::drawSelf(RenderContext& ctx, const Affine& toContent, float alpha) const {
    const Box box = localBounds();
    const Color fillTop = withAlpha(m_fill.gradient ? m_fill.gradient->top : m_fill.color, alpha);
    const Color fillBottom = withAlpha(m_fill.gradient ? m_fill.gradient->bottom : m_fill.color, alpha);
    const bool hasFill = fillTop.a > 0.f || fillBottom.a > 0.f;
    const float sw = m_stroke.width;
    const bool hasStroke = sw > 0.f;

    if (m_radius <= 0.f && hasFill) ctx.fillRect(box, toContent, fillTop, fillBottom, m_blend);

    // Chosen for the outer edge of the stroke, the widest arc, and shared by the outlines below so
    // that they have equal numbers of points.
    const int segs = cornerSegments(m_radius + sw * 0.5f, ctx, toContent);
    std::vector<Vec2> outline;
    std::vector<Vertex> verts;
    std::vector<uint32_t> idx;

    if (m_radius > 0.f && hasFill && !box.empty()) {
        roundedOutline(box, m_radius, segs, outline);
        auto colourAt = [&](float y) {
            return lerp(fillTop, fillBottom, box.h > 0 ? (y - box.y) / box.h : 0);
        };
        Vec2 centre{box.x + box.w * 0.5f, box.y + box.h * 0.5f};
        // The shape is convex, so a fan around its centre covers it exactly. The gradient is
        // linear in y, so colours set at the vertices interpolate correctly across each triangle.
        verts.push_back({centre, colourAt(centre.y), {}});
        for (Vec2 p : outline)
            verts.push_back({p, colourAt(p.y), {}});
        auto n = static_cast<uint32_t>(outline.size());
        for (uint32_t i = 0; i < n; ++i) {
            idx.push_back(0);
            idx.push_back(1 + i);
            // The modulo closes the fan: with segs = 2 there are 12 outline points, and the last
            // triangle is 0, 12, 1.
            idx.push_back(1 + (i + 1) % n);
        }
        ctx.drawTriangles(nullptr, verts, idx, toContent, m_blend);
    }

    if (hasStroke) {
        // The stroke straddles the edge: half outside the box, half inside.
        const Paint& sp = m_stroke.paint;
        Color sTop = withAlpha(sp.gradient ? sp.gradient->top : sp.color, alpha);
        Color sBottom = withAlpha(sp.gradient ? sp.gradient->bottom : sp.color, alpha);
        if (sTop.a <= 0.f && sBottom.a <= 0.f) return;
        Box outer = inflate(box, sw * 0.5f);
        Box inner = inflate(box, -sw * 0.5f);
        std::vector<Vec2> outerPts, innerPts;
        // The radius grows outside and shrinks inside by half the stroke width, which keeps the
        // band evenly wide around a corner: radius 8 with a stroke of 4 gives 10 and 6. A square
        // corner stays square on the outside.
        roundedOutline(outer, m_radius > 0 ? m_radius + sw * 0.5f : 0.f, segs, outerPts);
        roundedOutline(inner, std::max(0.f, m_radius - sw * 0.5f), segs, innerPts);
        // The stroke's gradient spans the outer box, not the fill's box, so its end colours fall
        // on the outermost edges.
        auto colourAt = [&](float y) {
            return lerp(sTop, sBottom, outer.h > 0 ? (y - outer.y) / outer.h : 0);
        };
        verts.clear();
        idx.clear();
        auto n = static_cast<uint32_t>(outerPts.size());
        for (uint32_t i = 0; i < n; ++i) {
            verts.push_back({outerPts[i], colourAt(outerPts[i].y), {}});
            verts.push_back({innerPts[i], colourAt(innerPts[i].y), {}});
        }
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t j = (i + 1) % n;
            // Outer and inner points alternate in verts, so pair i sits at 2 * i and 2 * i + 1.
            // Two triangles bridge each pair to the next: for i = 0 they are 0, 2, 3 and 0, 3, 1.
            // The last pair joins the first.
            uint32_t o0 = 2 * i, i0 = 2 * i + 1, o1 = 2 * j, i1 = 2 * j + 1;
            idx.insert(idx.end(), {o0, o1, i1, o0, i1, i0});
        }
        ctx.drawTriangles(nullptr, verts, idx, toContent, m_blend);
    }
}

// ---- Polyline

Polyline::Polyline(std::vector<Vec2> points, float width)
    : DisplayObject(NodeKind::Polyline), m_points(std::move(points)), m_lineWidth(std::max(0.f, width)) {}

void Polyline::append(Vec2 p) {
    m_points.push_back(p);
    markChanged();
}
void Polyline::setColor(Color c) {
    m_color = c;
    markChanged();
}
void Polyline::setLineWidth(float w) {
    m_lineWidth = std::max(0.f, w);
    markChanged();
}

// Grows the box around the points by half the line width: (0, 0) to (10, 0) at width 2 gives x -1,
// y -1, 12 wide and 2 high.
Box Polyline::localBounds() const {
    if (m_points.empty()) return {};
    float x0 = m_points[0].x, x1 = x0, y0 = m_points[0].y, y1 = y0;
    for (Vec2 p : m_points) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    float h = m_lineWidth * 0.5f;
    return {x0 - h, y0 - h, x1 - x0 + 2 * h, y1 - y0 + 2 * h};
}

bool Polyline::shapeContains(Vec2 p) const {
    // At least half a unit, so that a very thin line can still be hit.
    float half = std::max(m_lineWidth * 0.5f, 0.5f);
    for (size_t i = 0; i + 1 < m_points.size(); ++i) {
        Vec2 a = m_points[i], b = m_points[i + 1];
        Vec2 ab = b - a, ap = p - a;
        float len2 = ab.x * ab.x + ab.y * ab.y;
        // How far along the segment the nearest point lies, from 0 at a to 1 at b. For a = (0, 0),
        // b = (10, 0) and p = (12, 0) the raw value 1.2 is clamped to 1, so the distance is
        // measured from b. A zero-length segment is treated as the point a.
        float t = len2 > 0 ? std::clamp((ap.x * ab.x + ap.y * ab.y) / len2, 0.f, 1.f) : 0.f;
        Vec2 q = a + ab * t;
        float dx = p.x - q.x, dy = p.y - q.y;
        if (dx * dx + dy * dy <= half * half) return true;
    }
    return false;
}

void Polyline::drawSelf(RenderContext& ctx, const Affine& toContent, float alpha) const {
    if (m_points.size() < 2 || m_lineWidth <= 0.f) return;
    Color c = withAlpha(m_color, alpha);
    if (c.a <= 0.f) return;
    std::vector<Vertex> verts;
    std::vector<uint32_t> idx;
    float half = m_lineWidth * 0.5f;
    for (size_t i = 0; i + 1 < m_points.size(); ++i) {
        Vec2 a = m_points[i], b = m_points[i + 1];
        Vec2 d = b - a;
        float len = std::sqrt(d.x * d.x + d.y * d.y);
        // Repeated points give no direction and would divide by zero below.
        if (len <= 0.f) continue;
        Vec2 u = d * (1.f / len);
        Vec2 n{-u.y * half, u.x * half};
        // Square ends reaching half the width past each point fill the joints between segments.
        Vec2 a2 = a - u * half, b2 = b + u * half;
        auto base = static_cast<uint32_t>(verts.size());
        verts.push_back({a2 + n, c, {}});
        verts.push_back({b2 + n, c, {}});
        verts.push_back({b2 - n, c, {}});
        verts.push_back({a2 - n, c, {}});
        idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    // One draw call for the whole line. If all segments had zero length, verts is empty and
    // drawTriangles() returns without drawing.
    ctx.drawTriangles(nullptr, verts, idx, toContent, m_blend);
}

// ---- Container

Container::Container(float width, float height) : Group(NodeKind::Container) {
    m_width = std::max(0.f, width);
    m_height = std::max(0.f, height);
}

void Container::setWidth(float w) { DisplayObject::setWidth(w); }
void Container::setHeight(float h) { DisplayObject::setHeight(h); }

// The qualified call picks DisplayObject's version over Group's, as do the size setters above and
// hitTest() below.
Box Container::localBounds() const { return DisplayObject::localBounds(); }

bool Container::hitTest(Vec2 contentPoint) const { return DisplayObject::hitTest(contentPoint); }

bool Container::clipContains(Vec2 contentPoint) const { return shapeContains(contentToLocal(contentPoint)); }

// The clip is pushed before the children and popped even when it is empty and they are skipped, so
// the clip stack stays balanced for the next sibling.
void Container::draw(RenderContext& ctx, const Affine& toContent, float alpha) const {
    if (!m_visible || m_alpha <= 0.f) return;
    ctx.pushClip(localBounds(), toContent);
    if (!ctx.clipIsEmpty()) Group::draw(ctx, toContent, alpha);
    ctx.popClip();
}

} // namespace eng
