// Cameras against glm's builders (row-vector matrices read glm's storage as
// is), frustum corners through glm's projection, and camera paths read from
// files written here, every prefix of one included.
#include "scene3d/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <string>
#include <vector>

#include "render/render.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct PathKey {
  int32_t frame;
  float eye[3];
  float rot[4];  // x, y, z, w
  float target[3];
};

struct PathFile {
  int32_t zero = 0, version = 51, first = 10, last = 12;
  std::string name = "fly";
  int32_t has_targets = 1;
  float fov = 1.2f, near_plane = 5.0f, far_plane = 50.0f;
  std::vector<PathKey> keys;
  bool own_count = false;  // else the number of keys
  int32_t count = 0;
};

template <class T>
void Put(Bytes& b, T v) {
  const auto* p = reinterpret_cast<const uint8_t*>(&v);
  b.insert(b.end(), p, p + sizeof v);
}

Bytes Write(const PathFile& f) {
  Bytes b;
  Put(b, f.zero);
  Put(b, f.version);
  Put(b, f.first);
  Put(b, f.last);
  b.insert(b.end(), f.name.begin(), f.name.end());
  b.push_back(0);
  Put(b, f.has_targets);
  Put(b, f.own_count ? f.count : static_cast<int32_t>(f.keys.size()));
  Put(b, f.fov);
  Put(b, f.near_plane);
  Put(b, f.far_plane);
  for (const PathKey& k : f.keys) {
    Put(b, k.frame);
    for (float v : k.eye) Put(b, v);
    for (float v : k.rot) Put(b, v);
    if (f.has_targets == 1)
      for (float v : k.target) Put(b, v);
  }
  return b;
}

// Three keys: the eye walks along x, the rotation turns about z by 0, 90 and
// 180 degrees, the target walks along y.
PathFile Fly() {
  PathFile f;
  const float h = std::sqrt(0.5f);
  f.keys = {{10, {0, 0, 0}, {0, 0, 0, 1}, {0, 0, 0}},
            {11, {100, 0, 0}, {0, 0, h, h}, {0, 10, 0}},
            {12, {200, 0, 50}, {0, 0, 1, 0}, {0, 20, 0}}};
  return f;
}

std::unique_ptr<QEN_CameraPath> Read(const Bytes& b) { return ReadCameraPath(b.data(), b.size()); }

// Where glm has no answer (a look-at whose up runs along the view, as the
// camera's defaults do) the engine must still give a number.
void ExpectMatrix(const Matrix& m, const glm::mat4& g, float tolerance = 1e-4f) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      if (std::isnan(g[i][j]))
        EXPECT_TRUE(std::isfinite(m.m[i][j])) << "element " << i << "," << j;
      else
        EXPECT_NEAR(m.m[i][j], g[i][j], tolerance) << "element " << i << "," << j;
    }
}

glm::vec3 G(const Vec3& v) { return glm::vec3(v.x, v.y, v.z); }

TEST(Camera, DefaultsAfterInitTakeTheBackBufferAspect) {
  Render render;
  render.SetBackBufferSize(800, 600);
  QEN_Camera camera;
  ASSERT_TRUE(camera.Init(QEN_String("cam"), &render));
  EXPECT_FLOAT_EQ(camera.aspect, 800.0f / 600.0f);
  camera.Update();
  ExpectMatrix(camera.GetViewMatrix(), glm::lookAtRH(glm::vec3(0, 0, 1000), glm::vec3(0), glm::vec3(0, 0, 1)));
  ExpectMatrix(camera.GetProjectionMatrix(), glm::perspectiveRH_ZO(0.78f, 800.0f / 600.0f, 1.0f, 1000000.0f));
  // The renderer got both.
  ExpectMatrix(render.GetViewMatrix(), glm::lookAtRH(glm::vec3(0, 0, 1000), glm::vec3(0), glm::vec3(0, 0, 1)));
  ExpectMatrix(render.GetProjectionMatrix(), glm::perspectiveRH_ZO(0.78f, 800.0f / 600.0f, 1.0f, 1000000.0f));
}

