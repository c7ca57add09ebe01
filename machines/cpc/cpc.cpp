// The CPC 464: construction, building, reset, memory map, keyboard and tapes.
#include "machines/cpc/cpc.h"

#include <cstring>

#include "foundation/core/log.h"
#include "machines/cpc/cpc_cpu.h"
#include "machines/cpc/cpc_crt.h"
#include "machines/cpc/cpc_gate_array.h"
#include "machines/cpc/cpc_i8255.h"
#include "machines/framework/tape/zx_tape.h"
#include "machines/framework/zk_board_link.h"
#include "machines/framework/zk_audio_mixer.h"
#include "machines/framework/zk_dac.h"
#include "machines/framework/zk_port_device.h"
#include "machines/framework/zk_rom_pages.h"

namespace {

// The name ends with the extension, compared ignoring case.
bool CPCHasExtension(const QEN_String& name, const char* extension) {
  const int length = int(std::strlen(extension));
  return name.GetLength() >= length && name.Right(length).CompareNoCase(QEN_String(extension)) == 0;
}

// The tape player as the machine deletes it: the player's destructor is not virtual.
class CPCCassette final : public CPC_Tape {
 public:
  using CPC_Tape::CPC_Tape;
};

// Engine key code (the DirectInput code), CPC row and bit.
struct CPCKeyCell {
  uint8_t code, row, bit;
};

constexpr CPCKeyCell kCPCKeys[] = {
    {0, 9, 6},   {1, 8, 2},   {2, 8, 0},   {3, 8, 1},  {4, 7, 1},  {5, 7, 0},  {6, 6, 1},   {7, 6, 0},   {8, 5, 1},
    {9, 5, 0},   {10, 4, 1},  {11, 4, 0},  {12, 3, 1}, {14, 9, 7}, {15, 8, 4}, {16, 8, 3},  {17, 7, 3},  {18, 7, 2},
    {19, 6, 2},  {20, 6, 3},  {21, 5, 3},  {22, 5, 2}, {23, 4, 3}, {24, 4, 2}, {25, 3, 3},  {28, 2, 2},  {29, 2, 7},
    {30, 8, 5},  {31, 7, 4},  {32, 7, 5},  {33, 6, 5}, {34, 6, 4}, {35, 5, 4}, {36, 5, 5},  {37, 4, 5},  {38, 4, 4},
    {39, 3, 4},  {42, 2, 5},  {43, 3, 6},  {44, 8, 7}, {45, 7, 7}, {46, 7, 6}, {47, 6, 7},  {48, 6, 6},  {49, 5, 6},
    {50, 4, 6},  {51, 4, 7},  {52, 3, 7},  {53, 2, 6}, {57, 5, 7}, {58, 8, 6}, {59, 1, 5},  {60, 1, 6},  {61, 0, 5},
    {62, 2, 4},  {63, 1, 4},  {64, 0, 4},  {65, 1, 2}, {66, 1, 3}, {67, 0, 3}, {145, 3, 2}, {146, 3, 5}, {200, 0, 0},
    {205, 0, 1}, {208, 0, 2}, {203, 1, 0},
};

}  // namespace

void CPC_BlockMemory::Write(uint16_t address, uint8_t value) {
  if (uint8_t* block = write_pages_[address >> 13]) block[address & 0x1FFF] = value;
}

uint32_t CPC_BlockMemory::Read(uint16_t address) {
  const uint8_t* block = read_pages_[address >> 13];
  return block ? block[address & 0x1FFF] : 0xFF;
}

// ---- Keyboard ----

CPC_Keyboard::CPC_Keyboard(ZK_Machine* machine) : machine_(machine) {
  for (const CPCKeyCell& cell : kCPCKeys) key_map_[cell.code] = Key{cell.row, uint8_t(1u << cell.bit)};
}

void CPC_Keyboard::Reset() {
  selected_row_ = 0;
  std::memset(rows_, 0xFF, sizeof rows_);
}

void CPC_Keyboard::Press(int32_t code) {
  const Key& key = key_map_[code & 0xFF];
  rows_[key.row] &= uint8_t(~key.mask);
}

void CPC_Keyboard::Release(int32_t code) {
  const Key& key = key_map_[code & 0xFF];
  rows_[key.row] |= key.mask;
}

uint8_t CPC_Keyboard::ReadRow() const {
  const uint8_t row = rows_[selected_row_];
  if (selected_row_ != 9) return row;
  ZK_PortDevice* joystick = machine_->GetPortDevice(0);
  // A port device gives six lines; the seventh (a third button) stays released.
  const uint8_t lines = joystick ? uint8_t(joystick->Read() | 0x40) : 0x7F;
  return uint8_t((lines & 0x7F) | (row & 0x80));
}

// ---- Machine ----

