// The entry points a host program drives a started engine with (services and
// their script functions, natives it adds and calls, the renderer's clip and
// flush), and plug-in libraries joining the native library, all against real
// compiled scripts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/core/engine.h"
#include "app/core/game.h"
#include "app/services/game_plugins.h"
#include "foundation/files/file_system.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "render/render.h"
#include "render/render_op.h"
#include "script/runtime/native_library.h"
#include "script/runtime/plugin_records.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_object.h"
#include "tests/support/test_support.h"

namespace {

Game* MakeHeadlessGame() {
  Game* g = new Game();
  g->headless = true;
  return g;
}

// A host function added through Engine_AddNative.
void HostTriple(ScriptExternValue* arguments, int32_t count, ScriptExternValue* result) {
  result->kind = SCRIPT_EXTERN_INT;
  result->value.i64 = count == 1 ? arguments[0].value.i64 * 3 : -1;
}

ScriptExternValue IntRecord(int64_t n) {
  ScriptExternValue v{};
  v.kind = SCRIPT_EXTERN_INT;
  v.value.i64 = n;
  return v;
}

class EngineEntryTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("KOLVEN_TEST_CLOCK", "2024-05-17 12:30:00", 1);
    plat::ReloadTestClock();
    saved_ = plat::CurrentDir();
    plat::ChangeDir(dir_.path());
    Engine_SetGameFactory(MakeHeadlessGame);
    VUDOduzoz_Init();
    const char* args[] = {"kolven", "-extUpdate", "-noSound", "-res", "320", "240"};
    ASSERT_EQ(Engine_Start(nullptr, 6, args), 1);
    game_ = Engine_GetGame();
    folder_ = QEN_String((dir_.path() + "/").c_str());
  }
  void TearDown() override {
    Engine_End();
    Engine_SetGameFactory(nullptr);
    plat::ChangeDir(saved_);
    unsetenv("KOLVEN_TEST_CLOCK");
    plat::ReloadTestClock();
  }
  // A started service named name running the class in file name.pi.
  ScriptGameService* Service(const char* name, const std::string& source) {
    kt::WriteFileText(dir_.File(std::string(name) + ".pi"), source);
    QEN_ScriptObject* script_class = game_->CompileScript(folder_, QEN_String(name), nullptr, nullptr);
    EXPECT_NE(script_class, nullptr) << name;
    if (!script_class) return nullptr;
    auto* s = new ScriptGameService(&game_->ServiceTree(), nullptr);
    s->name = QEN_String(name);
    s->context = new QEN_ScriptContext();
    s->context->Init(script_class, nullptr, s);
    game_->StartService(s);
    s->Init();
    return s;
  }
  int64_t Call(void* service, const char* function, std::vector<ScriptExternValue> arguments = {}) {
    void* f = Engine_FindFunction(service, function);
    EXPECT_NE(f, nullptr) << function;
    ScriptExternValue result{};
    EXPECT_EQ(Engine_CallFunction(service, f, static_cast<int32_t>(arguments.size()), arguments.data(), &result), 1);
    int64_t n = result.value.i64;
    FreeScriptExternValue(result);
    return n;
  }
  std::string GetText(void* service, const char* property) {
    ScriptExternValue v{};
    EXPECT_EQ(Engine_GetProperty(service, property, &v), 1) << property;
    std::string text = v.kind == SCRIPT_EXTERN_TEXT && v.data ? static_cast<const char*>(v.data) : "<not text>";
    FreeScriptExternValue(v);
    return text;
  }

  kt::TempDir dir_;
  std::string saved_;
  Game* game_ = nullptr;
  QEN_String folder_;
};

}  // namespace

TEST_F(EngineEntryTest, HostReachesAServicesPropertiesAndFunctions) {
  ScriptGameService* s = Service("Probe",
                                 "class Probe {\n"
                                 "  properties: hp : int = 5; label : string = \"x\";\n"
                                 "  function Twice(x : int) : int { return x * 2; }\n"
                                 "  function Label() : string { return label + \"!\"; }\n"
                                 "}\n");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Engine_FindService("Probe"), s);
  EXPECT_EQ(Engine_FindService("nobody"), nullptr);

  ScriptExternValue hp = IntRecord(41);
  EXPECT_EQ(Engine_SetProperty(s, "hp", &hp), 1);
  EXPECT_EQ(Engine_SetProperty(s, "no_such", &hp), 0);
  ScriptExternValue read{};
  EXPECT_EQ(Engine_GetProperty(s, "hp", &read), 1);
  EXPECT_EQ(read.value.i32, 41);
  EXPECT_EQ(Engine_GetProperty(nullptr, "hp", &read), 0);

  EXPECT_EQ(Call(s, "Twice", {IntRecord(21)}), 42);
  EXPECT_EQ(Engine_FindFunction(s, "Nothing"), nullptr);
  void* label = Engine_FindFunction(s, "Label");
  ScriptExternValue text{};
  ASSERT_EQ(Engine_CallFunction(s, label, 0, nullptr, &text), 1);
  EXPECT_STREQ(static_cast<const char*>(text.data), "x!");
  FreeScriptExternValue(text);
}

