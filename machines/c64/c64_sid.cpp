#include "machines/c64/c64_sid.h"

#include "foundation/core/log.h"
#include "machines/framework/zk_cpu.h"
#include "machines/framework/zk_machine.h"

C64_SID::C64_SID(ZK_Machine* machine) : C64_AudioDevice_Interface(machine, "SID"), engine_(new SidEngine) {
  engine_->SetChipModel(SidEngine::kMos6581);
  SetClock(985257.0);
  last_update_time_ = CpuTime();
}

C64_SID::~C64_SID() = default;

uint32_t C64_SID::CpuTime() const {
  ZK_CPU* cpu = machine_ ? machine_->GetCPU() : nullptr;
  return cpu ? cpu->GetTime() : 0;
}

void C64_SID::SetClock(double clock_freq) {
  engine_->SetSamplingParameters(clock_freq, SidEngine::kSampleFast, 44100.0, -1, 0.97);
}

void C64_SID::WriteRegister(uint32_t reg, uint32_t value) {
  // The cycles before the write still play the old settings.
  Update();
  engine_->Write(reg & 0x1F, uint8_t(value));
}

uint32_t C64_SID::ReadRegister(uint32_t reg) {
  switch (reg & 0x1F) {
    case 25:
    case 26: return 0xFF;
    // Voice 3's oscillator and envelope move with time: catch up first, so a
    // program sampling them (noise as a random source) sees them change.
    case 27: Update(); return engine_->Osc3Output() >> 4;
    case 28: Update(); return engine_->Env3Output();
    default: return engine_->Read(reg & 0x1F);
  }
}

void C64_SID::Reset() {
  engine_->Reset();
  sample_count_ = 0;
  last_update_time_ = CpuTime();
}

void C64_SID::Update() {
  const uint32_t now = CpuTime();
  const uint32_t delta = now - last_update_time_;
  last_update_time_ = now;
  if (delta > kMaxUpdateCycles) {
    Log("SID_UPDATE error - big update %d", int32_t(delta));
    return;
  }
  int32_t left = int32_t(delta);
  while (left > 0) {
    const int32_t made = engine_->Clock(&left, buffer_.data() + sample_count_, int32_t(kBufferSamples - sample_count_));
    sample_count_ += uint32_t(made);
    if (made == 0) break;
  }
}

void C64_SID::Render(uint32_t count) {
  Update();
  if (count > samples_.size()) count = uint32_t(samples_.size());
  int32_t* out = samples_.data();
  const uint32_t waiting = sample_count_ < count ? sample_count_ : count;
  for (uint32_t i = 0; i < waiting; ++i) out[i] = buffer_[i];
  if (waiting < count) {
    const int32_t pad = sample_count_ > 0 ? buffer_[sample_count_ - 1] : 0;
    for (uint32_t i = waiting; i < count; ++i) out[i] = pad;
  }
  sample_count_ = 0;
}
