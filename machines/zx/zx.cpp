// The ZX Spectrum 128: construction, building, reset, memory map, keys and media.
#include "machines/zx/zx.h"

#include <cstring>

#include "foundation/containers/qen_array.h"
#include "foundation/core/log.h"
#include "machines/framework/tape/zx_tape.h"
#include "machines/framework/zk_board_link.h"
#include "machines/framework/zk_audio_mixer.h"
#include "machines/framework/zk_dac.h"
#include "machines/framework/zk_rom_pages.h"
#include "machines/zx/zx_ay8910.h"
#include "machines/zx/zx_cartridge.h"
#include "machines/zx/zx_cpu.h"
#include "machines/zx/zx_interface1.h"
#include "machines/zx/zx_ula.h"

namespace {

// The name ends with the extension, compared ignoring case.
bool HasExtension(const QEN_String& name, const char* extension) {
  const int length = int(std::strlen(extension));
  return name.GetLength() >= length && name.Right(length).CompareNoCase(QEN_String(extension)) == 0;
}

// The tape player as the machine deletes it: the player's destructor is not virtual.
class SpectrumTape final : public ZX_Tape {
 public:
  using ZX_Tape::ZX_Tape;
};

}  // namespace

void ZX_BlockMemory::Write(uint16_t address, uint8_t value) {
  if (uint8_t* block = write_pages_[address >> 13]) block[address & 0x1FFF] = value;
}

uint32_t ZX_BlockMemory::Read(uint16_t address) {
  const uint8_t* block = read_pages_[address >> 13];
  return block ? block[address & 0x1FFF] : 0xFF;
}

ZX::ZX() : ZK_Machine(nullptr, new ZK_AudioMixer(nullptr), kJoystickPorts) {
  auto* cpu = new ZX_CPU(this);
  master_clock_ = kMasterClock128;
  cpu_clock_ = kCpuClock128;
  cpu->SetMasterClock(kMasterClock128);
  chips::Z80Core& core = cpu->GetCore();
  core.z80Clock = kCpuClock128;
  core.timing = chips::Z80Core::kTimingPlain;
  core.cpuMode = chips::Z80Core::kModeZ80;
  core.SetCpuMode();
  cpu_ = cpu;
  timer_base_time_ = cpu_->GetTime();
}

ZX::~ZX() { DestroyDevices(); }

ZX_CPU* ZX::GetZXCPU() const { return static_cast<ZX_CPU*>(cpu_); }

void ZX::DestroyDevices() {
  ZK_Machine::DestroyDevices();
  delete psg_;
  psg_ = nullptr;
  delete ula_;
  ula_ = nullptr;
  delete static_cast<SpectrumTape*>(tape_);
  tape_ = nullptr;
  delete dac_;
  dac_ = nullptr;
  delete interface1_;
  interface1_ = nullptr;
  delete cartridge_interface_;
  cartridge_interface_ = nullptr;
}

// ---- Memory map ----

void ZX::MapReadBlock(uint32_t block, uint8_t* data) {
  block &= 7;
  blocks_.read_pages_[block] = data;
  GetZXCPU()->MapReadPage(block / 2, block, data ? &blocks_ : nullptr);
}

void ZX::MapWriteBlock(uint32_t block, uint8_t* data) {
  block &= 7;
  blocks_.write_pages_[block] = data;
  GetZXCPU()->MapWritePage(block / 2, block, data ? &blocks_ : nullptr);
}

// ---- Building ----

bool ZX::CreateMachine(int32_t model) {
  if (model == model_) return true;
  ClearMachine();
  model_ = 3;
  rom_.Allocate(kRomSize);
  if (rom_.GetData()) std::memset(rom_.GetData(), 0, kRomSize);
  ZK_LoadFile(GetPath("roms") + "/zx/128-0.rom", &rom_, 0);
  ZK_LoadFile(GetPath("roms") + "/zx/128-1.rom", &rom_, kBankSize);
  ram_.Allocate(kRamSize);
  psg_ = new ZX_AY8910(this);
  if (!rom_.GetData() || !ram_.GetData()) {
    // Without its memory the machine cannot run; every block reads the empty page.
    Log("%s", "ZX Error - memory could not be allocated");
    for (uint32_t b = 0; b < 8; ++b) {
      MapReadBlock(b, nullptr);
      MapWriteBlock(b, nullptr);
    }
  } else {
    MapReadBlock(0, GetRom());
    MapReadBlock(1, GetRom() + kBlockSize);
    MapWriteBlock(0, nullptr);
    MapWriteBlock(1, nullptr);
    static constexpr uint32_t kBanks[3] = {5, 2, 0};
    for (uint32_t i = 0; i < 3; ++i) {
      for (uint32_t half = 0; half < 2; ++half) {
        uint8_t* data = GetRam() + kBanks[i] * kBankSize + half * kBlockSize;
        MapReadBlock(2 + i * 2 + half, data);
        MapWriteBlock(2 + i * 2 + half, data);
      }
    }
  }
  ula_ = new ZX_ULA(this);
  tape_ = new SpectrumTape(this);
  dac_ = new ZK_DAC(this);
  interface1_ = new ZX_Interface1(this);
  cartridge_interface_ = new ZX_CartridgeInterface(this);
  if (ram_.GetData()) std::memset(ram_.GetData(), 0, kRamSize);
  ula_->SetModel(kLineTicks128, true);
  GetZXCPU()->SetReadPortDevice(0, ula_);
  GetZXCPU()->SetWritePortDevice(0, ula_);
  FinishCreateMachine();
  return true;
}

