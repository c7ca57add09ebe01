// The drawing API: what each call queues (read back from the operation
// buffers) and what the queued records draw on the reference device, plus the
// quad batch fed through DrawTex.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/core/memory.h"
#include "foundation/core/qen_string.h"
#include "render/render.h"
#include "render/drawables.h"
#include "tests/render/render_test_fixture.h"
#include "tests/render/scene_stand_ins.h"

namespace {

using rtest::RenderFixture;

class DrawTest : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    MakeTexture(&white, 1, 1, {0xffffffffu});
  }
  void TearDown() override { render.DiscardOperations(true, true, true); }

  std::vector<RenderOp*> Records(int buffer) {
    std::vector<RenderOp*> out;
    const RenderOpBuffer& b = render.OpBuffer(buffer);
    for (uint32_t at = 0; at < b.used; at += reinterpret_cast<RenderOp*>(b.data + at)->size)
      out.push_back(reinterpret_cast<RenderOp*>(b.data + at));
    return out;
  }
  template <typename T>
  T* Only(int buffer, uint32_t type) {
    std::vector<RenderOp*> r = Records(buffer);
    EXPECT_EQ(r.size(), 1u);
    if (r.size() != 1) return nullptr;
    EXPECT_EQ(r[0]->type, type);
    return static_cast<T*>(r[0]);
  }
  void Flush() { render.FlushOperations(true, true, true, false); }

  QEN_Texture white;
};

// --- 2-D records

TEST_F(DrawTest, LinesEndWhereThePartsSay) {
  struct Case {
    const char* name;
    void (*draw)(Render&);
    float x0, y0, x1, y1;
  };
  const Case cases[] = {
      {"vline", [](Render& r) { r.Draw().VLine(10, 20, 5, 1); }, 10, 20, 10, 24},
      {"hline", [](Render& r) { r.Draw().HLine(10, 20, 5, 1); }, 10, 20, 14, 20},
      {"line", [](Render& r) { r.Draw().Line(1, 2, 3, 4, 1); }, 1, 2, 3, 4},
  };
  for (const Case& c : cases) {
    c.draw(render);
    auto* r = Only<RenderOpLine2D>(RENDER_BUFFER_2D, RENDEROP_LINE2D);
    ASSERT_NE(r, nullptr) << c.name;
    EXPECT_EQ(r->x0, c.x0) << c.name;
    EXPECT_EQ(r->y0, c.y0) << c.name;
    EXPECT_EQ(r->x1, c.x1) << c.name;
    EXPECT_EQ(r->y1, c.y1) << c.name;
    EXPECT_EQ(r->rhw0, 1.0f);
    EXPECT_EQ(r->rhw1, 1.0f);
    render.DiscardOperations(false, false, true);
  }
}

TEST_F(DrawTest, RectEdgesReachXPlusWidth) {
  render.Draw().Rect(10, 10, 4, 4, 0xffffffffu, 0, 0, 0);
  std::vector<RenderOp*> lines = Records(RENDER_BUFFER_2D);
  ASSERT_EQ(lines.size(), 4u);
  float maxX = 0;
  for (RenderOp* op : lines) maxX = std::max({maxX, static_cast<RenderOpLine2D*>(op)->x0,
                                              static_cast<RenderOpLine2D*>(op)->x1});
  EXPECT_EQ(maxX, 14.0f);
  Flush();
  EXPECT_EQ(Pixel(12, 10), 0xffffffu);  // top edge
  EXPECT_EQ(Pixel(10, 12), 0xffffffu);  // left edge
  EXPECT_EQ(Pixel(12, 12), 0u);         // inside stays clear
}

TEST_F(DrawTest, TurnedRectTurnsAboutItsPivot) {
  // A quarter turn about the centre maps the square onto itself.
  render.Draw().Rect(10, 10, 4, 4, 0xffffffffu, 1.5707964f, 0, 0);
  std::vector<RenderOp*> lines = Records(RENDER_BUFFER_2D);
  ASSERT_EQ(lines.size(), 4u);
  for (RenderOp* op : lines) {
    auto* l = static_cast<RenderOpLine2D*>(op);
    for (float v : {l->x0, l->y0, l->x1, l->y1}) {
      EXPECT_TRUE(std::fabs(v - 10.0f) < 1e-4f || std::fabs(v - 14.0f) < 1e-4f) << v;
    }
  }
}

