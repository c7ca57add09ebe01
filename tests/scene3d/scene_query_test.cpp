// The scene's queries over a scene built in memory: objects near a point,
// segments and spheres against collision dummies, floor heights under a point
// from cell faces, floor dummies and dynamic objects, rays against the floor,
// and the hit record each leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "foundation/maths/bounding_box.h"
#include "scene3d/qen_mesh.h"
#include "scene3d/qen_scene.h"
#include "scene3d/qen_scene_obj.h"
#include "scene3d/collision_response.h"
#include "tests/render/render_test_fixture.h"
#include "tests/scene3d/model_file_writer.h"
#include "tests/scene3d/scene_test_support.h"
#include "tests/support/test_support.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Horizontal squares as floor faces, two triangles each, in the given order.
struct QueryFloor {
  struct Square {
    float x0, y0, x1, y1, z;
    int32_t floor_id;
  };
  explicit QueryFloor(const std::vector<Square>& squares) {
    list.vertices.reserve(squares.size() * 4);  // faces point into it
    for (const Square& s : squares) {
      const size_t v = list.vertices.size();
      list.vertices.emplace_back(s.x0, s.y0, s.z);
      list.vertices.emplace_back(s.x1, s.y0, s.z);
      list.vertices.emplace_back(s.x0, s.y1, s.z);
      list.vertices.emplace_back(s.x1, s.y1, s.z);
      static constexpr int kTriangles[2][3] = {{0, 1, 2}, {1, 3, 2}};
      for (const auto& t : kTriangles) {
        FloorFace face;
        face.floor_id = s.floor_id;
        face.normal = Vec3(0, 0, 1);
        face.p0 = &list.vertices[v + t[0]];
        face.p1 = &list.vertices[v + t[1]];
        face.p2 = &list.vertices[v + t[2]];
        list.faces.push_back(face);
      }
    }
    list.face_count = static_cast<uint32_t>(list.faces.size());
    list.vertex_count = static_cast<uint32_t>(list.vertices.size());
  }
  FloorFaceList list;
};

class QueryTest : public testing::Test {
 protected:
  // 1000 x 1000 from the origin, 100-unit collision cells, 200-unit static cells.
  QueryTest() : scene_(Vec3(100, 100, 100)) {
    scene_.grid_cell_size_ = Vec3(200, 200, 0);
    kt::LogCapture quiet;
    scene_.SetSize(Vec3(0, 0, -500), Vec3(1000, 1000, 500));
  }

  // A colliding object with a box of the given half size (z from 0 up) and,
  // when asked, one collision dummy of the same box.
  QEN_SceneObj* Object(Vec3 at, Vec3 half, bool dummy = true) {
    auto* object = new QEN_SceneObj(&scene_);
    auto* mesh = s3test::NewMesh("box", 0, Vec3(-half.x, -half.y, 0), half);
    if (dummy) {
      auto* d = new QEN_MeshDummy();
      GetBoxCorners(Vec3(-half.x, -half.y, 0), half, d->corners);
      mesh->dummies.push_back(d);
    }
    meshes_.emplace_back(mesh);
    s3test::GiveLods(*object, 1, mesh);
    object->SetBBox(Vec3(-half.x, -half.y, 0), half);
    object->SetPosition(at);
    object->SetCollide(true);
    return object;
  }
  QEN_SceneObj* Static(Vec3 at, Vec3 half = Vec3(10, 10, 20)) {
    QEN_SceneObj* object = Object(at, half);
    scene_.AddStatic(object);
    return object;
  }
  std::vector<QEN_SceneObj*> Near(Vec3 point, float radius, bool statics = true, bool dynamics = true,
                                  int32_t maximum = 0) {
    std::vector<QEN_SceneObj*> list;
    scene_.GetObjectsInRadius(point, radius, &list, statics, dynamics, nullptr, maximum);
    return list;
  }
  static size_t Count(const std::vector<QEN_SceneObj*>& list, QEN_SceneObj* object) {
    return static_cast<size_t>(std::count(list.begin(), list.end(), object));
  }

