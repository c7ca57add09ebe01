// Fuzz target for compiled class files: the input is a class file after its
// magic word, loaded as the compiler loads one found in place of a source;
// a class that loads is run.
#include "tests/fuzz/script_fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitScriptFuzzing();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  static const char kMagic[4] = {0x00, static_cast<char>(0xbb), 0x00, static_cast<char>(0xbb)};
  FuzzScript script;
  std::string& file = script.files["main.pi"];
  file.assign(kMagic, 4);
  file.append(reinterpret_cast<const char*>(data), size);
  CompileAndRun(script, 0);
  return 0;
}
