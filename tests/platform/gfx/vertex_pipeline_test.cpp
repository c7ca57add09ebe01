// Vertex processing of pre-transformed vertices: the plain path, which only
// copies, against the full one, over random layouts, stage set-ups and values.
#include "platform/gfx/vertex_pipeline.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "platform/gfx/render_states.h"
#include "platform/gfx/vertex_decl.h"

namespace {

using namespace gfx;

TEST(GfxVertexPipeline, PlainPreTransformedVerticesComeOutAsTheFullPathMakesThem) {
  std::mt19937 rng(34);
  auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
  std::uniform_real_distribution<float> value(-4.0f, 4.0f);
  int plainCases = 0;
  for (int round = 0; round < 400; ++round) {
    // Position with 1/w, optional colours, 0..8 sets of 1..4 floats.
    uint32_t fvf = kFvfXyzRhw | (pick(4) ? uint32_t{kFvfDiffuse} : 0u) | (pick(3) == 0 ? uint32_t{kFvfSpecular} : 0u);
    const uint32_t sets = pick(9);
    fvf |= sets << kFvfTexCountShift;
    for (uint32_t s = 0; s < sets; ++s) fvf |= pick(4) << (16 + 2 * s);
    VertexLayout layout;
    ASSERT_TRUE(LayoutFromFvf(fvf, &layout));
    const uint32_t stride = layout.streamExtent[0];
    constexpr int kVertices = 6;
    std::vector<uint8_t> data(static_cast<size_t>(stride) * kVertices);
    for (size_t i = 0; i + 4 <= data.size(); i += 4) {
      float f = value(rng);
      std::memcpy(&data[i], &f, 4);
    }
    // Some 1/w the path must replace: zero, negative, not a number.
    const float odd[] = {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), 0.5f};
    for (int v = 0; v < kVertices; ++v) std::memcpy(&data[static_cast<size_t>(v) * stride + 12], &odd[pick(4)], 4);
    if (layout.diffuse.present())
      for (int v = 0; v < kVertices; ++v) {
        uint32_t c = static_cast<uint32_t>(rng());
        std::memcpy(&data[static_cast<size_t>(v) * stride + layout.diffuse.offset], &c, 4);
      }
    VertexSource source;
    source.layout = layout;
    source.data[0] = data.data();
    source.stride[0] = stride;

    StateBlock states;
    SetDefaultStates(&states, false);
    const uint32_t enabled = pick(kMaxStages + 1);
    for (uint32_t s = 0; s < kMaxStages; ++s) {
      uint32_t* st = states.stage[s];
      st[kTssColorOp] = s < enabled ? kTopModulate : kTopDisable;
      st[kTssTexCoordIndex] = pick(8) | (pick(6) == 0 ? (1 + pick(3)) << 16 : 0);
      st[kTssTextureTransformFlags] = pick(6) == 0 ? 2 : 0;
    }
    if (pick(5) == 0) {
      states.render[kRsFogEnable] = 1;
      states.render[kRsFogTableMode] = pick(2) ? 3 : 0;
    }
    FixedFunctionState ff;
    ff.states = &states;
    for (auto& m : ff.texture)
      for (float& x : m) x = value(rng);
    TransformSet transforms;
    for (float* m : {transforms.world, transforms.view, transforms.projection}) MatrixIdentity(m);

    VertexProcessor plain, full;
    plain.Prepare(&source, transforms, &ff);
    full.UsePlainPath(false);
    full.Prepare(&source, transforms, &ff);
    const bool copies = enabled > 0 && !layout.specular.present() && !states.render[kRsFogTableMode];
    for (int v = 0; v < kVertices; ++v) {
      // Records left dirty by an earlier vertex, as the caches reuse them.
      PVertex a, b;
      std::memset(&a, 0x7f, sizeof a);
      std::memset(&b, 0x3c, sizeof b);
      plain.Process(static_cast<uint32_t>(v), &a);
      full.Process(static_cast<uint32_t>(v), &b);
      ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "fvf " << std::hex << fvf << " stages " << enabled;
    }
    plainCases += copies ? 1 : 0;
  }
  EXPECT_GT(plainCases, 50);  // the plain path was reached often enough to mean something
}

}  // namespace
