// The MSX's own actions (video chip, cartridge reader, interface board), the
// host keyboard, and the cartridge, disk and tape media.
#include "machines/msx/msx_actions.h"

#include <cstdint>

#include "foundation/containers/buffer.h"
#include "foundation/containers/qen_array.h"
#include "foundation/core/handle_table.h"
#include "foundation/core/log.h"
#include "foundation/files/file_path.h"
#include "machines/chips/vdp/msx_vdp.h"
#include "machines/framework/disk/msx_disk_manager.h"
#include "machines/framework/tape/tape_signal.h"
#include "machines/framework/tape/zx_tape.h"
#include "machines/framework/zk_dac.h"
#include "machines/framework/zk_mapper.h"
#include "machines/framework/zk_rom_pages.h"
#include "machines/msx/board/msx_zki.h"
#include "machines/msx/devices/msx_ppi.h"
#include "machines/msx/devices/msx_usb_reader.h"
#include "machines/msx/memory/msx_memory.h"
#include "machines/msx/msx.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_value.h"

namespace {

// Missing arguments read as 0, empty text or null.
class MsxActionArgs {
 public:
  explicit MsxActionArgs(QEN_ScriptList* list) : list_(list) {}
  uint32_t Count() const { return list_ ? list_->GetCount() : 0; }
  int32_t Int(uint32_t i) const { return list_ ? list_->GetInt(i) : 0; }
  uint32_t UInt(uint32_t i) const { return list_ ? list_->GetUInt(i) : 0; }
  QEN_String Text(uint32_t i) const {
    QEN_String out;
    if (list_) list_->GetString(out, i);
    return out;
  }
  QEN_ScriptValue* Value(uint32_t i) const { return list_ && i < list_->GetCount() ? list_->GetValue(i) : nullptr; }
  Buffer* Bytes(uint32_t i) const { return list_ ? list_->GetBuffer(i) : nullptr; }

 private:
  QEN_ScriptList* list_;
};

// Textures reach scripts by their engine handle.
void SetTexture(QEN_ScriptValue* result, QEN_Texture* texture) {
  result->SetPointer(nullptr, texture ? HandleOf(texture) : 0, QEN_String());
}

// The bytes [offset, offset + length) of a script buffer, or null when the
// range does not lie inside it.
uint8_t* BufferRange(Buffer* buffer, uint32_t offset, uint32_t length) {
  if (!buffer || uint64_t(offset) + length > buffer->GetSize()) return nullptr;
  return buffer->GetData() + offset;
}

// Capture drivers reach scripts by their engine handle.
void SetDriver(QEN_ScriptValue* result, MSX_ZKI_CaptureDriver* driver) {
  result->SetPointer(nullptr, driver ? driver->GetHandle() : 0, QEN_String());
}

MSX_ZKI_CaptureDriver* DriverOf(QEN_ScriptValue* value) {
  if (!value) return nullptr;
  return static_cast<MSX_ZKI_CaptureDriver*>(HandleLookup(value->GetPointerHandle(), MSX_ZKI_CaptureDriver::kTypeMask));
}

}  // namespace