  std::vector<std::unique_ptr<QEN_Mesh>> meshes_;
  std::vector<std::unique_ptr<QueryFloor>> floors_;
  QEN_Scene scene_;
};

TEST_F(QueryTest, RadiusQueryReachesByGridAndSphere) {
  QEN_SceneObj* a = Static(Vec3(100, 100, 0));
  QEN_SceneObj* b = Static(Vec3(150, 100, 0));
  QEN_SceneObj* far = Static(Vec3(900, 900, 0));
  // Spans the four static cells around (200, 200).
  QEN_SceneObj* wide = Static(Vec3(200, 200, 0), Vec3(50, 50, 10));

  std::vector<QEN_SceneObj*> near = Near(Vec3(120, 100, 0), 60);
  EXPECT_EQ(Count(near, a), 1u);
  EXPECT_EQ(Count(near, b), 1u);
  EXPECT_EQ(Count(near, far), 0u);
  EXPECT_EQ(Count(near, wide), 0u);

  std::vector<QEN_SceneObj*> all = Near(Vec3(100, 100, 0), -1);
  EXPECT_EQ(all.size(), 4u);  // however far, each once
  EXPECT_EQ(Count(all, far), 1u);
  EXPECT_EQ(Count(all, wide), 1u);

  EXPECT_EQ(Count(Near(Vec3(200, 200, 0), 400), wide), 1u);
  EXPECT_TRUE(Near(Vec3(100, 100, 0), -1, false, true).empty());
}

TEST_F(QueryTest, MaximumCountStopsTheWalkAndTheNextQueryStillSeesEveryObject) {
  for (int i = 0; i < 5; ++i) Static(Vec3(100 + 10.0f * i, 100, 0));
  const std::vector<QEN_SceneObj*> two = Near(Vec3(120, 100, 0), 100, true, true, 2);
  EXPECT_EQ(two.size(), 2u);
  const std::vector<QEN_SceneObj*> again = Near(Vec3(120, 100, 0), 100);
  EXPECT_EQ(again.size(), 5u);
  EXPECT_EQ(Count(again, two[0]), 1u);
  EXPECT_EQ(Count(again, two[1]), 1u);
}

TEST_F(QueryTest, DeletedAndUnservicedObjectsAreNeverReported) {
  QEN_SceneObj* kept = Static(Vec3(100, 100, 0));
  QEN_SceneObj* deleted = Static(Vec3(110, 100, 0));
  QEN_SceneObj* unserviced = Static(Vec3(120, 100, 0));
  QEN_SceneObj* moving = Object(Vec3(130, 100, 0), Vec3(5, 5, 5));
  moving->dynamic_entry_ = scene_.AddDynamic(moving, 0, 0, OM_ALWAYS);
  deleted->SetDeleted(true);
  unserviced->ScriptService().visible = false;
  for (float radius : {-1.0f, 50.0f}) {
    const std::vector<QEN_SceneObj*> list = Near(Vec3(100, 100, 0), radius);
    EXPECT_EQ(list, (std::vector<QEN_SceneObj*>{kept, moving})) << radius;
  }
  deleted->SetDeleted(false);  // the scene's clear frees it
}

TEST_F(QueryTest, RadiusEntriesMeetByTheirMoveRadius) {
  QEN_SceneObj* object = Object(Vec3(500, 500, 0), Vec3(5, 5, 5));
  object->dynamic_entry_ = scene_.AddDynamic(object, 50, 0, OM_ALWAYS);
  ASSERT_EQ(scene_.GetRadiusEntries().size(), 1u);
  EXPECT_TRUE(Near(Vec3(600, 500, 0), 40).empty());  // 40 + 50 < 100
  EXPECT_EQ(Near(Vec3(600, 500, 0), 60).size(), 1u);
}

TEST_F(QueryTest, NonFiniteRadiusQueriesFindNothing) {
  Static(Vec3(100, 100, 0));
  EXPECT_TRUE(Near(Vec3(kNaN, 100, 0), 50).empty());
  EXPECT_TRUE(Near(Vec3(100, 100, 0), kNaN).empty());
  EXPECT_TRUE(Near(Vec3(kInf, 100, 0), 50).empty());
  EXPECT_EQ(Near(Vec3(100, 100, 0), kInf).size(), 1u);
}

