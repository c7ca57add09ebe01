// The render resource objects: filing in the resource system and the
// renderer's list, release with every cached binding cleared first, buffer
// and texture locks, vertex declarations and shader constants.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "render/render.h"
#include "render/drawables.h"
#include "tests/render/render_test_fixture.h"
#include "tests/support/test_support.h"

namespace {

using rtest::RenderFixture;

struct ReleaseSink : RenderEventSink {
  void Init(int) override {}
  void Fire(int event, const char*) override { released += event == RENDER_EVENT_RESOURCE_RELEASED; }
  int released = 0;
};

class ResourceTest : public RenderFixture {
 protected:
  bool Listed(QEN_RenderObject* o) {
    const auto& list = render.Resources();
    return std::count(list.begin(), list.end(), o) == 1;
  }
  QEN_Texture* NewTexture(const char* name, uint32_t flags = 0) {
    auto* t = new QEN_Texture();
    t->width = t->height = 4;
    t->format = gfx::kFmtA8R8G8B8;
    t->flags = flags;
    bool target = flags & TEXTURE_FLAG_RENDERTARGET;
    EXPECT_TRUE(render.Platform_NewTexture(t, target ? uint32_t{gfx::kUsageRenderTarget} : 0u,
                                           target ? gfx::kPoolDefault : gfx::kPoolManaged, nullptr, 0));
    render.RegisterResource(name, t, RENDER_RESOURCE_TEXTURE);
    return t;
  }
  gfx::Texture* DeviceTexture(int stage) {
    gfx::Ref<gfx::Texture> t;
    device().GetTexture(static_cast<uint32_t>(stage), &t);
    return t.get();
  }
};

TEST_F(ResourceTest, RegistrationFilesOnceAndTheLastReleaseDestroys) {
  QEN_Texture* t = NewTexture("Pics/Hero.png");
  EXPECT_EQ(t->refCount, 1);
  EXPECT_EQ(t->owner, &render);
  EXPECT_EQ(t->category, RESOURCE_TEXTURE);
  EXPECT_EQ(ResourceSystem::Find("pics/hero.PNG", RESOURCE_TEXTURE), t);  // takes a reference
  render.RegisterResource("Pics/Hero.png", t, RENDER_RESOURCE_TEXTURE);  // already filed: no change
  EXPECT_EQ(t->refCount, 2);
  EXPECT_TRUE(Listed(t));
  render.ReleaseResource(t);
  EXPECT_TRUE(ResourceSystem::IsResource(t));
  EXPECT_TRUE(Listed(t));
  render.ReleaseResource(t);
  EXPECT_FALSE(ResourceSystem::IsResource(t));
  EXPECT_FALSE(Listed(t));
  render.ReleaseResource(nullptr);  // ignored
}

TEST_F(ResourceTest, ReleaseClearsEveryBindingAndFiresTheEvent) {
  ReleaseSink sink;
  render.SetEventSink(&sink);
  QEN_Texture* t = NewTexture("bound");
  render.SetTexture(0, t);
  render.SetTexture(3, t);
  ASSERT_EQ(DeviceTexture(3), t->device.get());
  ResourceSystem::Find("bound", RESOURCE_TEXTURE);  // a second reference keeps it alive
  render.ReleaseResource(t);
  EXPECT_EQ(sink.released, 1);
  EXPECT_EQ(DeviceTexture(0), nullptr);
  EXPECT_EQ(DeviceTexture(3), nullptr);
  // Bound again: the cache no longer claims it, so the device gets it.
  render.SetTexture(0, t);
  EXPECT_EQ(DeviceTexture(0), t->device.get());
  render.ReleaseResource(t);
  EXPECT_EQ(DeviceTexture(0), nullptr);
  render.SetEventSink(nullptr);
}

TEST_F(ResourceTest, RenderTargetTextureIsOnlyUnbound) {
  QEN_Texture* t = NewTexture("rt.tex", TEXTURE_FLAG_RENDERTARGET);
  render.SetTexture(1, t);
  render.ReleaseResource(t);
  EXPECT_TRUE(ResourceSystem::IsResource(t));
  EXPECT_EQ(DeviceTexture(1), nullptr);
  // Its target owns it: releasing the target releases the texture.
  auto* target = new QEN_RenderTarget();
  target->texture = t;
  target->width = target->height = 4;
  target->surface = t->device->Level(0);
  render.RegisterResource("rt", target, RENDER_RESOURCE_RENDERTARGET);
  render.ReleaseResource(target);
  EXPECT_FALSE(ResourceSystem::IsResource(t));
  EXPECT_FALSE(Listed(t));
}

TEST_F(ResourceTest, TargetWithoutSurfaceLeavesItsTextureAlone) {
  QEN_Texture* t = NewTexture("kept.tex", TEXTURE_FLAG_RENDERTARGET);
  auto* target = new QEN_RenderTarget();
  target->texture = t;
  render.RegisterResource("no surface", target, RENDER_RESOURCE_RENDERTARGET);
  render.ReleaseResource(target);
  EXPECT_TRUE(ResourceSystem::IsResource(t));
  EXPECT_TRUE(t->flags & TEXTURE_FLAG_RENDERTARGET);
}

TEST_F(ResourceTest, ReleasingTheBoundTargetDrawsIntoTheBackBufferAgain) {
  QEN_RenderTarget* target = render.NewRenderTarget("target", 16, 16, 0);
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->typeMask, QEN_RenderTarget::kTypeMask);
  ASSERT_TRUE(render.SetRenderTarget(0, target));
  render.ReleaseResource(target);
  EXPECT_EQ(render.CurrentColorTarget(), nullptr);
  render.Draw().Box(0, 0, 4, 4, 0xff00ff00u, 0, 1, 0);
  render.Flush2D(false);
  EXPECT_EQ(Pixel(1, 1), 0x00ff00u);
}

