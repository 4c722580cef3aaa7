#pragma once
// Easings remap the elapsed fraction of a tween (0 at the start, 1 at the end) to the fraction of the way
// the value has moved. All of them give 0 at 0 and 1 at 1; back and elastic overshoot in between.
#include <span>
#include <string_view>

namespace eng {

using Easing = double (*)(double t);

namespace ease {
double linear(double t);

double inSine(double t);
double outSine(double t);
double inOutSine(double t);
double outInSine(double t);

double inQuad(double t);
double outQuad(double t);
double inOutQuad(double t);
double outInQuad(double t);

double inCubic(double t);
double outCubic(double t);
double inOutCubic(double t);
double outInCubic(double t);

double inQuart(double t);
double outQuart(double t);
double inOutQuart(double t);
double outInQuart(double t);

double inQuint(double t);
double outQuint(double t);
double inOutQuint(double t);
double outInQuint(double t);

double inExpo(double t);
double outExpo(double t);
double inOutExpo(double t);
double outInExpo(double t);

double inCirc(double t);
double outCirc(double t);
double inOutCirc(double t);
double outInCirc(double t);

double inBack(double t);
double outBack(double t);
double inOutBack(double t);
double outInBack(double t);

double inElastic(double t);
double outElastic(double t);
double inOutElastic(double t);
double outInElastic(double t);

double inBounce(double t);
double outBounce(double t);
double inOutBounce(double t);
double outInBounce(double t);
} // namespace ease

struct NamedEasing {
    std::string_view name; // "linear", "inQuad", "outInBounce", ...
    Easing fn;
};

// Every easing with the name scripts and data files use for it.
std::span<const NamedEasing> easings();
// The easing of that name, or nullptr when there is none.
Easing easingByName(std::string_view name);
// The easing of that name, or linear with one log line when the name is unknown.
Easing easingByNameOr(std::string_view name, Easing fallback = ease::linear);

} // namespace eng
