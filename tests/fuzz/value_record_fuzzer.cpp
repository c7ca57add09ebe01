// Fuzz target for script value records: the input is a sequence of saved
// values, read one after another in the scope of an empty class, each written
// back out and read again.
#include <vector>

#include "script/runtime/qen_script_value.h"
#include "tests/fuzz/script_fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitScriptFuzzing();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 16)) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  FuzzScript script;
  script.Init();
  {
    auto* scope = new QEN_ScriptObject(&script);
    File file;
    file.OpenMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), 0, false);
    for (int i = 0; i < 16 && !file.IsEOF(); ++i) {
      QEN_ScriptValue value;
      if (!value.Load(file, scope)) break;
      std::vector<uint8_t> room(1 << 16);
      File copy;
      copy.OpenMemory(room.data(), static_cast<uint32_t>(room.size()), 0, true);
      value.Save(copy, scope);
      copy.SeekTo(0);
      QEN_ScriptValue again;
      again.Load(copy, scope);
    }
    delete scope;
  }
  script.Release();
  return 0;
}
