// The 3-D scene's built-in shaders: every container is whole, names a
// program the device runs and declares its constants where the program
// reads them; arrays of structures carry their element count.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/gfx/scene_programs.h"
#include "platform/gfx/shader.h"

namespace {

using namespace gfx;

TEST(GfxScenePrograms, EveryShaderFileIsAContainerOfARegisteredProgram) {
  std::set<std::string> names;
  std::set<uint32_t> ids;
  for (const SceneShader& s : SceneShaders()) {
    SCOPED_TRACE(s.name);
    EXPECT_TRUE(names.insert(s.name).second);
    EXPECT_GE(s.program, kFirstUserProgram);
    EXPECT_TRUE(ids.insert(s.program).second);
    const std::vector<uint8_t> code = SceneShaderCode(s);
    ShaderCode back;
    ASSERT_TRUE(ParseShaderCode(code.data(), code.size(), &back));
    EXPECT_EQ(back.program, s.program);
    EXPECT_EQ(back.kind, s.kind);
    ASSERT_EQ(back.constants.size(), s.constants.size());
    const uint32_t limit = s.kind == ShaderKind::Pixel ? kPixelShaderFloatRegisters : kVertexShaderFloatRegisters;
    for (const ShaderConstant& c : back.constants) EXPECT_LE(c.registerIndex + c.registerCount, limit) << c.name;
    if (s.kind == ShaderKind::Vertex)
      EXPECT_NE(FindVertexProgram(s.program), nullptr);
    else
      EXPECT_NE(FindPixelProgram(s.program), nullptr);
  }
  for (const char* name : {"vs_model", "ps_model", "ps_blur", "ps_dofdisc", "ps_glow", "ps_hdr", "ps_modulate",
                           "ps_scale", "ps_ssao", "vs_shadow_shadowmap", "ps_shadow_shadowmap",
                           "vs_shadow_occlusionmap", "ps_shadow_occlusionmap_f1", "ps_shadow_occlusionmap_f3"})
    EXPECT_NE(FindSceneShader(name), nullptr) << name;
  EXPECT_EQ(FindSceneShader("ps_shadow_occlusionmap_f4"), nullptr);
  // The model pixel shader writes the colour and the G-buffer data.
  EXPECT_EQ(FindPixelProgram(kProgramModelPS)->outputs, 3u);
}

TEST(GfxScenePrograms, ElementCountsRoundTripAndMustDivideTheRegisters) {
  ShaderCode code;
  code.kind = ShaderKind::Pixel;
  code.constants = {{"lights", kRegisterFloat, 16, 56, 8}, {"count", kRegisterFloat, 6, 1}};
  std::vector<uint8_t> bytes = BuildShaderCode(code);
  EXPECT_EQ(bytes[4], kShaderContainerVersionElements);
  ShaderCode back;
  ASSERT_TRUE(ParseShaderCode(bytes.data(), bytes.size(), &back));
  EXPECT_EQ(back.constants[0].elements, 8u);
  EXPECT_EQ(back.constants[1].elements, 1u);
  for (size_t n = 0; n < bytes.size(); ++n) EXPECT_FALSE(ParseShaderCode(bytes.data(), n, &back)) << n;

  // 56 registers do not split into 5 elements; 0 elements is no array.
  for (uint32_t elements : {5u, 0u}) {
    code.constants[0].elements = elements;
    std::vector<uint8_t> bad = BuildShaderCode(code);
    if (elements == 0) {  // written as plain, so patch the count in
      code.constants[1].elements = 2;
      code.constants[1].registerCount = 2;
      bad = BuildShaderCode(code);
      const size_t at = 4 + 4 + 4 + 4 + 4 + 2 + 6 + 6;  // header, then the first constant's element count
      bad[at] = 0;
      bad[at + 1] = 0;
      code.constants[1].elements = 1;
      code.constants[1].registerCount = 1;
    }
    EXPECT_FALSE(ParseShaderCode(bad.data(), bad.size(), &back)) << elements;
  }

  // Plain constants keep the first layout.
  code.constants = {{"count", kRegisterFloat, 6, 1}};
  EXPECT_EQ(BuildShaderCode(code)[4], kShaderContainerVersion);
}

}  // namespace