CPC::CPC() : ZK_Machine(nullptr, new ZK_AudioMixer(nullptr), kJoystickPorts) {
  auto* cpu = new CPC_CPU(this);
  cpu_ = cpu;
  timer_base_time_ = cpu_->GetTime();
  gate_array_ = new CPC_GateArray(this);
  tape_ = new CPCCassette(this);
  keyboard_ = new CPC_Keyboard(this);
  psg_ = new CPC_AY8910(this, keyboard_);
  ppi_ = new CPC_I8255(this);
  crtc_ = new CPC_CRT(this);
  crtc_->SetGateArray(gate_array_);
  dac_ = new ZK_DAC(this);
}

CPC::~CPC() {
  delete gate_array_;
  delete static_cast<CPCCassette*>(tape_);
  delete psg_;
  delete ppi_;
  delete keyboard_;
  delete crtc_;
  delete dac_;
}

void CPC::PadRom(Buffer& rom) {
  // A short image is mapped whole: past its end it reads as unmapped memory.
  const uint32_t size = rom.GetSize();
  if (size == 0 || size >= kRomSize) return;
  rom.Reallocate(kRomSize);
  if (rom.GetSize() == kRomSize) std::memset(rom.GetData() + size, 0xFF, kRomSize - size);
}

CPC_CPU* CPC::GetCPCCPU() const { return static_cast<CPC_CPU*>(cpu_); }

void CPC::MapReadBlock(uint32_t block, uint8_t* data) {
  block &= 7;
  blocks_.read_pages_[block] = data;
  GetCPCCPU()->MapReadPage(block / 2, block, data ? &blocks_ : nullptr);
}

void CPC::MapWriteBlock(uint32_t block, uint8_t* data) {
  block &= 7;
  blocks_.write_pages_[block] = data;
  GetCPCCPU()->MapWritePage(block / 2, block, data ? &blocks_ : nullptr);
}

bool CPC::CreateMachine(int32_t) {
  ClearMachine();
  model_ = 0;
  // Re-read whole on every build: an empty buffer takes the file's size.
  os_rom_.Allocate(0);
  basic_rom_.Allocate(0);
  ZK_LoadFile(GetPath("roms") + "cpc/464_os.rom", &os_rom_, 0);
  ZK_LoadFile(GetPath("roms") + "cpc/464_basic.rom", &basic_rom_, 0);
  PadRom(os_rom_);
  PadRom(basic_rom_);
  ram_.Allocate(kRamSize);
  if (ram_.GetData()) std::memset(ram_.GetData(), 0, kRamSize);
  for (uint32_t b = 0; b < 8; ++b) {
    uint8_t* data = ram_.GetData() ? ram_.GetData() + b * kBlockSize : nullptr;
    MapReadBlock(b, data);
    MapWriteBlock(b, data);
  }
  CPC_CPU* cpu = GetCPCCPU();
  cpu_clock_ = kCpuClock;
  master_clock_ = kMasterClock;
  cpu->SetMasterClock(kMasterClock);
  chips::Z80Core& core = cpu->GetCore();
  core.z80Clock = kCpuClock;
  core.cpuMode = chips::Z80Core::kModeZ80;
  core.SetCpuMode();
  cpu->Rewire(gate_array_);
  FinishCreateMachine();
  return true;
}

void CPC::Reset() {
  ZK_Machine::Reset();
  gate_array_->Reset();
  keyboard_->Reset();
  tape_->Reset();
  psg_->Reset();
  ppi_->Reset();
  crtc_->Reset();
  dac_->Reset();
}

void CPC::PressKey(int32_t key) { keyboard_->Press(key); }
void CPC::ReleaseKey(int32_t key) { keyboard_->Release(key); }

// ---- Tape ----

bool CPC::LoadTape(const QEN_String& file, int32_t) {
  if (CPCHasExtension(file, ".tap") || CPCHasExtension(file, ".cdt")) return tape_->Load(file);
  return false;
}

bool CPC::UnloadTape() {
  tape_->Unload();
  return true;
}

bool CPC::PlayTape() {
  tape_->Play();
  return true;
}

bool CPC::StopTape() {
  tape_->Stop();
  return true;
}

bool CPC::RewindTape() {
  tape_->Rewind();
  return true;
}

bool CPC::IsTapePlaying() { return tape_->IsPlaying(); }

void CPC::SetTapeLevel(uint8_t level) {
  // The level is the volume as it stands, not read back as a signed byte.
  dac_->WriteLevel(level ? int32_t(dac_->dac_volume_) << 8 : 0);
}

ZK_Device_Interface* CPC::CreateDevice(const QEN_String& name, int32_t, const QEN_String*, QEN_String*) {
  const ZK_BoardLink& link = ZK_GetBoardLink();
  if (name.CompareNoCase("ZKI") == 0 && link.new_device) return link.new_device(this);
  return nullptr;
}

ZK_PortDevice* CPC::CreatePortDevice(uint8_t port, const QEN_String& name) {
  const ZK_BoardLink& link = ZK_GetBoardLink();
  if (name.CompareNoCase("zki") == 0 && link.new_port_device)
    return link.new_port_device(this, port, ZK_BoardMachine::kCPC);
  return nullptr;
}