TEST(Camera, GivenAspectStaysAndLeftHandedUsesTheLeftBuilders) {
  Render render;
  render.SetBackBufferSize(800, 600);
  QEN_Camera camera;
  camera.aspect = 2.0f;
  camera.right_handed = 0;
  camera.eye = Vec3(5, -300, 40);
  camera.target = Vec3(1, 2, 3);
  camera.Init(QEN_String("cam"), &render);
  EXPECT_FLOAT_EQ(camera.aspect, 2.0f);
  camera.Update();
  ExpectMatrix(camera.GetViewMatrix(), glm::lookAtLH(glm::vec3(5, -300, 40), glm::vec3(1, 2, 3), glm::vec3(0, 0, 1)));
  ExpectMatrix(camera.GetProjectionMatrix(), glm::perspectiveLH_ZO(0.78f, 2.0f, 1.0f, 1000000.0f));
}

TEST(Camera, OrthographicZoomScalesTheBackBuffer) {
  Render render;
  render.SetBackBufferSize(1024, 768);
  QEN_Camera camera;
  camera.aspect = 2.0f;
  camera.orthographic = 1;
  camera.near_plane = 1.0f;
  camera.far_plane = 500.0f;
  camera.Init(QEN_String("ortho"), &render);
  camera.Update();
  ExpectMatrix(camera.GetProjectionMatrix(), glm::orthoRH_ZO(-1024.0f, 1024.0f, -768.0f, 768.0f, 1.0f, 500.0f), 1e-6f);
}

TEST(Camera, AGivenViewMatrixStopsTheAutomaticView) {
  QEN_Camera camera;
  camera.aspect = 1.0f;
  Matrix given;
  Matrix::SetTranslationXYZ(1, 2, 3, &given);
  camera.SetViewMatrix(given);
  camera.eye = Vec3(50, 50, 50);
  camera.Update();
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(camera.GetViewMatrix().m[i][j], given.m[i][j]);
  camera.auto_view = 1;
  camera.Update();
  ExpectMatrix(camera.GetViewMatrix(), glm::lookAtRH(glm::vec3(50, 50, 50), glm::vec3(0), glm::vec3(0, 0, 1)));
  // A given projection stays too.
  camera.SetProjectionMatrix(given);
  camera.fov = 0.3f;
  camera.Update();
  EXPECT_EQ(camera.GetProjectionMatrix().m[3][2], 3.0f);
}

// The corners, taken through glm's own projection, land on the clip box
// faces: near ones where the near plane (w + z = 0) lies, far ones at z = w.
TEST(Camera, FrustumCornersLieOnTheClipBoxInTheirOrder) {
  QEN_Camera camera;
  camera.aspect = 1.5f;
  camera.near_plane = 2.0f;
  camera.far_plane = 400.0f;
  camera.eye = Vec3(30, -200, 80);
  camera.target = Vec3(10, 20, 5);
  camera.Update();
  const glm::mat4 pv = glm::perspectiveRH_ZO(0.78f, 1.5f, 2.0f, 400.0f) *
                       glm::lookAtRH(glm::vec3(30, -200, 80), glm::vec3(10, 20, 5), glm::vec3(0, 0, 1));
  Vec3 corners[8];
  camera.GetFrustumCorners(corners);
  const float xs[4] = {-1, 1, 1, -1}, ys[4] = {1, 1, -1, -1};
  for (int i = 0; i < 8; ++i) {
    const glm::vec4 clip = pv * glm::vec4(G(corners[i]), 1.0f);
    const glm::vec3 ndc = glm::vec3(clip) / clip.w;
    EXPECT_NEAR(ndc.x, xs[i % 4], 1e-3f) << i;
    EXPECT_NEAR(ndc.y, ys[i % 4], 1e-3f) << i;
    EXPECT_NEAR(ndc.z, i < 4 ? -1.0f : 1.0f, 1e-3f) << i;
  }
  Plane planes[6];
  camera.GetFrustumPlanes(planes);
  for (const Plane& p : planes) EXPECT_NEAR(p.normal.Length(), 1.0f, 1e-5f);
}