void ZX::Reset() {
  ZK_Machine::Reset();
  if (!ula_) return;
  ula_->Reset();
  tape_->Reset();
  dac_->Reset();
  interface1_->GetMicrodrive().ResetCounters();
  if (ZX_Mapper_16K* cartridge = cartridge_interface_->GetCartridge()) cartridge->Reset();
  psg_->Reset();
}

// ---- Keys ----

void ZX::PressKey(int32_t key) {
  if (ula_ && key >= 2 && key <= 208) ula_->PressKey(key - 2);
}

void ZX::ReleaseKey(int32_t key) {
  if (ula_ && key >= 2 && key <= 208) ula_->ReleaseKey(key - 2);
}

// ---- Cartridges ----

ZK_Mapper* ZX::UseCartridge(QEN_Array* pages) {
  if (pages->GetCount() == 0) return nullptr;
  auto* cartridge = new ZX_Mapper_16K(this, pages);
  cartridge_interface_->SetCartridge(cartridge);
  Reset();
  return cartridge;
}

ZK_Mapper* ZX::InsertCartridge(int32_t, Buffer* data, const QEN_String&) {
  if (!cartridge_interface_ || !data) return nullptr;
  QEN_Array pages(8, 8);
  ZK_LoadPagesFromBuffer(data, &pages);
  ZK_Mapper* mapper = UseCartridge(&pages);
  ZK_FreePages(&pages);
  return mapper;
}

ZK_Mapper* ZX::InsertCartridge(int32_t, const QEN_String& file, const QEN_String&) {
  if (!cartridge_interface_) return nullptr;
  QEN_Array pages(8, 8);
  const bool made = file.IsEmpty() ? ZK_NewBlankPages(0x10000, &pages) : ZK_LoadPagesFromFile(file, &pages);
  ZK_Mapper* mapper = made ? UseCartridge(&pages) : nullptr;
  ZK_FreePages(&pages);
  return mapper;
}

// ---- Tape, microdrive and snapshots ----

bool ZX::LoadTape(const QEN_String& file, int32_t) {
  if (!tape_) return false;
  if (HasExtension(file, ".tap") || HasExtension(file, ".tzx")) return tape_->Load(file);
  if (HasExtension(file, ".mdr")) return interface1_->GetMicrodrive().Load(file);
  return false;
}

bool ZX::UnloadTape() {
  if (!tape_) return false;
  tape_->Unload();
  return true;
}

bool ZX::PlayTape() {
  if (!tape_) return false;
  tape_->Play();
  return true;
}

bool ZX::StopTape() {
  if (!tape_) return false;
  tape_->Stop();
  return true;
}

bool ZX::RewindTape() {
  if (!tape_) return false;
  tape_->Rewind();
  return true;
}

bool ZX::IsTapePlaying() { return tape_ && tape_->IsPlaying(); }

void ZX::SetTapeLevel(uint8_t level) {
  // The level is the volume as it stands, not read back as a signed byte.
  if (dac_) dac_->WriteLevel(level ? int32_t(dac_->dac_volume_) << 8 : 0);
}

bool ZX::LoadState(const QEN_String& file) {
  if (!ula_ || !HasExtension(file, ".z80")) return false;
  return LoadZ80(file);
}

ZK_Device_Interface* ZX::CreateDevice(const QEN_String& name, int32_t, const QEN_String*, QEN_String*) {
  const ZK_BoardLink& link = ZK_GetBoardLink();
  if (name.CompareNoCase("ZKI") == 0 && link.new_device) return link.new_device(this);
  return nullptr;
}

ZK_PortDevice* ZX::CreatePortDevice(uint8_t port, const QEN_String& name) {
  const ZK_BoardLink& link = ZK_GetBoardLink();
  if (name.CompareNoCase("zki") == 0 && link.new_port_device)
    return link.new_port_device(this, port, ZK_BoardMachine::kZX);
  return nullptr;
}
