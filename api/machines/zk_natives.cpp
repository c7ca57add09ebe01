// The machine natives and their 223 constants. A machine handle resolves
// through the handle table to a live machine only; anything else is reported
// and changes nothing.
#include "api/machines/zk_natives.h"

#include "api/core/native_args.h"
#include "api/core/native_registrars.h"
#include "events/event_manager.h"
#include "foundation/core/handle_table.h"
#include "machines/c64/c64.h"
#include "machines/cpc/cpc.h"
#include "machines/framework/zk_machine.h"
#include "machines/msx/board/msx_zki.h"
#include "machines/msx/msx.h"
#include "machines/zx/zx.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/script_host.h"
#include "script/runtime/script_types.h"

namespace zk_natives {
namespace {

MachineMaker machine_makers[std::size(kMachineFamilies)] = {};

struct ZKConstant {
  const char* name;
  int32_t value;
};

const ZKConstant kZKConstants[] = {
    {"ZK_EVENT_VDP_CHANGE_RESOLUTION", 0},
    {"ZK_EVENT_VDP_CHANGE_COLOR", 1},
    {"ZK_EVENT_VDP_CHANGE_BACK_COLOR", 2},
    {"ZK_EVENT_LED_CHANGE", 4},
    {"MSX_EVENT_MEM_CHANGE_ROM_BANK", 5},
    {"MSX_EVENT_MEM_CHANGE_RAM_BANK", 6},
    {"MSX_EVENT_MEM_CHANGE_PSLOT", 7},
    {"MSX_EVENT_MEM_CHANGE_SSLOT", 8},
    {"MSX_EVENT_ZKI_HARD_BUTTON", 9},
    {"ZK_ACTION_MOVE", 0},
    {"ZK_ACTION_DRAW", 1},
    {"ZK_ACTION_STOP", 2},
    {"ZK_ACTION_START", 3},
    {"ZK_ACTION_PAUSE", 4},
    {"ZK_ACTION_RESUME", 5},
    {"ZK_ACTION_RESET", 6},
    {"ZK_ACTION_HIDE", 7},
    {"ZK_ACTION_SHOW", 8},
    {"ZK_ACTION_PRESS_KEY", 9},
    {"ZK_ACTION_RELEASE_KEY", 10},
    {"ZK_ACTION_SET_EMULATION_SPEED", 11},
    {"ZK_ACTION_GET_EMULATION_SPEED", 12},
    {"ZK_ACTION_DEVICE_SET_REG", 13},
    {"ZK_ACTION_DEVICE_GET_REG", 14},
    {"ZK_ACTION_DEVICE_SET_PROP", 15},
    {"ZK_ACTION_DEVICE_GET_PROP", 16},
    {"ZK_ACTION_DEVICE_ADD", 17},
    {"ZK_ACTION_DEVICE_REMOVE", 18},
    {"ZK_ACTION_DEVICE_FIND", 19},
    {"ZK_ACTION_DEVICE_ENUM", 20},
    {"ZK_ACTION_CPU_POKE", 21},
    {"ZK_ACTION_CPU_PEEK", 22},
    {"ZK_ACTION_CPU_OUTP", 23},
    {"ZK_ACTION_CPU_INP", 24},
    {"ZK_ACTION_CPU_SET_REG", 25},
    {"ZK_ACTION_CPU_GET_REG", 26},
    {"ZK_ACTION_CPU_DASM", 27},
    {"ZK_ACTION_CPU_SET_DEBUG", 28},
    {"ZK_ACTION_CPU_GET_DEBUG", 29},
    {"ZK_ACTION_CPU_ADD_BREAKPOINT", 30},
    {"ZK_ACTION_CPU_REMOVE_BREAKPOINT", 31},
    {"ZK_ACTION_CPU_SET_BREAKPOINT_CALLBACK", 32},
    {"ZK_ACTION_CPU_SET_TRAP_CALLBACK", 33},
    {"ZK_ACTION_CPU_CALL", 34},
    {"ZK_ACTION_MIXER_SET_MUTE", 35},
    {"ZK_ACTION_MIXER_GET_MUTE", 36},
    {"ZK_ACTION_MIXER_GET_OUTPUT", 37},
    {"ZK_ACTION_MIXER_SET_VOLUME", 38},
    {"ZK_ACTION_MIXER_SET_PANNING", 39},
    {"ZK_ACTION_MIXER_LOCK", 40},
    {"ZK_ACTION_VIDEO_DEVICE_COUNT", 41},
    {"ZK_ACTION_VIDEO_NEXT_DEVICE", 42},
    {"ZK_ACTION_VIDEO_PREV_DEVICE", 43},
    {"ZK_ACTION_VIDEO_SET_DEVICE", 44},
    {"ZK_ACTION_VIDEO_GET_DEVICE", 45},
    {"ZK_ACTION_VIDEO_SET_ADJUST", 46},
    {"ZK_ACTION_VIDEO_GET_ADJUST", 47},
    {"ZK_ACTION_VIDEO_SET_ALIGN", 48},
    {"ZK_ACTION_VIDEO_GET_ALIGN", 49},
    {"ZK_ACTION_VIDEO_SET_FRAMERATE_MODE", 50},
    {"ZK_ACTION_VIDEO_GET_FRAMERATE_MODE", 51},
    {"ZK_ACTION_VIDEO_IMAGE_TEX", 52},
    {"ZK_ACTION_VIDEO_WIDTH", 53},
    {"ZK_ACTION_VIDEO_HEIGHT", 54},
    {"ZK_ACTION_VIDEO_SET_SHOW_ALL_DEVICES", 55},
    {"ZK_ACTION_VIDEO_GET_SHOW_ALL_DEVICES", 56},
    {"ZK_ACTION_PATH_SET", 57},
    {"ZK_ACTION_PATH_GET", 58},
    {"ZK_ACTION_PORTDEVICE_PLUG", 59},
    {"ZK_ACTION_PORTDEVICE_UNPLUG", 60},
    {"ZK_ACTION_PORTDEVICE_ISPLUGGED", 61},
    {"ZK_ACTION_CARTRIDGE_INSERT", 62},
    {"ZK_ACTION_CARTRIDGE_REMOVE", 63},
    {"ZK_ACTION_DISK_INSERT", 64},
    {"ZK_ACTION_DISK_REMOVE", 65},
    {"ZK_ACTION_TAPE_LOAD", 66},
    {"ZK_ACTION_TAPE_UNLOAD", 67},
    {"ZK_ACTION_TAPE_PLAY", 68},
    {"ZK_ACTION_TAPE_STOP", 69},
    {"ZK_ACTION_TAPE_REWIND", 70},
    {"ZK_ACTION_TAPE_ISPLAYING", 71},
    {"ZK_ACTION_LED_SET", 72},
    {"ZK_ACTION_LED_GET", 73},
    {"ZK_ACTION_STATE_SAVE", 74},
    {"ZK_ACTION_STATE_LOAD", 75},
    {"ZK_ACTION_RENDER_SETTINGS", 76},
    {"ZK_ACTION_MAPPER_ADD", 77},
    {"ZK_ACTION_MAPPER_FIND", 78},
    {"ZK_ACTION_MAPPER_PATCH", 79},
    {"ZK_ACTION_MAPPER_REMOVE", 80},
    {"MSX_ACTION_VDP_SET_PIXEL", 81},
    {"MSX_ACTION_VDP_GET_PIXEL", 82},
    {"MSX_ACTION_VDP_VPEEK", 83},
    {"MSX_ACTION_VDP_VPOKE", 84},
    {"MSX_ACTION_VDP_GET_PAL", 85},
    {"MSX_ACTION_VDP_SET_PAL", 86},
    {"MSX_ACTION_VDP_GET_FREG", 87},
    {"MSX_ACTION_VDP_SET_FREG", 88},
    {"MSX_ACTION_VDP_GET_SREG", 89},
    {"MSX_ACTION_VDP_GET_RESX", 90},
    {"MSX_ACTION_VDP_GET_RESY", 91},
    {"MSX_ACTION_VDP_SET_SCREEN_MODE", 92},
    {"MSX_ACTION_VDP_GET_SCREEN_MODE", 93},
    {"MSX_ACTION_VDP_GET_PNT_ADDR", 94},
    {"MSX_ACTION_VDP_GET_PGT_ADDR", 95},
    {"MSX_ACTION_VDP_GET_CT_ADDR", 96},
    {"MSX_ACTION_VDP_GET_SPGT_ADDR", 97},
    {"MSX_ACTION_VDP_GET_SAT_ADDR", 98},
    {"MSX_ACTION_VDP_GET_ADJUST_X", 99},
    {"MSX_ACTION_VDP_GET_ADJUST_Y", 100},
    {"MSX_ACTION_VDP_SET_ADJUST", 101},
    {"MSX_ACTION_VDP_SET_PAGE", 102},
    {"MSX_ACTION_VDP_GET_BG_TEX", 103},
    {"MSX_ACTION_VDP_GET_SPR_TEX", 104},
    {"MSX_ACTION_VDP_GET_SPGT_TEX", 105},
    {"MSX_ACTION_VDP_GET_PGT_TEX", 106},
    {"MSX_ACTION_VDP_UPDATE_SCREEN", 107},
    {"MSX_ACTION_VDP_LOCK_VRAM", 108},
    {"MSX_ACTION_VDP_UNLOCK_VRAM", 109},
    {"MSX_ACTION_VDP_SET_PROP", 110},
    {"MSX_ACTION_VDP_GET_PROP", 111},
    {"MSX_ACTION_GAMEREADER_INIT", 112},
    {"MSX_ACTION_GAMEREADER_EXIT", 113},
    {"MSX_ACTION_GAMEREADER_IS_SLOT_ENABLED", 114},
    {"MSX_ACTION_GAMEREADER_IS_CARTRIDGE_PLUGGED", 115},
    {"MSX_ACTION_GAMEREADER_READ_MEMORY", 116},
    {"MSX_ACTION_GAMEREADER_WRITE_MEMORY", 117},
    {"MSX_ACTION_GAMEREADER_READ_IO", 118},
    {"MSX_ACTION_GAMEREADER_WRITE_IO", 119},
    {"MSX_ACTION_GAMEREADER_POKE", 120},
    {"MSX_ACTION_GAMEREADER_PEEK", 121},
    {"MSX_ACTION_ZKI_INIT", 122},
    {"MSX_ACTION_ZKI_EXIT", 123},
    {"MSX_ACTION_ZKI_MOVE", 124},
    {"MSX_ACTION_ZKI_DRAW", 125},
    {"MSX_ACTION_ZKI_RESET", 126},
    {"MSX_ACTION_ZKI_IS_SLOT_ENABLED", 127},
    {"MSX_ACTION_ZKI_IS_CARTRIDGE_PLUGGED", 128},
    {"MSX_ACTION_ZKI_SET_CARTRIDGE_SLOT", 129},
    {"MSX_ACTION_ZKI_ENABLE_SLOT", 130},
    {"MSX_ACTION_ZKI_READ_MEMORY", 131},
    {"MSX_ACTION_ZKI_WRITE_MEMORY", 132},
    {"MSX_ACTION_ZKI_READ_IO", 133},
    {"MSX_ACTION_ZKI_WRITE_IO", 134},
    {"MSX_ACTION_ZKI_READ_PORT", 135},
    {"MSX_ACTION_ZKI_WRITE_PORT", 136},
    {"MSX_ACTION_ZKI_POKE", 137},
    {"MSX_ACTION_ZKI_PEEK", 138},
    {"MSX_ACTION_ZKI_READ_IOEXT", 140},
    {"MSX_ACTION_ZKI_WRITE_IOEXT", 141},
    {"MSX_ACTION_ZKI_SET_IOEXT_DIR", 142},
    {"MSX_ACTION_ZKI_SET_IOEXT_PU", 143},
    {"MSX_ACTION_ZKI_ADD_DRIVER", 144},
    {"MSX_ACTION_ZKI_REMOVE_DRIVER", 145},
    {"MSX_ACTION_ZKI_FIND_DRIVER", 146},
    {"MSX_ACTION_ZKI_AUDIO_CAPTURE_START", 147},
    {"MSX_ACTION_ZKI_AUDIO_CAPTURE_STOP", 148},
    {"MSX_ACTION_ZKI_AUDIO_CAPTURE_READ", 149},
    {"MSX_ACTION_ZKI_SET_SLOTID", 150},
    {"MSX_ACTION_ZKI_SET_PROPERTY", 151},
    {"MSX_ACTION_ZKI_GET_PROPERTY", 152},
    {"ZK_DEVICE_CATEGORY_AUDIO", 1},
    {"ZK_DEVICE_CATEGORY_VIDEO", 2},
    {"ZK_DEVICE_CATEGORY_HID", 4},
    {"Z80CPU_CB_TRAP", 0},
    {"Z80CPU_CB_BREAKPOINT", 1},
    {"Z80CPU_CB_DEBUG", 2},
    {"Z80CPU_CB_TIMER", 3},
    {"Z80CPU_BREAKPOINT_TYPE_PC_EQUAL", 0},
    {"Z80CPU_BREAKPOINT_TYPE_MEM_BYTE_EQUAL", 1},
    {"Z80CPU_BREAKPOINT_TYPE_MEM_BYTE_CHANGES", 2},
    {"Z80CPU_BREAKPOINT_TYPE_MEM_WORD_EQUAL", 3},
    {"Z80CPU_BREAKPOINT_TYPE_MEM_WORD_CHANGES", 4},
    {"Z80CPU_BREAKPOINT_TYPE_PORT_WRITE", 5},
    {"Z80CPU_BREAKPOINT_TYPE_PORT_READ", 6},
    {"Z80CPU_DEBUG", 0},
    {"Z80CPU_TIMER", 1},
    {"Z80CPU_SYSTIME", 2},
    {"Z80CPU_REG_AF_H", 3},
    {"Z80CPU_REG_AF_L", 4},
    {"Z80CPU_REG_AF_W", 5},
    {"Z80CPU_REG_BC_H", 6},
    {"Z80CPU_REG_BC_L", 7},
    {"Z80CPU_REG_BC_W", 8},
    {"Z80CPU_REG_DE_H", 9},
    {"Z80CPU_REG_DE_L", 10},
    {"Z80CPU_REG_DE_W", 11},
    {"Z80CPU_REG_HL_H", 12},
    {"Z80CPU_REG_HL_L", 13},
    {"Z80CPU_REG_HL_W", 14},
    {"Z80CPU_REG_IX_H", 15},
    {"Z80CPU_REG_IX_L", 16},
    {"Z80CPU_REG_IX_W", 17},
    {"Z80CPU_REG_IY_H", 18},
    {"Z80CPU_REG_IY_L", 19},
    {"Z80CPU_REG_IY_W", 20},
    {"Z80CPU_REG_PC_H", 21},
    {"Z80CPU_REG_PC_L", 22},
    {"Z80CPU_REG_PC_W", 23},
    {"Z80CPU_REG_SP_H", 24},
    {"Z80CPU_REG_SP_L", 25},
    {"Z80CPU_REG_SP_W", 26},
    {"Z80CPU_REG_AF1_H", 27},
    {"Z80CPU_REG_AF1_L", 28},
    {"Z80CPU_REG_AF1_W", 29},
    {"Z80CPU_REG_BC1_H", 30},
    {"Z80CPU_REG_BC1_L", 31},
    {"Z80CPU_REG_BC1_W", 32},
    {"Z80CPU_REG_DE1_H", 33},
    {"Z80CPU_REG_DE1_L", 34},
    {"Z80CPU_REG_DE1_W", 35},
    {"Z80CPU_REG_HL1_H", 36},
    {"Z80CPU_REG_HL1_L", 37},
    {"Z80CPU_REG_HL1_W", 38},
    {"Z80CPU_REG_SH_H", 39},
    {"Z80CPU_REG_SH_L", 40},
    {"Z80CPU_REG_SH_W", 41},
    {"Z80CPU_REG_I", 42},
    {"Z80CPU_REG_R", 43},
    {"Z80CPU_REG_R2", 44},
    {"Z80CPU_REG_IFF1", 45},
    {"Z80CPU_REG_IFF2", 46},
    {"Z80CPU_REG_IM", 47},
};

// The machine of argument i; null (after a report) for a handle that is not a live machine.
ZK_Machine* Machine(QEN_Array* arguments, int32_t i, QEN_ScriptContext* context) {
  auto* machine = static_cast<ZK_Machine*>(HandleLookup(native_args::Handle(arguments, i), ZK_Machine::kTypeMask));
  if (!machine) ReportScriptError(context, "ZK_Machine is Bad Pointer");
  return machine;
}

ZK_Machine* NewMSX() { return new MSX(); }
// The ZX and the CPC reach the interface board through the MSX's library.
ZK_Machine* NewZX() {
  MSX_ZKI_LinkMachines();
  return new ZX();
}
ZK_Machine* NewCPC() {
  MSX_ZKI_LinkMachines();
  return new CPC();
}
ZK_Machine* NewC64() { return new C64(); }

QEN_ScriptContext* Instance(QEN_Array* arguments, int32_t i) {
  QEN_ScriptValue* v = native_args::Value(arguments, i);
  return v ? v->GetPointerContext() : nullptr;
}

}  // namespace

bool SetMachineMaker(const char* family, MachineMaker maker) {
  for (size_t i = 0; i < std::size(kMachineFamilies); ++i) {
    if (TextCompareNoCase(family, kMachineFamilies[i]) != 0) continue;
    machine_makers[i] = maker;
    return true;
  }
  return false;
}

QEN_ScriptValue* ZK_New(QEN_Array* arguments, QEN_ScriptContext* context) {
  const QEN_String name = native_args::Text(arguments, 0);
  ZK_Machine* machine = nullptr;
  for (size_t i = 0; i < std::size(kMachineFamilies) && !machine; ++i)
    if (name.CompareNoCase(QEN_String(kMachineFamilies[i])) == 0 && machine_makers[i]) machine = machine_makers[i]();
  return native_args::ReturnHandle(context, machine ? machine->GetHandle() : 0);
}

QEN_ScriptValue* ZK_CreateMachine(QEN_Array* arguments, QEN_ScriptContext* context) {
  ZK_Machine* machine = Machine(arguments, 0, context);
  QEN_ScriptValue* model = native_args::Value(arguments, 1);
  bool built = false;
  if (machine && model) {
    ZK_Machine::CallScope scope(machine);
    if (model->GetType() == TYPE_POINTER) {
      built = machine->CreateMachine(model->GetPointerContext());
    } else if (model->GetType() == TYPE_STRING) {
      QEN_String text;
      model->GetString(text);
      built = machine->CreateMachine(text);
    } else {
      built = machine->CreateMachine(int32_t(model->GetUInt()));
    }
  }
  return native_args::ReturnBool(context, built);
}

QEN_ScriptValue* ZK_Delete(QEN_Array* arguments, QEN_ScriptContext* context) {
  if (native_args::Handle(arguments, 0) == 0) return nullptr;
  ZK_Machine::Delete(Machine(arguments, 0, context));
  return nullptr;
}

QEN_ScriptValue* ZK_DoAction(QEN_Array* arguments, QEN_ScriptContext* context) {
  // The report comes first: it may release the temporaries of the call.
  ZK_Machine* machine = Machine(arguments, 0, context);
  QEN_ScriptValue* result = NewScriptValueFor(context);
  if (!result || !machine) return result;
  QEN_ScriptValue* list_value = native_args::Value(arguments, 2);
  ZK_Machine::CallScope scope(machine);
  machine->DoAction(native_args::UInt(arguments, 1), list_value ? list_value->GetList() : nullptr, result);
  return result;
}

QEN_ScriptValue* ZK_AddEvent(QEN_Array* arguments, QEN_ScriptContext* context) {
  ZK_Machine* machine = Machine(arguments, 0, context);
  QEN_ScriptContext* instance = Instance(arguments, 2);
  const uint32_t event = native_args::UInt(arguments, 1);
  if (!machine || !instance || !machine->GetEvents() || event >= ZK_EVENT_COUNT) return nullptr;
  machine->GetEvents()->AddEvent(int32_t(event), instance, native_args::Text(arguments, 3));
  return nullptr;
}

QEN_ScriptValue* ZK_RemoveEvent(QEN_Array* arguments, QEN_ScriptContext* context) {
  ZK_Machine* machine = Machine(arguments, 0, context);
  QEN_ScriptContext* instance = Instance(arguments, 2);
  const uint32_t event = native_args::UInt(arguments, 1);
  if (!machine || !instance || !machine->GetEvents() || event >= ZK_EVENT_COUNT) return nullptr;
  machine->GetEvents()->RemoveEvent(int32_t(event), instance);
  return nullptr;
}

}  // namespace zk_natives

