// The machine-independent actions scripts reach through one entry point:
// machine control, devices, the CPU, the mixer, video devices, media, LEDs,
// render settings and mappers. Handles given in arguments resolve only to
// live objects of this machine; anything else is refused with no result.
#include <cstddef>
#include <vector>

#include "foundation/containers/buffer.h"
#include "foundation/containers/qen_array.h"
#include "foundation/containers/qen_hash_table.h"
#include "foundation/core/handle_table.h"
#include "machines/framework/zk_audio_mixer.h"
#include "machines/framework/zk_cpu.h"
#include "machines/framework/zk_device.h"
#include "machines/framework/zk_machine.h"
#include "machines/framework/zk_machine_actions.h"
#include "machines/framework/zk_mapper.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_list_helpers.h"
#include "script/runtime/script_types.h"

namespace {

// Arguments past the end of the list, or without a list, read as neutral values.
class ActionArgs {
 public:
  explicit ActionArgs(QEN_ScriptList* list) : list_(list) {}
  uint32_t Count() const { return list_ ? list_->GetCount() : 0; }
  int32_t Int(uint32_t i) const { return list_ ? list_->GetInt(i) : 0; }
  uint32_t UInt(uint32_t i) const { return list_ ? list_->GetUInt(i) : 0; }
  float Float(uint32_t i) const { return list_ ? list_->GetFloat(i) : 0.0f; }
  bool Bool(uint32_t i) const { return list_ && list_->GetBool(i); }
  QEN_String Text(uint32_t i) const {
    QEN_String out;
    if (list_) list_->GetString(out, i);
    return out;
  }
  EngineHandle Handle(uint32_t i) const { return list_ ? list_->GetPointer(i) : 0; }
  QEN_ScriptContext* Context(uint32_t i) const { return list_ ? list_->GetPointerContext(i) : nullptr; }
  Buffer* Bytes(uint32_t i) const { return list_ ? list_->GetBuffer(i) : nullptr; }
  // A script dictionary passed by handle.
  QEN_HashTable* Table(uint32_t i) const {
    return static_cast<QEN_HashTable*>(HandleLookup(Handle(i), kScriptDictionaryTypeMask));
  }
  uint8_t Type(uint32_t i) const { return list_ ? list_->GetType(i) : 0; }
  QEN_ScriptValue* Value(uint32_t i) const { return list_ && i < list_->GetCount() ? list_->GetValue(i) : nullptr; }

 private:
  QEN_ScriptList* list_;
};

void SetHandle(QEN_ScriptValue* result, EngineHandle handle, const QEN_String& class_name = QEN_String()) {
  result->SetPointer(nullptr, handle, class_name);
}

}  // namespace

ZK_Device_Interface* ZK_Machine::ResolveDevice(EngineHandle handle) const {
  auto* device = static_cast<ZK_Device_Interface*>(HandleLookup(handle, ZK_Device_Interface::kTypeMask));
  return device && device->GetMachine() == this ? device : nullptr;
}

ZK_Mapper* ZK_Machine::ResolveMapper(EngineHandle handle) const {
  auto* mapper = static_cast<ZK_Mapper*>(HandleLookup(handle, ZK_Mapper::kTypeMask));
  for (ZK_Mapper* own : mappers_)
    if (own == mapper) return mapper;
  return nullptr;
}

