#include "machines/c64/c64.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/core/log.h"
#include "foundation/files/file.h"
#include "foundation/files/file_path.h"
#include "foundation/files/file_system.h"
#include "machines/c64/c64_cia.h"
#include "machines/c64/c64_cpu.h"
#include "machines/c64/c64_disk_image.h"
#include "machines/c64/c64_drive1541.h"
#include "machines/c64/c64_memory_map.h"
#include "machines/c64/c64_sid.h"
#include "machines/c64/c64_serial_bus.h"
#include "machines/c64/c64_tape.h"
#include "machines/c64/c64_vic2.h"
#include "machines/framework/zk_audio_mixer.h"
#include "machines/framework/zk_dac.h"
#include "machines/framework/zk_rom_pages.h"

namespace {

struct RomSlot {
  const char* file;
  uint32_t address;
  uint32_t size;
};

constexpr RomSlot kRomSlots[] = {
    {"c64/basic.901226-01.bin", 0xA000, 0x2000},
    {"c64/characters.901225-01.bin", 0xD000, 0x1000},
    {"c64/kernal.901227-03.bin", 0xE000, 0x2000},
};

}  // namespace

C64::C64() : ZK_Machine(nullptr, new ZK_AudioMixer(nullptr), 0) {
  c64_cpu_ = new C64_CPU(this);
  cpu_ = c64_cpu_;
  timer_base_time_ = cpu_->GetTime();
  cpu_clock_ = master_clock_ = kPalClock;
  cpu_->SetMasterClock(kPalClock);
  vic_ = std::make_unique<C64_VIC>(this);
  cia1_ = std::make_unique<C64_CIA1>(this);
  cia2_ = std::make_unique<C64_CIA2>(this);
  sid_ = std::make_unique<C64_SID>(this);
  memory_map_ = std::make_unique<C64_MemoryMap>(this);
  tape_ = std::make_unique<C64_Tape>(this);
  dac_ = std::make_unique<ZK_DAC>(this);
  serial_bus_ = std::make_unique<C64_SerialBus>(this);
}

C64::~C64() = default;

bool C64::CreateMachine(int32_t model) {
  ClearMachine();
  model_ = model;
  ntsc_ = model == kModelNtsc ? 1 : 0;
  rom_.Resize(kMemoryBytes);
  ram_.Resize(kMemoryBytes);
  std::memset(rom_.GetData(), 0, kMemoryBytes);
  std::memset(ram_.GetData(), 0, kMemoryBytes);
  const QEN_String folder = GetPath("roms");
  for (const RomSlot& slot : kRomSlots) {
    // Read apart, so a file longer than its slot cannot spill into the next.
    Buffer image;
    if (!ZK_LoadFile(folder + slot.file, &image, 0)) continue;
    std::memcpy(rom_.GetData() + slot.address, image.GetData(), std::min(image.GetSize(), slot.size));
  }
  drives_[0].reset();
  drives_[0] = std::make_unique<C64_Drive1541>(this, folder + "c64/1541-II.355640-01.bin");
  drive_count_ = 1;
  drive_lag_ = 0;
  const uint32_t clock = ntsc_ ? kNtscClock : kPalClock;
  cpu_clock_ = master_clock_ = clock;
  cpu_->SetMasterClock(clock);
  sid_->SetClock(ntsc_ ? kNtscSidClock : double(kPalClock));
  vic_->SetStandard(ntsc_ ? 0 : 1);
  vic_->GetPipeline().Clear();
  FinishCreateMachine();
  return true;
}

void C64::Reset() {
  // Before the first CreateMachine there is no memory to reset.
  if (ram_.GetSize() < kMemoryBytes) return;
  // The drives finish the time before the reset first.
  CatchUpDrives();
  memory_map_->Reset();
  ZK_Machine::Reset();
  vic_->Reset();
  cia1_->Reset();
  cia2_->Reset();
  sid_->Reset();
  tape_->Reset();
  dac_->Reset();
  serial_bus_->Reset();
  for (auto& drive : drives_)
    if (drive) drive->Reset();
}

// The body of CycleStep, inlined into the frame run's loop.
inline __attribute__((always_inline)) void C64::Cycle() {
  c64_cpu_->GetCore().RunCycle();
  ++clock_;
  vic_->Step();
  cia1_->StepAt(clock_);
  cia2_->StepAt(clock_);
  ++drive_lag_;
  // A stopped tape neither moves nor sounds: skip the call.
  if (tape_->IsHalted()) return;
  tape_->Update(1);
  if (!tape_->IsHalted()) SetTapeLevel(tape_->GetLevel());
}

void C64::CycleStep() {
  Cycle();
  CatchUp();
}

void C64::RunCycles(const uint8_t& running, const uint8_t& tracing) {
  while (running && !tracing) Cycle();
  CatchUp();
}

