// The Fog family reaches the game's fog setters with the values scripts give,
// whatever scene exists; registered with one argument each.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/core/native_registrars.h"
#include "api/scene3d/scene_native_host.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script.h"
#include "tests/support/native_call.h"
#include "tests/support/null_scene_native_host.h"

namespace fog_test {

class FogRecorder : public NullSceneNativeHost {
 public:
  void SetFogEnable(bool on) override { calls.push_back(on ? "on" : "off"); }
  void SetFogStart(float d) override { calls.push_back("start " + std::to_string(d)); }
  void SetFogEnd(float d) override { calls.push_back("end " + std::to_string(d)); }
  void SetFogColor(uint32_t argb) override { calls.push_back("color " + std::to_string(argb)); }
  std::vector<std::string> calls;
};

class FogCall : public kt::NativeArgs<FogCall> {
 public:
  void Run(NativeFunction* f) { Invoke(reinterpret_cast<NativeCallback>(f->target)); }
};

TEST(FogNatives, ForwardValuesAsScriptsGiveThem) {
  QEN_Script script;
  script.Init();
  NativeLibrary library(&script);
  RegisterFogNatives(&library);
  FogRecorder host;
  SetSceneNativeHost(&host);
  auto fn = [&](const char* name) {
    NativeFunction* f = library.FindFunction(QEN_String(name), 1);
    EXPECT_TRUE(f) << name;
    EXPECT_FALSE(library.FindFunction(QEN_String(name), 2)) << name;
    return f;
  };
  FogCall().Int(2).Run(fn("Fog_SetEnable"));
  FogCall().Int(0).Run(fn("Fog_SetEnable"));
  FogCall().Float(300.0f).Run(fn("Fog_SetStart"));
  FogCall().Float(100.0f).Run(fn("Fog_SetEnd"));
  FogCall().Int(static_cast<int32_t>(0xFF204060u)).Run(fn("Fog_SetColor"));
  SetSceneNativeHost(nullptr);
  // A start beyond the end passes unchanged: only the scene's fog checks the order.
  const std::vector<std::string> expected = {"on", "off", "start 300.000000", "end 100.000000",
                                             "color " + std::to_string(0xFF204060u)};
  EXPECT_EQ(host.calls, expected);
}

}  // namespace fog_test
