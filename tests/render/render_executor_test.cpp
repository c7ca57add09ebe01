// The operation handlers, checked by pictures: each test queues records, flushes
// them onto the reference device and compares back-buffer pixels with values
// worked out here. 2-D coordinates are pixels (the fixture's 2-D resolution is
// the back buffer's) and map to x - 0.5, so a box from 10 covers pixel 10.
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/core/memory.h"
#include "render/render.h"
#include "render/drawables.h"
#include "tests/render/render_test_fixture.h"
#include "tests/render/scene_stand_ins.h"

namespace {

using rtest::kBackground;
using rtest::RenderFixture;

constexpr uint32_t kRed = 0xff0000u, kGreen = 0x00ff00u, kBlue = 0x0000ffu, kWhite = 0xffffffu;

class ExecutorTest : public RenderFixture {
 protected:
  void Flush() { render.FlushOperations(true, true, true, false); }

  RenderOpBox2D* Box(float x, float y, float w, float h, uint32_t c1, uint32_t c2 = 0, bool vertical = false) {
    auto* r = Queue<RenderOpBox2D>(RENDEROP_BOX2D);
    r->x = x, r->y = y, r->width = w, r->height = h;
    r->color1 = c1;
    r->color2 = c2 ? c2 : c1;
    r->vertical = vertical;
    r->rhw = 1.0f;
    return r;
  }

  // Every pixel inside [x0, x1) x [y0, y1) has colour inside, every other one outside.
  void ExpectRect(int x0, int y0, int x1, int y1, uint32_t inside, uint32_t outside = 0) {
    std::vector<uint32_t> px = Pixels();
    int wrong = 0;
    for (int y = 0; y < rtest::kHeight; ++y)
      for (int x = 0; x < rtest::kWidth; ++x) {
        bool in = x >= x0 && x < x1 && y >= y0 && y < y1;
        uint32_t want = in ? inside : outside;
        if (px[static_cast<size_t>(y) * rtest::kWidth + x] != want && wrong++ < 3)
          ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << px[y * rtest::kWidth + x] << " not "
                        << want;
      }
    EXPECT_EQ(wrong, 0);
  }

