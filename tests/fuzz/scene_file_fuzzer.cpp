// Fuzz target for the scene-file reader. The input is written as scene.obj
// in a folder of the target's own and loaded as a scene loads it: the file is
// read, then every record becomes an object (their meshes are not there, so
// each is dropped as a missing one is) and the scene groups what it kept.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/containers/resource_system.h"
#include "render/render.h"
#include "scene3d/qen_scene.h"
#include "tests/fuzz/fuzz_files.h"
#include "tests/fuzz/fuzz_render.h"
#include "tests/scene3d/scene_test_support.h"

namespace {

std::string g_folder;
Render* g_render = nullptr;
s3test::TestHost* g_host = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_folder = fuzz::MakeFuzzFolder("scene_file_fuzzer");
  if (g_folder.empty()) std::abort();
  ResourceSystem::Init();
  g_render = fuzz::MakeFuzzRender();
  if (!g_render) std::abort();
  g_host = new s3test::TestHost();
  g_host->meshes = g_host->kinematics = g_host->textures = g_folder;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  if (!fuzz::WriteFuzzFile(g_folder + "scene.obj", data, size)) return 0;
  QEN_Scene scene(Vec3(10, 10, 10));
  scene.Init(QEN_String("fuzz"), QEN_String(g_folder.c_str()), nullptr, g_render, nullptr, g_host);
  if (!scene.LoadOBJ_Start(QEN_String("scene.obj"))) return 0;
  // Each call takes one record; a file holds at most 64 KB of them.
  for (int guard = 0; guard < (1 << 16) && scene.LoadNextObject() != 0; ++guard) {
  }
  scene.Group();
  g_host->forgotten.clear();
  return 0;
}
