// Virtual gamepads: scripts bind each control to up to three sources and read
// the folded bits and axes after a refresh. Pads are reached through the
// engine handle table; controls, slots, axes and modes are checked against
// the record's tables before any index.
#include "api/input/pad_natives.h"

#include <string>

#include "api/core/native_args.h"
#include "api/input/input_host.h"
#include "api/input/pad.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/script_host.h"

namespace {

using native_args::Int;

constexpr int32_t kPadControls = 32;  // six directions, then PAD_BUTTON_1..26
constexpr int32_t kPadDirections = 6;
// Bits of the directions UP, DOWN, LEFT, RIGHT, INSIDE, OUTSIDE.
constexpr uint32_t kPadDirectionBits[kPadDirections] = {4, 8, 1, 2, 0x10, 0x20};

// The pad of argument 0: null for the null handle, and after "Pad is Bad
// Pointer" for a handle that is not a live pad.
Pad* PadArg(QEN_Array* arguments, QEN_ScriptContext* context) {
  return native_args::NullableObject<Pad>(arguments, 0, context, Pad::kTypeMask, "Pad");
}

bool ValidControl(int32_t control) { return control >= 0 && control < kPadControls; }
bool ValidSlot(int32_t slot) { return slot >= 0 && slot < static_cast<int32_t>(kPadSets); }

uint32_t ControlBit(int32_t control) {
  return control < kPadDirections ? kPadDirectionBits[control] : 1u << control;
}

// The mode and value cells of a control in a slot.
int32_t* ModeCell(Pad& pad, int32_t control, int32_t slot) {
  return control < kPadDirections ? &pad.direction_modes[control][slot]
                                  : &pad.button_modes[slot][control - kPadDirections];
}
int32_t* ValueCell(Pad& pad, int32_t control, int32_t slot) {
  return control < kPadDirections ? &pad.direction_keys[control][slot]
                                  : &pad.button_keys[slot][control - kPadDirections];
}

// Positions X, Y, Z then offsets X, Y, Z.
float* AxisCell(Pad& pad, int32_t axis) {
  float* cells[6] = {&pad.x, &pad.y, &pad.z, &pad.step_x, &pad.step_y, &pad.step_z};
  return axis >= 0 && axis < 6 ? cells[axis] : nullptr;
}

QEN_ScriptValue* Input_NewPad(QEN_Array* arguments, QEN_ScriptContext* context) {
  InputHost* host = GetInputHost();
  Pad* pad = host ? host->NewPad(native_args::Text(arguments, 0), context) : nullptr;
  return native_args::ReturnHandle(context, pad ? HandleOf(pad) : 0);
}

QEN_ScriptValue* Input_DeletePad(QEN_Array* arguments, QEN_ScriptContext*) {
  // A handle that is not a live pad is not in the list: nothing happens.
  InputHost* host = GetInputHost();
  auto* pad = static_cast<Pad*>(HandleLookup(native_args::Handle(arguments, 0), Pad::kTypeMask));
  if (host && pad) host->DeletePad(pad);
  return nullptr;
}

QEN_ScriptValue* Input_RefreshPad(QEN_Array* arguments, QEN_ScriptContext* context) {
  InputHost* host = GetInputHost();
  if (Pad* pad = PadArg(arguments, context); pad && host) host->RefreshPad(pad);
  return nullptr;
}

QEN_ScriptValue* Input_GetPadInfo(QEN_Array* arguments, QEN_ScriptContext* context) {
  Pad empty;
  Pad* pad = PadArg(arguments, context);
  if (!pad) pad = &empty;
  QEN_ScriptList* list;
  QEN_ScriptValue* v = native_args::ReturnList(context, &list);
  ScriptList_AddInt(static_cast<int32_t>(pad->buttons), list, context);
  for (int32_t axis = 0; axis < 6; ++axis) ScriptList_AddFloat(*AxisCell(*pad, axis), list, context);
  return v;
}

QEN_ScriptValue* Input_SetPadInfo(QEN_Array* arguments, QEN_ScriptContext* context) {
  Pad* pad = PadArg(arguments, context);
  QEN_ScriptValue* given = native_args::Value(arguments, 1);
  QEN_ScriptList* list = given ? given->GetList() : nullptr;
  if (!pad || !list || list->GetCount() < 7) return nullptr;
  pad->buttons = list->GetUInt(0);
  for (int32_t axis = 0; axis < 6; ++axis) *AxisCell(*pad, axis) = list->GetFloat(static_cast<uint32_t>(axis + 1));
  return nullptr;
}

QEN_ScriptValue* Pad_SetButton(QEN_Array* arguments, QEN_ScriptContext* context) {
  Pad* pad = PadArg(arguments, context);
  const int32_t control = Int(arguments, 1), slot = Int(arguments, 2);
  if (!pad || !ValidControl(control) || !ValidSlot(slot)) return nullptr;
  *ModeCell(*pad, control, slot) = Int(arguments, 3);
  *ValueCell(*pad, control, slot) = Int(arguments, 4);
  return nullptr;
}

QEN_ScriptValue* Pad_GetButtonMode(QEN_Array* arguments, QEN_ScriptContext* context) {
  Pad* pad = PadArg(arguments, context);
  const int32_t control = Int(arguments, 1), slot = Int(arguments, 2);
  const bool valid = pad && ValidControl(control) && ValidSlot(slot);
  return native_args::ReturnInt(context, valid ? *ModeCell(*pad, control, slot) : 0);
}

QEN_ScriptValue* Pad_GetButtonValue(QEN_Array* arguments, QEN_ScriptContext* context) {
  Pad* pad = PadArg(arguments, context);
  const int32_t control = Int(arguments, 1), slot = Int(arguments, 2);
  const bool valid = pad && ValidControl(control) && ValidSlot(slot);
  return native_args::ReturnInt(context, valid ? *ValueCell(*pad, control, slot) : 0);
}

QEN_ScriptValue* Pad_IsButton(QEN_Array* arguments, QEN_ScriptContext* context) {
  Pad* pad = PadArg(arguments, context);
  const int32_t control = Int(arguments, 1);
  return native_args::ReturnBool(context, pad && ValidControl(control) && (pad->buttons & ControlBit(control)));
}

QEN_ScriptValue* Pad_PushButton(QEN_Array* arguments, QEN_ScriptContext* context) {
  Pad* pad = PadArg(arguments, context);
  const int32_t control = Int(arguments, 1);
  if (!pad) return native_args::ReturnInt(context, 0);
  if (ValidControl(control)) pad->buttons |= ControlBit(control);
  return native_args::ReturnInt(context, static_cast<int32_t>(pad->buttons));
}

QEN_ScriptValue* Pad_SetAxis(QEN_Array* arguments, QEN_ScriptContext* context) {
  Pad* pad = PadArg(arguments, context);
  const int32_t axis = Int(arguments, 1), slot = Int(arguments, 2);
  if (!pad || axis < 0 || axis > 2 || !ValidSlot(slot)) return nullptr;
  pad->axis_modes[axis][slot] = Int(arguments, 3);
  pad->axis_keys[axis][slot][0] = Int(arguments, 4);
  pad->axis_keys[axis][slot][1] = Int(arguments, 5);
  return nullptr;
}

QEN_ScriptValue* Pad_GetAxis(QEN_Array* arguments, QEN_ScriptContext* context) {
  Pad* pad = PadArg(arguments, context);
  float* cell = pad ? AxisCell(*pad, Int(arguments, 1)) : nullptr;
  return native_args::ReturnFloat(context, cell ? *cell : 0.0f);
}

QEN_ScriptValue* Pad_PushAxis(QEN_Array* arguments, QEN_ScriptContext* context) {
  Pad* pad = PadArg(arguments, context);
  if (float* cell = pad ? AxisCell(*pad, Int(arguments, 1)) : nullptr) *cell = native_args::Float(arguments, 2);
  return nullptr;
}

QEN_ScriptValue* Pad_SetJoyID(QEN_Array* arguments, QEN_ScriptContext* context) {
  Pad* pad = PadArg(arguments, context);
  const int32_t mode = Int(arguments, 1), joy = Int(arguments, 2);
  if (pad && mode >= 9 && mode <= 12 && joy >= 0 && joy < 16) pad->joystick_index[mode - 9] = joy;
  return nullptr;
}

struct PadNativeRow {
  const char* name;
  NativeCallback callback;
  int32_t args, type;
};

constexpr PadNativeRow kPadEntryNatives[] = {
    {"Input_NewPad", Input_NewPad, 1, TYPE_POINTER},
    {"Input_DeletePad", Input_DeletePad, 1, TYPE_VOID},
    {"Input_RefreshPad", Input_RefreshPad, 1, TYPE_VOID},
    {"Input_GetPadInfo", Input_GetPadInfo, 1, TYPE_LIST_VALUES},
    {"Input_SetPadInfo", Input_SetPadInfo, 2, TYPE_VOID},
};

constexpr PadNativeRow kPadNatives[] = {
    {"Pad_SetButton", Pad_SetButton, 5, TYPE_VOID},
    {"Pad_GetButtonMode", Pad_GetButtonMode, 3, TYPE_INT},
    {"Pad_GetButtonValue", Pad_GetButtonValue, 3, TYPE_INT},
    {"Pad_IsButton", Pad_IsButton, 2, TYPE_BOOL},
    {"Pad_PushButton", Pad_PushButton, 2, TYPE_INT},
    {"Pad_SetAxis", Pad_SetAxis, 6, TYPE_VOID},
    {"Pad_GetAxis", Pad_GetAxis, 2, TYPE_INT},
    {"Pad_PushAxis", Pad_PushAxis, 3, TYPE_VOID},
    {"Pad_SetJoyID", Pad_SetJoyID, 3, TYPE_VOID},
};

struct PadConstant {
  const char* name;
  int32_t value;
};

constexpr PadConstant kPadDirectionConstants[] = {
    {"PAD_BUTTON_UP", 0},   {"PAD_BUTTON_DOWN", 1},   {"PAD_BUTTON_LEFT", 2},
    {"PAD_BUTTON_RIGHT", 3}, {"PAD_BUTTON_INSIDE", 4}, {"PAD_BUTTON_OUTSIDE", 5},
};

constexpr PadConstant kPadAxisModeConstants[] = {
    {"PAD_AXIS_X", 0},         {"PAD_AXIS_Y", 1},         {"PAD_AXIS_Z", 2},
    {"PAD_AXIS_OFFX", 3},      {"PAD_AXIS_OFFY", 4},      {"PAD_AXIS_OFFZ", 5},
    {"PAD_MODE_KEYBOARD", 1},  {"PAD_MODE_MOUSE", 5},     {"PAD_MODE_JOYSTICK1", 9},
    {"PAD_MODE_JOYSTICK2", 10}, {"PAD_MODE_JOYSTICK3", 11}, {"PAD_MODE_JOYSTICK4", 12},
};

}  // namespace

namespace pad_natives {

void RegisterPadEntryNatives(NativeLibrary* library) {
  for (const PadNativeRow& row : kPadEntryNatives)
    native_args::Register(library, row.name, row.callback, row.args, row.args, row.type);
}

void RegisterPadNatives(NativeLibrary* library) {
  for (const PadNativeRow& row : kPadNatives)
    native_args::Register(library, row.name, row.callback, row.args, row.args, row.type);
}

void RegisterPadConstants(NativeLibrary* library) {
  for (const PadConstant& c : kPadDirectionConstants) library->RegisterIntConstant(QEN_String(c.name), c.value);
  for (int32_t n = 1; n <= static_cast<int32_t>(kPadButtons); ++n)
    library->RegisterIntConstant(QEN_String(("PAD_BUTTON_" + std::to_string(n)).c_str()), n + 5);
  for (const PadConstant& c : kPadAxisModeConstants) library->RegisterIntConstant(QEN_String(c.name), c.value);
}

}  // namespace pad_natives