TEST_F(EngineEntryTest, AddedHostNativeIsCalledFromScriptsAndFromTheHost) {
  PluginFunctionRecord record{};
  strcpy(record.name, "Host_Triple");
  record.min_args = record.max_args = 1;
  record.return_type = 7;
  record.function = HostTriple;
  Engine_AddNative(&record);
  NativeFunction* native = Engine_FindNative("Host_Triple");
  ASSERT_NE(native, nullptr);
  ScriptExternValue argument = IntRecord(5), result{};
  EXPECT_EQ(Engine_CallNative(native, 1, &argument, &result), 1);
  EXPECT_EQ(result.value.i64, 15);
  // Outside its bounds the native is not called at all.
  ScriptExternValue two[2] = {IntRecord(1), IntRecord(2)}, untouched{};
  EXPECT_EQ(Engine_CallNative(native, 2, two, &untouched), 0);
  EXPECT_EQ(Engine_CallNative(native, 1, nullptr, &untouched), 0);
  EXPECT_EQ(untouched.kind, SCRIPT_EXTERN_VOID);

  ScriptGameService* s = Service("User", "class User { function Go() : int { return Host_Triple(4) + 1; } }\n");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Call(s, "Go"), 13);

}

TEST_F(EngineEntryTest, ClipRectangleIsQueuedAndTheFlushEmptiesTheQueues) {
  Render* render = game_->GetRender();
  ASSERT_NE(render, nullptr);
  ASSERT_TRUE(render->ClearViewport());
  ASSERT_TRUE(render->BeginScene());
  uint32_t before = render->OpBuffer(RENDER_BUFFER_2D).used;
  Engine_SetClipping(10, 20, 100, 50);
  EXPECT_GT(render->OpBuffer(RENDER_BUFFER_2D).used, before);
  Engine_FlushRender();
  for (int i = 0; i < RENDER_BUFFER_COUNT; ++i) EXPECT_EQ(render->OpBuffer(i).used, 0u) << i;
  render->EndScene(true, true, true);
}

TEST_F(EngineEntryTest, PluginLibraryRegistersWhatItCanAndLoadsOnce) {
  kt::LogCapture log;
  const QEN_String path(KOLVEN_SAMPLE_PLUGIN);
  ASSERT_TRUE(game_->Plugins().Load(path));
  EXPECT_TRUE(log.Contains("DLL_Error :: Function <Plug_Missing> not found"));
  EXPECT_TRUE(log.Contains("DLL_Error :: number of functions wrong"));
  EXPECT_TRUE(log.Contains("sample plugin init 1 %s %n 100%"));
  ASSERT_NE(Engine_FindNative("Plug_Add"), nullptr);
  // Plug-in natives take value records: they carry the plug-in flag.
  EXPECT_EQ(Engine_FindNative("Plug_Add")->plugin, NATIVE_FLAG_PLUGIN);
  EXPECT_EQ(Engine_FindNative("Plug_Missing"), nullptr);
  EXPECT_TRUE(game_->Plugins().IsLoaded(path));

  int inits = 0;
  ASSERT_TRUE(game_->Plugins().Load(path));  // listed: not loaded again
  for (const std::string& line : log.lines()) inits += line.find("sample plugin init") != std::string::npos;
  EXPECT_EQ(inits, 1);

  ScriptGameService* s = Service("PlugUser",
                                 "class PlugUser {\n"
                                 "  properties: named : string = \"\";\n"
                                 "  function Go() : int { named = PLUG_NAME; return Plug_Add(PLUG_SEVEN, 5) * 10 "
                                 "+ Plug_Count(1, 2, 3); }\n"
                                 "}\n");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Call(s, "Go"), 123);
  EXPECT_EQ(GetText(s, "named"), "sample");
  kt::WriteFileText(dir_.File("Ignored.pi"), "class Ignored { properties: v : int = PLUG_IGNORED; }\n");
  EXPECT_EQ(game_->CompileScript(folder_, QEN_String("Ignored"), nullptr, nullptr), nullptr);

  EXPECT_TRUE(game_->Plugins().Unload(path));
  EXPECT_TRUE(log.Contains("sample plugin final"));
  EXPECT_FALSE(game_->Plugins().IsLoaded(path));
  EXPECT_FALSE(game_->Plugins().Unload(path));
  // Compiled calls still reach the code until the shut-down frees it.
  EXPECT_EQ(Call(s, "Go"), 123);
}