void MSX::DoAction(uint32_t action, QEN_ScriptList* arguments, QEN_ScriptValue* result) {
  if (!result) return;
  if (action < MSX_ACTION_FIRST || action > MSX_ACTION_LAST) {
    ZK_Machine::DoAction(action, arguments, result);
    return;
  }
  const MsxActionArgs args(arguments);
  if (action <= MSX_ACTION_VDP_GET_PROP) {
    DoVideoAction(action, arguments, result);
    return;
  }
  switch (action) {
    // ---- Cartridge reader: without one every action answers its default.
    case MSX_ACTION_GAMEREADER_INIT:
      if (!reader_) reader_ = ZK_AddDevice(this, "GAMEREADER", "", "");
      result->SetBool(reader_ ? 1 : 0);
      break;
    case MSX_ACTION_GAMEREADER_EXIT:
      if (reader_) RemoveDevice(reader_);
      reader_ = nullptr;
      break;
    case MSX_ACTION_GAMEREADER_IS_SLOT_ENABLED:
      result->SetUInt(reader_ && MSX_GameReader::IsSlotEnabled(uint8_t(args.UInt(0))) ? 1 : 0);
      break;
    case MSX_ACTION_GAMEREADER_IS_CARTRIDGE_PLUGGED:
      result->SetBool(reader_ && MSX_GameReader::IsCartridgePlugged(uint8_t(args.UInt(0))) ? 1 : 0);
      break;
    case MSX_ACTION_GAMEREADER_READ_MEMORY:
    case MSX_ACTION_GAMEREADER_WRITE_MEMORY: {
      const uint8_t slot = uint8_t(args.UInt(0));
      const uint16_t address = uint16_t(args.UInt(1));
      const uint32_t offset = args.UInt(3), length = args.UInt(4);
      Buffer* buffer = args.Bytes(2);
      bool done = false;
      if (reader_ && BufferRange(buffer, offset, length)) {
        done = action == MSX_ACTION_GAMEREADER_READ_MEMORY
                   ? MSX_GameReader::ReadMemory(slot, address, buffer->GetData(), offset, length)
                   : MSX_GameReader::WriteMemory(slot, address, buffer->GetData(), offset, length);
      }
      result->SetBool(done ? 1 : 0);
      break;
    }
    case MSX_ACTION_GAMEREADER_POKE:
      if (auto* reader = dynamic_cast<MSX_GameReader*>(reader_))
        reader->Write(uint16_t(args.UInt(0)), uint8_t(args.UInt(1)));
      break;
    case MSX_ACTION_GAMEREADER_PEEK: {
      auto* reader = dynamic_cast<MSX_GameReader*>(reader_);
      result->SetUByte(uint8_t(reader ? reader->Read(uint16_t(args.UInt(0))) : 0xFF));
      break;
    }
    case MSX_ACTION_GAMEREADER_READ_IO:
    case MSX_ACTION_GAMEREADER_WRITE_IO: ZK_Machine::DoAction(action, arguments, result); break;

    // ---- Interface board
    case MSX_ACTION_ZKI_INIT:
      if (!board_) board_ = ZK_AddDevice(this, "ZKI", "", "");
      result->SetBool(board_ ? 1 : 0);
      break;
    case MSX_ACTION_ZKI_EXIT:
      if (board_) RemoveDevice(board_);
      board_ = nullptr;
      break;
    case MSX_ACTION_ZKI_AUDIO_CAPTURE_READ:
      // No capture source delivers samples: nothing was read.
      result->SetUInt(0);
      break;
    default: DoBoardAction(action, arguments, result); break;
  }
}