TEST_F(ResourceTest, BufferCountsAndShaderSlots) {
  int vertexBuffers = render.ResourceList().VertexBufferCount();
  QEN_VertexBuffer* vb = render.NewVertexBuffer(8, 28, gfx::kFvfPreTransformed, false);
  ASSERT_NE(vb, nullptr);
  EXPECT_EQ(render.ResourceList().VertexBufferCount(), vertexBuffers + 1);
  render.SetStreamSource(vb);
  render.ReleaseResource(vb);
  EXPECT_EQ(render.ResourceList().VertexBufferCount(), vertexBuffers);

  auto* vs = new QEN_VertexShader();
  render.RegisterResource("vs", vs, RENDER_RESOURCE_VERTEXSHADER);
  render.Set3DVertexShader(vs);
  render.SetVertexShader(vs);
  render.Set2DVertexShader(vs);
  EXPECT_TRUE(render.ShaderBound());
  ResourceSystem::Find("vs", RESOURCE_VERTEXSHADER);
  render.ReleaseResource(vs);
  EXPECT_FALSE(render.ShaderBound()) << "the bound vertex shader is cleared";
  render.Set2DVertexShader(nullptr);  // the 2-D slot is the caller's to clear
  render.ReleaseResource(vs);
}

TEST_F(ResourceTest, VertexBufferLockTwiceKeepsOnePointer) {
  QEN_VertexBuffer* vb = render.NewVertexBuffer(8, 28, gfx::kFvfPreTransformed, false);
  ASSERT_NE(vb, nullptr);
  void* first = vb->Lock(2, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(vb->Lock(0, 28), first);
  vb->Unlock();
  EXPECT_EQ(vb->locked, nullptr);
  EXPECT_NE(vb->Lock(0, 28), nullptr);
  render.ReleaseResource(vb);  // released while locked: the lock goes with it
}

TEST_F(ResourceTest, VertexDeclarationOffsetsAndEnd) {
  auto* decl = new QEN_VertexDeclaration();
  render.RegisterResource("decl", decl, RENDER_RESOURCE_VERTEXDECLARATION);
  EXPECT_EQ(decl->category, 20);
  uint64_t created = Calls(gfx::Call::CreateVertexDeclaration);
  EXPECT_FALSE(decl->End());
  EXPECT_EQ(Calls(gfx::Call::CreateVertexDeclaration), created);
  for (uint32_t type : {2u, 3u, 3u, 2u, 5u, 1u}) EXPECT_TRUE(decl->AddElement(type, 0, 0, 0));
  EXPECT_FALSE(decl->AddElement(18, 0, 0, 0));
  std::vector<uint32_t> offsets;
  for (const auto& e : decl->elements) offsets.push_back(e.offset);
  EXPECT_EQ(offsets, (std::vector<uint32_t>{0, 12, 28, 44, 56, 60}));
  EXPECT_EQ(decl->size, 68u);
  ASSERT_TRUE(decl->End());
  EXPECT_EQ(Calls(gfx::Call::CreateVertexDeclaration), created + 1);
  ASSERT_TRUE(decl->device);
  EXPECT_EQ(decl->device->Elements().size(), 7u);  // with the end marker
  QEN_VertexShader vs;
  decl->AttachTo(&vs);
  EXPECT_EQ(vs.declaration.get(), decl->device.get());
  decl->Clear();
  EXPECT_TRUE(decl->elements.empty());
  EXPECT_FALSE(decl->device);
  render.ReleaseResource(decl);
}

// A constant table standing in for a compiled program's.
class TableStub : public ShaderConstantTable {
 public:
  uintptr_t GetConstantByName(const char* name) override { return std::string(name) == "world" ? 7 : 0; }
  uintptr_t GetConstantElement(uintptr_t handle, uint32_t index) override { return handle * 100 + index; }
  bool GetRegisterIndex(uintptr_t, uint32_t* index) override { return *index = 4, true; }
  bool SetValue(uintptr_t, const void*, uint32_t size) override { return last["value"] = size, true; }
  bool SetInt(uintptr_t, int32_t v) override { return last["int"] = v, true; }
  bool SetFloat(uintptr_t, float v) override { return last["float"] = v, true; }
  bool SetFloatArray(uintptr_t, const float*, uint32_t n) override { return last["floats"] = n, true; }
  bool SetMatrix(uintptr_t, const float m[16]) override { return last["matrix"] = m[15], true; }
  bool SetMatrixArray(uintptr_t, const float*, uint32_t n) override { return last["matrices"] = n, true; }
  std::map<std::string, float>& last;
  explicit TableStub(std::map<std::string, float>& l) : last(l) {}
};

TEST_F(ResourceTest, ShaderConstantsGoThroughTheTable) {
  std::map<std::string, float> last;
  QEN_PixelShader bare;
  EXPECT_EQ(bare.GetConstant("world"), 0u);
  EXPECT_FALSE(bare.SetFloat(7, 1.0f));

  auto* shader = new QEN_PixelShader();
  shader->constants = std::make_unique<TableStub>(last);
  shader->program = std::make_unique<ShaderProgram>();
  int released = 0;
  shader->releaseUser = &released;
  shader->releaseCallback = [](QEN_Shader*, void* user) { ++*static_cast<int*>(user); };
  render.RegisterResource("water.psh", shader, RENDER_RESOURCE_PIXELSHADER);

  uintptr_t world = shader->GetConstant("world");
  EXPECT_EQ(world, 7u);
  kt::LogCapture log;
  EXPECT_EQ(shader->GetConstant("fog"), 0u);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0], "Shader::GetConstant <fog> not found! in shader <water.psh>");
  EXPECT_EQ(shader->GetConstantElement(world, 2), 702u);
  EXPECT_EQ(shader->GetRegisterIndex(world), 4u);
  const float v[3] = {1, 2, 3};
  float m[16] = {};
  m[15] = 9;
  EXPECT_TRUE(shader->SetVector3(world, v));
  EXPECT_EQ(last["floats"], 3);
  EXPECT_TRUE(shader->SetVector2(world, v));
  EXPECT_EQ(last["floats"], 2);
  EXPECT_TRUE(shader->SetMatrix(world, m));
  EXPECT_EQ(last["matrix"], 9);
  EXPECT_TRUE(shader->SetInt(world, -3));
  EXPECT_EQ(last["int"], -3);
  EXPECT_FALSE(shader->SetInt(0, 1)) << "handle 0 is refused";
  render.ReleaseResource(shader);
  EXPECT_EQ(released, 1);
}

