// Shader containers, their constant tables and the compile stand-in.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gfx/shader.h"
#include "tests/platform/gfx/gfx_test_util.h"

namespace {

using namespace gfx;

ShaderCode SampleCode(ShaderKind kind) {
  ShaderCode c;
  c.kind = kind;
  c.program = 7;
  c.constants = {{"WorldViewProj", kRegisterFloat, 4, 4}, {"Tint", kRegisterFloat, 0, 1},
                 {"Weights", kRegisterFloat, 10, 3}, {"UseFog", kRegisterBool, 0, 1}};
  return c;
}

TEST(GfxShader, ContainerRoundTripsAndRefusesEveryDamagedForm) {
  std::vector<uint8_t> bytes = BuildShaderCode(SampleCode(ShaderKind::Pixel));
  ShaderCode back;
  ASSERT_TRUE(ParseShaderCode(bytes.data(), bytes.size(), &back));
  EXPECT_EQ(back.kind, ShaderKind::Pixel);
  EXPECT_EQ(back.program, 7u);
  ASSERT_EQ(back.constants.size(), 4u);
  EXPECT_EQ(back.constants[2].name, "Weights");
  EXPECT_EQ(back.constants[2].registerIndex, 10u);
  EXPECT_EQ(back.constants[2].registerCount, 3u);
  // Every shorter prefix and one extra byte are refused.
  for (size_t n = 0; n < bytes.size(); ++n) EXPECT_FALSE(ParseShaderCode(bytes.data(), n, &back)) << n;
  std::vector<uint8_t> longer = bytes;
  longer.push_back(0);
  EXPECT_FALSE(ParseShaderCode(longer.data(), longer.size(), &back));
  // A constant count far beyond the bytes, a wrong magic, a name length past the end.
  std::vector<uint8_t> bad = bytes;
  bad[16] = 0xff;
  bad[17] = 0xff;
  EXPECT_FALSE(ParseShaderCode(bad.data(), bad.size(), &back));
  bad = bytes;
  bad[0] = 'X';
  EXPECT_FALSE(ParseShaderCode(bad.data(), bad.size(), &back));
  bad = bytes;
  bad[20] = 0xff;
  bad[21] = 0x7f;
  EXPECT_FALSE(ParseShaderCode(bad.data(), bad.size(), &back));
  // Real platform byte code is not a container.
  const uint32_t platformCode[] = {0xfffe0200u, 0x0000ffffu};
  EXPECT_FALSE(ParseShaderCode(platformCode, sizeof(platformCode), &back));
}

TEST(GfxShader, DeviceTakesOnlyContainersOfTheRightKind) {
  auto f = gfxt::MakeDevice(8, 8);
  Device& d = *f->device;
  std::vector<uint8_t> vs = BuildShaderCode(SampleCode(ShaderKind::Vertex));
  std::vector<uint8_t> ps = BuildShaderCode(SampleCode(ShaderKind::Pixel));
  Ref<Shader> a, b, c;
  EXPECT_EQ(d.CreateVertexShader(vs.data(), vs.size(), &a), Result::Ok);
  EXPECT_EQ(d.CreatePixelShader(ps.data(), ps.size(), &b), Result::Ok);
  EXPECT_EQ(d.CreatePixelShader(vs.data(), vs.size(), &c), Result::InvalidCall);
  EXPECT_EQ(d.CreateVertexShader(vs.data(), 10, &c), Result::InvalidCall);
  EXPECT_EQ(d.SetVertexShader(b.get()), Result::InvalidCall);
  EXPECT_EQ(d.SetVertexShader(a.get()), Result::Ok);
  EXPECT_EQ(d.SetPixelShader(b.get()), Result::Ok);
  Ref<Shader> got;
  d.GetVertexShader(&got);
  EXPECT_EQ(got.get(), a.get());
  EXPECT_EQ(got->Program(), 7u);
  // Drawing with shaders bound still draws (by the fixed-function pipeline).
  d.BeginScene();
  gfxt::DrawQuad(d, 0, 0, 8, 8, 0xff336699);
  d.EndScene();
  EXPECT_EQ(gfxt::Pixel(gfxt::ReadBackBuffer(d), 8, 4, 4), 0xff336699u);
}

TEST(GfxShader, ConstantTableSetsRegistersByName) {
  auto f = gfxt::MakeDevice(8, 8);
  Device& d = *f->device;
  std::vector<uint8_t> code = BuildShaderCode(SampleCode(ShaderKind::Vertex));
  auto table = ConstantTable::FromCode(code.data(), code.size());
  ASSERT_TRUE(table);
  EXPECT_EQ(table->GetConstantByName("Missing"), 0u);
  uint32_t wvp = table->GetConstantByName("WorldViewProj"), tint = table->GetConstantByName("Tint");
  uint32_t weights = table->GetConstantByName("Weights");
  ASSERT_NE(wvp, 0u);
  float m[16];
  for (int i = 0; i < 16; ++i) m[i] = static_cast<float>(i + 1);
  EXPECT_EQ(table->SetMatrix(d, wvp, m), Result::Ok);
  float regs[16];
  ASSERT_EQ(d.GetShaderConstantF(false, 4, regs, 4), Result::Ok);
  EXPECT_EQ(std::memcmp(regs, m, sizeof(m)), 0);
  EXPECT_EQ(table->SetFloat(d, tint, 0.25f), Result::Ok);
  ASSERT_EQ(d.GetShaderConstantF(false, 0, regs, 1), Result::Ok);
  EXPECT_EQ(regs[0], 0.25f);
  // An array longer than the constant stops at its last register.
  const float w[5] = {1, 2, 3, 4, 5};
  EXPECT_EQ(table->SetFloatArray(d, weights, w, 5), Result::Ok);
  ASSERT_EQ(d.GetShaderConstantF(false, 10, regs, 4), Result::Ok);
  EXPECT_EQ(regs[0], 1.0f);
  EXPECT_EQ(regs[4], 2.0f);
  EXPECT_EQ(regs[8], 3.0f);
  EXPECT_EQ(regs[12], 0.0f);
  EXPECT_EQ(table->SetFloat(d, 99, 1.0f), Result::InvalidCall);
  // The register files end where the platform's do.
  EXPECT_EQ(d.SetShaderConstantF(false, 255, m, 2), Result::InvalidCall);
  EXPECT_EQ(d.SetShaderConstantF(true, 223, m, 1), Result::Ok);
  EXPECT_EQ(d.SetShaderConstantF(true, 224, m, 1), Result::InvalidCall);
  EXPECT_FALSE(ConstantTable::FromCode(code.data(), code.size() - 1));
}

TEST(GfxShader, CompilingIsNotAvailableAndProfilesFollowTheVersions) {
  std::vector<uint8_t> out = {1, 2, 3};
  std::string errors;
  const ShaderMacro macros[] = {{"A", "1"}, {nullptr, nullptr}};
  EXPECT_EQ(CompileShader("float4 main() : COLOR { return 0; }", 34, macros, "main", "ps_2_0", 1, &out, &errors),
            Result::NotAvailable);
  EXPECT_TRUE(out.empty());
  EXPECT_NE(errors.find("not available"), std::string::npos);

  auto f = gfxt::MakeDevice(8, 8);
  EXPECT_STREQ(VertexShaderProfile(*f->device), "vs_3_0");  // shader model 3.0 by default
  EXPECT_STREQ(PixelShaderProfile(*f->device), "ps_3_0");
  struct Case {
    uint32_t vs, ps;
    const char *vsName, *psName;
  };
  const Case cases[] = {{0, 0, nullptr, nullptr},
                        {0xfffe0101u, 0xffff0104u, "vs_1_1", "ps_1_4"},
                        {0xfffe0200u, 0xffff0200u, "vs_2_0", "ps_2_0"},
                        {0xfffe0300u, 0xffff0300u, "vs_3_0", "ps_3_0"}};
  for (const Case& c : cases) {
    System system;
    Caps caps;
    system.GetDeviceCaps(kDevHardware, &caps);
    caps.vertexShaderVersion = c.vs;
    caps.pixelShaderVersion = c.ps;
    system.SetCaps(caps);
    PresentParams p;
    p.backBufferWidth = p.backBufferHeight = 4;
    std::unique_ptr<Device> d;
    ASSERT_EQ(system.CreateDevice(kDevHardware, kCreateHardwareVertexProcessing, &p, &d), Result::Ok);
    if (!c.vsName) {  // no shaders
      EXPECT_EQ(VertexShaderProfile(*d), nullptr);
      EXPECT_EQ(PixelShaderProfile(*d), nullptr);
      continue;
    }
    EXPECT_STREQ(VertexShaderProfile(*d), c.vsName);
    EXPECT_STREQ(PixelShaderProfile(*d), c.psName);
  }
}

}  // namespace
