/*
 * Provides the 2D points, boxes and affine transforms for placing and measuring things, all as
 * plain float values. Transforms are chained with operator*, applied to points or to whole boxes,
 * and inverted to map back.
 */
#pragma once
#include <algorithm>
#include <cmath>

namespace eng {

struct Vec2 {
    float x = 0, y = 0;
    friend Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
    friend Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
    friend Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
    friend bool operator==(Vec2 a, Vec2 b) = default;
};

// Axis-aligned box in some coordinate space: x, y is the top-left corner.
struct Box {
    float x = 0, y = 0, w = 0, h = 0;
    // The right and bottom edges are outside, so of two boxes side by side only one contains a
    // point on the shared edge.
    bool contains(Vec2 p) const { return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h; }
    bool empty() const { return w <= 0 || h <= 0; }
    Box intersect(const Box& o) const {
        float x0 = std::max(x, o.x), y0 = std::max(y, o.y);
        float x1 = std::min(x + w, o.x + o.w), y1 = std::min(y + h, o.y + o.h);
        // Boxes that don't overlap give a zero width or height, never a negative one, so empty()
        // is true.
        return {x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0)};
    }
    Box unite(const Box& o) const {
        // An empty box adds nothing, not even its position, so a union can be built up from a
        // default Box.
        if (empty()) return o;
        if (o.empty()) return *this;
        float x0 = std::min(x, o.x), y0 = std::min(y, o.y);
        float x1 = std::max(x + w, o.x + o.w), y1 = std::max(y + h, o.y + o.h);
        return {x0, y0, x1 - x0, y1 - y0};
    }
    friend bool operator==(const Box&, const Box&) = default;
};

// 2D affine transform: | a c tx |
//                      | b d ty |
struct Affine {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static Affine translate(float x, float y) { return {1, 0, 0, 1, x, y}; }
    static Affine scale(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }
    static Affine rotateDegrees(float deg) {
        float r = deg * 3.14159265358979f / 180.f;
        float cs = std::cos(r), sn = std::sin(r);
        // Positive angles turn +x towards +y: 90 degrees takes (1, 0) to about (0, 1).
        return {cs, sn, -sn, cs, 0, 0};
    }
    // (this * o)(p) == this(o(p))
    Affine operator*(const Affine& o) const {
        // The right-hand transform acts first: translate(10, 0) * scale(2, 2) takes (1, 0) to (12,
        // 0), the reverse order to (22, 0).
        return {a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
                b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
    }
    Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // The axis-aligned bounds of the box's four corners once transformed.
    Box boundsOf(const Box& r) const {
        // All four corners are needed, as rotation can make any of them the extreme one; a 10 by
        // 10 box turned 45 degrees has bounds about 14.1 wide.
        Vec2 c0 = apply({r.x, r.y}), c1 = apply({r.x + r.w, r.y}), c2 = apply({r.x, r.y + r.h}),
             c3 = apply({r.x + r.w, r.y + r.h});
        float x0 = std::min({c0.x, c1.x, c2.x, c3.x}), x1 = std::max({c0.x, c1.x, c2.x, c3.x});
        float y0 = std::min({c0.y, c1.y, c2.y, c3.y}), y1 = std::max({c0.y, c1.y, c2.y, c3.y});
        return {x0, y0, x1 - x0, y1 - y0};
    }
    Affine inverse() const {
        float det = a * d - b * c;
        // A transform that flattens the plane, such as scale(0, 1), has no inverse; the all-zero
        // result sends every point to (0, 0).
        if (std::fabs(det) < 1e-12f) return {0, 0, 0, 0, 0, 0};
        float id = 1.f / det;
        return {d * id, -b * id, -c * id, a * id, (c * ty - d * tx) * id, (b * tx - a * ty) * id};
    }
};

} // namespace eng
