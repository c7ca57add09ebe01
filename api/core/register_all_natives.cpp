#include "api/core/register_all_natives.h"

#include "api/core/core_native_slots.h"
#include "api/core/native_registrars.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script_type.h"
#include "script/runtime/script_types.h"

namespace {

struct IntConstant {
  const char* name;
  int32_t value;
};

const IntConstant kRegexConstants[] = {
    {"REGEX_ICASE", 256},           {"REGEX_NOSUBS", 512},          {"REGEX_OPTIMIZE", 1024},
    {"REGEX_COLLATE", 2048},        {"REGEX_ECMASCRIPT", 1},        {"REGEX_BASIC", 2},
    {"REGEX_EXTENDED", 4},          {"REGEX_AWK", 8},               {"REGEX_GREP", 16},
    {"REGEX_EGREP", 32},            {"REGEX_MATCH_DEFAULT", 0},     {"REGEX_MATCH_NOTBOL", 1},
    {"REGEX_MATCH_NOTEOL", 2},      {"REGEX_MATCH_NOTBOW", 4},      {"REGEX_MATCH_NOTEOW", 8},
    {"REGEX_MATCH_ANY", 16},        {"REGEX_MATCH_NOTNULL", 32},    {"REGEX_MATCH_CONTINUOUS", 64},
    {"REGEX_MATCH_PREVAVAIL", 256}, {"REGEX_FORMAT_DEF", 0},        {"REGEX_FORMAT_SED", 1024},
    {"REGEX_FORMAT_NOCOPY", 2048},  {"REGEX_FORMAT_FIRSTONLY", 4096},
};

const IntConstant kPoly2DConstants[] = {
    {"POLY2D_MODE_VERTEX", 0}, {"POLY2D_MODE_VERTEX_BULGE", 1}, {"POLY2D_MODE_ARC", 2},
    {"POLY2D_MODE_CIRCLE", 3}, {"POLY2D_MODE_ELLIPSE", 4},      {"POLY2D_MODE_BEZIER", 5},
    {"POLY2D_MODE_SPLINE", 6}, {"POLY2D_MODE_BSPLINE", 7},      {"POLY2D_MODE_LINE", 8},
};

const IntConstant kRouteDriveMachineOsConstants[] = {
    {"ROUTEMODE_LOOP", 2},     {"ROUTEMODE_ENDFIX", 1},      {"ROUTEMODE_BEGINFIX", 0},
    {"ROUTEMODE_RESET", 4},    {"ROUTEMODE_PINGPONG", 3},    {"DRIVE_UNKNOWN", 0},
    {"DRIVE_NO_ROOT_DIR", 1},  {"DRIVE_REMOVABLE", 2},       {"DRIVE_FIXED", 3},
    {"DRIVE_REMOTE", 4},       {"DRIVE_CDROM", 5},           {"DRIVE_RAMDISK", 6},
    {"MACHINE_PC", 1},         {"MACHINE_MAC", 2},           {"MACHINE_PS2", 3},
    {"MACHINE_PS3", 4},        {"MACHINE_XBOX360", 6},       {"MACHINE_IPHONE", 9},
    {"MACHINE_IPAD", 18},      {"OS_UNKNOWN", 0},            {"OS_WIN_95", 1},
    {"OS_WIN_98", 2},          {"OS_WIN_ME", 3},             {"OS_WIN_NT_351", 4},
    {"OS_WIN_NT_40", 5},       {"OS_WIN_2000", 6},           {"OS_WIN_XP", 7},
    {"OS_WIN_VISTA", 8},       {"OS_MACOSX", 9},             {"OS_IOS", 11},
    {"OS_LINUX", 10},
};

template <size_t N>
void RegisterConstants(NativeLibrary* library, const IntConstant (&table)[N]) {
  for (const IntConstant& c : table) library->RegisterIntConstant(QEN_String(c.name), c.value);
}

void RegisterSlots(NativeLibrary* library, const CoreNativeSlot* slots, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const CoreNativeSlot& s = slots[i];
    if (!s.name || !s.callback) continue;
    library->RegisterFunction(QEN_String(s.name), s.callback, s.min_args, s.max_args,
                              QEN_ScriptType(s.return_type, QEN_String()), s.flags);
  }
}

}  // namespace

void RegisterAllNatives(NativeLibrary* library, int32_t debug_value) {
  RegisterAllNatives(library, debug_value, nullptr, nullptr);
}

void RegisterAllNatives(NativeLibrary* library, int32_t debug_value, NativeFamilyStep step, void* user) {
  if (!library) return;
  const auto done = [&](const char* family) {
    if (step) step(family, user);
  };
  RegisterSlots(library, g_core_functions_first, kCoreFunctionsFirstCount);
  RegisterConstants(library, kRegexConstants);
  done("Core");
  for (int i = 0; i < kNativeRegistrarCount; ++i) {
    kNativeRegistrars[i].registrar(library);
    done(kNativeRegistrars[i].name);
  }

  const QEN_String none;
  library->RegisterClass(QEN_String("Ref"), 0, none);
  NativeClass* phy_actor = library->RegisterClass(QEN_String("PhyActor"), 5, none);
  if (phy_actor) {
    if (g_phy_actor_init)
      phy_actor->AddMethod(QEN_String("Init"), g_phy_actor_init, 1, 1, QEN_ScriptType(TYPE_VOID, none), 0);
    if (NativeClass* actor = library->FindClass(QEN_String("Actor"))) phy_actor->SetBase(actor);
  }
  library->RegisterClass(QEN_String("Sound3D"), 7, none);
  library->RegisterClass(QEN_String("Reference"), 6, none);
  library->RegisterClass(QEN_String("Process"), 8, none);
  done("Core classes");

  RegisterSlots(library, g_core_functions_second, kCoreFunctionsSecondCount);
  done("Core lists, media and routes");
  RegisterSlots(library, g_poly2d_functions, kPoly2DFunctionCount);
  RegisterConstants(library, kPoly2DConstants);
  done("Poly2D");
  RegisterSlots(library, g_core_functions_third, kCoreFunctionsThirdCount);
  done("Splines and shortest paths");
  RegisterConstants(library, kRouteDriveMachineOsConstants);
  if (debug_value) library->RegisterIntConstant(QEN_String("__DEBUG__"), debug_value);
  library->RegisterIntConstant(QEN_String("__MACHINE_PC__"), 1);
  library->RegisterIntConstant(QEN_String("__OS_WINDOWS__"), 1);
  done("Core constants");
}