TEST_F(ResourceTest, SurfaceAndTextureLocks) {
  render.Draw().Box(0, 0, 64, 48, 0xff336699u, 0, 1, 0);
  render.Flush2D(false);
  QEN_Surface* capture = render.Platform_CaptureBackBuffer();
  ASSERT_NE(capture, nullptr);
  auto* bits = static_cast<const uint32_t*>(capture->Lock());
  ASSERT_NE(bits, nullptr);
  EXPECT_EQ(capture->width, rtest::kWidth);
  EXPECT_EQ(capture->height, rtest::kHeight);
  EXPECT_GE(capture->pitch, rtest::kWidth * 4);
  EXPECT_EQ(bits[0] & 0xffffffu, 0x336699u);
  capture->Unlock();
  render.ReleaseResource(capture);

  // A render-target texture read through a system-memory copy, written back on unlock.
  QEN_Texture* t = NewTexture("target.tex", TEXTURE_FLAG_RENDERTARGET | TEXTURE_FLAG_COPYBACK);
  auto* texels = static_cast<uint32_t*>(t->Lock(TEXTURE_LOCK_READ));
  ASSERT_NE(texels, nullptr);
  EXPECT_TRUE(t->readCopy);
  texels[0] = 0xff00ff00u;
  t->Unlock();
  EXPECT_FALSE(t->readCopy);
  texels = static_cast<uint32_t*>(t->Lock(TEXTURE_LOCK_READ));
  ASSERT_NE(texels, nullptr);
  EXPECT_EQ(texels[0], 0xff00ff00u);
  t->Unlock();
  t->flags &= ~TEXTURE_FLAG_RENDERTARGET;
  render.ReleaseResource(t);
}

TEST(RenderResource, ScaledSizeDividesByTheScreenScale) {
  Render render;
  RenderScreen screen = render.Screen();
  screen.screenScaleX = 2.0f;
  screen.screenScaleY = 0.75f;
  render.SetScreen(screen);
  QEN_RenderTarget target;
  target.owner = &render;
  target.width = 101;
  target.height = 30;
  EXPECT_EQ(target.GetScaledWidth(), 50);
  EXPECT_EQ(target.GetScaledHeight(), 40);
}

}  // namespace