TEST_F(QueryTest, SegmentsHitDummyBoxesWithFaceNormals) {
  QEN_SceneObj* box = Static(Vec3(500, 500, 0));  // x 490..510, y 490..510, z 0..20
  struct Case {
    Vec3 start, end, point, normal;
  };
  const Case cases[] = {
      {Vec3(400, 500, 10), Vec3(600, 500, 10), Vec3(490, 500, 10), Vec3(-1, 0, 0)},
      {Vec3(600, 500, 10), Vec3(400, 500, 10), Vec3(510, 500, 10), Vec3(1, 0, 0)},
      {Vec3(500, 505, 100), Vec3(500, 505, -100), Vec3(500, 505, 20), Vec3(0, 0, 1)},
      // Starting inside: the hit is the start, the normal points back along the segment.
      {Vec3(500, 500, 10), Vec3(500, 600, 10), Vec3(500, 500, 10), Vec3(0, -1, 0)},
  };
  for (const Case& c : cases) {
    Vec3 out(-1, -1, -1);
    ASSERT_TRUE(scene_.SegmentQuery(c.start, c.end, &out, true, true, false));
    EXPECT_NEAR(out.x, c.point.x, 1e-3);
    EXPECT_NEAR(out.y, c.point.y, 1e-3);
    EXPECT_NEAR(out.z, c.point.z, 1e-3);
    EXPECT_NEAR(scene_.hit_.normal.x, c.normal.x, 1e-5);
    EXPECT_NEAR(scene_.hit_.normal.y, c.normal.y, 1e-5);
    EXPECT_NEAR(scene_.hit_.normal.z, c.normal.z, 1e-5);
    EXPECT_EQ(scene_.hit_.object, box);
    EXPECT_EQ(scene_.hit_.dummy, meshes_.back()->dummies[0]);
    EXPECT_EQ(scene_.hit_.dynamic_hit, 0);
  }
  Vec3 out;
  EXPECT_FALSE(scene_.SegmentQuery(Vec3(400, 600, 10), Vec3(600, 600, 10), &out, true, true, false));
  EXPECT_EQ(scene_.hit_.object, nullptr);
}

TEST_F(QueryTest, SegmentsRespectTheQueryMaskAndTheObjectsOwnBoxWithoutAMesh) {
  QEN_SceneObj* box = Static(Vec3(500, 500, 0));
  box->collide_flags_ = 1;
  Vec3 out;
  scene_.floor_query_mask_ = 2;
  EXPECT_FALSE(scene_.SegmentQuery(Vec3(400, 500, 10), Vec3(600, 500, 10), &out, true, true, false));
  scene_.floor_query_mask_ = 3;
  EXPECT_TRUE(scene_.SegmentQuery(Vec3(400, 500, 10), Vec3(600, 500, 10), &out, true, true, false));

  // No level of detail: the object's own box in its world matrix.
  auto* bare = new QEN_SceneObj(&scene_);
  bare->SetBBox(Vec3(-5, -5, -5), Vec3(5, 5, 5));
  bare->SetPosition(Vec3(300, 300, 0));
  bare->SetCollide(true);
  bare->dynamic_entry_ = scene_.AddDynamic(bare, 0, 0, OM_ALWAYS);
  bare->SetBBox(Vec3(-5, -5, -5), Vec3(5, 5, 5));  // no mesh to take a box from
  ASSERT_TRUE(scene_.SegmentQuery(Vec3(300, 300, 50), Vec3(300, 300, -50), &out, false, true, false));
  EXPECT_FLOAT_EQ(out.z, 5.0f);
  EXPECT_EQ(scene_.hit_.object, bare);
  EXPECT_EQ(scene_.hit_.dummy, nullptr);
}