TEST_F(EngineEntryTest, PluginThatCannotBeLoadedIsALogLine) {
  kt::LogCapture log;
  EXPECT_FALSE(game_->Plugins().Load(QEN_String("no_such_plugin.so")));
  std::string expected = "DLL_Error :: Import Module <" + plat::CurrentDir() + "/no_such_plugin.so> can't be loaded";
  EXPECT_TRUE(log.Contains(expected.c_str())) << expected;
  EXPECT_FALSE(game_->Plugins().IsLoaded(QEN_String("no_such_plugin.so")));
}

TEST_F(EngineEntryTest, PluginKeepsWhatCameBeforeABadRecord) {
  kt::LogCapture log;
  const QEN_String path(KOLVEN_BARE_PLUGIN);
  ASSERT_TRUE(game_->Plugins().Load(path));
  EXPECT_TRUE(log.Contains("bare init"));
  EXPECT_TRUE(log.Contains("DLL_Error :: number of functions wrong"));
  EXPECT_TRUE(log.Contains("DLL_Error :: number of constant wrong"));
  EXPECT_FALSE(log.Contains("Warning :: DLL has not an Init function"));
  // Indexes 0 and 1 of 5 are registered; the export after the failing record is not.
  ASSERT_NE(Engine_FindNative("Bare_One"), nullptr);
  ASSERT_NE(Engine_FindNative("Bare_Two"), nullptr);
  EXPECT_EQ(Engine_FindNative("Bare_Three"), nullptr);
  // A name that fills its 256 bytes is cut at the last one.
  NativeLibrary* api = game_->GetScript()->GetLibrary(0);
  EXPECT_NE(api->FindConstant(QEN_String(std::string(255, 'K').c_str())), nullptr);
  EXPECT_NE(api->FindConstant(QEN_String("BARE_HALF")), nullptr);
  ScriptGameService* s =
      Service("BareUser", "class BareUser { function Go() : int { return Bare_One() * 10 + Bare_Two(); } }\n");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Call(s, "Go"), 12);
  EXPECT_TRUE(game_->Plugins().Unload(path));
  EXPECT_TRUE(log.Contains("Warning :: DLL has not an Final function"));
}

TEST_F(EngineEntryTest, PluginWithoutItsInfoExportsLoadsWithEveryLine) {
  kt::LogCapture log;
  const QEN_String path(KOLVEN_NO_INFO_PLUGIN);
  ASSERT_TRUE(game_->Plugins().Load(path));
  EXPECT_TRUE(log.Contains("DLL_Error :: <GetFunctionInfo> function not found!"));
  EXPECT_TRUE(log.Contains("DLL_Error :: <GetConstantInfo> function not found!"));
  EXPECT_TRUE(log.Contains("Warning :: DLL has not an Init function"));
  EXPECT_EQ(Engine_FindNative("Bare_One"), nullptr);
  EXPECT_TRUE(game_->Plugins().IsLoaded(path));
  EXPECT_TRUE(game_->Plugins().Unload(path));
  EXPECT_TRUE(log.Contains("Warning :: DLL has not an Final function"));
}

TEST_F(EngineEntryTest, PluginNameIsAPathInTheCurrentFolderAndDllMeansSharedObject) {
  kt::LogCapture log;
  kt::WriteFileText(dir_.File("copied.so"), kt::ReadFileText(KOLVEN_SAMPLE_PLUGIN));
  // Without a folder part the name is taken in the current folder; ".dll"
  // is tried as given, then as ".so". The table keeps the name as given.
  ASSERT_TRUE(game_->Plugins().Load(QEN_String("copied.dll")));
  EXPECT_TRUE(game_->Plugins().IsLoaded(QEN_String("copied.dll")));
  EXPECT_NE(Engine_FindNative("Plug_Add"), nullptr);
  EXPECT_TRUE(game_->Plugins().Unload(QEN_String("copied.dll")));

  struct Case {
    const char* name;
    std::string logged_path;
  };
  const Case cases[] = {
      {"missing.dll", plat::CurrentDir() + "/missing.dll"},
      // A library of the system is never searched for by its bare name.
      {"libm.so.6", plat::CurrentDir() + "/libm.so.6"},
      {"sub\\copied.so", "sub/copied.so"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(game_->Plugins().Load(QEN_String(c.name)));
    const std::string line = "DLL_Error :: Import Module <" + c.logged_path + "> can't be loaded";
    EXPECT_TRUE(log.Contains(line)) << line;
    EXPECT_FALSE(game_->Plugins().IsLoaded(QEN_String(c.name)));
  }
}
