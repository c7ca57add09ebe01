// What the 3-D scene tests share: a game stand-in whose clock and folders the
// test sets, meshes built in memory, and actors drawn on a given renderer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/maths/matrix.h"
#include "render/render.h"
#include "scene3d/camera.h"
#include "scene3d/kin_manager.h"
#include "scene3d/qen_actor.h"
#include "scene3d/qen_mesh.h"
#include "scene3d/scene_host.h"

namespace s3test {

class TestHost : public SceneHost {
 public:
  float GetFrameTime() override { return ftime; }
  uint32_t GetTicks() override { return ticks; }
  QEN_String GetScriptDirectory() override { return QEN_String(scripts.c_str()); }
  QEN_String GetMeshPath() override { return QEN_String(meshes.c_str()); }
  QEN_String GetKinematicPath() override { return QEN_String(kinematics.c_str()); }
  QEN_String GetTexturePath() override { return QEN_String(textures.c_str()); }
  QEN_String GetSoundPath() override { return QEN_String(sounds.c_str()); }
  void ForgetWorkerObject(void* object) override { forgotten.push_back(object); }

  float ftime = 1.0f;
  uint32_t ticks = 0;
  std::string scripts = "game/scripts/", meshes = "game/meshes/", kinematics = "game/kin/", textures = "game/textures/",
              sounds = "game/sounds/";
  std::vector<void*> forgotten;
};

inline Matrix Translation(float x, float y, float z) {
  Matrix m;
  Matrix::SetTranslationXYZ(x, y, z, &m);
  return m;
}

// The renderer and the camera both look along +z with a hundredth of the
// scene's space as clip space: x and y from -100 to 100, depth 0 to 100.
inline void LookThroughClipSpace(Render& render, QEN_Camera& camera) {
  Matrix projection;
  Matrix::SetScalingXYZ(0.01f, 0.01f, 0.01f, &projection);
  render.SetViewMatrix(Matrix::Identity(), true);
  render.SetProjectionMatrix(projection, true, false);
  camera.SetViewMatrix(Matrix::Identity());
  camera.SetProjectionMatrix(projection);
  render.SetCamera(camera.View());
}

inline Vec3 TranslationOf(const Matrix& m) { return Vec3(m.m[3][0], m.m[3][1], m.m[3][2]); }

// A mesh with the given bones (identity offsets) and box.
inline QEN_Mesh* NewMesh(const char* name, uint32_t bones, Vec3 min = Vec3(-1, -1, -1), Vec3 max = Vec3(1, 1, 1)) {
  auto* mesh = new QEN_Mesh();
  mesh->name = QEN_String(name);
  mesh->boneOffsets.assign(bones, Matrix::Identity());
  mesh->boneDummies.resize(bones);
  mesh->SetBBox(min, max);
  mesh->boxValid = true;  // no vertices: the given box stands
  mesh->SetLoaded(true);
  return mesh;
}

// Gives the actor n levels of detail, the first holding the mesh.
inline void GiveLods(QEN_Actor& actor, uint32_t n, QEN_Mesh* first = nullptr) {
  actor.lods_ = new ActorLod[n];
  actor.lod_count_ = n;
  if (n) actor.lods_[0].mesh = first;
}

}  // namespace s3test
