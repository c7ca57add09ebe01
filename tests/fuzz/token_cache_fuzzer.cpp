// Fuzz target for the token cache (.pic): the input is the token list as it
// is before packing (a count, then each token's kind and value). The target
// packs it and heads it as the cache writer does, so mutations reach the
// token records rather than dying in the packed stream; the compiler then
// replays the tokens and what compiles is run. An input whose first byte is
// 'P' is taken as a whole cache file instead, packed stream and all.
#include <vector>

#include "foundation/codecs/cbb.h"
#include "tests/fuzz/script_fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitScriptFuzzing();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 16)) return 0;
  static const char kMagic[4] = {0x00, static_cast<char>(0xaa), 0x00, static_cast<char>(0xaa)};
  std::string file(kMagic, 4);
  if (data[0] == 'P') {
    file.append(reinterpret_cast<const char*>(data) + 1, size - 1);
  } else {
    std::vector<uint8_t> packed(size * 2 + 64);
    int n = CbbPackBuffer(data, static_cast<uint32_t>(size), packed.data(), static_cast<uint32_t>(packed.size()));
    if (n <= 0) return 0;
    file.append(reinterpret_cast<const char*>(packed.data()), static_cast<size_t>(n));
  }
  FuzzScript script;
  script.files["main.pi"] = file;
  CompileAndRun(script, size);
  return 0;
}
