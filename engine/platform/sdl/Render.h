#pragma once
// Rendering the stage or one object into pixels, shared by the window and headless backends.
#include "engine/display/RenderDevice.h"

namespace eng {

class SdlDevice;
class Stage;
class DisplayObject;

// Turns premultiplied colour (what blending into a transparent target leaves) into straight colour.
void unpremultiplyPixels(PixelBuffer& pixels);
// Draws the stage into the device's current output (letterboxed into `viewport`, in pixels), on black.
void drawStage(SdlDevice& device, const Stage& stage, const Box& viewport);
// The whole stage at content size x scale, on opaque black.
PixelBuffer renderStagePixels(SdlDevice& device, const Stage& stage, float scale);
// One object over its content bounds x scale, on transparent pixels (straight alpha in the result).
PixelBuffer renderObjectPixels(SdlDevice& device, const DisplayObject& obj, float scale);

} // namespace eng