  QEN_Texture white;
  void SetUp() override {
    RenderFixture::SetUp();
    MakeTexture(&white, 1, 1, {0xffffffffu});
  }
};

uint32_t Channel(uint32_t rgb, int shift) { return (rgb >> shift) & 255; }

// --- 2-D

TEST_F(ExecutorTest, BoxFillsItsRectangleAtDepthZero) {
  Box(10, 8, 20, 12, 0xffff0000u)->z = 5.0f;  // a z beyond the far plane: drawn at 0
  Flush();
  ExpectRect(10, 8, 30, 20, kRed);
  EXPECT_EQ(render.Frame().Primitives(), 2);
  EXPECT_EQ(render.Frame().Vertices(), 4);
}

TEST_F(ExecutorTest, BoxGradientRunsAcrossOrDown) {
  for (bool vertical : {false, true}) {
    render.ClearViewport();
    Box(0, 0, 64, 48, 0xffff0000u, 0xff0000ffu, vertical);
    Flush();
    // Colour 1 at the left (top) edge fading into colour 2 at the right (bottom).
    int last = vertical ? 47 : 63;
    uint32_t first = vertical ? Pixel(5, 0) : Pixel(0, 5);
    uint32_t end = vertical ? Pixel(5, last) : Pixel(last, 5);
    float span = vertical ? 48.0f : 64.0f;
    float t0 = 0.5f / span, t1 = (static_cast<float>(last) + 0.5f) / span;
    EXPECT_NEAR(Channel(first, 16), 255.0f * (1 - t0), 1.0f);
    EXPECT_NEAR(Channel(first, 0), 255.0f * t0, 1.0f);
    EXPECT_NEAR(Channel(end, 16), 255.0f * (1 - t1), 1.0f);
    EXPECT_NEAR(Channel(end, 0), 255.0f * t1, 1.0f);
  }
}

TEST_F(ExecutorTest, Line2DDrawsOneRow) {
  auto* r = Queue<RenderOpLine2D>(RENDEROP_LINE2D);
  r->x0 = 5.5f, r->y0 = 10.5f, r->x1 = 20.5f, r->y1 = 10.5f;
  r->rhw0 = r->rhw1 = 1.0f;
  r->color = 0xff00ff00u;
  Flush();
  ExpectRect(5, 10, 21, 11, kGreen);  // the last pixel is drawn too
}

TEST_F(ExecutorTest, KeptRecordsAreNotMappedTwice) {
  RenderScreen screen = render.Screen();
  screen.offsetHalfX = 3.5f;  // 2-D offset 4: a second mapping would move the box by 4 more
  screen.offsetHalfY = -0.5f;
  render.SetScreen(screen);
  Box(10, 8, 4, 4, 0xff0000ffu);
  render.FlushOperations(false, false, true, true);
  render.ClearViewport();
  render.FlushOperations(false, false, true, false);
  ExpectRect(14, 8, 18, 12, kBlue);
}

TEST_F(ExecutorTest, FreeQuadMapsTheTextureCorners) {
  QEN_Texture tex;
  MakeTexture(&tex, 2, 2, {0xffff0000u, 0xff00ff00u, 0xff0000ffu, 0xffffffffu});
  for (uint32_t flags : {0u, uint32_t{RENDEROP_FLAG_MIRROR_U}, uint32_t{RENDEROP_FLAG_MIRROR_V}}) {
    render.ClearViewport();
    auto* r = Queue<RenderOpFreeQuad2D>(RENDEROP_FREEQUAD2D);
    const float corners[4][3] = {{8, 24, 0}, {8, 8, 0}, {24, 24, 0}, {24, 8, 0}};
    std::memcpy(r->corners, corners, sizeof corners);
    for (auto& c : r->colors) c = 0xffffffffu;
    r->texture = &tex;
    r->rhw = 1.0f;
    r->u = r->v = 0.0f;
    r->du = r->dv = 1.0f;
    r->flags = flags;
    Flush();
    uint32_t tl = Pixel(10, 10), tr = Pixel(21, 10), bl = Pixel(10, 21), br = Pixel(21, 21);
    if (flags == 0) {
      EXPECT_EQ(tl, kRed);
      EXPECT_EQ(tr, kGreen);
      EXPECT_EQ(bl, kBlue);
      EXPECT_EQ(br, kWhite);
    } else if (flags == RENDEROP_FLAG_MIRROR_U) {
      EXPECT_EQ(tl, kGreen);
      EXPECT_EQ(br, kBlue);
    } else {
      EXPECT_EQ(tl, kBlue);
      EXPECT_EQ(br, kGreen);
    }
    EXPECT_EQ(Pixel(7, 10), 0u);
  }
}

TEST_F(ExecutorTest, FreeQuadWithoutTextureUsesCornerColours) {
  auto* r = Queue<RenderOpFreeQuad2D>(RENDEROP_FREEQUAD2D);
  const float corners[4][3] = {{0, 10, 0}, {0, 0, 0}, {10, 10, 0}, {10, 0, 0}};
  std::memcpy(r->corners, corners, sizeof corners);
  for (auto& c : r->colors) c = 0xff00ff00u;
  r->rhw = 1.0f;
  Flush();
  ExpectRect(0, 0, 10, 10, kGreen);
}

TEST_F(ExecutorTest, MultiTextureWithOnlyTheThirdUsesStageZeroToAdd) {
  QEN_Texture tex;
  MakeTexture(&tex, 1, 1, {0xff404040u});
  auto* r = Queue<RenderOpTexQuad2D>(RENDEROP_MULTITEXQUAD2D);
  r->textures[2] = &tex;
  r->x = 4, r->y = 4, r->width = 8, r->height = 8, r->rhw = 1.0f;
  r->color = 0xff202020u;
  r->du = r->dv = 1.0f;
  Flush();
  ExpectRect(4, 4, 12, 12, 0x606060u);
  EXPECT_EQ(render.CachedStageState(0, gfx::kTssColorOp), gfx::kTopAdd);
}

TEST_F(ExecutorTest, MultiTextureDisablesTheStagesItUsedAboveZero) {
  QEN_Texture a, b;
  MakeTexture(&a, 1, 1, {0xff808080u});
  MakeTexture(&b, 1, 1, {0xff0000ffu});
  auto* r = Queue<RenderOpTexQuad2D>(RENDEROP_MULTITEXQUAD2D);
  r->textures[0] = &a;
  r->textures[1] = &b;
  r->x = 0, r->y = 0, r->width = 4, r->height = 4, r->rhw = 1.0f;
  r->color = 0xffffffffu;
  r->du = r->dv = 1.0f;
  Flush();
  // Stage 0 diffuse x grey, stage 1 texture x current.
  ExpectRect(0, 0, 4, 4, 0x000080u);
  EXPECT_EQ(render.CachedStageState(1, gfx::kTssColorOp), gfx::kTopDisable);
  gfx::Ref<gfx::Texture> bound;
  device().GetTexture(1, &bound);
  EXPECT_FALSE(bound);
}

TEST_F(ExecutorTest, TrianglesFromTheRecordArray) {
  auto* r = Queue<RenderOpTriangles2D>(RENDEROP_TRIANGLES2D);
  r->vertices = static_cast<RenderTriangleVertex2D*>(MemAlloc(6 * sizeof(RenderTriangleVertex2D)));
  const float pts[6][2] = {{0, 0}, {16, 0}, {0, 16}, {16, 0}, {16, 16}, {0, 16}};
  for (int i = 0; i < 6; ++i) r->vertices[i] = {pts[i][0], pts[i][1], 0, 1, 0xffff0000u, 0, 0, 0};
  r->triangleCount = 2;
  r->texture = &white;
  render.FlushOperations(false, false, true, true);  // kept: the array is freed only once
  render.FlushOperations(false, false, true, false);
  ExpectRect(0, 0, 16, 16, kRed);
}

TEST_F(ExecutorTest, TexturedQuadsBatchIntoOneDraw) {
  QEN_Texture tex;
  MakeTexture(&tex, 1, 1, {0xff00ff00u});
  for (float x : {0.0f, 8.0f}) {
    auto* r = Queue<RenderOpTexQuad2D>(RENDEROP_TEXQUAD2D);
    r->textures[0] = &tex;
    r->x = x, r->y = 0, r->width = 8, r->height = 8, r->rhw = 1.0f;
    r->color = 0xffffffffu;
    r->du = r->dv = 1.0f;
  }
  uint64_t draws = Calls(gfx::Call::DrawIndexedPrimitive);
  Flush();
  EXPECT_EQ(Calls(gfx::Call::DrawIndexedPrimitive), draws + 1);
  ExpectRect(0, 0, 16, 8, kGreen);
}

TEST_F(ExecutorTest, AdditiveQuadsStartANewBatch) {
  Box(0, 0, 8, 8, 0xff400000u);
  for (uint32_t flags : {0u, uint32_t{RENDEROP_FLAG_ADDITIVE}}) {
    auto* r = Queue<RenderOpTexQuad2D>(RENDEROP_TEXQUAD2D);
    r->textures[0] = &white;
    r->x = 0, r->y = 0, r->width = 8, r->height = 8, r->rhw = 1.0f;
    r->color = flags ? 0x80002000u : 0x80000040u;
    r->du = r->dv = 1.0f;
    r->flags = flags;
  }
  uint64_t draws = Calls(gfx::Call::DrawIndexedPrimitive);
  Flush();
  EXPECT_EQ(Calls(gfx::Call::DrawIndexedPrimitive), draws + 2);
  // Half over the red, then the green added at half strength: 0x20 + 0x20 blue halves.
  uint32_t p = Pixel(3, 3);
  EXPECT_NEAR(Channel(p, 16), 0x20, 1);
  EXPECT_NEAR(Channel(p, 8), 0x10, 1);
  EXPECT_NEAR(Channel(p, 0), 0x20, 1);
  EXPECT_EQ(render.CachedRenderState(gfx::kRsDestBlend), gfx::kBlendInvSrcAlpha);
}

TEST_F(ExecutorTest, QuadListDrawsItsQuadsInOneCall) {
  QEN_Texture tex;
  MakeTexture(&tex, 1, 1, {0xff00ff00u});
  auto* begin = Queue<RenderOpTexQuad2D>(RENDEROP_QUADLIST_BEGIN);
  begin->textures[0] = &tex;
  begin->rhw = 1.0f;
  for (float x : {0.0f, 20.0f}) {
    auto* add = Queue<RenderOpTexQuad2D>(RENDEROP_QUADLIST_ADD);
    add->x = x, add->y = 4, add->width = 10, add->height = 6;
    add->color = 0xffffffffu;
    add->du = add->dv = 1.0f;
  }
  Queue<RenderOpTexQuad2D>(RENDEROP_QUADLIST_END);
  Box(40, 40, 2, 2, 0xff0000ffu);  // the shared buffers are free again after the list
  uint64_t draws = Calls(gfx::Call::DrawIndexedPrimitive);
  Flush();
  EXPECT_EQ(Calls(gfx::Call::DrawIndexedPrimitive), draws + 1);
  EXPECT_EQ(Pixel(0, 4), kGreen);
  EXPECT_EQ(Pixel(9, 9), kGreen);
  EXPECT_EQ(Pixel(10, 9), 0u);
  EXPECT_EQ(Pixel(25, 6), kGreen);
  EXPECT_EQ(Pixel(41, 41), kBlue);
  EXPECT_FALSE(render.SharedVertices()->device->IsLocked());
  EXPECT_FALSE(render.SharedIndices()->device->IsLocked());
}

TEST_F(ExecutorTest, TurnedQuadRotatesAboutItsCentre) {
  auto* r = Queue<RenderOpTexQuad2D>(RENDEROP_MULTITEXQUAD2D);
  r->textures[0] = &white;
  r->x = 20, r->y = 20, r->width = 8, r->height = 4, r->rhw = 1.0f;
  r->angle = 1.5707964f;  // a quarter turn: 8 x 4 becomes 4 x 8 about (24, 22)
  r->color = 0xffff0000u;
  r->du = r->dv = 1.0f;
  Flush();
  ExpectRect(22, 18, 26, 26, kRed);
}

TEST_F(ExecutorTest, PolylineDrawsAStripAndReleasesItsBuffer) {
  const float points[] = {0, 0, 10, 0};
  auto* r = Queue<RenderOpPolyline2D>(RENDEROP_POLYLINE2D);
  r->points = points;
  r->pointCount = 2;
  r->color = 0xffffffffu;
  r->originX = 5.5f, r->originY = 20.5f;
  r->scaleX = r->scaleY = 1.0f;
  size_t resources = render.Resources().size();
  Flush();
  EXPECT_EQ(render.Resources().size(), resources);
  ExpectRect(5, 20, 16, 21, kWhite);
}

TEST_F(ExecutorTest, ClipRectangleCutsLaterRecords) {
  auto* clip = Queue<RenderOpRect>(RENDEROP_CLIP2D);
  clip->x = 4, clip->y = 2, clip->width = 10, clip->height = 6;
  Box(0, 0, 64, 48, 0xffffffffu);
  Flush();
  ExpectRect(4, 2, 14, 8, kWhite);
}

TEST_F(ExecutorTest, StateRecords) {
  auto* depth = Queue<RenderOpDepthTest>(RENDEROP_DEPTHTEST_2D);
  depth->enable = 0;
  auto* blend = Queue<RenderOpBlendMode>(RENDEROP_BLENDMODE_2D);
  blend->blendOp = gfx::kBlendOpRevSubtract;
  blend->srcBlend = gfx::kBlendDestColor;
  blend->destBlend = gfx::kBlendZero;
  auto* filter = Queue<RenderOpTexFilter2D>(RENDEROP_TEXFILTER2D);
  filter->filter = gfx::kTexfPoint;
  auto* viewport = Queue<RenderOpRect>(RENDEROP_VIEWPORT);
  viewport->x = 8, viewport->y = 4, viewport->width = 16, viewport->height = 12;
  Flush();
  struct Expect {
    int state;
    uint32_t value;
  };
  for (const Expect& e : {Expect{gfx::kRsZWriteEnable, 0}, Expect{gfx::kRsZEnable, 0},
                          Expect{gfx::kRsAlphaTestEnable, 0}, Expect{gfx::kRsBlendOp, gfx::kBlendOpRevSubtract},
                          Expect{gfx::kRsSrcBlend, gfx::kBlendDestColor}, Expect{gfx::kRsDestBlend, gfx::kBlendZero}}) {
    uint32_t v = 0;
    device().GetRenderState(e.state, &v);
    EXPECT_EQ(v, e.value) << e.state;
  }
  for (int stage = 0; stage < 3; ++stage)
    for (int s : {gfx::kSampMagFilter, gfx::kSampMinFilter, gfx::kSampMipFilter})
      EXPECT_EQ(render.Platform_GetSamplerState(stage, s), gfx::kTexfPoint);
  EXPECT_EQ(render.Platform_GetSamplerState(3, gfx::kSampMinFilter), gfx::kTexfLinear);
  gfx::Viewport vp;
  device().GetViewport(&vp);
  EXPECT_EQ(vp.x, 8u);
  EXPECT_EQ(vp.width, 16u);
}

TEST_F(ExecutorTest, EmptyBoxKindsDrawNothing) {
  for (uint32_t type : {RENDEROP_BOX2D_KIND1, RENDEROP_BOX2D_KIND2, RENDEROP_BOX2D_KIND3}) {
    auto* r = Queue<RenderOpBox2D>(type);
    r->width = r->height = 20;
    r->color1 = r->color2 = 0xffffffffu;
  }
  ASSERT_NE(render.NewRenderOp(RENDEROP_EMPTY, false), nullptr);
  Flush();
  ExpectRect(0, 0, 0, 0, 0);
}

// --- 3-D: an identity camera makes the points clip coordinates, so x in
// [-0.5, 0.5] covers columns 16 to 47 and y in [-0.5, 0.5] rows 12 to 35.

void Simple(RenderVertexSimple* v, float x, float y, uint32_t color, float u = 0, float tv = 0) {
  *v = {x, y, 0.5f, 0, 0, -1, color, u, tv};
}

TEST_F(ExecutorTest, Quad3DSimpleLayout) {
  IdentityCamera();
  auto* r = Queue<RenderOpQuad3D>(RENDEROP_QUAD3D);
  // Strip order: top-left, bottom-left, top-right, bottom-right (not culled).
  Simple(&r->simple[0], -0.5f, 0.5f, 0xff00ff00u);
  Simple(&r->simple[1], -0.5f, -0.5f, 0xff00ff00u);
  Simple(&r->simple[2], 0.5f, 0.5f, 0xff00ff00u);
  Simple(&r->simple[3], 0.5f, -0.5f, 0xff00ff00u);
  r->flags = RENDEROP_FLAG_SIMPLE;
  r->prefix.alphaRef = 1;
  Flush();
  ExpectRect(16, 12, 48, 36, kGreen);
}

TEST_F(ExecutorTest, Quad3DFullLayoutStoresColourRedFirst) {
  IdentityCamera();
  auto* r = Queue<RenderOpQuad3D>(RENDEROP_QUAD3D, true);
  const float pos[4][2] = {{-0.5f, 0.5f}, {-0.5f, -0.5f}, {0.5f, 0.5f}, {0.5f, -0.5f}};
  for (int i = 0; i < 4; ++i) {
    r->full[i].position[0] = pos[i][0];
    r->full[i].position[1] = pos[i][1];
    r->full[i].position[2] = 0.5f;
    r->full[i].color = 0xffff0000u;  // blue, with red and blue exchanged
  }
  r->prefix.alphaRef = 1;
  Flush();
  ExpectRect(16, 12, 48, 36, kBlue);
}

TEST_F(ExecutorTest, Triangle3DDrawsTheRecordsTriangle) {
  IdentityCamera();
  auto* r = Queue<RenderOpTriangle3D>(RENDEROP_TRIANGLE3D);
  const float pts[3][3] = {{-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}};
  std::memcpy(r->points, pts, sizeof pts);
  for (auto& c : r->colors) c = 0xffff0000u;
  r->texture = &white;
  r->prefix.alphaRef = 1;
  Flush();
  EXPECT_EQ(Pixel(20, 32), kRed);   // inside, near the right angle
  EXPECT_EQ(Pixel(44, 14), 0u);     // beyond the hypotenuse
  EXPECT_EQ(render.Frame().Primitives(), 1);
}

TEST_F(ExecutorTest, Line3DIsUnlitAndUsesItsWorldMatrix) {
  IdentityCamera();
  auto* r = Queue<RenderOpLine3D>(RENDEROP_LINE3D);
  Matrix world;
  Matrix::SetTranslationXYZ(0.0f, 0.25f, 0.0f, &world);  // moves the line up 6 rows
  std::memcpy(r->world, world.m, sizeof r->world);
  const float p0[3] = {-0.5f, 0.01f, 0.5f}, p1[3] = {0.5f, 0.01f, 0.5f};
  std::memcpy(r->p0, p0, sizeof p0);
  std::memcpy(r->p1, p1, sizeof p1);
  r->color0 = r->color1 = 0xffffffffu;
  render.SetLighting(true);
  Flush();
  EXPECT_EQ(Pixel(30, 18), kWhite);
  EXPECT_EQ(Pixel(30, 24), 0u);
  EXPECT_TRUE(render.GetLighting());  // the request comes back
}

TEST_F(ExecutorTest, BillboardFacesTheCamera) {
  IdentityCamera();
  CameraView camera;
  render.SetCamera(&camera);
  QEN_Texture tex;
  MakeTexture(&tex, 2, 1, {0xffff0000u, 0xff0000ffu});
  auto* r = Queue<RenderOpBillboard>(RENDEROP_BILLBOARD, true);
  r->texture = &tex;
  r->position[2] = 0.5f;
  r->size = 1.0f;
  r->color = 0xffffffffu;
  r->prefix.alphaRef = 1;
  render.FlushOperations(true, true, true, true);
  // The texture's left texel on the left half, its right texel on the right.
  EXPECT_EQ(Pixel(16, 12), kRed);
  EXPECT_EQ(Pixel(31, 35), kRed);
  EXPECT_EQ(Pixel(32, 12), kBlue);
  EXPECT_EQ(Pixel(47, 35), kBlue);
  EXPECT_EQ(Pixel(15, 20), 0u);
  EXPECT_EQ(Pixel(48, 20), 0u);
  EXPECT_EQ(Pixel(20, 36), 0u);
  render.DiscardOperations(true, true, true);
}

TEST_F(ExecutorTest, UserPrimitiveDrawsCallerVertices) {
  IdentityCamera();
  RenderVertexSimple v[3];
  Simple(&v[0], -1.0f, 1.0f, 0xff0000ffu);
  Simple(&v[1], -1.0f, 0.0f, 0xff0000ffu);
  Simple(&v[2], 0.0f, 1.0f, 0xff0000ffu);
  auto* r = Queue<RenderOpUserPrimitive>(RENDEROP_USERPRIMITIVE);
  r->vertices = v;
  r->primitiveType = gfx::kPrimTriangleList;
  r->primitiveCount = 1;
  r->vertexCount = 3;
  r->flags = RENDEROP_FLAG_SIMPLE;
  r->prefix.alphaRef = 1;
  Flush();
  EXPECT_EQ(Pixel(2, 2), kBlue);
  EXPECT_EQ(Pixel(40, 40), 0u);
}

TEST_F(ExecutorTest, MeshDrawsItsFaceGroups) {
  IdentityCamera();
  QEN_VertexBuffer* vb = render.NewVertexBuffer(3, sizeof(RenderVertexSimple), gfx::kFvfSimple, false);
  QEN_IndexBuffer* ib = render.NewIndexBuffer(3, gfx::kFmtIndex16);
  ASSERT_TRUE(vb && ib);
  auto* v = static_cast<RenderVertexSimple*>(vb->Lock(0, 0));
  Simple(&v[0], 0.0f, 0.0f, 0xff00ff00u);
  Simple(&v[1], 0.0f, -1.0f, 0xff00ff00u);
  Simple(&v[2], 1.0f, 0.0f, 0xff00ff00u);
  vb->Unlock();
  auto* idx = static_cast<uint16_t*>(ib->Lock(0, 0));
  idx[0] = 0, idx[1] = 1, idx[2] = 2;
  ib->Unlock();
  rtest::StandInMesh mesh;
  mesh.materials.push_back(render.DefaultMaterial());
  mesh.groups.push_back({0, 3, 3, vb, ib, nullptr});
  auto* r = Queue<RenderOpMeshDraw>(RENDEROP_MESHDRAW);
  r->mesh = &mesh;
  r->color = 0xffffffffu;
  std::memcpy(r->world, Matrix::Identity().m, sizeof r->world);
  r->prefix.alphaRef = 1;
  Flush();
  EXPECT_EQ(Pixel(36, 28), kGreen);
  EXPECT_EQ(Pixel(20, 20), 0u);
  EXPECT_EQ(render.Frame().Primitives(), 1);
  render.ReleaseResource(vb);
  render.ReleaseResource(ib);
}

class MatrixCheckWater : public DrawableWater {
 public:
  explicit MatrixCheckWater(gfx::Device* d) : device(d) {}
  void DrawWaterSurface() override { device->GetTransform(gfx::kTsWorld, world); }
  gfx::Device* device;
  float world[16] = {};
};

TEST_F(ExecutorTest, WaterDrawsWithItsMatrices) {
  MatrixCheckWater water(&device());
  auto* r = Queue<RenderOpWaterDraw>(RENDEROP_WATERDRAW, true);
  Matrix world;
  Matrix::SetTranslationXYZ(1, 2, 3, &world);
  std::memcpy(r->world, world.m, 64);
  std::memcpy(r->view, Matrix::Identity().m, 64);
  std::memcpy(r->projection, Matrix::Identity().m, 64);
  r->water = &water;
  Flush();
  EXPECT_FLOAT_EQ(water.world[13], 2.0f);
}

TEST_F(ExecutorTest, MeshInAScreenRectangleRestoresTheViewport) {
  rtest::StandInMesh mesh;  // no face groups: nothing to draw, the states still cycle
  auto* r = Queue<RenderOpMeshDraw2D>(RENDEROP_MESHDRAW2D);
  r->mesh = &mesh;
  r->x = 4, r->y = 4, r->width = 20, r->height = 20;
  r->color = 0xffffffffu;
  r->distance = 10.0f;
  render.SetDeviceViewport(0, 0, rtest::kWidth, rtest::kHeight);
  Flush();
  gfx::Viewport vp;
  device().GetViewport(&vp);
  EXPECT_EQ(vp.width, static_cast<uint32_t>(rtest::kWidth));
  EXPECT_EQ(vp.x, 0u);
}

}  // namespace
