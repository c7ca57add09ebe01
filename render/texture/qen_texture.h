// Helpers of the texture code shared between its source files: the HSV split
// of a colour and the checked blit behind BlitBGRAToTexture.
#pragma once
#include <cstdint>

#include "render/pixel_format.h"
#include "render/render_resources.h"

// Hue, saturation and value of an ARGB colour, each in 0 … 1.
void ColorToHSV(uint32_t argb, float* hue, float* saturation, float* value);

// BlitBGRAToTexture with the source buffer's size known: a source rectangle or
// raw copy that would read past sourceBytes is refused.
bool BlitPixelsToTexture(const PixelSource& source, uint64_t sourceBytes, QEN_Texture* texture, uint32_t x, uint32_t y,
                         uint32_t width, uint32_t height);
