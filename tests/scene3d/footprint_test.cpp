// Footprints: the grid the builder makes, its fit to a sloped floor, life,
// fade and growth by the frame time, deletion and the draw of one layer.
#include "scene3d/footprint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "render/render_resources.h"
#include "scene3d/qen_scene.h"
#include "scene3d/scene.h"
#include "tests/render/render_test_fixture.h"
#include "tests/scene3d/effects_test_support.h"
#include "tests/scene3d/scene_test_support.h"

namespace {

TEST(FootPrintGrid, SubdivisionsFollowTheReachAndFitSixteenBitIndices) {
  struct Case {
    float reach, margin, cell;
    uint32_t n;
  };
  const Case cases[] = {
      {0, 50, 100, 2},     // (0 + 50) / 100 × 2 = 1, + 1
      {10, 14, 100, 1},    // 0.48 truncates to 0
      {0, 99.5f, 1, 100},  // 200 cells are halved to 100 (60000 indices)
      {0, 1e9f, 1, 63},    // capped at 65535, then halved until it fits
      {NAN, 60, 100, 2},   // a reach of no number (a fade of 0) adds nothing
      {0, 10, 0, 1},       // so does a cell of no width
  };
  for (const Case& c : cases) {
    const uint32_t n = FootPrintSubdivisions(c.reach, c.margin, c.cell);
    EXPECT_EQ(n, c.n) << c.reach << " " << c.margin << " " << c.cell;
    EXPECT_LE(6ull * n * n, 65535ull);
  }
}

TEST(FootPrintGrid, VerticesCarryUvNormalAndColourAndCellsTwoTriangles) {
  std::unique_ptr<FootPrint> f(NewFootPrint(2, 0xC0123456u));
  ASSERT_TRUE(f);
  ASSERT_EQ(f->vertices.size(), 9u);
  EXPECT_EQ(f->alpha, 192.0f);
  const RenderVertexSimple& v = f->vertices[5];  // row 1, column 2
  EXPECT_EQ(v.u, 1.0f);
  EXPECT_EQ(v.v, 0.5f);
  EXPECT_EQ(v.nz, 1.0f);
  EXPECT_EQ(v.color, Render::ToDeviceColor(0xC0123456u));
  const std::vector<uint16_t> expected = {0, 1, 3, 3, 1, 4, 1, 2, 4, 4, 2, 5, 3, 4, 6, 6, 4, 7, 4, 5, 7, 7, 5, 8};
  EXPECT_EQ(f->indices, expected);
}

class FootPrintTest : public testing::Test {
 protected:
  // A floor rising by one unit in z for every two in x over (0, 0)-(400, 400).
  FootPrintTest() : floor_(0, 0, 400, 400, 50, 0, 0.5f), scene_(Vec3(100, 100, 100)) {
    scene_.Init(QEN_String("footprints"), QEN_String(""), nullptr, nullptr, nullptr, &host_);
    s3effects::LayFloor(scene_, floor_);
  }
  FootPrint* Lay(float x, float y, float size, float life, float growth, float fade, uint32_t color = 0xFFFFFFFFu) {
    FootPrintRequest q;
    q.texture = &texture_;
    q.position = Vec3(x, y, 60);  // the floor is searched 100 units up and down
    q.life = life;
    q.size = size;
    q.growth = growth;
    q.fade = fade;
    q.color = color;
    q.height_offset = 1;
    return GenerateFootPrint(&scene_, q);
  }

  s3test::TestHost host_;
  s3effects::PlaneFloor floor_;
  QEN_Scene scene_;
  QEN_Texture texture_;
};

TEST_F(FootPrintTest, VerticesLieOnTheSlopePlusTheHeightOffset) {
  FootPrint* f = Lay(200, 200, 40, -1, 0, 0);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->subdivisions, 1u);  // (0 + 40) / 100 × 2 = 0.8
  ASSERT_EQ(scene_.FootPrints().size(), 1u);
  for (const RenderVertexSimple& v : f->vertices) EXPECT_FLOAT_EQ(v.z, v.x * 0.5f + 1) << v.x;
  EXPECT_FLOAT_EQ(f->vertices[0].x, 180);
  EXPECT_FLOAT_EQ(f->vertices[3].y, 220);

  // Turned a quarter: the first corner goes to (220, 180).
  f->angle = static_cast<float>(M_PI / 2);
  scene_.UpdateFootPrint(f);
  EXPECT_NEAR(f->vertices[0].x, 220, 1e-3);
  EXPECT_NEAR(f->vertices[0].y, 180, 1e-3);
  EXPECT_NEAR(f->vertices[0].z, 111, 1e-3);
}

TEST_F(FootPrintTest, VerticesOffTheFloorCarryTheLastHeightFoundOrStartFromTheFootprint) {
  // Centred on the floor's left edge: the first column has no floor.
  FootPrint* f = Lay(0, 200, 40, -1, 0, 0);
  ASSERT_TRUE(f);
  const auto& v = f->vertices;      // 2 × 2: (-20, 180) (20, 180) (-20, 220) (20, 220)
  EXPECT_FLOAT_EQ(v[0].z, 60 + 1);  // before any floor: the footprint's own height
  EXPECT_FLOAT_EQ(v[1].z, 10 + 1);
  EXPECT_FLOAT_EQ(v[2].z, 10 + 1);  // carried over from the vertex before
  EXPECT_FLOAT_EQ(v[3].z, 10 + 1);
}