TEST_F(DrawTest, BoxKindsAndGradients) {
  for (int kind = 0; kind <= 4; ++kind) render.Draw().Box(0, 0, 1, 1, 0xff000000u, 0, 1, kind);
  std::vector<RenderOp*> boxes = Records(RENDER_BUFFER_2D);
  ASSERT_EQ(boxes.size(), 4u) << "kind 4 queues nothing";
  for (int kind = 0; kind < 4; ++kind) EXPECT_EQ(boxes[kind]->type, RENDEROP_BOX2D + static_cast<uint32_t>(kind));
  render.DiscardOperations(false, false, true);

  render.Draw().GradientBox(0, 0, 32, 8, 0xffff0000u, 0xff0000ffu, 0, 1);
  render.Draw().GradientBoxV(0, 16, 8, 32, 0xffff0000u, 0xff0000ffu, 0, 1);
  Flush();
  EXPECT_GT((Pixel(1, 4) >> 16) & 255, 200u);  // red at the left
  EXPECT_GT(Pixel(30, 4) & 255, 200u);         // blue at the right
  EXPECT_GT((Pixel(4, 17) >> 16) & 255, 200u);  // red at the top
  EXPECT_GT(Pixel(4, 46) & 255, 200u);          // blue at the bottom
}

TEST_F(DrawTest, TexturedCallsQueueTheirRecords) {
  render.Draw().Tex(nullptr, 1, 2, 0.5f, 3, 4, 0xff102030u, 0.25f, 0.5f, 0, 0, 1, 1, 0x2, 7, 8);
  auto* r = Only<RenderOpTexQuad2D>(RENDER_BUFFER_2D, RENDEROP_TEXQUAD2D);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->textures[0], nullptr);
  EXPECT_EQ(r->angle, 0.5f);
  EXPECT_EQ(r->z, 0.25f);
  EXPECT_EQ(r->pivotY, 8.0f);
  render.DiscardOperations(false, false, true);

  render.Draw().MultiTex(nullptr, nullptr, nullptr, 0, 0, 0, 1, 1, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0);
  EXPECT_TRUE(Records(RENDER_BUFFER_2D).empty());
  render.Draw().MultiTex(nullptr, &white, nullptr, 0, 0, 0, 1, 1, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0);
  auto* m = Only<RenderOpTexQuad2D>(RENDER_BUFFER_2D, RENDEROP_MULTITEXQUAD2D);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->textures[1], &white);
  render.DiscardOperations(false, false, true);

  const float c0[3] = {0, 0, 0}, c1[3] = {8, 0, 0}, c2[3] = {0, 8, 0}, c3[3] = {8, 8, 0};
  render.Draw().TexQuad(&white, c0, c1, c2, c3, 1, 2, 3, 4, 0, 0, 1, 1, 0);
  auto* q = Only<RenderOpFreeQuad2D>(RENDER_BUFFER_2D, RENDEROP_FREEQUAD2D);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->rhw, 1.0f);
  EXPECT_EQ(q->corners[3][1], 8.0f);
  EXPECT_EQ(q->colors[2], 3u);
}

TEST_F(DrawTest, DrawTexPaintsTheTexture) {
  QEN_Texture tex;
  MakeTexture(&tex, 2, 1, {0xffff0000u, 0xff0000ffu});
  render.Draw().Tex(&tex, 0, 0, 0, 16, 8, 0xffffffffu, 0, 1, 0, 0, 1, 1, 0, 0, 0);
  render.Draw().Tex(&tex, 0, 16, 0, 16, 8, 0xffffffffu, 0, 1, 0, 0, 1, 1, RENDEROP_FLAG_MIRROR_U, 0, 0);
  Flush();
  EXPECT_EQ(Pixel(2, 4), 0xff0000u);
  EXPECT_EQ(Pixel(13, 4), 0x0000ffu);
  EXPECT_EQ(Pixel(2, 20), 0x0000ffu) << "mirrored";
  EXPECT_EQ(Pixel(13, 20), 0xff0000u);
}

// A full batch is drawn and a new one started: the 3167th quad is not lost.
TEST_F(DrawTest, FullQuadBatchStartsANewOne) {
  for (int i = 0; i < 3166; ++i) render.Draw().Tex(&white, 0, 0, 0, 1, 1, 0xffff0000u, 0, 1, 0, 0, 1, 1, 0, 0, 0);
  render.Draw().Tex(&white, 20, 20, 0, 2, 2, 0xff00ff00u, 0, 1, 0, 0, 1, 1, 0, 0, 0);
  uint64_t draws = Calls(gfx::Call::DrawIndexedPrimitive);
  Flush();
  EXPECT_EQ(Calls(gfx::Call::DrawIndexedPrimitive), draws + 2);
  EXPECT_EQ(Pixel(0, 0), 0xff0000u);
  EXPECT_EQ(Pixel(21, 21), 0x00ff00u);
  EXPECT_EQ(render.Frame().Primitives(), 2 * 3167);
}

