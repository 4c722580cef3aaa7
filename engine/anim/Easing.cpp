/*
 * Makes four easing shapes out of one curve per family and finds them by name. The curve is a
 * template argument, so each result is a plain function without state whose address fits in a
 * table. One macro writes a family's functions and a second its table rows, so a new family needs
 * a line in both lists.
 */
#include "engine/anim/Easing.h"

#include <array>
#include <cmath>
#include <numbers>
#include <string>

#include "engine/core/Log.h"

namespace eng {
namespace {

constexpr double kPi = std::numbers::pi;
// Sets how far the back curve dips below zero before rising: backIn is negative until t is about
// 0.63, for example about -0.088 at 0.5.
constexpr double kBack = 1.70158;

// Every family is defined by its "in" curve; the other three shapes are built from it so that they agree.
double sineIn(double t) { return 1 - std::cos(t * kPi / 2); }
double quadIn(double t) { return t * t; }
double cubicIn(double t) { return t * t * t; }
double quartIn(double t) { return t * t * t * t; }
double quintIn(double t) { return t * t * t * t * t; }
// Gives about 0.001 at 0, not 0; the shapes below pin that end.
double expoIn(double t) { return std::pow(2.0, 10 * t - 10); }
// Beyond 1 the root would be of a negative number, so the shapes hold t in range before calling.
double circIn(double t) { return 1 - std::sqrt(1 - t * t); }
double backIn(double t) { return t * t * ((kBack + 1) * t - kBack); }
double elasticIn(double t) {
    constexpr double c = 2 * kPi / 3;
    return -std::pow(2.0, 10 * t - 10) * std::sin((10 * t - 10.75) * c);
}
// Four arcs of one parabola, each moved to its own centre and lifted so that neighbours meet at 1.
// The second is centred on 1.5 / 2.75 with its low point at 0.75. This family is written as its
// "out" curve, and bounceIn mirrors it.
double bounceOut(double t) {
    constexpr double n = 7.5625, d = 2.75;
    if (t < 1 / d) return n * t * t;
    if (t < 2 / d) {
        t -= 1.5 / d;
        return n * t * t + 0.75;
    }
    if (t < 2.5 / d) {
        t -= 2.25 / d;
        return n * t * t + 0.9375;
    }
    t -= 2.625 / d;
    return n * t * t + 0.984375;
}
double bounceIn(double t) { return 1 - bounceOut(1 - t); }

// The ends are exact whatever the curve's rounding, and times outside 0..1 are held at the ends.
template <double (*In)(double)> double shapeIn(double t) { return t <= 0 ? 0 : t >= 1 ? 1 : In(t); }
// The "in" curve turned by half a turn: quad at 0.25 gives 1 - 0.75 * 0.75 = 0.4375.
template <double (*In)(double)> double shapeOut(double t) { return t <= 0 ? 0 : t >= 1 ? 1 : 1 - In(1 - t); }
template <double (*In)(double)> double shapeInOut(double t) {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    // Each half is the curve at double speed and half height, joining at 0.5 because In(1) is 1.
    // Quad gives 0.125 at 0.25 and 0.875 at 0.75.
    return t < 0.5 ? In(2 * t) / 2 : 1 - In(2 - 2 * t) / 2;
}
template <double (*In)(double)> double shapeOutIn(double t) {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    // The halves swapped, so quad slows down towards the middle: 0.375 at 0.25 and 0.625 at 0.75.
    return t < 0.5 ? (1 - In(1 - 2 * t)) / 2 : 0.5 + In(2 * t - 1) / 2;
}

} // namespace

namespace ease {
double linear(double t) { return t <= 0 ? 0 : t >= 1 ? 1 : t; }

#define ENG_EASING_FAMILY(Name, Curve)                                                                       \
    double in##Name(double t) { return shapeIn<Curve>(t); }                                                  \
    double out##Name(double t) { return shapeOut<Curve>(t); }                                                \
    double inOut##Name(double t) { return shapeInOut<Curve>(t); }                                            \
    double outIn##Name(double t) { return shapeOutIn<Curve>(t); }

ENG_EASING_FAMILY(Sine, sineIn)
ENG_EASING_FAMILY(Quad, quadIn)
ENG_EASING_FAMILY(Cubic, cubicIn)
ENG_EASING_FAMILY(Quart, quartIn)
ENG_EASING_FAMILY(Quint, quintIn)
ENG_EASING_FAMILY(Expo, expoIn)
ENG_EASING_FAMILY(Circ, circIn)
ENG_EASING_FAMILY(Back, backIn)
ENG_EASING_FAMILY(Elastic, elasticIn)
ENG_EASING_FAMILY(Bounce, bounceIn)
#undef ENG_EASING_FAMILY
} // namespace ease

namespace {
#define ENG_EASING_ROW(Name)                                                                                 \
    NamedEasing{"in" #Name, ease::in##Name}, NamedEasing{"out" #Name, ease::out##Name},                      \
        NamedEasing{"inOut" #Name, ease::inOut##Name}, NamedEasing {                                         \
        "outIn" #Name, ease::outIn##Name                                                                     \
    }

// The array's size is deduced from its rows, so no count has to be kept in step.
const std::array kTable{
    NamedEasing{"linear", ease::linear},
    ENG_EASING_ROW(Sine),
    ENG_EASING_ROW(Quad),
    ENG_EASING_ROW(Cubic),
    ENG_EASING_ROW(Quart),
    ENG_EASING_ROW(Quint),
    ENG_EASING_ROW(Expo),
    ENG_EASING_ROW(Circ),
    ENG_EASING_ROW(Back),
    ENG_EASING_ROW(Elastic),
    ENG_EASING_ROW(Bounce),
};
#undef ENG_EASING_ROW
} // namespace

std::span<const NamedEasing> easings() { return kTable; }

// The match is exact, including case, as in "inOutQuad". An unknown name gives null, which the
// caller has to test before calling it.
Easing easingByName(std::string_view name) {
    for (const auto& e : kTable)
        if (e.name == name) return e.fn;
    return nullptr;
}

// The fallback is returned as given, so a null one comes back null.
Easing easingByNameOr(std::string_view name, Easing fallback) {
    if (Easing e = easingByName(name)) return e;
    Log::warning("unknown easing \"" + std::string(name) + "\", using the default");
    return fallback;
}

} // namespace eng
