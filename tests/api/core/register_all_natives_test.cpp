// The library "API" as the registration fills it: constants, classes, the
// debug define, duplicates, and each landed family registrar's counts.
#include "api/core/register_all_natives.h"

#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "api/core/core_native_slots.h"
#include "api/core/native_registrars.h"
#include "api/core/system_natives.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/script_types.h"

namespace {

class ApiTest : public testing::Test {
 protected:
  void SetUp() override { script_.Init(); }
  void TearDown() override { script_.Release(); }
  int32_t Constant(NativeLibrary& library, const char* name) {
    QEN_ScriptObjectProperty* c = library.FindConstant(QEN_String(name));
    EXPECT_NE(c, nullptr) << name;
    return c ? c->GetInt() : -999;
  }
  QEN_Script script_;
};

QEN_ScriptValue* First(QEN_Array*, QEN_ScriptContext*) { return nullptr; }
QEN_ScriptValue* Second(QEN_Array*, QEN_ScriptContext*) { return nullptr; }

// The constants the family registrars add, which the core's own counts leave out.
uint32_t FamilyConstants(QEN_Script* script) {
  NativeLibrary families(script);
  for (int i = 0; i < kNativeRegistrarCount; ++i) kNativeRegistrars[i].registrar(&families);
  // The core registers the DRIVE_* again over the System family's: those count once.
  uint32_t shared = 0;
  for (const char* name : {"DRIVE_UNKNOWN", "DRIVE_NO_ROOT_DIR", "DRIVE_REMOVABLE", "DRIVE_FIXED", "DRIVE_REMOTE",
                           "DRIVE_CDROM", "DRIVE_RAMDISK"})
    if (families.FindConstant(QEN_String(name))) ++shared;
  return families.GetConstants().GetCount() - shared;
}

}  // namespace

