#pragma once
// Transition effects of scene changes and overlays. An effect is a parameter of the change, not a class:
// the scene manager moves, scales and fades the two views from the effect and the progress of the change.
#include <optional>
#include <string_view>

namespace eng {

enum class Effect {
    None,          // change at once (also what any effect does with a time of 0)
    Fade,          // the old view fades out in the first half, the new one fades in in the second
    CrossFade,     // both at once
    ZoomOutIn,     // the old view shrinks to nothing, then the new one grows from nothing
    ZoomOutInFade, // as ZoomOutIn, fading as well
    ZoomInOut,     // the old view grows to twice its size, then the new one shrinks from twice to its size
    ZoomInOutFade, // as ZoomInOut, fading as well
    Flip,          // the old view narrows to a line, then the new one widens from it
    SlideLeft,     // the new view pushes the old one out: both move left
    SlideRight,
    SlideUp,
    SlideDown,
    FromRight, // the new view moves in over the old one, which stays where it is
    FromLeft,
    FromTop,
    FromBottom,
};

// "fade", "crossFade", "slideLeft", "fromBottom", "zoomInOutFade", ...; nullopt when unknown.
std::optional<Effect> effectByName(std::string_view name);
std::string_view effectName(Effect e);

} // namespace eng
