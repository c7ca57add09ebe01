// The Y8950 device: its two ports, the timers on the machine's timer list and
// the resampling of the 49715 Hz core to the mixer's 44100 Hz.
#include "machines/chips/sound/msx_y8950.h"

#include "machines/framework/zk_cpu.h"
#include "machines/framework/zk_machine.h"

MSX_Y8950::MSX_Y8950(ZK_Machine* machine) : MSX_AudioDevice_Interface(machine, "Y8950") {
  irq_.Acquire(machine);
  timers_[0].owner = timers_[1].owner = this;
  timers_[0].callback = &MSX_Y8950::OnTimer1;
  timers_[1].callback = &MSX_Y8950::OnTimer2;
  core_ = Y8950Core::Create(&irq_);
  // Without its tables the chip has nothing to play.
  skip_ = core_ == nullptr;
  Reset();
}

MSX_Y8950::~MSX_Y8950() {
  for (ZK_Timer& timer : timers_) timer.Unlink();
  // An interrupt still raised would hold the line after the device is gone.
  if (core_ && (core_->GetStatus() & 0x80) && machine_ && machine_->GetCPU() && irq_.GetBit())
    machine_->GetCPU()->ClearIRQ(irq_.GetBit());
  core_.reset();
  irq_.Release();
}

void MSX_Y8950::Reset() {
  StopTimer(0);
  StopTimer(1);
  if (core_) core_->Reset();
  // The counts of the timer registers the reset leaves at 0.
  counts_[0] = 256;
  counts_[1] = 256 * 4;
  position_ = 0;
  previous_ = current_ = 0;
}

void MSX_Y8950::WriteIO(uint16_t port, uint8_t value) {
  if ((port & 1) == 0) {
    if (core_) core_->SetAddress(value);
    return;
  }
  if (mixer_) mixer_->CatchUp();
  WriteData(value);
}

uint8_t MSX_Y8950::ReadIO(uint16_t port) {
  if (!core_) return 0xFF;
  if ((port & 1) == 0) return core_->ReadStatus();
  // The decoder's value depends on how far the sound has been rendered.
  if (core_->GetAddress() == 0x14 && mixer_) mixer_->CatchUp();
  return ReadData();
}

void MSX_Y8950::WriteRegister(uint32_t reg, uint32_t value) {
  if (!core_) return;
  if (reg & 1) {
    WriteData(uint8_t(value));
  } else {
    core_->SetAddress(uint8_t(value));
  }
}

uint32_t MSX_Y8950::ReadRegister(uint32_t reg) {
  if (!core_) return 0xFF;
  return (reg & 1) ? ReadData() : core_->ReadStatus();
}

void MSX_Y8950::WriteData(uint8_t value) {
  if (!core_) return;
  const uint8_t reg = core_->GetAddress();
  core_->Write(reg, value);
  switch (reg) {
    case 0x02: counts_[0] = 256u - value; break;
    case 0x03: counts_[1] = (256u - value) * 4; break;
    case 0x04:
      if (value & 0x80) break;
      if (value & 0x01) {
        StartTimer(0);
      } else {
        StopTimer(0);
      }
      if (value & 0x02) {
        StartTimer(1);
      } else {
        StopTimer(1);
      }
      break;
    default: break;
  }
}

uint8_t MSX_Y8950::ReadData() { return core_ ? core_->Read(core_->GetAddress()) : 0xFF; }

void MSX_Y8950::StartTimer(uint32_t n) {
  if (running_[n] || !machine_ || !machine_->GetCPU()) return;
  // Four chip samples in master ticks: 1728 with the MSX clocks.
  const uint32_t unit = uint32_t(uint64_t(machine_->GetMasterClock()) * 4 / Y8950Core::kRate);
  if (unit == 0) return;
  const uint32_t now = machine_->GetCPU()->GetTime();
  const uint32_t grid = n == 0 ? unit : 4 * unit;
  const uint32_t due = now - now % grid + counts_[n] * unit;
  machine_->SetTimer(&timers_[n], due);
  running_[n] = true;
}

void MSX_Y8950::StopTimer(uint32_t n) {
  timers_[n].Unlink();
  running_[n] = false;
}

void MSX_Y8950::Fired(uint32_t n) {
  running_[n] = false;
  if (!core_) return;
  // Keying every channel changes the sound: the samples before keep the old one.
  if (n == 0 && (core_->GetMode() & 0x80) && mixer_) mixer_->CatchUp();
  core_->TimerFired(n);
  // A masked timer runs out once; an unmasked one goes on while its
  // interrupt is pending.
  if (core_->GetStatus() & 0x80) StartTimer(n);
}

void MSX_Y8950::OnTimer1(void* owner, uint32_t) { static_cast<MSX_Y8950*>(owner)->Fired(0); }
void MSX_Y8950::OnTimer2(void* owner, uint32_t) { static_cast<MSX_Y8950*>(owner)->Fired(1); }

void MSX_Y8950::Render(uint32_t count) {
  if (count > kBufferSamples) count = kBufferSamples;
  int32_t* out = samples_.data();
  if (!core_) {
    for (uint32_t i = 0; i < count; ++i) out[i] = 0;
    return;
  }
  constexpr int32_t kChipRate = int32_t(Y8950Core::kRate);
  constexpr int32_t kRate = int32_t(kOutputRate);
  for (uint32_t i = 0; i < count; ++i) {
    position_ += kRate - kChipRate;
    previous_ = current_;
    current_ = core_->Calc();
    if (position_ < 0) {
      position_ += kRate;
      previous_ = current_;
      current_ = core_->Calc();
    }
    out[i] = int32_t((int64_t((kChipRate - position_) / 256) * current_ + int64_t(position_ / 256) * previous_) / 194);
  }
}