TEST_F(DrawTest, OtherRecordsDrawThePendingBatchFirst) {
  render.Draw().Tex(&white, 0, 0, 0, 8, 8, 0xffff0000u, 0, 1, 0, 0, 1, 1, 0, 0, 0);
  render.Draw().Box(4, 0, 8, 8, 0xff0000ffu, 0, 1, 0);
  render.Draw().Tex(&white, 8, 0, 0, 8, 8, 0xffff0000u, 0, 1, 0, 0, 1, 1, 0, 0, 0);
  Flush();
  EXPECT_EQ(Pixel(2, 2), 0xff0000u);
  EXPECT_EQ(Pixel(6, 2), 0x0000ffu) << "the box covers the first quad";
  EXPECT_EQ(Pixel(10, 2), 0xff0000u) << "the second quad covers the box";
}

TEST_F(DrawTest, TexListAndTriangles) {
  render.Draw().TexListBegin(&white, 0, 1, 0);
  render.Draw().TexListAdd(0, 0, 0, 4, 4, 0, 0, 1, 1, 0xff00ff00u, 0, 0);
  render.Draw().TexListAdd(8, 0, 0, 4, 4, 0, 0, 1, 1, 0xff00ff00u, 0, 0);
  render.Draw().TexListEnd();
  auto* tri = static_cast<RenderTriangleVertex2D*>(MemAlloc(3 * sizeof(RenderTriangleVertex2D)));
  const RenderTriangleVertex2D v[3] = {{20, 20, 0, 1, 0xffffffffu, 0, 0, 0},
                                       {40, 20, 0, 1, 0xffffffffu, 0, 0, 0},
                                       {20, 40, 0, 1, 0xffffffffu, 0, 0, 0}};
  std::memcpy(tri, v, sizeof v);
  render.Draw().Triangles2D(&white, tri, 1, 0);  // the record frees the array
  std::vector<RenderOp*> r = Records(RENDER_BUFFER_2D);
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[0]->type, RENDEROP_QUADLIST_BEGIN);
  EXPECT_EQ(r[3]->type, RENDEROP_QUADLIST_END);
  Flush();
  EXPECT_EQ(Pixel(2, 2), 0x00ff00u);
  EXPECT_EQ(Pixel(10, 2), 0x00ff00u);
  EXPECT_EQ(Pixel(22, 22), 0xffffffu);
}

TEST_F(DrawTest, PolylineDrawsThroughItsPoints) {
  static const float points[] = {0, 0, 10, 0};
  render.Draw().Polyline(points, 2, 2, 30, 2, 1, 0xffffffffu);
  auto* r = Only<RenderOpPolyline2D>(RENDER_BUFFER_2D, RENDEROP_POLYLINE2D);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->vertexBuffer, nullptr);
  Flush();
  EXPECT_EQ(Pixel(10, 30), 0xffffffu);
  EXPECT_EQ(Pixel(10, 31), 0u);
}

TEST_F(DrawTest, FontTextKeepsWithinItsField) {
  std::string narrow(300, 'a');
  QEN_String text(narrow.c_str());
  render.Draw().FontText(nullptr, 1.9f, 2.5f, 10.7f, 4.2f, text, 0xffffffffu, 0x10);
  auto* r = Only<RenderOpText2D>(RENDER_BUFFER_2D, RENDEROP_TEXT2D);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->length, 255u);
  EXPECT_EQ(r->wide, 0);
  EXPECT_EQ(r->text[254], 'a');
  EXPECT_EQ(r->left, 1);
  EXPECT_EQ(r->top, 2);
  EXPECT_EQ(r->right, 12);
  EXPECT_EQ(r->bottom, 6);
  render.DiscardOperations(false, false, true);

  std::u16string wide(300, u'\u00e9');
  QEN_String wideText(wide.c_str());
  render.Draw().FontText(nullptr, 0, 0, 1, 1, wideText, 0xffffffffu, 0);
  r = Only<RenderOpText2D>(RENDER_BUFFER_2D, RENDEROP_TEXT2D);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->wide, 1);
  EXPECT_EQ(r->length, 127u) << "127 characters and a terminator fill 256 bytes";
  char16_t units[128];
  std::memcpy(units, r->text, sizeof units);
  EXPECT_EQ(units[126], u'\u00e9');
  EXPECT_EQ(units[127], 0);
}

