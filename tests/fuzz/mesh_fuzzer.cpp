// Fuzz target for the mesh and kinematic readers. The first byte picks the
// reader: 0 MSH images, 1 STL files (ASCII or binary), 2 RAW triangle lists,
// 3 KIN files. STL and RAW are read from a file, so the input is written to
// one in a folder of the target's own; what they convert to goes through the
// MSH reader, as a load does. Meshes load into a renderer on the reference
// device, which owns their materials and buffers, and resolve their textures
// in that folder.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/containers/resource_system.h"
#include "render/render.h"
#include "scene3d/qen_kinematic.h"
#include "scene3d/qen_mesh.h"
#include "tests/fuzz/fuzz_files.h"
#include "tests/fuzz/fuzz_render.h"

namespace {

std::string g_folder;
Render* g_render = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_folder = fuzz::MakeFuzzFolder("mesh_fuzzer");
  if (g_folder.empty()) std::abort();
  ResourceSystem::Init();
  g_render = fuzz::MakeFuzzRender();
  if (!g_render) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 16)) return 0;
  const uint8_t* body = data + 1;
  const size_t length = size - 1;
  switch (data[0] & 3) {
    case 0: {
      QEN_Mesh mesh;
      mesh.LoadImage(std::vector<uint8_t>(body, body + length), QEN_String(g_folder.c_str()), g_render);
      break;
    }
    case 1:
    case 2: {
      const bool stl = (data[0] & 3) == 1;
      const char* name = stl ? "input.stl" : "input.raw";
      if (!fuzz::WriteFuzzFile(g_folder + name, body, length)) std::abort();
      std::vector<uint8_t> image;
      const bool converted = stl ? QEN_Mesh::ConvertSTL(QEN_String(g_folder.c_str()), QEN_String(name), &image)
                                 : QEN_Mesh::ConvertRAW(QEN_String(g_folder.c_str()), QEN_String(name), &image);
      // A file just written must open.
      if (!converted) std::abort();
      QEN_Mesh mesh;
      mesh.LoadImage(image, QEN_String(g_folder.c_str()), g_render);
      break;
    }
    default: {
      QEN_Kinematic kin;
      kin.LoadKINImage(body, length);
      break;
    }
  }
  return 0;
}