// The board's own operations; without a board they answer their defaults.
void MSX::DoBoardAction(uint32_t action, QEN_ScriptList* arguments, QEN_ScriptValue* result) {
  const MsxActionArgs args(arguments);
  auto* board = dynamic_cast<MSX_ZKI*>(board_);
  switch (action) {
    case MSX_ACTION_ZKI_IS_SLOT_ENABLED: result->SetUInt(board ? MSX_ZKI::GetPageSlot(args.UInt(0)) : 0); break;
    case MSX_ACTION_ZKI_IS_CARTRIDGE_PLUGGED:
      result->SetBool(board && board->IsCartridgePlugged(args.UInt(0)) ? 1 : 0);
      break;
    case MSX_ACTION_ZKI_SET_CARTRIDGE_SLOT:
      if (args.UInt(0) >= 4)
        Log("SETCARTRIDGESLOT:%d ERROR", int(args.Int(0)));
      else if (board)
        board->SetCartridgeSlot(args.UInt(0), args.Int(1), args.Int(2));
      break;
    case MSX_ACTION_ZKI_ENABLE_SLOT:
      if (board) board->SetPageSlot(args.UInt(0), args.UInt(1), true);
      break;
    case MSX_ACTION_ZKI_READ_MEMORY:
    case MSX_ACTION_ZKI_WRITE_MEMORY: {
      uint8_t* bytes = BufferRange(args.Bytes(2), args.UInt(3), args.UInt(4));
      bool done = false;
      if (board && bytes) {
        done = action == MSX_ACTION_ZKI_READ_MEMORY
                   ? board->ReadBlock(args.UInt(0), uint16_t(args.UInt(1)), bytes, args.UInt(4))
                   : board->WriteBlock(args.UInt(0), uint16_t(args.UInt(1)), bytes, args.UInt(4));
      }
      result->SetBool(done ? 1 : 0);
      break;
    }
    case MSX_ACTION_ZKI_READ_IO: result->SetUByte(board_ ? board_->ReadIO(uint16_t(args.UInt(0))) : 0); break;
    case MSX_ACTION_ZKI_WRITE_IO:
      if (board_) board_->WriteIO(uint16_t(args.UInt(0)), uint8_t(args.UInt(1)));
      break;
    case MSX_ACTION_ZKI_READ_PORT: result->SetUByte(board ? board->ReadJoystickPort(args.UInt(0) & 0xFF) : 0x3F); break;
    case MSX_ACTION_ZKI_WRITE_PORT:
      if (board && MSX_ZKI::IsI2CReady()) board->WriteJoystickPort(args.UInt(0) & 0xFF, uint8_t(args.UInt(1)));
      break;
    case MSX_ACTION_ZKI_POKE:
      if (board) board->Poke(uint16_t(args.UInt(0)), uint8_t(args.UInt(1)));
      break;
    case MSX_ACTION_ZKI_PEEK: result->SetUByte(board ? board->Peek(uint16_t(args.UInt(0))) : 0xFF); break;
    case MSX_ACTION_ZKI_READ_IOEXT: result->SetUInt(board ? board->ReadIOExt() : 0); break;
    case MSX_ACTION_ZKI_WRITE_IOEXT:
      if (board) board->WriteIOExt(args.UInt(0));
      break;
    case MSX_ACTION_ZKI_SET_IOEXT_DIR:
      if (board) board->SetIOExtDirection(args.UInt(0));
      break;
    case MSX_ACTION_ZKI_SET_IOEXT_PU:
      if (board) board->SetIOExtPullUp(args.UInt(0));
      break;
    case MSX_ACTION_ZKI_ADD_DRIVER:
      SetDriver(result, board ? board->AddDriver(args.Text(0)) : nullptr);
      break;
    case MSX_ACTION_ZKI_FIND_DRIVER:
      SetDriver(result, board ? board->FindDriver(args.Text(0)) : nullptr);
      break;
    case MSX_ACTION_ZKI_REMOVE_DRIVER:
      result->SetBool(board && board->RemoveDriver(DriverOf(args.Value(0))) ? 1 : 0);
      break;
    case MSX_ACTION_ZKI_DRAW:
      if (board) board->DrawOverlay();
      break;
    case MSX_ACTION_ZKI_RESET:
      if (board_) board_->Reset();
      break;
    case MSX_ACTION_ZKI_SET_PROPERTY: {
      QEN_ScriptValue* value = args.Value(1);
      if (board_ && value) board_->SetProperty(board_->GetPropertyId(args.Text(0)), value);
      break;
    }
    case MSX_ACTION_ZKI_GET_PROPERTY:
      if (board_) board_->GetProperty(board_->GetPropertyId(args.Text(0)), result);
      break;
    default: break;
  }
}

