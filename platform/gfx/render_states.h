// The device's state tables: every render, texture-stage and sampler state,
// with the platform's default values, which Reset brings back.
#pragma once
#include <cstdint>

#include "platform/gfx/gfx_types.h"

namespace gfx {

// Value read back for a state number the platform does not define.
constexpr uint32_t kStateUndefined = 0xffffffffu;

struct StateBlock {
  uint32_t render[kRenderStateSlots];
  uint32_t stage[kMaxStages][kStageStateSlots];
  uint32_t sampler[kMaxSamplers][kSamplerStateSlots];
};

bool IsRenderState(int state);
bool IsStageState(int state);
bool IsSamplerState(int state);
// The defaults of a freshly created or reset device. Depth testing starts on
// only when the device made its own depth-stencil surface.
void SetDefaultStates(StateBlock* block, bool autoDepthStencil);
// Bits of a float state value (fog start and end, depth bias).
float StateFloat(uint32_t bits);
uint32_t FloatState(float value);

}  // namespace gfx
