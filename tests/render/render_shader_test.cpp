// Shaders: the version checks come before the file is read, source text goes
// through the compile entry (which fails here, logged), ready code in the
// device's container makes a shader whose constant table sets registers, and
// the file, memory and lookup forms file what they make.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/files/file.h"
#include "foundation/files/file_system.h"
#include "platform/gfx/shader_program.h"
#include "render/render.h"
#include "tests/render/render_test_caps.h"
#include "tests/support/test_support.h"

namespace {

constexpr uint32_t kVS11 = 0xFFFE0101u, kPS11 = 0xFFFF0101u;
constexpr uint32_t kVS20 = 0xFFFE0200u, kPS20 = 0xFFFF0200u;

gfx::Caps ShaderCaps(uint32_t vs, uint32_t ps) {
  gfx::Caps caps;
  caps.vertexShaderVersion = vs;
  caps.pixelShaderVersion = ps;
  return caps;
}

std::vector<uint8_t> Container(gfx::ShaderKind kind) {
  gfx::ShaderCode code;
  code.kind = kind;
  code.program = 0;
  code.constants.push_back({"worldViewProj", gfx::kRegisterFloat, 4, 4});
  code.constants.push_back({"tint", gfx::kRegisterFloat, 10, 1});
  return gfx::BuildShaderCode(code);
}

// A file in memory over the bytes (closed by the caller).
struct MemoryFile {
  explicit MemoryFile(std::vector<uint8_t> data) : bytes(std::move(data)) {
    EXPECT_TRUE(file.OpenMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), 0, false));
  }
  ~MemoryFile() { file.Close(); }
  std::vector<uint8_t> bytes;
  File file;
};

