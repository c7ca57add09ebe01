// Texture sampling by the sampler states: point and linear filtering, mip
// selection, and the wrap, mirror, clamp and border address modes. Texel
// centres sit at (i + 0.5) / size, as on the platform.
#pragma once
#include <cstdint>

#include "platform/gfx/pixel_format.h"
#include "platform/gfx/texture.h"

namespace gfx {

struct SampleGradients {
  // Change of u and v per pixel step in x and in y.
  float dudx = 0, dvdx = 0, dudy = 0, dvdy = 0;
};

// True when the sampler's result depends on the level of detail, so the
// caller must supply gradients.
bool SamplerNeedsGradients(const Texture& texture, const uint32_t* samplerStates);

Color4 SampleTexture(const Texture& texture, const uint32_t* samplerStates, float u, float v,
                     const SampleGradients* gradients);

}  // namespace gfx