void C64::CatchUp() {
  CatchUpDrives();
  cia1_->CatchUp(clock_);
  cia2_->CatchUp(clock_);
}

void C64::CatchUpDrives() {
  uint32_t lag = drive_lag_;
  drive_lag_ = 0;
  if (drive_count_ == 1) {
    if (C64_Drive1541* drive = drives_[0].get())
      for (; lag; --lag) drive->Cycle();
    return;
  }
  // Several drives share the bus: they keep step with each other.
  for (; lag; --lag)
    for (uint32_t slot = 0; slot < drive_count_; ++slot)
      if (C64_Drive1541* drive = drives_[slot].get()) drive->Cycle();
}

void C64::FrameEnd() {
  // The time-of-day clocks count tenths of a second from the mains frequency
  // the frame rate follows: every 5th frame at 50 Hz, every 6th at 60 Hz.
  if (vic_->GetFrameCounter() % (ntsc_ ? 6 : 5) == 0) {
    cia1_->ClockTOD();
    cia2_->ClockTOD();
  }
  serial_bus_->FrameTick();
  cpu_->Stop();
}

void C64::PressKey(int32_t key) {
  if (key != kKeyPlayTape && key != kKeyFastTape) {
    cia1_->PressKey(key);
    return;
  }
  if (tape_->IsPlaying()) {
    if (mixer_) mixer_->lock_ = false;
    frames_per_draw_ = 1;
    StopTape();
    return;
  }
  if (key == kKeyFastTape) {
    if (mixer_) mixer_->lock_ = true;
    frames_per_draw_ = kFastTapeFrames;
  }
  PlayTape();
}

void C64::ReleaseKey(int32_t key) {
  if (key >= 0 && key <= 255) cia1_->ReleaseKey(key);
}

ZK_Mapper* C64::InsertCartridge(int32_t, const QEN_String& file, const QEN_String&) {
  if (FilePath(file).GetExtension().CompareNoCase(".crt") == 0) LoadCRT(file);
  return nullptr;
}

bool C64::InsertDisk(int32_t slot, const QEN_String& file, bool) {
  C64_Drive1541* drive = GetDrive(slot);
  if (!drive) return false;
  const QEN_String extension = FilePath(file).GetExtension();
  if (extension.CompareNoCase(".d64") == 0) {
    const auto image = C64_D64Image::Read(file);
    if (!image) return false;
    drive->InsertD64(*image);
    return true;
  }
  if (extension.CompareNoCase(".g64") == 0) {
    const auto image = C64_G64Image::Read(file);
    if (!image) return false;
    drive->InsertG64(*image);
    return true;
  }
  if (extension.CompareNoCase(".nib") == 0) {
    const auto image = C64_NIBImage::Read(file);
    if (!image) return false;
    drive->InsertNIB(*image);
    return true;
  }
  return false;
}

bool C64::RemoveDisk(int32_t slot) {
  if (slot < 0 || slot >= int32_t(kDriveSlots)) return false;
  if (C64_Drive1541* drive = GetDrive(slot)) drive->RemoveDisk();
  return true;
}

bool C64::LoadTape(const QEN_String& file, int32_t) { return tape_->Load(file); }

bool C64::UnloadTape() {
  tape_->Unload();
  return true;
}

bool C64::PlayTape() {
  tape_->Play();
  return true;
}

bool C64::StopTape() {
  tape_->Stop();
  return true;
}

bool C64::RewindTape() {
  tape_->Rewind();
  return true;
}

void C64::SetTapeLevel(uint8_t level) {
  // The DAC keeps signed 16-bit levels: a high line is its largest positive byte.
  dac_->WriteSample(level ? 0x7F : 0x00);
}

bool C64::LoadCRT(const QEN_String& file_name) {
  const FilePath path(file_name);
  File* file = FileSystemOpen(path.GetFolder(), path.GetFileName());
  if (!file) {
    ZK_LogError("CRT File Load Error");
    return false;
  }
  uint8_t header[64];
  int64_t left = file->GetSize();
  if (file->ReadBytes(header, sizeof header) == sizeof header) {
    left -= int64_t(sizeof header);
    uint8_t packet[16];
    while (left >= int64_t(sizeof packet) && file->ReadBytes(packet, sizeof packet) == sizeof packet) {
      left -= int64_t(sizeof packet);
      const uint32_t size = uint32_t(packet[14]) << 8 | packet[15];
      // An image that reaches past the end of the file ends the walk there.
      if (int64_t(size) > left) break;
      std::vector<uint8_t> image(size);
      if (size && file->ReadBytes(image.data(), size) != size) break;
      left -= int64_t(size);
    }
  }
  FileSystemClose(file);
  return true;
}
