// Point-array handles: only a live point array reaches the natives; every
// other handle (none, a destroyed one, an array of script values, an object of
// another kind) is reported as "Array is Bad Pointer" and gives the neutral
// result without touching the object behind it.
#include "api/core/point_array_natives.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/core/maths_natives.h"
#include "api/core/register_all_natives.h"
#include "foundation/containers/buffer.h"
#include "foundation/containers/qen_array_class.h"
#include "foundation/core/qen_iunknown.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_host.h"
#include "script/runtime/script_list_helpers.h"
#include "tests/support/native_call.h"

namespace {

namespace pa = point_array_natives;

std::vector<std::string> g_errors;
void CollectErrors(QEN_ScriptContext*, const char* text, bool warning) {
  if (!warning) g_errors.push_back(text);
}

// Argument values built for one call, freed with it.
class Call : public kt::NativeArgs<Call> {
 public:
  Call& FloatList(std::vector<float> items) {
    QEN_ScriptValue* v = New();
    QEN_ScriptList* list = ScriptList_MakeValue(v);
    for (float x : items) ScriptList_AddFloat(x, list, nullptr);
    return *this;
  }
  // The result as text ("" for none), released afterwards.
  std::string Run(NativeCallback native) {
    QEN_ScriptValue* result = Invoke(native);
    std::string text;
    if (result) {
      QEN_String s;
      text = result->GetString(s).CStr();
      ReleaseScriptValue(result);
    }
    return text;
  }
};

// An engine object whose mask holds the array bit among others.
class Wider : public QEN_IUnknown {
 public:
  Wider() : QEN_IUnknown(0x30) { handle_ = HandleRegister(this, 0x30); }
  ~Wider() override { HandleUnregister(handle_); }
  EngineHandle handle_;
};

class PointArrayHandles : public testing::Test {
 protected:
  void SetUp() override {
    g_errors.clear();
    SetScriptErrorReporter(CollectErrors);
  }
  void TearDown() override { SetScriptErrorReporter(nullptr); }
};

EngineHandle NewPointArray(int32_t n) {
  QEN_Array args;
  auto* count = new QEN_ScriptValue();
  count->SetInt(n);
  args.Push(count);
  QEN_ScriptValue* made = pa::Math_PointCreateArray(&args, nullptr);
  EngineHandle h = made ? made->GetPointerHandle() : 0;
  ReleaseScriptValue(made);
  ReleaseScriptValue(count);
  return h;
}

TEST_F(PointArrayHandles, OnlyLivePointArraysAreUsed) {
  EngineHandle live = NewPointArray(2);
  ASSERT_NE(live, 0u);
  EngineHandle destroyed = NewPointArray(1);
  Call().Handle(destroyed).Run(pa::Math_PointDestroyArray);
  ASSERT_TRUE(g_errors.empty());

  // An array of script values shares the type mask: its items must never be
  // read or written as points.
  QEN_ArrayClass values;
  int32_t item = 42;
  values.Push(&item);
  Buffer buffer(4);
  Wider wider;
  struct Case {
    const char* name;
    EngineHandle handle;
  } cases[] = {{"none", 0},
               {"destroyed", destroyed},
               {"array of values", values.GetHandle()},
               {"buffer", buffer.GetHandle()},
               {"wider mask", wider.handle_},
               {"made-up number", 0x7654321}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_errors.clear();
    EXPECT_EQ(Call().Handle(c.handle).Int(0).Run(pa::Math_GetPointFromArray), "[]");
    Call().Handle(c.handle).Int(0).FloatList({1, 2, 3}).Run(pa::Math_SetPointToArray);
    EXPECT_EQ(Call().Handle(c.handle).Float(1).Float(2).Float(3).Int(-1).Run(pa::Math_AddPointToArray), "-1");
    EXPECT_EQ(Call().Handle(c.handle).Float(0).Float(0).Float(0).Float(5).Run(pa::Math_FindPointFromArray), "-1");
    EXPECT_EQ(Call().Handle(c.handle).Run(pa::Math_GetBBoxFromArray), "[]");
    Call().Handle(c.handle).Run(pa::Math_PointDestroyArray);
    EXPECT_EQ(g_errors, std::vector<std::string>(6, "Array is Bad Pointer"));
  }
  EXPECT_EQ(values.GetCount(), 1u);
  EXPECT_EQ(item, 42);
  EXPECT_EQ(values.Get(0), &item);

  // The live array was never touched by the bad calls, and still works.
  g_errors.clear();
  EXPECT_EQ(Call().Handle(live).Int(1).Run(pa::Math_GetPointFromArray), "[0.000000, 0.000000, 0.000000]");
  Call().Handle(live).Run(pa::Math_PointDestroyArray);
  EXPECT_TRUE(g_errors.empty());
  EXPECT_EQ(HandleLookup(live, 0), nullptr);
}

TEST(MathsRegistration, PureNativesAreRegisteredPureAndTheRestPlain) {
  QEN_Script script;
  script.Init();
  {
    NativeLibrary api(&script);
    RegisterAllNatives(&api, 0);
    struct Case {
      const char* name;
      int32_t arguments;
      int32_t kind;
    } cases[] = {{"DegToRad", 1, NATIVE_KIND_PURE},     {"RadToDeg", 1, NATIVE_KIND_PURE},
                 {"pow", 2, NATIVE_KIND_PURE},          {"sign", 1, NATIVE_KIND_PURE},
                 {"exp", 1, NATIVE_KIND_PURE},          {"log", 1, NATIVE_KIND_PURE},
                 {"log10", 1, NATIVE_KIND_PURE},        {"sqrt", 1, NATIVE_KIND_PURE},
                 {"abs", 1, NATIVE_KIND_PURE},          {"cos", 1, NATIVE_KIND_PURE},
                 {"sin", 1, NATIVE_KIND_PURE},          {"acos", 1, NATIVE_KIND_PURE},
                 {"asin", 1, NATIVE_KIND_PURE},         {"tan", 1, NATIVE_KIND_PURE},
                 {"atan", 1, NATIVE_KIND_PURE},         {"atan2", 2, NATIVE_KIND_PURE},
                 {"ARGB", 4, NATIVE_KIND_PURE},         {"RGB", 3, NATIVE_KIND_PURE},
                 {"rand", 2, NATIVE_KIND_NATIVE},       {"frand", 2, NATIVE_KIND_NATIVE},
                 {"round", 1, NATIVE_KIND_NATIVE},      {"ceil", 1, NATIVE_KIND_NATIVE},
                 {"HSLToRGB", 3, NATIVE_KIND_NATIVE},   {"Math_PointCreateArray", 1, NATIVE_KIND_NATIVE},
                 {"Color_Slerp", 3, NATIVE_KIND_NATIVE}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      NativeFunction* f = api.FindFunction(QEN_String(c.name), c.arguments);
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(f->kind, c.kind);
      EXPECT_NE(f->GetCallback(), nullptr);
    }
  }
  script.Release();
}

}  // namespace
