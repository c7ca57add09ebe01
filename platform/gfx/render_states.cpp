#include "platform/gfx/render_states.h"

#include <cstring>

namespace gfx {

namespace {

struct Default {
  int state;
  uint32_t value;
};

constexpr uint32_t kOneF = 0x3f800000u;   // 1.0f
constexpr uint32_t k64F = 0x42800000u;    // 64.0f

// Render-state defaults of the platform; states not listed start at 0.
const Default kRenderDefaults[] = {
    {8, kFillSolid}, {9, kShadeGouraud}, {14, 1}, {16, 1}, {19, kBlendOne}, {20, kBlendZero},
    {22, kCullCcw}, {23, kCmpLessEqual}, {25, kCmpAlways}, {37, kOneF}, {38, kOneF},
    {53, 1}, {54, 1}, {55, 1}, {56, kCmpAlways}, {58, 0xffffffffu}, {59, 0xffffffffu},
    {60, 0xffffffffu}, {136, 1}, {137, 1}, {141, 1}, {142, 1}, {145, 1}, {146, 2},
    {154, kOneF}, {155, kOneF}, {158, kOneF}, {161, 1}, {162, 0xffffffffu}, {166, k64F},
    {168, 0xf}, {171, kBlendOpAdd}, {172, 3}, {173, 1}, {178, kOneF}, {179, kOneF}, {182, kOneF},
    {186, 1}, {187, 1}, {188, 1}, {189, kCmpAlways}, {190, 0xf}, {191, 0xf}, {192, 0xf},
    {193, 0xffffffffu}, {207, kBlendOne}, {208, kBlendZero}, {209, kBlendOpAdd},
};

// Numbers the platform defines, as inclusive ranges.
const int kRenderRanges[][2] = {
    {7, 9}, {14, 16}, {19, 20}, {22, 29}, {34, 38}, {48, 48}, {52, 60}, {128, 137}, {139, 143},
    {145, 148}, {151, 152}, {154, 163}, {165, 168}, {170, 176}, {178, 195}, {198, 209},
};

}  // namespace

bool IsRenderState(int state) {
  for (const auto& range : kRenderRanges)
    if (state >= range[0] && state <= range[1]) return true;
  return false;
}

bool IsStageState(int state) {
  return (state >= 1 && state <= 11) || state == 22 || state == 23 || state == 24 || (state >= 26 && state <= 28) ||
         state == 32;
}

bool IsSamplerState(int state) { return state >= 1 && state <= 13; }

void SetDefaultStates(StateBlock* block, bool autoDepthStencil) {
  for (int i = 0; i < kRenderStateSlots; ++i) block->render[i] = IsRenderState(i) ? 0 : kStateUndefined;
  for (const Default& d : kRenderDefaults) block->render[d.state] = d.value;
  block->render[kRsZEnable] = autoDepthStencil ? 1 : 0;

  for (int s = 0; s < kMaxStages; ++s) {
    uint32_t* st = block->stage[s];
    for (int i = 0; i < kStageStateSlots; ++i) st[i] = IsStageState(i) ? 0 : kStateUndefined;
    st[kTssColorOp] = s == 0 ? kTopModulate : kTopDisable;
    st[kTssColorArg1] = kTaTexture;
    st[kTssColorArg2] = kTaCurrent;
    st[kTssAlphaOp] = s == 0 ? kTopSelectArg1 : kTopDisable;
    st[kTssAlphaArg1] = kTaTexture;
    st[kTssAlphaArg2] = kTaCurrent;
    st[kTssTexCoordIndex] = static_cast<uint32_t>(s);
    st[kTssColorArg0] = kTaCurrent;
    st[kTssAlphaArg0] = kTaCurrent;
    st[kTssResultArg] = kTaCurrent;
  }
  for (int s = 0; s < kMaxSamplers; ++s) {
    uint32_t* sp = block->sampler[s];
    for (int i = 0; i < kSamplerStateSlots; ++i) sp[i] = IsSamplerState(i) ? 0 : kStateUndefined;
    sp[kSampAddressU] = sp[kSampAddressV] = sp[kSampAddressW] = kTaddWrap;
    sp[kSampMagFilter] = sp[kSampMinFilter] = kTexfPoint;
    sp[kSampMipFilter] = kTexfNone;
    sp[kSampMaxAnisotropy] = 1;
  }
}

float StateFloat(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

uint32_t FloatState(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}

}  // namespace gfx
