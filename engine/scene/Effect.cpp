/*
 * Maps effects to their text names and back by scanning a single table in both directions, so a
 * new effect needs a row there to be found by name.
 */
#include "engine/scene/Effect.h"

#include <array>
#include <utility>

namespace eng {
namespace {
constexpr std::array<std::pair<Effect, std::string_view>, 16> kNames{{
    {Effect::None, "none"},
    {Effect::Fade, "fade"},
    {Effect::CrossFade, "crossFade"},
    {Effect::ZoomOutIn, "zoomOutIn"},
    {Effect::ZoomOutInFade, "zoomOutInFade"},
    {Effect::ZoomInOut, "zoomInOut"},
    {Effect::ZoomInOutFade, "zoomInOutFade"},
    {Effect::Flip, "flip"},
    {Effect::SlideLeft, "slideLeft"},
    {Effect::SlideRight, "slideRight"},
    {Effect::SlideUp, "slideUp"},
    {Effect::SlideDown, "slideDown"},
    {Effect::FromRight, "fromRight"},
    {Effect::FromLeft, "fromLeft"},
    {Effect::FromTop, "fromTop"},
    {Effect::FromBottom, "fromBottom"},
}};
} // namespace

std::optional<Effect> effectByName(std::string_view name) {
    for (const auto& [e, n] : kNames)
        if (n == name) return e;
    return std::nullopt;
}

std::string_view effectName(Effect e) {
    for (const auto& [k, n] : kNames)
        if (k == e) return n;
    // An effect without a row reads as "none", so turning its name back into an effect gives
    // Effect::None.
    return "none";
}

} // namespace eng