void MSX::DoVideoAction(uint32_t action, QEN_ScriptList* arguments, QEN_ScriptValue* result) {
  auto* vdp = dynamic_cast<MSX_VDP*>(video_);
  if (!vdp) return;
  const MsxActionArgs args(arguments);
  switch (action) {
    case MSX_ACTION_VDP_SET_PIXEL: vdp->SetPixel(args.UInt(0), args.UInt(1), args.UInt(2)); break;
    case MSX_ACTION_VDP_GET_PIXEL: result->SetUInt(vdp->GetPixel(args.UInt(0), args.UInt(1))); break;
    case MSX_ACTION_VDP_VPEEK: result->SetUInt(vdp->VPeek(args.UInt(0))); break;
    case MSX_ACTION_VDP_VPOKE: vdp->VPoke(args.UInt(0), uint8_t(args.UInt(1))); break;
    case MSX_ACTION_VDP_GET_PAL: result->SetUInt(vdp->GetPaletteEntry(args.UInt(0))); break;
    case MSX_ACTION_VDP_SET_PAL: vdp->SetPaletteFromScript(args.UInt(0), args.UInt(1)); break;
    case MSX_ACTION_VDP_GET_FREG: result->SetUInt(vdp->ReadRegisterFile(args.UInt(0) & 0xFF)); break;
    case MSX_ACTION_VDP_SET_FREG: vdp->SetRegister(uint8_t(args.UInt(0)), uint8_t(args.UInt(1))); break;
    case MSX_ACTION_VDP_GET_SREG: result->SetUInt(vdp->ReadStatusRegister(uint8_t(args.UInt(0)))); break;
    case MSX_ACTION_VDP_GET_RESX: result->SetUInt(vdp->GetWidth()); break;
    case MSX_ACTION_VDP_GET_RESY: result->SetUInt(vdp->GetHeight()); break;
    case MSX_ACTION_VDP_SET_SCREEN_MODE: vdp->SetScreenMode(args.UInt(0)); break;
    case MSX_ACTION_VDP_GET_SCREEN_MODE: result->SetUInt(uint32_t(vdp->GetModeIndex())); break;
    case MSX_ACTION_VDP_GET_PNT_ADDR: result->SetUInt(vdp->GetNameTable()); break;
    case MSX_ACTION_VDP_GET_PGT_ADDR: result->SetUInt(vdp->GetPatternTable()); break;
    case MSX_ACTION_VDP_GET_CT_ADDR: result->SetUInt(vdp->GetColourTable()); break;
    case MSX_ACTION_VDP_GET_SPGT_ADDR: result->SetUInt(vdp->GetSpritePatternTable()); break;
    case MSX_ACTION_VDP_GET_SAT_ADDR: result->SetUInt(vdp->GetSpriteAttributeTable()); break;
    case MSX_ACTION_VDP_GET_ADJUST_X: result->SetInt(vdp->GetHorizontalAdjust()); break;
    case MSX_ACTION_VDP_GET_ADJUST_Y: result->SetInt(vdp->GetVerticalAdjust()); break;
    case MSX_ACTION_VDP_SET_ADJUST: {
      const int32_t x = args.Int(0), y = args.Int(1);
      vdp->SetRegister(18, uint8_t(((8 - x) & 15) | (((8 - y) & 15) << 4)));
      break;
    }
    case MSX_ACTION_VDP_SET_PAGE: vdp->SetPages(args.Int(0), args.Int(1)); break;
    case MSX_ACTION_VDP_GET_BG_TEX: SetTexture(result, vdp->GetBackgroundTexture()); break;
    case MSX_ACTION_VDP_GET_SPGT_TEX: SetTexture(result, vdp->GetSpritePatternTexture()); break;
    case MSX_ACTION_VDP_GET_PGT_TEX: SetTexture(result, vdp->GetPatternTexture()); break;
    case MSX_ACTION_VDP_UPDATE_SCREEN: vdp->UpdateScreen(args.UInt(0)); break;
    case MSX_ACTION_VDP_LOCK_VRAM: result->SetPointer(nullptr, vdp->GetVram().GetHandle(), QEN_String()); break;
    case MSX_ACTION_VDP_SET_PROP: {
      QEN_ScriptValue* value = args.Value(1);
      if (value) vdp->SetProperty(vdp->GetPropertyId(args.Text(0)), value);
      break;
    }
    case MSX_ACTION_VDP_GET_PROP: vdp->GetProperty(vdp->GetPropertyId(args.Text(0)), result); break;
    case MSX_ACTION_VDP_GET_SPR_TEX: ZK_Machine::DoAction(action, arguments, result); break;
    default: break;  // unlocking the VRAM does nothing
  }
}

// ---- Keyboard ----

void MSX::PressKey(int32_t key) {
  if (ppi_) ppi_->PressKey(uint8_t(key & 0xFF));
}

void MSX::ReleaseKey(int32_t key) {
  if (ppi_) ppi_->ReleaseKey(uint8_t(key & 0xFF));
}

// ---- Cartridges ----

ZK_Mapper* MSX::InsertCartridge(int32_t slot, QEN_Array* pages, const QEN_String& mapper_name) {
  Reset();
  if (slot < 0 || slot > 3) {
    Log("Slot error <%d>", int(slot));
    return nullptr;
  }
  const QEN_String name = mapper_name.IsEmpty() ? QEN_String("GENERIC") : mapper_name;
  ZK_Mapper* mapper = CreateMapper(name, pages);
  if (!mapper) {
    Log("Mapper error!");
    return nullptr;
  }
  mapper->SetName(name);
  mappers_.push_back(mapper);
  // The old cartridge's mapper forgets itself (and its slot) as it goes.
  if (ZK_Mapper* previous = cartridge_mappers_[slot]) RemoveMapper(previous);
  cartridge_mappers_[slot] = mapper;
  if (cartridge_primary_[slot] >= 0) {
    mapper->SetSlot(uint8_t(cartridge_primary_[slot]), uint8_t(cartridge_secondary_[slot]), 0);
    if (memory_) memory_->RefreshAll();
  }
  return mapper;
}