void RegisterZKNatives(NativeLibrary* library) {
  using native_args::Register;
  zk_natives::SetMachineMaker("MSX", zk_natives::NewMSX);
  zk_natives::SetMachineMaker("ZX", zk_natives::NewZX);
  zk_natives::SetMachineMaker("CPC", zk_natives::NewCPC);
  zk_natives::SetMachineMaker("C64", zk_natives::NewC64);
  Register(library, "ZK_New", zk_natives::ZK_New, 1, 1, TYPE_POINTER);
  Register(library, "ZK_CreateMachine", zk_natives::ZK_CreateMachine, 2, 2, TYPE_BOOL);
  Register(library, "ZK_Delete", zk_natives::ZK_Delete, 1, 1, TYPE_VOID);
  Register(library, "ZK_DoAction", zk_natives::ZK_DoAction, 2, 3, TYPE_VALUE);
  Register(library, "ZK_AddEvent", zk_natives::ZK_AddEvent, 4, 4, TYPE_VOID);
  Register(library, "ZK_RemoveEvent", zk_natives::ZK_RemoveEvent, 3, 3, TYPE_VOID);
  for (const zk_natives::ZKConstant& c : zk_natives::kZKConstants)
    library->RegisterIntConstant(QEN_String(c.name), c.value);
}