TEST_F(QueryTest, BoneDummiesHitThroughTheBoneMatrixAsDynamicHits) {
  auto* object = new QEN_SceneObj(&scene_);
  auto* mesh = s3test::NewMesh("skinned", 1, Vec3(-50, -50, 0), Vec3(50, 50, 50));
  auto* dummy = new QEN_MeshDummy();
  GetBoxCorners(Vec3(-5, -5, 0), Vec3(5, 5, 10), dummy->corners);
  dummy->bone = 0;
  mesh->boneDummies[0].push_back(dummy);
  meshes_.emplace_back(mesh);
  s3test::GiveLods(*object, 1, mesh);
  object->SetPosition(Vec3(500, 500, 0));
  object->SetCollide(true);
  object->AllocBoneMatrices();
  ASSERT_NE(object->bone_matrices_, nullptr);
  object->bone_matrices_[0] = s3test::Translation(20, 0, 0);  // the bone carries the dummy to x 515..525
  object->dynamic_entry_ = scene_.AddDynamic(object, 0, 0, OM_ALWAYS);
  Vec3 out;
  ASSERT_TRUE(scene_.SegmentQuery(Vec3(600, 500, 5), Vec3(400, 500, 5), &out, true, true, false));
  EXPECT_NEAR(out.x, 525, 1e-3);
  EXPECT_EQ(scene_.hit_.dummy, dummy);
  EXPECT_EQ(scene_.hit_.dynamic_hit, 1);
  EXPECT_EQ(scene_.hit_.bone, nullptr);  // no kinematic plays
  EXPECT_FALSE(scene_.SegmentQuery(Vec3(600, 490, 5), Vec3(400, 490, 5), &out, true, true, false));
}

TEST_F(QueryTest, NearestSegmentHitWinsOverListOrder) {
  // The walk visits the column of x = 300 before that of x = 700.
  QEN_SceneObj* left = Static(Vec3(300, 500, 0));
  QEN_SceneObj* right = Static(Vec3(700, 500, 0));
  const Vec3 start(900, 500, 10), end(100, 500, 10);
  Vec3 out;
  ASSERT_TRUE(scene_.SegmentQuery(start, end, &out, true, true, false));
  EXPECT_EQ(scene_.hit_.object, left);
  EXPECT_NEAR(out.x, 310, 1e-3);
  ASSERT_TRUE(scene_.SegmentQuery(start, end, &out, true, true, true));
  EXPECT_EQ(scene_.hit_.object, right);
  EXPECT_NEAR(out.x, 710, 1e-3);
  EXPECT_NEAR(scene_.hit_.point.x, 710, 1e-3);

  std::vector<SceneHitRecord> hits;
  ASSERT_TRUE(scene_.GetSegmentHits(start, end, true, true, &hits));
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].object, left);
  EXPECT_EQ(hits[1].object, right);
  EXPECT_EQ(hits[1].dummy, nullptr);
}

TEST_F(QueryTest, NonFiniteSegmentsAndSpheresMissWithACleanRecord) {
  Static(Vec3(500, 500, 0));
  Vec3 out(7, 7, 7);
  const Vec3 bad[] = {Vec3(kNaN, 500, 10), Vec3(500, kInf, 10), Vec3(500, 500, -kInf)};
  for (const Vec3& p : bad) {
    EXPECT_FALSE(scene_.SegmentQuery(p, Vec3(500, 500, 10), &out, true, true, true));
    EXPECT_FALSE(scene_.SegmentQuery(Vec3(400, 500, 10), p, &out, true, true, false));
    EXPECT_FALSE(scene_.SphereQuery(p, 5, &out, true, true, true));
    EXPECT_EQ(scene_.hit_.object, nullptr);
  }
  EXPECT_FALSE(scene_.SphereQuery(Vec3(500, 500, 10), kNaN, &out, true, true, true));
  EXPECT_EQ(out.x, 7);
}

