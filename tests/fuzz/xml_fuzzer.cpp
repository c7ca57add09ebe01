// Fuzz target for XML documents read as containers: the input is the
// document text (cut at its first zero byte, as a script's text would be),
// turned into class text by the container XML reader; what it gives is
// compiled and run like any script, so a document whose text escapes its
// quotes would show here as code.
#include <cstddef>
#include <cstdint>
#include <string>

#include "api/core/container_text.h"
#include "tests/fuzz/script_fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitScriptFuzzing();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  const std::string xml(reinterpret_cast<const char*>(data), size);
  QEN_String text, error_text;
  int error_id = 0;
  if (!XmlToContainerText(xml.c_str(), text, error_id, error_text)) return 0;
  FuzzScript script;
  script.files["main.pi"] = text.CStr();
  CompileAndRun(script, 0);
  return 0;
}
