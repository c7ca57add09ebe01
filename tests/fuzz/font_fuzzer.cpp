// Fuzz target for TrueType and OpenType fonts: the input is the font file,
// loaded by the renderer's font object, which renders every glyph of the face
// into its atlas pages. The first byte picks the pixel height.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/containers/resource_system.h"
#include "foundation/core/log.h"
#include "foundation/core/memory.h"
#include "foundation/files/file_system.h"
#include "render/font/render_font.h"
#include "render/render.h"
#include "tests/fuzz/fuzz_files.h"
#include "tests/fuzz/fuzz_render.h"

namespace {

Render* g_render = nullptr;
std::string g_folder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MemInit();
  FileSystemInit();
  LogSetMode(LOG_MODE_FILE);
  ResourceSystem::Init();
  g_folder = fuzz::MakeFuzzFolder("font_fuzzer");
  if (g_folder.empty()) return 0;
  g_render = fuzz::MakeFuzzRender();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!g_render || size < 2 || size > (1 << 20)) return 0;
  const std::string path = g_folder + "face.ttf";
  if (!fuzz::WriteFuzzFile(path, data + 1, size - 1)) return 0;
  {
    QEN_Font font(g_render);
    font.LoadTTF(QEN_String(g_folder.c_str()), QEN_String("face.ttf"), 0.0f, static_cast<float>(4 + data[0] % 29), 0);
  }
  unlink(path.c_str());
  return 0;
}
