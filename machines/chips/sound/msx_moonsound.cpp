// The MoonSound's ports, busy times and shared status.
#include "machines/chips/sound/msx_moonsound.h"

#include "machines/framework/zk_cpu.h"
#include "machines/framework/zk_machine.h"

MSX_MoonSound::MSX_MoonSound(ZK_Machine* machine, uint32_t ram_kb, const QEN_Array* rom_pages)
    : MSX_Device_Interface(machine, "MOONSOUND"),
      fm_(new MSX_YMF262(machine)),
      wave_(new MSX_YMF278(machine, ram_kb, rom_pages)) {
  busy1_ = busy2_ = Now();
}

MSX_MoonSound::~MSX_MoonSound() {
  delete fm_;
  delete wave_;
}

uint32_t MSX_MoonSound::Now() const {
  ZK_CPU* cpu = machine_ ? machine_->GetCPU() : nullptr;
  return cpu ? cpu->GetTime() : 0;
}

void MSX_MoonSound::Reset() {
  fm_->Reset();
  wave_->Reset();
  busy1_ = busy2_ = Now();
  fm_latch_ = 0;
  wave_latch_ = 0;
  load_reported_ = false;
}

uint8_t MSX_MoonSound::Status() {
  const uint32_t now = Now();
  uint8_t status = fm_->GetStatus();
  if (int32_t(busy1_ - now) > 0) status |= 1;
  if (int32_t(busy2_ - now) > 0) status |= 2;
  // Software waits for the wave part's load bit once after enabling it.
  if (fm_->IsWaveEnabled() && !load_reported_) {
    status |= 2;
    load_reported_ = true;
  }
  return status;
}

void MSX_MoonSound::WriteIO(uint16_t port, uint8_t value) {
  const uint32_t p = port & 0xFF;
  const uint32_t now = Now();
  if (p >= 0xC0) {
    busy1_ = now + kFmBusy;
    switch (p & 3) {
      case 0: fm_latch_ = value; break;
      case 2: fm_latch_ = value | 0x100u; break;
      default: fm_->WriteIO(uint16_t(fm_latch_), value); break;
    }
    return;
  }
  if (!fm_->IsWaveEnabled()) return;
  if ((p & 1) == 0) {
    wave_latch_ = value;
    busy1_ = now + kWaveBusy;
    return;
  }
  const uint32_t r = wave_latch_;
  if (r >= 0x08 && r <= 0x1F) busy2_ = now + kHeaderBusy;
  busy1_ = now + (r >= 3 && r <= 6 ? kWaveMemoryBusy : kWaveBusy);
  wave_->WriteIO(uint16_t(r), value);
}

uint8_t MSX_MoonSound::ReadIO(uint16_t port) {
  const uint32_t p = port & 0xFF;
  if (p >= 0xC0) return (p & 1) ? fm_->ReadIO(uint16_t(fm_latch_)) : Status();
  if ((p & 1) == 0 || !fm_->IsWaveEnabled()) return 0xFF;
  if (wave_latch_ >= 3 && wave_latch_ <= 6) busy1_ = Now() + kWaveReadBusy;
  return wave_->ReadIO(wave_latch_);
}