TEST_F(QueryTest, SphereQueriesProbeDummyBoxesAndNearestKeepsListOrder) {
  QEN_SceneObj* left = Static(Vec3(490, 500, 0));   // x 480..500
  QEN_SceneObj* right = Static(Vec3(530, 500, 0));  // x 520..540
  const Vec3 centre(510.5f, 500, 10);
  // Neither box holds the centre; the +x probe lands in the right box, the
  // -x probe in the left one.
  Vec3 probe;
  ASSERT_TRUE(scene_.TestSphereObject(right, centre, 11, &probe));
  EXPECT_FLOAT_EQ(probe.x, 521.5f);
  ASSERT_TRUE(scene_.TestSphereObject(left, centre, 11, &probe));
  EXPECT_FLOAT_EQ(probe.x, 499.5f);
  EXPECT_EQ(scene_.hit_.dummy, meshes_[0]->dummies[0]);

  // Every hit point is the centre: nearest mode keeps the first in list order.
  Vec3 out;
  ASSERT_TRUE(scene_.SphereQuery(centre, 11, &out, true, true, true));
  EXPECT_EQ(scene_.hit_.object, left);
  EXPECT_FLOAT_EQ(out.x, 510.5f);
  EXPECT_FLOAT_EQ(scene_.hit_.point.x, 510.5f);
  EXPECT_EQ(scene_.hit_.normal.Length(), 0.0f);
  ASSERT_TRUE(scene_.SphereQuery(Vec3(535, 500, 10), 1, &out, true, true, false));
  EXPECT_EQ(scene_.hit_.object, right);
  EXPECT_FALSE(scene_.SphereQuery(centre, 4, &out, true, true, false));
  EXPECT_EQ(scene_.hit_.object, nullptr);
}

class FloorQueryTest : public QueryTest {
 protected:
  FloorFaceList* Faces(const std::vector<QueryFloor::Square>& squares) {
    floors_.push_back(std::make_unique<QueryFloor>(squares));
    return scene_.AddFloorFacesToCells(&floors_.back()->list);
  }
};

TEST_F(FloorQueryTest, ReachFirstFlagAndListOrderDecideTheFloor) {
  const QueryFloor::Square floor{100, 100, 200, 200, -50, 1}, mid{100, 100, 200, 200, 30, 2},
      ceiling{100, 100, 200, 200, 130, 3};
  struct Case {
    std::vector<QueryFloor::Square> faces;
    bool first, found;
    float z;
    int32_t floor_id;
  };
  const Case cases[] = {
      {{ceiling, floor}, false, false, 0, 0},  // the ceiling is out of reach but raises the bar
      {{floor, ceiling}, false, true, -50, 1},
      {{floor, mid}, false, true, 30, 2},
      {{mid, floor}, false, true, 30, 2},
      {{floor, mid}, true, true, -50, 1},
      {{mid, ceiling}, true, true, 30, 2},
  };
  for (const Case& c : cases) {
    QueryFloor faces(c.faces);
    QEN_Scene scene(Vec3(100, 100, 100));
    {
      kt::LogCapture quiet;
      scene.SetSize(Vec3(0, 0, -500), Vec3(1000, 1000, 500));
    }
    scene.AddFloorFacesToCells(&faces.list);
    Vec3 point(-1, -1, -1), normal;
    EXPECT_EQ(scene.GetFloorZ(Vec3(150, 150, 0), 100, &point, &normal, true, true, c.first), c.found)
        << c.faces.size() << " first " << c.first;
    if (!c.found) continue;
    EXPECT_FLOAT_EQ(point.z, c.z);
    EXPECT_EQ(scene.hit_.floor_id, c.floor_id);
    EXPECT_EQ(scene.hit_.object, nullptr);
    EXPECT_FLOAT_EQ(normal.z, 1.0f);
  }
}

TEST_F(FloorQueryTest, FloorDummiesReportTheirOwnHeightPlusTheObjects) {
  QEN_SceneObj* object = Object(Vec3(500, 500, 10), Vec3(20, 20, 5), false);
  auto* dummy = new QEN_MeshDummy();
  GetBoxCorners(Vec3(-20, -20, 0), Vec3(20, 20, 5), dummy->corners);
  Matrix::SetTranslationXYZ(0, 0, 3, &dummy->matrix);
  dummy->floor = true;
  meshes_.back()->dummies.push_back(dummy);
  object->floor_ = 7;
  scene_.AddStatic(object);
  Vec3 point, normal;
  ASSERT_TRUE(scene_.GetFloorZ(Vec3(505, 495, 40), 100, &point, &normal, true, true, false));
  EXPECT_FLOAT_EQ(point.z, 13.0f);  // the box top would be 18
  EXPECT_EQ(scene_.hit_.object, object);
  EXPECT_EQ(scene_.hit_.floor_id, 7);
  EXPECT_EQ(scene_.hit_.dynamic_hit, 0);
  // Objects not asked for: nothing under the point.
  EXPECT_FALSE(scene_.GetFloorZ(Vec3(505, 495, 40), 100, &point, &normal, true, false, false));
  EXPECT_EQ(scene_.hit_.object, nullptr);
}