TEST_F(ApiTest, CoreConstantsHaveTheirValues) {
  NativeLibrary api(&script_);
  RegisterAllNatives(&api, 0);
  struct Case {
    const char* name;
    int32_t value;
  };
  const Case cases[] = {
      {"DRIVE_FIXED", 3},      {"DRIVE_NO_ROOT_DIR", 1}, {"OS_LINUX", 10},          {"OS_IOS", 11},
      {"MACHINE_IPAD", 18},    {"REGEX_ICASE", 256},     {"REGEX_FORMAT_FIRSTONLY", 4096},
      {"POLY2D_MODE_LINE", 8}, {"ROUTEMODE_PINGPONG", 3}, {"__MACHINE_PC__", 1},    {"__OS_WINDOWS__", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(Constant(api, c.name), c.value) << c.name;
  EXPECT_EQ(api.GetConstants().GetCount(), 65u + FamilyConstants(&script_));
  EXPECT_EQ(api.FindConstant(QEN_String("__DEBUG__")), nullptr);
}

TEST_F(ApiTest, DebugDefineOnlyWithScriptDebugging) {
  for (int32_t value : {1, 5, 11}) {
    NativeLibrary api(&script_);
    RegisterAllNatives(&api, value);
    EXPECT_EQ(Constant(api, "__DEBUG__"), value);
    EXPECT_EQ(api.GetConstants().GetCount(), 66u + FamilyConstants(&script_));
  }
}

TEST_F(ApiTest, CoreClassesWithTheirIds) {
  NativeLibrary api(&script_);
  RegisterAllNatives(&api, 0);
  struct Case {
    const char* name;
    int32_t id;
  };
  for (const Case& c : {Case{"Ref", 0}, Case{"PhyActor", 5}, Case{"Sound3D", 7}, Case{"Reference", 6},
                        Case{"Process", 8}}) {
    NativeClass* found = api.FindClass(QEN_String(c.name));
    ASSERT_NE(found, nullptr) << c.name;
    EXPECT_EQ(found->GetClassId(), c.id) << c.name;
    EXPECT_EQ(found->GetPropertyCount(), 0u);
  }
}

TEST_F(ApiTest, PhyActorCopiesActorsMethodsAfterItsOwn) {
  // The Actor family has landed; PhyActor's Init stands in for its own.
  NativeLibrary api(&script_);
  const NativeCallback own = g_phy_actor_init;
  g_phy_actor_init = Second;
  RegisterAllNatives(&api, 0);
  g_phy_actor_init = own;
  NativeClass* actor = api.FindClass(QEN_String("Actor"));
  NativeClass* phy = api.FindClass(QEN_String("PhyActor"));
  ASSERT_NE(actor, nullptr);
  ASSERT_NE(phy, nullptr);
  ASSERT_GT(actor->GetMethodCount(), 59u);
  ASSERT_EQ(phy->GetMethodCount(), 1 + actor->GetMethodCount());
  EXPECT_EQ(phy->GetMethod(0)->name, QEN_String("Init"));
  for (uint32_t i = 0; i < actor->GetMethodCount(); ++i)
    EXPECT_EQ(phy->GetMethod(i + 1)->name, actor->GetMethod(i)->name) << i;
  EXPECT_EQ(api.FindFunction(QEN_String("PhyActor_SetPos"), 4)->GetCallback(),
            api.FindFunction(QEN_String("SceneObj_SetPos"), 4)->GetCallback());
  EXPECT_EQ(api.FindFunction(QEN_String("PhyActor_RouteTo"), 6)->GetCallback(),
            api.FindFunction(QEN_String("Actor_RouteTo"), 6)->GetCallback());
  EXPECT_EQ(api.FindFunction(QEN_String("PhyActor_Init"), 1)->GetCallback(), Second);
  EXPECT_EQ(phy->GetBaseCount(), 1u);
  EXPECT_EQ(phy->GetBase(0), actor);
}

TEST_F(ApiTest, DuplicatesAppendAndConstantsOverwrite) {
  NativeLibrary api(&script_);
  api.RegisterIntConstant(QEN_String("DRIVE_FIXED"), 99);
  api.RegisterFunction(QEN_String("Twice"), First, 1, 1, QEN_ScriptType(TYPE_INT, QEN_String()), 0);
  RegisterAllNatives(&api, 0);
  api.RegisterFunction(QEN_String("Twice"), Second, 2, 2, QEN_ScriptType(TYPE_INT, QEN_String()), 0);
  api.RegisterFunction(QEN_String("Twice"), Second, 1, 1, QEN_ScriptType(TYPE_INT, QEN_String()), 0);
  EXPECT_EQ(Constant(api, "DRIVE_FIXED"), 3);
  EXPECT_EQ(api.FindFunction(QEN_String("Twice"), 1)->GetCallback(), First);
  EXPECT_EQ(api.FindFunction(QEN_String("Twice"), 2)->GetCallback(), Second);
}

TEST(CoreNativeSlots, OrderAndFlagsOfTheCoreFunctions) {
  ASSERT_EQ(kCoreFunctionsFirstCount, 148u);
  EXPECT_STREQ(g_core_functions_first[0].name, "IncreaseAngle");
  EXPECT_STREQ(g_core_functions_first[147].name, "Regex_Replace");
  // The second group in its fixed order; the media rows are filled by their own family.
  const char* const second[] = {"List_ApplyFunction", "List_Revert",        "MMedia_Play",       "MMedia_IsPlaying",
                                "MMedia_Stop",        "Route_Start",        "Route_End",         "Route_Move",
                                "Route_GetPoint",     "Route_GetNumPoints", "Route_GetCurIndex", "Route_IsCompleted"};
  ASSERT_EQ(kCoreFunctionsSecondCount, std::size(second));
  for (size_t i = 0; i < std::size(second); ++i) {
    EXPECT_STREQ(g_core_functions_second[i].name, second[i]);
    if (std::string(second[i]).rfind("MMedia_", 0) != 0) {
      EXPECT_NE(g_core_functions_second[i].callback, nullptr) << second[i];
    }
  }
  const char* const poly2d[] = {"Poly2D_New",
                                "Poly2D_Delete",
                                "Poly2D_IsPointInside",
                                "Poly2D_SetPos",
                                "Poly2D_GetPos",
                                "Poly2D_IntersectLineWithPoints",
                                "Poly2D_FindNearestPoint",
                                "Poly2D_Draw",
                                "Poly2D_StartStep",
                                "Poly2D_NextStep",
                                "Poly2D_EndStep",
                                "Poly2D_GetNumPoints",
                                "Poly2D_GetPoint",
                                "Poly2D_GetBBox",
                                "Poly2D_FindNearestPolyPoints",
                                "Poly2D_Clone"};
  for (size_t i = 0; i < kPoly2DFunctionCount; ++i) {
    EXPECT_STREQ(g_poly2d_functions[i].name, poly2d[i]);
    EXPECT_NE(g_poly2d_functions[i].callback, nullptr) << poly2d[i];
  }
  EXPECT_NE(g_phy_actor_init, nullptr);
  EXPECT_EQ(kCoreFunctionsThirdCount, 7u);
  EXPECT_STREQ(g_core_functions_third[6].name, "Dijkstra_Find");
  int pure = 0, debug = 0;
  std::set<std::string> names;
  for (size_t i = 0; i < kCoreFunctionsFirstCount; ++i) {
    const CoreNativeSlot& s = g_core_functions_first[i];
    names.insert(s.name);
    pure += s.flags == NATIVE_FLAG_PURE;
    debug += s.flags == NATIVE_FLAG_DEBUG;
    if (std::string(s.name) == "DebugLog") {
      EXPECT_EQ(s.flags, NATIVE_FLAG_DEBUG);
    }
    if (std::string(s.name) == "sqrt") {
      EXPECT_EQ(s.flags, NATIVE_FLAG_PURE);
    }
    if (std::string(s.name) == "DebugGetMsg") {
      EXPECT_EQ(s.flags, 0u);
    }
  }
  EXPECT_EQ(names.size(), 148u);
  EXPECT_EQ(pure, 18);
  EXPECT_EQ(debug, 20);
}

TEST_F(ApiTest, EachLandedRegistrarAddsItsCounts) {
  ASSERT_EQ(kNativeRegistrarCount, 63);
  EXPECT_STREQ(kNativeRegistrars[0].name, "RegisterSceneObjNatives");
  EXPECT_EQ(kNativeRegistrars[0].methods, 207);
  EXPECT_EQ(kNativeRegistrars[0].properties, 28);
  EXPECT_STREQ(kNativeRegistrars[62].name, "RegisterWebNatives");
  for (int i = 0; i < kNativeRegistrarCount; ++i) {
    const NativeRegistrarEntry& e = kNativeRegistrars[i];
    NativeLibrary library(&script_);
    // A class with a base needs that base first, as the registration order gives it.
    if (e.base[0]) {
      for (int k = 0; k < i; ++k)
        if (std::string(kNativeRegistrars[k].class_name) == e.base) kNativeRegistrars[k].registrar(&library);
    }
    uint32_t functions_before = library.GetFunctions().GetCount();
    uint32_t constants_before = library.GetConstants().GetCount();
    e.registrar(&library);
    uint32_t functions = library.GetFunctions().GetCount() - functions_before;
    uint32_t constants = library.GetConstants().GetCount() - constants_before;
    NativeClass* declared = e.class_name[0] ? library.FindClass(QEN_String(e.class_name)) : nullptr;
    bool landed = functions || constants || declared;
    if (!landed) continue;
    SCOPED_TRACE(e.name);
    // Families whose first rows came ahead of the rest stay within their counts.
    const std::string name = e.name;
    if (name == "RegisterRenderNatives" || name == "RegisterInputNatives") {
      EXPECT_LE(functions, static_cast<uint32_t>(e.functions));
      EXPECT_LE(constants, static_cast<uint32_t>(e.constants));
      continue;
    }
    EXPECT_EQ(constants, static_cast<uint32_t>(e.constants));
    if (!e.class_name[0]) {
      EXPECT_EQ(functions, static_cast<uint32_t>(e.functions));
      continue;
    }
    ASSERT_NE(declared, nullptr);
    EXPECT_EQ(declared->GetClassId(), e.class_id);
    EXPECT_EQ(declared->GetPropertyCount(), static_cast<uint32_t>(e.properties));
    uint32_t inherited = declared->GetBaseCount() ? declared->GetBase(0)->GetMethodCount() : 0;
    EXPECT_EQ(declared->GetMethodCount(), inherited + e.methods);
  }
}

// The System rows keep the family's order: the registered functions appear in
// the library in the order of the table, and the constants are all distinct.
TEST(RegisterSystemNatives, FunctionsFollowTheTableAndConstantsAreDistinct) {
  QEN_Script script;
  NativeLibrary library(&script);
  RegisterSystemNatives(&library);
  std::vector<std::string> expected;
  for (const SystemNativeRow& row : kSystemNatives)
    if (row.callback) expected.push_back(row.name);
  // Every row has its native now.
  ASSERT_EQ(expected.size(), kSystemFunctionCount);
  ASSERT_EQ(library.GetFunctions().GetCount(), expected.size());
  EXPECT_EQ(expected.front(), "System_Exit");
  std::set<std::string> names;
  for (const SystemConstant& c : kSystemConstants) names.insert(c.name);
  EXPECT_EQ(names.size(), kSystemConstantCount);
  struct Case {
    const char* name;
    int32_t value;
  };
  for (const Case& c : {Case{"SP_LICENSE", 5}, Case{"SP_SCREENOUTPUT", 106}, Case{"SYSTEM_EVENT_USB_DEVICE", 23},
                        Case{"VIRTUALKEYBOARD_TYPE_PHONE", 3}, Case{"IDUSER", 10}, Case{"DRIVE_RAMDISK", 6}}) {
    QEN_ScriptObjectProperty* p = library.FindConstant(QEN_String(c.name));
    ASSERT_NE(p, nullptr) << c.name;
    EXPECT_EQ(p->GetInt(), c.value) << c.name;
  }
  EXPECT_EQ(library.FindConstant(QEN_String("SP_DEBUG")), nullptr);
  EXPECT_EQ(library.FindConstant(QEN_String("DRIVE_NO_ROOT_DIR")), nullptr);
}