void ZK_Machine::DoAction(uint32_t action, QEN_ScriptList* arguments, QEN_ScriptValue* result) {
  if (!result) return;
  const ActionArgs args(arguments);
  const int32_t video_count = int32_t(video_devices_.size());
  // The video device an index names (negative: the current one); null past the list.
  auto video_at = [&](int32_t index) -> ZK_VideoDevice_Interface* {
    if (index < 0) return current_video_;
    return index < video_count ? video_devices_[size_t(index)] : nullptr;
  };
  switch (action) {
    case ZK_ACTION_MOVE: Move(); break;
    case ZK_ACTION_DRAW: Draw(); break;
    case ZK_ACTION_STOP: Stop(); break;
    case ZK_ACTION_START: Start(); break;
    case ZK_ACTION_PAUSE: Pause(); break;
    case ZK_ACTION_RESUME: Resume(); break;
    case ZK_ACTION_RESET: Reset(); break;
    case ZK_ACTION_HIDE: Hide(); break;
    case ZK_ACTION_SHOW: Show(); break;
    case ZK_ACTION_PRESS_KEY: PressKey(args.Int(0)); break;
    case ZK_ACTION_RELEASE_KEY: ReleaseKey(args.Int(0)); break;
    case ZK_ACTION_SET_EMULATION_SPEED: frames_per_draw_ = args.UInt(0); break;
    case ZK_ACTION_GET_EMULATION_SPEED: result->SetInt(int32_t(frames_per_draw_)); break;

    case ZK_ACTION_DEVICE_SET_REG:
      if (ZK_Device_Interface* device = ResolveDevice(args.Handle(0))) device->WriteRegister(args.UInt(1), args.UInt(2));
      break;
    case ZK_ACTION_DEVICE_GET_REG:
      if (ZK_Device_Interface* device = ResolveDevice(args.Handle(0))) result->SetUInt(device->ReadRegister(args.UInt(1)));
      break;
    case ZK_ACTION_DEVICE_SET_PROP: {
      ZK_Device_Interface* device = ResolveDevice(args.Handle(0));
      QEN_ScriptValue* value = args.Value(2);
      if (device && value) device->SetProperty(device->GetPropertyId(args.Text(1)), value);
      break;
    }
    case ZK_ACTION_DEVICE_GET_PROP:
      if (ZK_Device_Interface* device = ResolveDevice(args.Handle(0)))
        device->GetProperty(device->GetPropertyId(args.Text(1)), result);
      break;
    case ZK_ACTION_DEVICE_ADD: {
      ZK_Device_Interface* device = ZK_AddDevice(this, args.Text(0), args.Text(1), args.Text(2));
      SetHandle(result, device ? device->GetHandle() : 0);
      break;
    }
    case ZK_ACTION_DEVICE_REMOVE: {
      const EngineHandle handle = args.Handle(0);
      if (handle == 0) {
        result->SetBool(0);
        break;
      }
      if (ZK_Device_Interface* device = ResolveDevice(handle)) {
        RemoveDevice(device);
        result->SetBool(1);
      }
      break;
    }
    case ZK_ACTION_DEVICE_FIND: {
      ZK_Device_Interface* device = FindDevice(args.Text(0));
      SetHandle(result, device ? device->GetHandle() : 0);
      break;
    }
    case ZK_ACTION_DEVICE_ENUM: {
      QEN_ScriptList* list = ScriptList_MakeValue(result);
      for (ZK_Device_Interface* device : devices_)
        ScriptList_AddPointer(nullptr, device->GetHandle(), list, result->GetContext());
      break;
    }

    case ZK_ACTION_CPU_POKE: cpu_->WriteMem(uint16_t(args.UInt(0)), uint8_t(args.UInt(1))); break;
    case ZK_ACTION_CPU_PEEK: result->SetUByte(cpu_->ReadMem(uint16_t(args.UInt(0)))); break;
    case ZK_ACTION_CPU_OUTP: cpu_->Out(uint16_t(args.UInt(0)), uint8_t(args.UInt(1))); break;
    case ZK_ACTION_CPU_INP: result->SetUByte(cpu_->In(uint16_t(args.UInt(0)))); break;
    case ZK_ACTION_CPU_SET_REG: cpu_->SetReg(args.Int(0), args.UInt(1)); break;
    case ZK_ACTION_CPU_GET_REG: result->SetUInt(cpu_->GetReg(args.Int(0))); break;
    case ZK_ACTION_CPU_DASM: {
      Buffer* bytes = args.Bytes(2);
      uint32_t address = args.UInt(0);
      // Without bytes of its own, -1 means the instruction at PC.
      if (!bytes && address == 0xFFFFFFFFu) address = cpu_->GetReg(Z80CPU_REG_PC_W);
      QEN_String text;
      const int length = cpu_->Disassemble(uint16_t(address), &text, args.Table(1), bytes);
      QEN_ScriptList* list = ScriptList_MakeValue(result);
      ScriptList_AddString(text, list, result->GetContext());
      ScriptList_AddInt(length, list, result->GetContext());
      break;
    }
    case ZK_ACTION_CPU_SET_DEBUG: cpu_->SetDebugMode(args.Int(0)); break;
    case ZK_ACTION_CPU_GET_DEBUG: result->SetInt(cpu_->GetDebugMode()); break;
    case ZK_ACTION_CPU_ADD_BREAKPOINT:
      // The snapshot needs an address and a length that are not negative.
      if (args.Int(1) >= 0 && args.Int(2) >= 0)
        cpu_->AddBreakpoint(args.Int(0), args.UInt(1), args.UInt(2), args.UInt(3));
      break;
    case ZK_ACTION_CPU_REMOVE_BREAKPOINT:
      if (args.Int(1) >= 0) cpu_->RemoveBreakpoint(args.Int(0), args.UInt(1));
      break;
    case ZK_ACTION_CPU_SET_BREAKPOINT_CALLBACK: cpu_->SetBreakpointCallback(args.Context(0), args.Text(1)); break;
    case ZK_ACTION_CPU_SET_TRAP_CALLBACK: cpu_->SetTrapCallback(args.Context(0), args.Text(1)); break;
    case ZK_ACTION_CPU_CALL: cpu_->Call(uint16_t(args.UInt(0))); break;

    case ZK_ACTION_MIXER_SET_MUTE:
      if (mixer_) mixer_->mute_ = args.Bool(0);
      break;
    case ZK_ACTION_MIXER_GET_MUTE: result->SetBool(mixer_ && mixer_->mute_ ? 1 : 0); break;
    case ZK_ACTION_MIXER_GET_OUTPUT: result->SetFloat(ZK_AudioMixer::output_level); break;
    case ZK_ACTION_MIXER_SET_VOLUME:
      if (mixer_) mixer_->SetStreamVolume(uint8_t(args.Int(0)));
      break;
    case ZK_ACTION_MIXER_SET_PANNING:
      if (mixer_) mixer_->SetStreamPan(uint8_t(args.Int(0)));
      break;
    case ZK_ACTION_MIXER_LOCK:
      // Any non-zero value holds the mixer; releasing it catches up once.
      if (!mixer_) break;
      mixer_->lock_ = args.Bool(0);
      if (!mixer_->lock_) mixer_->CatchUp();
      break;

    case ZK_ACTION_VIDEO_DEVICE_COUNT: result->SetUInt(uint32_t(video_count)); break;
    case ZK_ACTION_VIDEO_NEXT_DEVICE:
      SelectVideoDevice(current_video_index_ == video_count - 1 ? 0 : current_video_index_ + 1);
      break;
    case ZK_ACTION_VIDEO_PREV_DEVICE:
      SelectVideoDevice((current_video_index_ == 0 ? video_count : current_video_index_) - 1);
      break;
    case ZK_ACTION_VIDEO_SET_DEVICE:
      SelectVideoDevice(args.UInt(0) < uint32_t(video_count) ? int32_t(args.UInt(0)) : 0);
      break;
    case ZK_ACTION_VIDEO_GET_DEVICE: result->SetUInt(uint32_t(current_video_index_)); break;
    case ZK_ACTION_VIDEO_SET_ADJUST:
      if (current_video_) current_video_->adjust_ = args.Int(0);
      break;
    case ZK_ACTION_VIDEO_GET_ADJUST: result->SetInt(current_video_ ? current_video_->adjust_ : 3); break;
    case ZK_ACTION_VIDEO_SET_ALIGN:
      if (current_video_) current_video_->align_ = args.Int(0);
      break;
    case ZK_ACTION_VIDEO_GET_ALIGN: result->SetInt(current_video_ ? current_video_->align_ : 4); break;
    case ZK_ACTION_VIDEO_SET_FRAMERATE_MODE:
      for (ZK_VideoDevice_Interface* device : video_devices_) device->framerate_mode_ = args.Int(0);
      break;
    case ZK_ACTION_VIDEO_GET_FRAMERATE_MODE:
      result->SetInt(video_count > 0 ? video_devices_[0]->framerate_mode_ : 0);
      break;
    case ZK_ACTION_VIDEO_IMAGE_TEX:
      if (ZK_VideoDevice_Interface* device = video_at(args.Int(0))) {
        QEN_String class_name;
        QEN_Texture* texture = device->GetTexture(&class_name);
        SetHandle(result, texture ? HandleOf(texture) : 0, class_name);
      }
      break;
    case ZK_ACTION_VIDEO_WIDTH:
      if (ZK_VideoDevice_Interface* device = video_at(args.Int(0))) result->SetUInt(device->GetWidth());
      break;
    case ZK_ACTION_VIDEO_HEIGHT:
      if (ZK_VideoDevice_Interface* device = video_at(args.Int(0))) result->SetUInt(device->GetHeight());
      break;
    case ZK_ACTION_VIDEO_SET_SHOW_ALL_DEVICES: SetShowAllVideoDevices(args.Bool(0)); break;
    case ZK_ACTION_VIDEO_GET_SHOW_ALL_DEVICES: result->SetBool(show_all_ ? 1 : 0); break;

    case ZK_ACTION_PATH_SET: SetPath(args.Text(0), args.Text(1)); break;
    case ZK_ACTION_PATH_GET: result->SetString(GetPath(args.Text(0))); break;
    case ZK_ACTION_PORTDEVICE_PLUG: result->SetBool(PlugPortDevice(args.UInt(0), args.Text(1)) ? 1 : 0); break;
    case ZK_ACTION_PORTDEVICE_UNPLUG: result->SetBool(UnplugPortDevice(args.UInt(0)) ? 1 : 0); break;
    case ZK_ACTION_PORTDEVICE_ISPLUGGED: result->SetString(GetPortDeviceName(args.UInt(0))); break;
    case ZK_ACTION_CARTRIDGE_INSERT: {
      const int32_t slot = args.Int(0);
      const QEN_String mapper_name = args.Text(2);
      ZK_Mapper* mapper = nullptr;
      if (args.Type(1) == TYPE_STRING) {
        mapper = InsertCartridge(slot, args.Text(1), mapper_name);
      } else if (Buffer* bytes = args.Bytes(1)) {
        mapper = InsertCartridge(slot, bytes, mapper_name);
      } else {
        QEN_Array pages(8, 8);
        mapper = InsertCartridge(slot, &pages, mapper_name);
      }
      result->SetBool(mapper ? 1 : 0);
      break;
    }
    case ZK_ACTION_CARTRIDGE_REMOVE: result->SetBool(RemoveCartridge(args.Int(0)) ? 1 : 0); break;
    case ZK_ACTION_DISK_INSERT: {
      bool done = args.Type(1) == TYPE_STRING ? InsertDisk(args.Int(0), args.Text(1), args.Bool(2))
                                              : InsertDisk(args.Int(0), args.Bytes(1), args.Bool(2));
      result->SetBool(done ? 1 : 0);
      break;
    }
    case ZK_ACTION_DISK_REMOVE: result->SetBool(RemoveDisk(args.Int(0)) ? 1 : 0); break;
    case ZK_ACTION_TAPE_LOAD: result->SetBool(LoadTape(args.Text(0), args.Int(1)) ? 1 : 0); break;
    case ZK_ACTION_TAPE_UNLOAD: result->SetBool(UnloadTape() ? 1 : 0); break;
    case ZK_ACTION_TAPE_PLAY: result->SetBool(PlayTape() ? 1 : 0); break;
    case ZK_ACTION_TAPE_STOP: result->SetBool(StopTape() ? 1 : 0); break;
    case ZK_ACTION_TAPE_REWIND: result->SetBool(RewindTape() ? 1 : 0); break;
    case ZK_ACTION_TAPE_ISPLAYING: result->SetBool(IsTapePlaying() ? 1 : 0); break;
    case ZK_ACTION_LED_SET: SetLed(args.UInt(0), args.Bool(1)); break;
    case ZK_ACTION_LED_GET: result->SetBool(GetLed(args.UInt(0)) ? 1 : 0); break;
    case ZK_ACTION_STATE_SAVE: result->SetBool(SaveState(args.Text(0)) ? 1 : 0); break;
    case ZK_ACTION_STATE_LOAD: result->SetBool(LoadState(args.Text(0)) ? 1 : 0); break;

    case ZK_ACTION_RENDER_SETTINGS:
      render_width_ = args.Float(0);
      render_height_ = args.Float(1);
      render_x_ = args.Float(2);
      render_y_ = args.Float(3);
      render_scale_x_ = args.Float(4);
      render_scale_y_ = args.Float(5);
      break;
    case ZK_ACTION_MAPPER_ADD: {
      ZK_Mapper* mapper = AddMapper(args.Text(0), uint8_t(args.UInt(1)), uint8_t(args.UInt(2)), args.UInt(3),
                                    args.Text(4), args.UInt(5), args.Text(6));
      SetHandle(result, mapper ? mapper->GetHandle() : 0);
      break;
    }
    case ZK_ACTION_MAPPER_FIND: {
      ZK_Mapper* mapper = FindMapper(args.Text(0), uint8_t(args.UInt(1)), uint8_t(args.UInt(2)), args.UInt(3));
      SetHandle(result, mapper ? mapper->GetHandle() : 0);
      break;
    }
    case ZK_ACTION_MAPPER_PATCH:
      if (ZK_Mapper* mapper = ResolveMapper(args.Handle(0))) mapper->ApplyPatch(args.Text(1));
      break;
    case ZK_ACTION_MAPPER_REMOVE:
      if (ZK_Mapper* mapper = ResolveMapper(args.Handle(0))) RemoveMapper(mapper);
      break;
    default: break;  // codes no machine handles leave the result empty
  }
}