ZK_Mapper* MSX::InsertCartridge(int32_t slot, Buffer* data, const QEN_String& mapper_name) {
  Log("Insert Cartridge Slot:%d Buffer:%x Mapper:%s", int(slot), data ? unsigned(data->GetHandle()) : 0u,
      mapper_name.CStr());
  QEN_Array pages(8, 8);
  if (!data || !ZK_LoadPagesFromBuffer(data, &pages)) {
    ZK_FreePages(&pages);
    return nullptr;
  }
  ZK_Mapper* mapper = InsertCartridge(slot, &pages, mapper_name);
  ZK_FreePages(&pages);  // what no mapper took
  return mapper;
}

ZK_Mapper* MSX::InsertCartridge(int32_t slot, const QEN_String& file, const QEN_String& mapper_name) {
  Log("Insert Cartridge Slot:%d Name:%s Mapper:%s", int(slot), file.CStr(), mapper_name.CStr());
  QEN_Array pages(8, 8);
  // The name is used as given: cartridges are not under the ROM path.
  if (!file.IsEmpty() && !ZK_LoadPagesFromFile(file, &pages)) {
    ZK_FreePages(&pages);
    return nullptr;
  }
  ZK_Mapper* mapper = InsertCartridge(slot, &pages, mapper_name);
  ZK_FreePages(&pages);
  return mapper;
}

void MSX::ForgetMapper(ZK_Mapper* mapper) {
  if (!mapper) return;
  if (mapper == ram_mapper_) {
    ram_mapper_ = nullptr;
    ram_size_ = 0;
  }
  for (ZK_Mapper*& cartridge : cartridge_mappers_)
    if (cartridge == mapper) cartridge = nullptr;
}

// ---- Disks ----

bool MSX::InsertDisk(int32_t drive, Buffer* data, bool read_only) {
  return disk_manager_->InsertDiskBuffer(drive, data, read_only ? 1 : 0);
}

bool MSX::InsertDisk(int32_t drive, const QEN_String& file, bool read_only) {
  return disk_manager_->InsertDiskFile(drive, file.CStr(), read_only ? 1 : 0);
}

bool MSX::RemoveDisk(int32_t drive) { return disk_manager_->RemoveDisk(drive) == 0; }

// ---- Tape ----

bool MSX::LoadTape(const QEN_String& file, int32_t) {
  const FilePath path(file);
  if (path.GetName().CompareNoCase("MIC") == 0) {
    if (!tape_->HasSignal()) tape_->AttachSignal(new TapeSignal());
    return true;
  }
  const QEN_String extension = path.GetExtension();
  if (extension.CompareNoCase(".tap") == 0 || extension.CompareNoCase(".tsx") == 0) {
    const int result = tape_->Load(file) ? 1 : 0;
    Log("LoadTape %s - RET:%d", file.CStr(), result);
    return result != 0;
  }
  if (extension.CompareNoCase(".wav") == 0) return tape_->LoadWAV(file) == 0;
  if (extension.CompareNoCase(".cas") == 0) return tape_->LoadCAS(file) == 0;
  return false;
}

bool MSX::UnloadTape() {
  tape_->Unload();
  return true;
}

bool MSX::PlayTape() {
  tape_->Play();
  return true;
}

bool MSX::StopTape() {
  tape_->Stop();
  return true;
}

bool MSX::RewindTape() {
  tape_->Rewind();
  return true;
}

bool MSX::IsTapePlaying() { return tape_->IsPlaying(); }

void MSX::SetLed(uint32_t led, bool on) {
  // The board's LED byte follows the machine's LEDs; caps lock reads LED 5 back.
  if (MSX_ZKI::Find(this) && MSX_ZKI::SetLed(led, on) && led % 32 == 5) MSX_ZKI::SetCapsLedFlag(on);
  ZK_Machine::SetLed(led, on);
}

void MSX::SetTapeLevel(uint8_t level) { tape_dac_->WriteSample(uint8_t((256 - level) % 256)); }