TEST_F(DrawTest, ClippingAndFilterQueueOnlyChanges) {
  render.Draw().SetClipping(1, 2, 30, 20);
  render.Draw().SetClipping(1.5f, 2, 30, 20);  // the same as integers
  EXPECT_EQ(Records(RENDER_BUFFER_2D).size(), 1u);
  RenderScreen screen = render.Screen();
  screen.offset2DX = 3;
  render.SetScreen(screen);
  render.Draw().SetClipping(1, 2, 30, 20);
  EXPECT_EQ(Records(RENDER_BUFFER_2D).size(), 2u);
  render.DiscardOperations(false, false, true);

  ASSERT_TRUE(render.Options().filter2DLinear);
  render.Draw().SetTexFilter(true);
  EXPECT_TRUE(Records(RENDER_BUFFER_2D).empty());
  render.Draw().SetTexFilter(false);
  render.Draw().SetTexFilter(false);
  auto* f = Only<RenderOpTexFilter2D>(RENDER_BUFFER_2D, RENDEROP_TEXFILTER2D);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->filter, static_cast<uint32_t>(gfx::kTexfPoint));
  EXPECT_EQ(render.Options().texFilter, static_cast<uint32_t>(gfx::kTexfPoint));
}

TEST_F(DrawTest, StateRecordsGoWhereTheirSelectorSays) {
  render.Draw().SetDepthTest(true, 0);
  render.Draw().SetDepthTest(true, 1);
  render.Draw().SetDepthTest(false, 5);
  render.Draw().SetBlendMode(1, 5, 2, 2);
  render.Draw().SetViewport(0, 0, 10, 10);
  render.Draw().ClearDepth();
  render.Draw().EmptyOp();
  EXPECT_EQ(Only<RenderOpDepthTest>(RENDER_BUFFER_2D, RENDEROP_DEPTHTEST_2D)->enable, 1);
  std::vector<RenderOp*> opaque = Records(RENDER_BUFFER_OPAQUE);
  ASSERT_EQ(opaque.size(), 4u);
  EXPECT_EQ(opaque[0]->type, RENDEROP_DEPTHTEST_OPAQUE);
  EXPECT_EQ(opaque[1]->type, RENDEROP_VIEWPORT);
  EXPECT_EQ(opaque[2]->type, RENDEROP_CLEARDEPTH);
  EXPECT_EQ(opaque[3]->type, RENDEROP_EMPTY);
  std::vector<RenderOp*> transparent = Records(RENDER_BUFFER_TRANSPARENT);
  ASSERT_EQ(transparent.size(), 2u);
  EXPECT_EQ(transparent[0]->type, RENDEROP_DEPTHTEST_TRANSPARENT);
  EXPECT_EQ(transparent[1]->type, RENDEROP_BLENDMODE_TRANSPARENT);
  EXPECT_EQ(static_cast<RenderOpBlendMode*>(transparent[1])->destBlend, 2u);
}

TEST_F(DrawTest, SceneObject2DIsMappedWhenQueued) {
  RenderScreen screen = render.Screen();
  screen.screenScaleX = 2.0f, screen.screenScaleY = 0.5f;
  screen.scale2DX = 3.0f, screen.scale2DY = 4.0f;
  screen.offset2DX = 5, screen.offset2DY = 6;
  render.SetScreen(screen);
  rtest::StandInMesh mesh;
  render.Draw().SceneObj2D(&mesh, 10, 20, 1, 2, true, 0, 0, 0, 0, 0, 0, 0xffffffffu, 10, 0);
  auto* r = Only<RenderOpMeshDraw2D>(RENDER_BUFFER_2D, RENDEROP_MESHDRAW2D);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->x, 25.0f);
  EXPECT_EQ(r->y, 16.0f);
  EXPECT_EQ(r->width, 3.0f);
  EXPECT_EQ(r->height, 8.0f);
}

// --- 3-D records

