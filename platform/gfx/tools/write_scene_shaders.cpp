// Writes the 3-D scene's shader files ("<name>.fx", each a container naming
// a built-in program) into a folder: the build makes them for the tests, and
// a game copies them into its shader folder.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/gfx/scene_programs.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 1;
  }
  for (const gfx::SceneShader& shader : gfx::SceneShaders()) {
    const std::string path = std::string(argv[1]) + "/" + shader.name + ".fx";
    const std::vector<uint8_t> code = gfx::SceneShaderCode(shader);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(code.data(), 1, code.size(), f) != code.size() || std::fclose(f) != 0) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], path.c_str());
      return 1;
    }
  }
  return 0;
}
