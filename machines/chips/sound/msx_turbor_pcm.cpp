// The turbo R PCM's ports, the falling-edge hand-over of held values and the
// 15750 Hz counter.
#include "machines/chips/sound/msx_turbor_pcm.h"

#include "machines/framework/zk_cpu.h"
#include "machines/framework/zk_machine.h"

namespace {

uint32_t PcmCpuTime(ZK_Machine* machine) {
  ZK_CPU* cpu = machine ? machine->GetCPU() : nullptr;
  return cpu ? cpu->GetTime() : 0;
}

}  // namespace

MSX_TurboRPCM::MSX_TurboRPCM(ZK_Machine* machine) : MSX_Device_Interface(machine, "TURBOR_PCM") {
  dac_ = new ZK_DAC(machine);
  Reset();
}

MSX_TurboRPCM::~MSX_TurboRPCM() { delete dac_; }

void MSX_TurboRPCM::Reset() {
  dac_->Reset();
  dac_->skip_ = false;
  last_time_ = PcmCpuTime(machine_);
  remainder_ = 0;
  hold_value_ = 0x80;
  dac_value_ = 0x80;
  control_ = 0;
  counter_ = 0;
}

void MSX_TurboRPCM::UpdateCounter() {
  const uint32_t now = PcmCpuTime(machine_);
  const uint32_t master = machine_ ? machine_->GetMasterClock() : 0;
  if (master == 0) return;
  const uint64_t p = uint64_t(uint32_t(now - last_time_)) * kCounterRate + remainder_;
  last_time_ = now;
  remainder_ = uint32_t(p % master);
  counter_ = uint8_t(counter_ + p / master);
}

void MSX_TurboRPCM::WriteIO(uint16_t port, uint8_t value) {
  if ((port & 1) == 0) {
    // A write restarts the count but keeps its time base.
    counter_ = 0;
    dac_value_ = value;
    if (control_ & 2) dac_->WriteSample(value);
    return;
  }
  const uint8_t changed = control_ ^ value;
  control_ = value;
  // The buffered value goes out on the falling edge of bit 0.
  if ((changed & 1) && !(value & 1)) dac_->WriteSample(dac_value_);
  if ((changed & 0x10) && (value & 0x10)) hold_value_ = 0x80;
  dac_->skip_ = (control_ & 2) == 0;
}

uint8_t MSX_TurboRPCM::ReadIO(uint16_t port) {
  if ((port & 1) == 0) {
    UpdateCounter();
    return counter_ & 3;
  }
  const uint8_t compared = (control_ & 0x10) ? hold_value_ : 0x80;
  const uint8_t comparator = compared >= dac_value_ ? 0x80 : 0;
  return uint8_t((control_ & 0x1F) | comparator);
}