TEST(RenderShaderTest, OldShaderVersionsFailBeforeTheFileIsRead) {
  rtest::CapsRender r(ShaderCaps(kVS11, kPS11));
  ASSERT_TRUE(r.ok);
  MemoryFile source(Container(gfx::ShaderKind::Vertex));
  kt::LogCapture log;
  EXPECT_EQ(r.render->NewVertexShader(QEN_String("v"), &source.file, false, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(r.render->NewPixelShader(QEN_String("p"), &source.file, false, nullptr, 0), nullptr);
  EXPECT_TRUE(log.Contains("NewVertexShader version < 2.0!"));
  EXPECT_TRUE(log.Contains("NewPixelShader version < 2.0!"));
  EXPECT_EQ(source.file.Tell(), 0);
}

TEST(RenderShaderTest, SourceTextFailsToCompileWithTheReasonLogged) {
  rtest::CapsRender r(ShaderCaps(kVS20, kPS20));
  ASSERT_TRUE(r.ok);
  std::string text = "float4 main() : POSITION { return 0; }";
  MemoryFile source(std::vector<uint8_t>(text.begin(), text.end()));
  uint32_t before = ResourceSystem::Count(RENDER_RESOURCE_VERTEXSHADER);
  kt::LogCapture log;
  EXPECT_EQ(r.render->NewVertexShader(QEN_String("lit"), &source.file, true, nullptr, 0, nullptr), nullptr);
  bool found = false;
  for (const std::string& line : log.lines())
    found = found || line.find("NewVertexShader compile error :: lit :: shader compilation is not available") !=
                         std::string::npos;
  EXPECT_TRUE(found);
  EXPECT_EQ(ResourceSystem::Count(RENDER_RESOURCE_VERTEXSHADER), before);
}

// What the compile entry was handed, recorded by a stand-in compiler.
std::vector<std::pair<std::string, std::string>> g_macros;
std::string g_profile, g_entry;
uint32_t g_flags = 0;
bool g_withErrors = true;

gfx::Result RecordingCompiler(const char*, size_t, const gfx::ShaderMacro* macros, const char* entry,
                              const char* profile, uint32_t flags, std::vector<uint8_t>* code, std::string* errors) {
  g_macros.clear();
  for (const gfx::ShaderMacro* m = macros; m && m->name; ++m) g_macros.emplace_back(m->name, m->definition);
  g_entry = entry;
  g_profile = profile ? profile : "";
  g_flags = flags;
  if (g_withErrors) {
    *code = Container(gfx::ShaderKind::Pixel);
    return gfx::Result::Ok;
  }
  errors->clear();
  return gfx::Result::InvalidCall;
}

TEST(RenderShaderTest, MacrosReachTheCompilerUnchanged) {
  rtest::CapsRender r(ShaderCaps(kVS20, kPS20));
  ASSERT_TRUE(r.ok);
  r.render->SetShaderCompiler(RecordingCompiler);
  QEN_ShaderMacro macros[2] = {{QEN_String("A"), QEN_String("1")}, {QEN_String("B"), QEN_String("2")}};
  MemoryFile source(std::vector<uint8_t>{'x'});
  g_withErrors = true;
  QEN_PixelShader* shader = r.render->NewPixelShader(QEN_String("ps"), &source.file, true, macros, 2);
  ASSERT_NE(shader, nullptr);
  EXPECT_EQ(g_macros, (std::vector<std::pair<std::string, std::string>>{{"A", "1"}, {"B", "2"}}));
  EXPECT_EQ(g_entry, "main");
  EXPECT_EQ(g_profile, "ps_2_0");
  EXPECT_EQ(g_flags, 1u);

  // A failure without error text gives null without a line.
  g_withErrors = false;
  MemoryFile again(std::vector<uint8_t>{'x'});
  kt::LogCapture log;
  EXPECT_EQ(r.render->NewPixelShader(QEN_String("ps2"), &again.file, true, nullptr, 0), nullptr);
  EXPECT_TRUE(log.lines().empty());
  r.render->SetShaderCompiler(nullptr);
}

TEST(RenderShaderTest, ReadyCodeMakesAShaderWithItsConstantTable) {
  rtest::CapsRender r(ShaderCaps(kVS20, kPS20));
  ASSERT_TRUE(r.ok);
  QEN_VertexDeclaration* decl = r.render->NewVertexDeclaration("decl");
  ASSERT_TRUE(decl->AddElement(2, 0, 0, 0));
  ASSERT_TRUE(decl->End());
  MemoryFile code(Container(gfx::ShaderKind::Vertex));
  QEN_VertexShader* vs = r.render->NewVertexShader(QEN_String("plain"), &code.file, false, nullptr, 0, decl);
  ASSERT_NE(vs, nullptr);
  EXPECT_EQ(vs->declaration.get(), decl->device.get());
  EXPECT_EQ(vs->category, RENDER_RESOURCE_VERTEXSHADER);
  uintptr_t m = vs->GetConstant("worldViewProj");
  ASSERT_NE(m, 0u);
  EXPECT_EQ(vs->GetRegisterIndex(m), 4u);
  const float matrix[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  EXPECT_TRUE(vs->SetMatrix(m, matrix));
  float back[16] = {};
  r.device->GetShaderConstantF(false, 4, back, 4);
  EXPECT_FLOAT_EQ(back[5], 6.0f);
  EXPECT_FLOAT_EQ(back[15], 16.0f);
  uintptr_t row = vs->GetConstantElement(m, 2);
  EXPECT_EQ(vs->GetRegisterIndex(row), 6u);
  EXPECT_EQ(vs->GetConstantElement(m, 4), 0u);  // past the constant's registers
  EXPECT_EQ(vs->GetConstant("missing"), 0u);
  // A pixel container is no vertex shader.
  MemoryFile wrong(Container(gfx::ShaderKind::Pixel));
  kt::LogCapture log;
  EXPECT_EQ(r.render->NewVertexShader(QEN_String("wrong"), &wrong.file, false, nullptr, 0, nullptr), nullptr);
  EXPECT_TRUE(log.Contains("NewVertexShader creation error!"));
}

// The scene asks to compile its shader files; one that already holds a
// container needs no compiler, and its arrays of structures step by element.
TEST(RenderShaderTest, AContainerAskedToCompileSkipsTheCompiler) {
  rtest::CapsRender r(ShaderCaps(kVS20, kPS20));
  ASSERT_TRUE(r.ok);
  r.render->SetShaderCompiler(RecordingCompiler);
  g_entry.clear();
  gfx::ShaderCode code;
  code.kind = gfx::ShaderKind::Pixel;
  code.constants.push_back({"records", gfx::kRegisterFloat, 20, 21, 3});
  MemoryFile file(gfx::BuildShaderCode(code));
  QEN_PixelShader* ps = r.render->NewPixelShader(QEN_String("ready"), &file.file, true, nullptr, 0);
  ASSERT_NE(ps, nullptr);
  EXPECT_EQ(g_entry, "");  // the compiler never ran
  const uintptr_t records = ps->GetConstant("records");
  EXPECT_EQ(ps->GetRegisterIndex(ps->GetConstantElement(records, 1)), 27u);  // seven registers an element
  EXPECT_EQ(ps->GetRegisterIndex(ps->GetConstantElement(records, 2)), 34u);
  EXPECT_EQ(ps->GetConstantElement(records, 3), 0u);
  r.render->SetShaderCompiler(nullptr);
}

TEST(RenderShaderTest, FileMemoryAndLookupForms) {
  rtest::CapsRender r(ShaderCaps(kVS20, kPS20));
  ASSERT_TRUE(r.ok);
  kt::TempDir dir;
  std::vector<uint8_t> code = Container(gfx::ShaderKind::Pixel);
  kt::WriteFileText(dir.File("glow.pso"), std::string(code.begin(), code.end()));
  r.render->Options().shaderFolder = (dir.path() + "/").c_str();
  QEN_PixelShader* ps = r.render->NewPixelShaderFile("glow.pso", false, nullptr, 0);
  ASSERT_NE(ps, nullptr);
  EXPECT_STREQ(ps->name.CStr(), "glow");
  QEN_PixelShader* found = r.render->FindPixelShader("GLOW");
  EXPECT_EQ(found, ps);
  EXPECT_EQ(ps->refCount, 2);
  r.render->ReleaseResource(found);

  kt::LogCapture log;
  EXPECT_EQ(r.render->NewVertexShaderFile("none.vso", false, nullptr, 0, nullptr), nullptr);
  EXPECT_TRUE(log.Contains("NewVertexShader::File Can't be opened <" + dir.path() + "/none.vso>"));

  std::vector<uint8_t> vcode = Container(gfx::ShaderKind::Vertex);
  QEN_VertexShader* vs =
      r.render->NewVertexShaderFromMemory(QEN_String("mem"), vcode.data(), static_cast<uint32_t>(vcode.size()), false,
                                          nullptr, 0, nullptr);
  ASSERT_NE(vs, nullptr);
  EXPECT_EQ(r.render->FindVertexShader("mem"), vs);
  r.render->ReleaseResource(vs);
  QEN_FXShader* fx = r.render->NewFXShader("effect");
  EXPECT_EQ(fx->category, RENDER_RESOURCE_FXSHADER);
  EXPECT_EQ(fx->owner, r.render.get());
}

// A pixel shader in the container naming the texture-times-c0 program, its
// constant "tint" in c0.
std::vector<uint8_t> TintContainer() {
  gfx::ShaderCode code;
  code.kind = gfx::ShaderKind::Pixel;
  code.program = gfx::kPixelProgramTextureTimesConstant;
  code.constants.push_back({"tint", gfx::kRegisterFloat, 0, 1});
  return gfx::BuildShaderCode(code);
}

uint64_t DeviceCalls(rtest::CapsRender& r, gfx::Call c) { return r.device->Stats().Of(c); }

TEST(RenderShaderTest, BindingTheSameShaderTwiceCallsTheDeviceOnce) {
  rtest::CapsRender r(ShaderCaps(kVS20, kPS20));
  ASSERT_TRUE(r.ok);
  QEN_VertexDeclaration* decl = r.render->NewVertexDeclaration("bind-decl");
  ASSERT_TRUE(decl->AddElement(2, 0, 0, 0));
  ASSERT_TRUE(decl->End());
  std::vector<uint8_t> vcode = Container(gfx::ShaderKind::Vertex), pcode = TintContainer();
  QEN_VertexShader* vs = r.render->NewVertexShaderFromMemory(
      QEN_String("bind-vs"), vcode.data(), static_cast<uint32_t>(vcode.size()), false, nullptr, 0, decl);
  QEN_PixelShader* ps = r.render->NewPixelShaderFromMemory(QEN_String("bind-ps"), pcode.data(),
                                                           static_cast<uint32_t>(pcode.size()), false, nullptr, 0);
  ASSERT_NE(vs, nullptr);
  ASSERT_NE(ps, nullptr);

  uint64_t vsCalls = DeviceCalls(r, gfx::Call::SetVertexShader);
  uint64_t psCalls = DeviceCalls(r, gfx::Call::SetPixelShader);
  uint64_t declCalls = DeviceCalls(r, gfx::Call::SetVertexDeclaration);
  for (int i = 0; i < 2; ++i) {
    r.render->SetVertexShader(vs);
    r.render->SetPixelShader(ps);
  }
  EXPECT_EQ(DeviceCalls(r, gfx::Call::SetVertexShader), vsCalls + 1);
  EXPECT_EQ(DeviceCalls(r, gfx::Call::SetPixelShader), psCalls + 1);
  EXPECT_EQ(DeviceCalls(r, gfx::Call::SetVertexDeclaration), declCalls + 1);
  gfx::Ref<gfx::Shader> onDevice;
  r.device->GetVertexShader(&onDevice);
  ASSERT_NE(onDevice.get(), nullptr);
  EXPECT_EQ(onDevice->Kind(), gfx::ShaderKind::Vertex);
  r.device->GetPixelShader(&onDevice);
  ASSERT_NE(onDevice.get(), nullptr);
  EXPECT_EQ(onDevice->Program(), gfx::kPixelProgramTextureTimesConstant);

  // Unbinding puts fixed function back, the vertex format describing the input again.
  r.render->SetVertexFormat(0x144);
  r.render->SetVertexShader(nullptr);
  r.render->SetPixelShader(nullptr);
  r.device->GetVertexShader(&onDevice);
  EXPECT_EQ(onDevice.get(), nullptr);
  r.device->GetPixelShader(&onDevice);
  EXPECT_EQ(onDevice.get(), nullptr);
  uint32_t fvf = 0;
  r.device->GetFVF(&fvf);
  EXPECT_EQ(fvf, 0x144u);
  EXPECT_FALSE(r.render->ShaderBound());
  r.render->ReleaseResource(vs);
  r.render->ReleaseResource(ps);
}

TEST(RenderShaderTest, A2DPixelShaderDrawsThroughTheRenderer) {
  rtest::CapsRender r(ShaderCaps(kVS20, kPS20));
  ASSERT_TRUE(r.ok);
  ASSERT_TRUE(r.render->ClearViewport());
  std::vector<uint8_t> pcode = TintContainer();
  QEN_PixelShader* ps = r.render->NewPixelShaderFromMemory(QEN_String("tint"), pcode.data(),
                                                           static_cast<uint32_t>(pcode.size()), false, nullptr, 0);
  ASSERT_NE(ps, nullptr);
  const float tint[4] = {0.0f, 1.0f, 0.5f, 1.0f};
  ASSERT_TRUE(ps->SetFloatArray(ps->GetConstant("tint"), tint, 4));

  QEN_Texture tex;
  tex.width = 2;
  tex.height = 1;
  tex.format = gfx::kFmtA8R8G8B8;
  tex.filter = gfx::kTexfPoint;
  ASSERT_TRUE(r.render->Platform_NewTexture(&tex, 0, gfx::kPoolManaged, nullptr, 0));
  gfx::LockedRect locked;
  ASSERT_EQ(tex.device->LockRect(0, &locked, nullptr, 0), gfx::Result::Ok);
  const uint32_t texels[2] = {0xffff8040u, 0xff20c0feu};
  std::memcpy(locked.bits, texels, sizeof texels);
  tex.device->UnlockRect(0);

  auto pixel = [&](int x, int y) {
    std::vector<uint32_t> argb;
    EXPECT_EQ(r.device->ReadBack(r.render->Platform().backBuffer.get(), &argb), gfx::Result::Ok);
    return argb.at(static_cast<size_t>(y) * 64 + x) & 0xffffffu;
  };
  // The stage's texture times the tint: red gone, blue halved.
  r.render->Set2DPixelShader(ps);
  r.render->Draw().Tex(&tex, 0, 0, 0, 16, 8, 0xffffffffu, 0, 1, 0, 0, 1, 1, 0, 0, 0);
  r.render->FlushOperations(true, true, true, false);
  EXPECT_EQ(pixel(2, 4), 0x008020u);
  EXPECT_EQ(pixel(13, 4), 0x00c07fu);

  // Without the shader the stages draw the texture again (white diffuse). The
  // slot is read when the 2-D states are next set up.
  r.render->Set2DPixelShader(nullptr);
  r.render->SetDirty2D(true);
  r.render->Draw().Tex(&tex, 0, 16, 0, 16, 8, 0xffffffffu, 0, 1, 0, 0, 1, 1, 0, 0, 0);
  r.render->FlushOperations(true, true, true, false);
  gfx::Ref<gfx::Shader> onDevice;
  r.device->GetPixelShader(&onDevice);
  EXPECT_EQ(onDevice.get(), nullptr);
  EXPECT_EQ(pixel(2, 20), 0xff8040u);
  EXPECT_EQ(pixel(13, 20), 0x20c0feu);
  r.render->ReleaseResource(ps);
}

}  // namespace