TEST_F(DrawTest, Quad3DGoesTransparentWithAlphaAndDrawsWithIdentityCamera) {
  IdentityCamera();
  const float c0[3] = {-1, -1, 0.5f}, c1[3] = {0, -1, 0.5f}, c2[3] = {0, 0, 0.5f}, c3[3] = {-1, 0, 0.5f};
  const float normal[3] = {0, 0, 1};
  render.Draw().Quad3D(nullptr, c0, c1, c2, c3, 0xff00ff00u, 0, 0, 1, 1, 3, RENDEROP_FLAG_SIMPLE, normal);
  auto* q = Only<RenderOpQuad3D>(RENDER_BUFFER_OPAQUE, RENDEROP_QUAD3D);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->prefix.sortKey, 3);
  EXPECT_EQ(q->simple[0].x, -1.0f) << "strip starts at corner 3";
  EXPECT_EQ(q->simple[0].y, 0.0f);
  EXPECT_EQ(q->simple[1].v, 1.0f) << "corner 0 takes (u, v + dv)";
  render.Draw().Quad3D(nullptr, c0, c1, c2, c3, 0x80ffffffu, 0, 0, 1, 1, 0, 0, normal);
  auto* t = Only<RenderOpQuad3D>(RENDER_BUFFER_TRANSPARENT, RENDEROP_QUAD3D);
  ASSERT_NE(t, nullptr);
  EXPECT_FLOAT_EQ(t->prefix.depth, 0.5f);
  EXPECT_EQ(t->full[0].color, 0x80ffffffu);
  render.DiscardOperations(false, true, false);
  Flush();
  // Clip space is the screen: the quad fills the left half of the top half.
  EXPECT_EQ(Pixel(10, 30), 0x00ff00u);
  EXPECT_EQ(Pixel(40, 30), 0u);
}

TEST_F(DrawTest, PlaneOrientations) {
  const float position[3] = {1, 2, 3};
  auto corners = [&](uint32_t flags) {
    render.Draw().Plane(nullptr, position, 2, 4, 0, 0xffffffffu, 0, 0, 1, 1, 0, flags | RENDEROP_FLAG_SIMPLE, 0, 0);
    auto* q = Only<RenderOpQuad3D>(RENDER_BUFFER_OPAQUE, RENDEROP_QUAD3D);
    std::vector<float> out;
    if (q)
      for (const auto& v : q->simple) out.insert(out.end(), {v.x, v.y, v.z, v.nx, v.ny, v.nz});
    render.DiscardOperations(true, false, false);
    return out;
  };
  std::vector<float> xy = corners(0x40);
  ASSERT_EQ(xy.size(), 24u);
  // Corner 3 first: (x - w/2, y + h/2, z).
  EXPECT_EQ(std::vector<float>(xy.begin(), xy.begin() + 6), (std::vector<float>{0, 4, 3, 0, 0, 1}));
  EXPECT_EQ(corners(0), xy) << "no orientation flag lies in x and y";
  std::vector<float> xz = corners(0x80);
  EXPECT_EQ(std::vector<float>(xz.begin(), xz.begin() + 3), (std::vector<float>{0, 2, 5}));
  std::vector<float> yz = corners(0x100);
  EXPECT_EQ(std::vector<float>(yz.begin(), yz.begin() + 6), (std::vector<float>{1, 1, 5, 1, 0, 0}));
  EXPECT_EQ(corners(0x40 | 0x100), xy) << "0x40 takes precedence";
  std::vector<float> facing = corners(0x800);  // no camera: unturned, in x and y
  EXPECT_EQ(std::vector<float>(facing.begin(), facing.begin() + 6), (std::vector<float>{0, 4, 3, 0, -1, 0}));
}

TEST_F(DrawTest, LinesBoxesAndEllipsoids) {
  const float lo[3] = {0, 0, 0}, hi[3] = {1, 2, 3};
  render.Draw().Box3D(lo, hi, 0xffffffffu);
  std::vector<RenderOp*> lines = Records(RENDER_BUFFER_OPAQUE);
  ASSERT_EQ(lines.size(), 12u);
  auto* last = static_cast<RenderOpLine3D*>(lines[11]);  // corners 6 and 7
  EXPECT_EQ(std::vector<float>(last->p0, last->p0 + 3), (std::vector<float>{0, 2, 3}));
  EXPECT_EQ(std::vector<float>(last->p1, last->p1 + 3), (std::vector<float>{1, 2, 3}));
  render.DiscardOperations(true, false, false);
  render.Draw().Ellipsoid(0, 0, 0, 1, 1, 1, 0xffffffffu, 4);
  EXPECT_EQ(Records(RENDER_BUFFER_OPAQUE).size(), 32u);
  render.DiscardOperations(true, false, false);
  render.Draw().Ellipsoid(0, 0, 0, 1, 1, 1, 0xffffffffu, 0);
  EXPECT_TRUE(Records(RENDER_BUFFER_OPAQUE).empty());
}