TEST_F(FloorQueryTest, DynamicObjectsBeyondTheirMoveRadiusAreIgnored) {
  QEN_SceneObj* object = Object(Vec3(500, 500, 0), Vec3(20, 20, 5), false);
  auto* dummy = new QEN_MeshDummy();
  GetBoxCorners(Vec3(-20, -20, 0), Vec3(20, 20, 5), dummy->corners);
  dummy->floor = true;
  meshes_.back()->dummies.push_back(dummy);
  object->floor_ = 4;
  object->dynamic_entry_ = scene_.AddDynamic(object, 10, 0, OM_ALWAYS);
  Vec3 point, normal;
  EXPECT_FALSE(scene_.GetFloorZ(Vec3(511, 500, 0), 100, &point, &normal, true, true, false));
  ASSERT_TRUE(scene_.GetFloorZ(Vec3(509, 500, 0), 100, &point, &normal, true, true, false));
  EXPECT_EQ(scene_.hit_.object, object);
  EXPECT_EQ(scene_.hit_.dynamic_hit, 1);
  EXPECT_EQ(scene_.hit_.floor_id, 4);
  EXPECT_FLOAT_EQ(point.z, 0.0f);
}

TEST_F(FloorQueryTest, ObjectFloorHitsAreListedHighestFirst) {
  QEN_SceneObj* object = Object(Vec3(500, 500, 0), Vec3(20, 20, 5), false);
  for (float z : {2.0f, 9.0f, 5.0f}) {
    auto* dummy = new QEN_MeshDummy();
    GetBoxCorners(Vec3(-20, -20, 0), Vec3(20, 20, 1), dummy->corners);
    Matrix::SetTranslationXYZ(0, 0, z, &dummy->matrix);
    dummy->floor = true;
    meshes_.back()->dummies.push_back(dummy);
  }
  object->floor_ = 4;
  object->dynamic_entry_ = scene_.AddDynamic(object, 0, 0, OM_ALWAYS);
  std::vector<SceneFloorHit> hits;
  scene_.GetObjectFloorHits(object, Vec3(500, 500, 0), 100, &hits);
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_FLOAT_EQ(hits[0].point.z, 9.0f);
  EXPECT_FLOAT_EQ(hits[1].point.z, 5.0f);
  EXPECT_FLOAT_EQ(hits[2].point.z, 2.0f);
  EXPECT_EQ(hits[2].floor_id, 4);
}

TEST_F(FloorQueryTest, RaysMeetTheScenesFloorWithinTheSegment) {
  QueryFloor::Square ground{0, 0, 1000, 1000, 0, 9};
  floors_.push_back(std::make_unique<QueryFloor>(std::vector<QueryFloor::Square>{ground}));
  scene_.GetFloorFaceList() = floors_.back()->list;  // the copy keeps pointing at the test's vertices
  Vec3 point, normal;
  ASSERT_TRUE(scene_.GetRayCollision(Vec3(150, 160, 50), Vec3(150, 160, -50), &point, &normal));
  EXPECT_FLOAT_EQ(point.x, 150);
  EXPECT_FLOAT_EQ(point.y, 160);
  EXPECT_NEAR(point.z, 0, 1e-4);
  EXPECT_FLOAT_EQ(normal.z, 1);
  EXPECT_EQ(scene_.hit_.floor_id, 9);
  EXPECT_FALSE(scene_.GetRayCollision(Vec3(150, 160, 50), Vec3(150, 160, 10), &point, &normal));
  EXPECT_FALSE(scene_.GetRayCollision(Vec3(150, 160, 50), Vec3(150, 160, 50), &point, &normal));
  EXPECT_FALSE(scene_.GetRayCollision(Vec3(kNaN, 160, 50), Vec3(150, 160, -50), &point, &normal));
  EXPECT_FALSE(scene_.GetFloorZ(Vec3(150, kNaN, 0), 100, &point, &normal, true, true, false));
  EXPECT_EQ(scene_.hit_.object, nullptr);
}