TEST_F(FootPrintTest, ALifeEndsItAtOnceWithoutFading) {
  FootPrint* f = Lay(100, 100, 10, 2, 0, 5, 0xC8FFFFFFu);
  scene_.UpdateFootPrints();
  ASSERT_TRUE(scene_.HasFootPrint(f));
  EXPECT_EQ(f->alpha, 200.0f);
  EXPECT_EQ(f->color >> 24, 200u);
  scene_.UpdateFootPrints();
  EXPECT_TRUE(scene_.FootPrints().empty());
}

TEST_F(FootPrintTest, WithoutALifeItFadesAndIsFreedWhenItsAlphaReachesZero) {
  FootPrint* f = Lay(100, 100, 10, -1, 0, 2, 0xC8FFFFFFu);
  for (int i = 1; i < 100; ++i) {
    scene_.UpdateFootPrints();
    ASSERT_TRUE(scene_.HasFootPrint(f)) << i;
    const uint32_t alpha = 200u - 2u * static_cast<uint32_t>(i);
    EXPECT_EQ(f->vertices[0].color >> 24, alpha) << i;
    EXPECT_EQ(f->vertices[3].color & 0xFFFFFFu, 0xFFFFFFu);
  }
  scene_.UpdateFootPrints();
  EXPECT_TRUE(scene_.FootPrints().empty());
}

TEST_F(FootPrintTest, NeitherLifeNorFadeStaysUntilDeletedOrCleared) {
  FootPrint* f = Lay(100, 100, 10, -1, 0, 0);
  for (int i = 0; i < 50; ++i) scene_.UpdateFootPrints();
  ASSERT_TRUE(scene_.HasFootPrint(f));
  scene_.DeleteFootPrint(f);
  EXPECT_TRUE(scene_.FootPrints().empty());
  Lay(100, 100, 10, -1, 0, 0);
  scene_.ClearAll();
  EXPECT_TRUE(scene_.FootPrints().empty());
}

TEST_F(FootPrintTest, AGrowingFootprintIsFittedEveryUpdate) {
  host_.ftime = 2;
  FootPrint* f = Lay(200, 200, 10, -1, 3, 0);
  // Not fitted when added: the first update fits it.
  EXPECT_EQ(f->vertices[0].x, 0.0f);
  scene_.UpdateFootPrints();
  EXPECT_FLOAT_EQ(f->size, 16);
  EXPECT_FLOAT_EQ(f->vertices[0].x, 192);
  EXPECT_FLOAT_EQ(f->vertices[0].z, 97);
  scene_.UpdateFootPrints();
  EXPECT_FLOAT_EQ(f->size, 22);
  EXPECT_FLOAT_EQ(f->vertices[0].x, 189);
}

TEST_F(FootPrintTest, DeletingAnUnknownFootprintWarnsAndFreesNothing) {
  FootPrint* kept = Lay(100, 100, 10, -1, 0, 0);
  FootPrint stranger;
  for (FootPrint* f : {static_cast<FootPrint*>(nullptr), &stranger}) {
    kt::LogCapture log;
    scene_.DeleteFootPrint(f);
    EXPECT_TRUE(log.Contains("Warning! Footprint was deleted!"));
  }
  EXPECT_TRUE(scene_.HasFootPrint(kept));
}

TEST_F(FootPrintTest, NoTextureNoFootprint) {
  FootPrintRequest q;
  q.size = 10;
  EXPECT_EQ(GenerateFootPrint(&scene_, q), nullptr);
  EXPECT_TRUE(scene_.FootPrints().empty());
}

TEST(FootPrintScene, StartClearsTheFootprints) {
  s3test::TestHost host;
  Scene scene(Vec3(100, 100, 100));
  scene.Init(QEN_String("start"), QEN_String(""), nullptr, nullptr, nullptr, &host);
  QEN_Texture texture;
  FootPrintRequest q;
  q.texture = &texture;
  q.size = 10;
  ASSERT_TRUE(GenerateFootPrint(&scene, q));
  scene.Start();
  EXPECT_TRUE(scene.FootPrints().empty());
}

class FootPrintDrawTest : public rtest::RenderFixture {
 protected:
  void TearDown() override { render.DiscardOperations(true, true, true); }
};

TEST_F(FootPrintDrawTest, EachLayerQueuesOnlyItsOwnFootprints) {
  s3test::TestHost host;
  QEN_Scene scene(Vec3(100, 100, 100));
  scene.Init(QEN_String("draw"), QEN_String(""), nullptr, &render, nullptr, &host);
  QEN_Texture texture;
  FootPrintRequest q;
  q.texture = &texture;
  q.size = 100;
  q.color = 0x80FFFFFFu;
  q.draw_priority = 2;
  FootPrint* f = GenerateFootPrint(&scene, q);
  ASSERT_TRUE(f);
  for (int layer = 0; layer < 8; ++layer) scene.DrawFootPrints(layer);
  const std::vector<RenderOp*> queued = s3effects::Queued3D(render);
  ASSERT_EQ(queued.size(), 1u);
  ASSERT_EQ(queued[0]->type, static_cast<uint32_t>(RENDEROP_USERPRIMITIVE));
  auto* op = static_cast<RenderOpUserPrimitive*>(queued[0]);
  EXPECT_EQ(op->vertexCount, f->vertices.size());
  EXPECT_EQ(op->value, f->indices.size());
  EXPECT_EQ(op->primitiveType, 4u);
  EXPECT_EQ(op->primitiveCount, f->indices.size() / 3);
  EXPECT_EQ(op->flags, 0x2000u);
  EXPECT_EQ(op->texture, &texture);
}

}  // namespace