TEST_F(DrawTest, SceneObjectsActorsWaterAndUserPrimitives) {
  rtest::StandInMesh mesh;
  render.Draw().SceneObj(&mesh, 0x80ffffffu, nullptr, RENDEROP_FLAG_LIGHTING);
  auto* r = Only<RenderOpMeshDraw>(RENDER_BUFFER_TRANSPARENT, RENDEROP_MESHDRAW);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->colorOverride, 1);
  EXPECT_EQ(r->colorOp, 0u);
  EXPECT_EQ(r->lighting, 1);
  EXPECT_EQ(r->fog, 0);
  render.DiscardOperations(true, true, true);
  render.Draw().SceneObj(nullptr, 0xffffffffu, nullptr, 0);
  mesh.loaded = false;
  render.Draw().SceneObj(&mesh, 0xff808080u, nullptr, 0);
  EXPECT_TRUE(Records(RENDER_BUFFER_OPAQUE).empty());
  mesh.loaded = true;
  render.Draw().SceneObj(&mesh, 0xff808080u, nullptr, 0);
  EXPECT_EQ(Only<RenderOpMeshDraw>(RENDER_BUFFER_OPAQUE, RENDEROP_MESHDRAW)->colorOp,
            static_cast<uint32_t>(gfx::kTopModulate));
  render.DiscardOperations(true, true, true);

  rtest::StandInActor actor;
  actor.flags = 0x800 | 0x4000 | 0x8000;
  actor.drawLayer = 9;
  actor.alphaRef = 77;
  actor.view = Matrix::Identity();
  actor.view.m[3][0] = 5;
  actor.fade = 0.5f;
  render.Draw().Actor(&mesh, &actor);
  auto* a = Only<RenderOpMeshDraw>(RENDER_BUFFER_TRANSPARENT, RENDEROP_MESHDRAW);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->prefix.sortKey, 9);
  EXPECT_EQ(a->prefix.alphaRef, 77u);
  EXPECT_EQ(a->colorOp, static_cast<uint32_t>(gfx::kTopAdd));
  EXPECT_EQ(a->ownView, 1);
  EXPECT_EQ(a->view[12], 5.0f);
  EXPECT_EQ(a->fade, 0.5f);
  render.DiscardOperations(true, true, true);
  render.Draw().Actor(&mesh, nullptr);
  auto* plain = Only<RenderOpMeshDraw>(RENDER_BUFFER_OPAQUE, RENDEROP_MESHDRAW);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->lighting, 1);
  EXPECT_EQ(plain->fog, 1);

  render.Draw().Water(nullptr, 2);
  EXPECT_EQ(Only<RenderOpWaterDraw>(RENDER_BUFFER_TRANSPARENT, RENDEROP_WATERDRAW)->prefix.sortKey, 2);
  render.DiscardOperations(true, true, true);

  static const RenderVertexSimple vertices[3] = {};
  QEN_Texture alpha;
  alpha.flags = TEXTURE_FLAG_ALPHA;
  render.Draw().UserPrimitive(&white, vertices, 3, nullptr, 0, gfx::kPrimTriangleList, 1, 0, RENDEROP_FLAG_SIMPLE);
  render.Draw().UserPrimitive(&alpha, vertices, 3, nullptr, 0, gfx::kPrimTriangleList, 1, 0, RENDEROP_FLAG_SIMPLE);
  EXPECT_EQ(Records(RENDER_BUFFER_OPAQUE).size(), 1u);
  EXPECT_EQ(Records(RENDER_BUFFER_TRANSPARENT).size(), 1u);
  render.DiscardOperations(true, true, true);

  render.Draw().Billboard(nullptr, 0, 0, 0, 0, 1, 0xffffffffu, 0, 0);
  const float p[3] = {0, 0, 0};
  render.Draw().Triangle(&alpha, p, p, p, 0xffffffffu, 4);
  EXPECT_TRUE(Records(RENDER_BUFFER_OPAQUE).empty()) << "a billboard needs a texture";
  EXPECT_EQ(Only<RenderOpTriangle3D>(RENDER_BUFFER_TRANSPARENT, RENDEROP_TRIANGLE3D)->prefix.depth, 1.0f);
}

}  // namespace