// A 200 x 200 square at height 5 around the model's origin, read from an MSH
// image: an object whose mesh is its floor.
class MeshFloorTest : public rtest::RenderFixture {
 protected:
  void TearDown() override {
    scene_.reset();
    mesh_.reset();
    render.ReleaseAllResources();
  }
  QEN_SceneObj* FloorObject(Vec3 at) {
    s3files::MshModel m;
    m.materials = {s3files::MshMaterial()};
    for (float y : {-100.0f, 100.0f})
      for (float x : {-100.0f, 100.0f}) {
        s3files::MshVertex v;
        v.pos[0] = x, v.pos[1] = y, v.pos[2] = 5;
        m.vertices.push_back(v);
      }
    m.faces = {{0, 1, 2, 1}, {1, 3, 2, 1}};
    m.groups = {{1, {0, 1, 2, 3}, {0, 1, 2, 1, 3, 2}}};
    mesh_ = std::make_unique<QEN_Mesh>(&render);
    const s3files::Bytes image = s3files::WriteMsh(m);
    EXPECT_TRUE(mesh_->ParseMSH(image.data(), image.size()));
    mesh_->SetLoaded(true);
    scene_ = std::make_unique<QEN_Scene>(Vec3(100, 100, 100));
    {
      kt::LogCapture quiet;
      scene_->SetSize(Vec3(0, 0, -500), Vec3(1000, 1000, 500));
    }
    auto* object = new QEN_SceneObj(scene_.get());
    s3test::GiveLods(*object, 1, mesh_.get());
    object->SetPosition(at);
    object->SetCollide(true);
    object->floor_ = 3;
    scene_->AddStatic(object);
    return object;
  }

  std::unique_ptr<QEN_Mesh> mesh_;
  std::unique_ptr<QEN_Scene> scene_;
};

TEST_F(MeshFloorTest, AnObjectsMeshIsItsFloorWithoutFloorDummies) {
  QEN_SceneObj* object = FloorObject(Vec3(500, 500, 10));
  Vec3 point, normal;
  ASSERT_TRUE(scene_->GetFloorZ(Vec3(520, 470, 40), 100, &point, &normal, true, true, false));
  EXPECT_FLOAT_EQ(point.z, 15.0f);
  EXPECT_FLOAT_EQ(point.x, 520.0f);
  EXPECT_EQ(scene_->hit_.object, object);
  EXPECT_EQ(scene_->hit_.floor_id, 3);
  // Beyond the reach above the point: refused.
  EXPECT_FALSE(scene_->GetFloorZ(Vec3(520, 470, -100), 100, &point, &normal, true, true, false));
  // Off the square.
  EXPECT_FALSE(scene_->GetFloorZ(Vec3(650, 470, 40), 100, &point, &normal, true, true, false));
}

TEST_F(MeshFloorTest, TheCollisionResponseStandsOnAnObjectsMesh) {
  QEN_SceneObj* object = FloorObject(Vec3(500, 500, 10));
  const std::vector<QEN_SceneObj*> objects = {object};
  CollisionResponse response;
  const Vec3 got = response.Collide(Vec3(500, 500, 60), Vec3(10, 0, 0), Vec3(0, 0, -60), Vec3(10, 10, 20), &objects,
                                    nullptr);
  EXPECT_FLOAT_EQ(got.x, 510.0f);
  EXPECT_NEAR(got.z, 15 + 20 + 0.005 * 20, 1e-3);  // just above the mesh at height 15
  EXPECT_EQ(response.found, 1);
  EXPECT_NEAR(response.sliding_normal.z, 1, 1e-5);
}

}  // namespace