TEST(Camera, SpheresAndBoxesAgainstTheFrustum) {
  QEN_Camera camera;
  camera.aspect = 1.0f;
  camera.far_plane = 1000.0f;
  camera.eye = Vec3(0, 0, 500);
  camera.target = Vec3(0, 0, 0);
  camera.up = Vec3(0, 1, 0);
  camera.Update();
  struct Case {
    Vec3 centre;
    float radius;
    int expected;
  } cases[] = {
      {{0, 0, 0}, 10, 1},     // well inside
      {{0, 0, 900}, 10, 0},   // behind the eye
      {{0, 0, -600}, 10, 0},  // past the far plane
      {{0, 0, -500}, 10, 2},  // on the far plane
      {{5000, 0, 0}, 10, 0},  // far to the side
  };
  for (const Case& c : cases) EXPECT_EQ(camera.SphereInFrustum(c.centre, c.radius), c.expected) << c.centre.z;

  auto box = [](Vec3 lo, Vec3 hi, Vec3 out[8]) {
    for (int i = 0; i < 8; ++i) out[i] = Vec3(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
  };
  Vec3 b[8];
  box(Vec3(-10, -10, -10), Vec3(10, 10, 10), b);
  EXPECT_EQ(camera.BoxInFrustum(b), 1);
  box(Vec3(-10, -10, 600), Vec3(10, 10, 700), b);
  EXPECT_EQ(camera.BoxInFrustum(b), 0);
  box(Vec3(-10, -10, -510), Vec3(10, 10, -490), b);
  EXPECT_EQ(camera.BoxInFrustum(b), 2);
}

TEST(CameraPath, ReadsKeysAndReplacesThePlanes) {
  auto path = Read(Write(Fly()));
  ASSERT_TRUE(path);
  EXPECT_EQ(path->first_frame, 10u);
  EXPECT_EQ(path->last_frame, 12u);
  EXPECT_STREQ(path->name.CStr(), "fly");
  EXPECT_EQ(path->has_targets, 1);
  ASSERT_EQ(path->keys.size(), 3u);
  EXPECT_FLOAT_EQ(path->fov, 1.2f);
  EXPECT_EQ(path->near_plane, 1.0f);
  EXPECT_EQ(path->far_plane, 100000.0f);
  EXPECT_EQ(path->keys[2].eye.z, 50.0f);
  EXPECT_EQ(path->keys[1].target.y, 10.0f);
  EXPECT_EQ(path->type_mask, 0x40u);
}

TEST(CameraPath, EveryPrefixOfAFileIsRefused) {
  for (int targets : {1, 0}) {
    PathFile f = Fly();
    f.has_targets = targets;
    const Bytes whole = Write(f);
    ASSERT_TRUE(Read(whole)) << targets;
    for (size_t n = 0; n < whole.size(); ++n) EXPECT_FALSE(Read(Bytes(whole.begin(), whole.begin() + n))) << n;
  }
}

TEST(CameraPath, DamagedHeadersAndCountsAreRefused) {
  struct Case {
    const char* what;
    void (*spoil)(PathFile&);
  } cases[] = {
      {"first word", [](PathFile& f) { f.zero = 1; }},
      {"version", [](PathFile& f) { f.version = 52; }},
      {"negative count", [](PathFile& f) { f.own_count = true, f.count = -2; }},
      {"count past the bytes", [](PathFile& f) { f.own_count = true, f.count = 4; }},
      {"huge count", [](PathFile& f) { f.own_count = true, f.count = 0x7fffffff; }},
      {"fewer keys than frames", [](PathFile& f) { f.last = 13; }},
      {"backward range", [](PathFile& f) { f.last = 9; }},
      {"negative first frame", [](PathFile& f) { f.first = -2, f.last = 0; }},
      {"no keys", [](PathFile& f) { f.keys.clear(); }},
  };
  for (const Case& c : cases) {
    PathFile f = Fly();
    c.spoil(f);
    EXPECT_FALSE(Read(Write(f))) << c.what;
  }
  // A has-targets word other than 1 means none: 32-byte keys.
  PathFile f = Fly();
  f.has_targets = 7;
  auto path = Read(Write(f));
  ASSERT_TRUE(path);
  EXPECT_EQ(path->has_targets, 0);
  // More keys than frames are fine.
  f = Fly();
  f.last = 11;
  EXPECT_TRUE(Read(Write(f)));
}

TEST(CameraPath, FramesPlaceTheCameraBetweenKeysAndClampAtBothEnds) {
  QEN_Camera camera;
  camera.aspect = 1.0f;
  camera.fov = 0.5f;
  ASSERT_TRUE(camera.AddPath(Read(Write(Fly()))));
  // The first path is current at its first frame without its field of view.
  EXPECT_EQ(camera.fov, 0.5f);
  EXPECT_EQ(camera.eye.x, 0.0f);

  camera.SetPathFrame(10.5f);
  EXPECT_NEAR(camera.eye.x, 50.0f, 1e-4f);
  EXPECT_NEAR(camera.target.y, 5.0f, 1e-4f);
  // Half way from 0 to 90 degrees about z: up is (0, 1, 0) turned by 45
  // degrees, as glm turns it with the same matrix convention.
  const glm::quat q = glm::slerp(glm::quat(1, 0, 0, 0), glm::quat(std::sqrt(0.5f), 0, 0, std::sqrt(0.5f)), 0.5f);
  const glm::vec3 up = glm::vec3(0, 1, 0) * glm::mat3_cast(q);
  EXPECT_NEAR(camera.up.x, up.x, 1e-4f);
  EXPECT_NEAR(camera.up.y, up.y, 1e-4f);
  EXPECT_NEAR(std::fabs(camera.up.x), std::sqrt(0.5f), 1e-4f);

  struct Case {
    float frame;
    float eye_x, eye_z;
  } cases[] = {{12.0f, 200, 50}, {40.0f, 200, 50}, {11.0f, 100, 0}, {3.0f, 0, 0}, {-7.5f, 0, 0}, {NAN, 0, 0}};
  for (const Case& c : cases) {
    camera.SetPathFrame(c.frame);
    EXPECT_NEAR(camera.eye.x, c.eye_x, 1e-4f) << c.frame;
    EXPECT_NEAR(camera.eye.z, c.eye_z, 1e-4f) << c.frame;
  }

  camera.SetPath(camera.GetPath());
  EXPECT_FLOAT_EQ(camera.fov, 1.2f);
  EXPECT_EQ(camera.near_plane, 1.0f);
  EXPECT_EQ(camera.far_plane, 100000.0f);
}

TEST(CameraPath, APathWithoutTargetsLeavesTheTarget) {
  PathFile f = Fly();
  f.has_targets = 0;
  QEN_Camera camera;
  camera.target = Vec3(7, 8, 9);
  ASSERT_TRUE(camera.AddPath(Read(Write(f))));
  camera.SetPathFrame(11.5f);
  EXPECT_EQ(camera.target.x, 7.0f);
  EXPECT_EQ(camera.target.z, 9.0f);
  EXPECT_NEAR(camera.eye.x, 150.0f, 1e-3f);
}

TEST(CameraPath, LoadsFromAFileAndKeepsTheFirstPathCurrent) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kolven_camera_paths";
  std::filesystem::create_directories(dir);
  const Bytes first = Write(Fly());
  PathFile other = Fly();
  other.name = "second";
  const Bytes second = Write(other);
  std::ofstream(dir / "a.cam", std::ios::binary).write(reinterpret_cast<const char*>(first.data()), first.size());
  std::ofstream(dir / "b.cam", std::ios::binary).write(reinterpret_cast<const char*>(second.data()), second.size());
  std::ofstream(dir / "bad.cam", std::ios::binary).write("\0\0\0\0", 4);
  const QEN_String folder((dir.string() + "/").c_str());

  QEN_Camera camera;
  QEN_CameraPath* a = camera.LoadPath(folder, QEN_String("a.cam"));
  ASSERT_TRUE(a);
  EXPECT_TRUE(camera.LoadPath(folder, QEN_String("b.cam")));
  EXPECT_FALSE(camera.LoadPath(folder, QEN_String("bad.cam")));
  EXPECT_FALSE(camera.LoadPath(folder, QEN_String("missing.cam")));
  EXPECT_EQ(camera.GetPath(), a);
  EXPECT_EQ(camera.PathCount(), 2u);
  std::filesystem::remove_all(dir);
}

TEST(Camera, HandlesGoWithTheCameraAndTheRendererForgetsIt) {
  Render render;
  auto* camera = new QEN_Camera();
  camera->Init(QEN_String("c"), &render);
  const EngineHandle h = camera->GetHandle();
  EXPECT_EQ(HandleLookup(h, kCameraTypeMask), static_cast<QEN_Object*>(camera));
  render.SetCamera(camera->View());
  delete camera;
  EXPECT_EQ(render.Context().camera, nullptr);
  EXPECT_EQ(HandleLookup(h, kCameraTypeMask), nullptr);
}

}  // namespace
