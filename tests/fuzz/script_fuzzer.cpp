// Fuzz target for the script compiler and interpreter: the input is script
// source text, compiled as a unit and, when it compiles, run for a few
// updates of each state with each function called once from outside.
//
// The input may hold more than one file: a line "//@file NAME" starts the
// file NAME (the text before the first such line is main.pi), so that
// #include, implements, partial and Class.CONST find their files.
//
// Scripts may loop forever; every sentence and every restart of a loop
// spends one step of a budget, and a spent budget ends the run as a runtime
// error would.
#include "tests/fuzz/script_fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitScriptFuzzing();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  FuzzScript script;
  SplitFiles(std::string(reinterpret_cast<const char*>(data), size), script.files);
  // The input's length picks the value allocator and how unknown names compile.
  CompileAndRun(script, size);
  return 0;
}
