// The Kinematic family: a loaded kinematic's name, frame range, loop start
// and event table, and the play-mode constants the SceneObj methods take.
// The kinematic is shared: a change here reaches every actor playing it.
#include "api/core/native_args.h"
#include "api/core/native_registrars.h"
#include "scene3d/qen_kinematic.h"
#include "script/runtime/native_library.h"
#include "script/runtime/script_list_helpers.h"
#include "script/runtime/script_types.h"

namespace kinematic_natives {
namespace {

using Args = QEN_Array;
using Context = QEN_ScriptContext;
using Result = QEN_ScriptValue*;
using native_args::Int;
using native_args::ReturnInt;

// A null handle makes the native answer neutrally; any other handle that is
// no kinematic is reported.
QEN_Kinematic* KinematicAt(Args* a, Context* c) {
  return native_args::NullableObject<QEN_Kinematic>(a, 0, c, QEN_Kinematic::kTypeMask, "Kinematic");
}

Result Kinematic_GetName(Args* a, Context* c) {
  QEN_Kinematic* k = KinematicAt(a, c);
  return native_args::ReturnText(c, k ? k->name : QEN_String());
}
Result Kinematic_GetTimeStart(Args* a, Context* c) {
  QEN_Kinematic* k = KinematicAt(a, c);
  return ReturnInt(c, k ? static_cast<int32_t>(k->firstFrame) : 0);
}
Result Kinematic_GetTimeEnd(Args* a, Context* c) {
  QEN_Kinematic* k = KinematicAt(a, c);
  return ReturnInt(c, k ? static_cast<int32_t>(k->lastFrame) : 0);
}
Result Kinematic_GetNumEvents(Args* a, Context* c) {
  QEN_Kinematic* k = KinematicAt(a, c);
  return ReturnInt(c, k ? static_cast<int32_t>(k->events.size()) : 0);
}
// New records never fire until a script sets them; a negative count is 0.
// A count beyond what a kinematic holds is refused: 0, the table unchanged.
Result Kinematic_CreateEvents(Args* a, Context* c) {
  QEN_Kinematic* k = KinematicAt(a, c);
  return ReturnInt(c, !k || k->CreateEvents(Int(a, 1)) ? 1 : 0);
}
// Only the low 16 bits of the frame and the low 8 of the id are kept; an
// index outside the table changes nothing.
Result Kinematic_SetEvent(Args* a, Context* c) {
  if (QEN_Kinematic* k = KinematicAt(a, c)) k->SetEvent(Int(a, 1), Int(a, 2), Int(a, 3));
  return ReturnInt(c, 1);
}
// (id, frame); an index outside the table gives the empty list.
Result Kinematic_GetEvent(Args* a, Context* c) {
  QEN_Kinematic* k = KinematicAt(a, c);
  const QEN_KinEvent* e = k ? k->GetEvent(Int(a, 1)) : nullptr;
  if (!e) return native_args::ReturnEmptyList(c);
  QEN_ScriptList* list;
  Result v = native_args::ReturnList(c, &list);
  ScriptList_AddInt(e->id, list, c);
  ScriptList_AddInt(e->frame, list, c);
  return v;
}
// Stored unchecked: frames outside the keys are clamped where poses are
// interpolated.
Result Kinematic_SetLoopStart(Args* a, Context* c) {
  if (QEN_Kinematic* k = KinematicAt(a, c)) k->loopStart = static_cast<uint32_t>(Int(a, 1));
  return nullptr;
}
Result Kinematic_SetTimeStart(Args* a, Context* c) {
  if (QEN_Kinematic* k = KinematicAt(a, c)) k->firstFrame = static_cast<uint32_t>(Int(a, 1));
  return nullptr;
}
Result Kinematic_SetTimeEnd(Args* a, Context* c) {
  if (QEN_Kinematic* k = KinematicAt(a, c)) k->lastFrame = static_cast<uint32_t>(Int(a, 1));
  return nullptr;
}

constexpr int32_t V = TYPE_VOID, I = TYPE_INT, S = TYPE_STRING, L = TYPE_LIST;

const native_args::NativeRow kRows[] = {
    {"Kinematic_GetName", Kinematic_GetName, 1, 1, S},
    {"Kinematic_GetTimeStart", Kinematic_GetTimeStart, 1, 1, I},
    {"Kinematic_GetTimeEnd", Kinematic_GetTimeEnd, 1, 1, I},
    {"Kinematic_GetNumEvents", Kinematic_GetNumEvents, 1, 1, I},
    {"Kinematic_CreateEvents", Kinematic_CreateEvents, 2, 2, I},
    {"Kinematic_SetEvent", Kinematic_SetEvent, 4, 4, I},
    {"Kinematic_GetEvent", Kinematic_GetEvent, 2, 2, L},
    {"Kinematic_SetLoopStart", Kinematic_SetLoopStart, 2, 2, V},
    {"Kinematic_SetTimeStart", Kinematic_SetTimeStart, 2, 2, V},
    {"Kinematic_SetTimeEnd", Kinematic_SetTimeEnd, 2, 2, V},
};

const native_args::ConstantRow kPlayModes[] = {
    {"KINMODE_LOOP", 0},        {"KINMODE_ENDFIX", 1},        {"KINMODE_BEGINFIX", 2},
    {"KINMODE_FIX", 4},         {"KINMODE_USER", 3},          {"KINMODE_RESET", 0x10000},
    {"KINMODE_BLEND", 0x40000}, {"KINMODE_ONETIME", 0x80000}, {"KINMODE_PINGPONG", 5},
};

}  // namespace
}  // namespace kinematic_natives

void RegisterKinematicNatives(NativeLibrary* library) {
  using namespace kinematic_natives;
  native_args::RegisterRows(library, kRows);
  native_args::RegisterConstants(library, kPlayModes);
}
