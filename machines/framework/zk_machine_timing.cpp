// The machine's timer list, the deadline it gives the CPU, the 12380 Hz grid
// and the interrupt-source bits. Times compare by their difference from the
// base time, so the order survives the wrap of the 32-bit CPU time.
#include "machines/framework/zk_cpu.h"
#include "machines/framework/zk_machine.h"
#include "machines/framework/zk_timer.h"

bool ZK_Machine::SetTimer(ZK_Timer* timer, uint32_t due) {
  if (!timer) return false;
  timer->Unlink();
  if (!timer_list_) return false;
  const uint32_t now = cpu_->GetTime();
  timer_list_->due = now + 0x7fffffff;
  const uint32_t base = timer_base_time_;
  const uint32_t offset = due - base;
  if (offset < now - base || offset > 0x7ffffffe) return false;
  // Before the first entry that is not earlier: equal times fire newest first.
  ZK_Timer* node = timer_list_->next;
  while (node != timer_list_ && node->due - base < offset) node = node->next;
  timer->due = due;
  timer->InsertBefore(node);
  cpu_->SetDeadline(timer_list_->next->due);
  return true;
}

void ZK_Machine::RunTimers() {
  if (!timer_list_) return;
  const uint32_t now = cpu_->GetTime();
  while (timer_list_->next != timer_list_) {
    ZK_Timer* first = timer_list_->next;
    if (first->due - timer_base_time_ > now - timer_base_time_) {
      timer_base_time_ = now;
      cpu_->SetDeadline(first->due);
      return;
    }
    first->Unlink();
    if (first->callback) first->callback(first->owner, first->due);
    if (!timer_list_) return;  // a callback rebuilt the machine
  }
}

void ZK_Machine::ClearTimers() {
  if (!timer_list_) return;
  while (timer_list_->next != timer_list_) timer_list_->next->Unlink();
  delete timer_list_;
  timer_list_ = nullptr;
}

uint32_t ZK_Machine::GetGridTime(uint32_t n) {
  const uint64_t t = cpu_->GetTime();
  // The CPU time wraps; the accumulator follows it by the wrapped difference.
  grid_accumulator_ += uint64_t(uint32_t(t - grid_last_time_)) * 100000;
  grid_last_time_ = t;
  const uint64_t unit = uint64_t(master_clock_) * 100000 / kGridHz;
  if (unit == 0) return uint32_t(t);
  const uint64_t tick = grid_accumulator_ / unit;
  return uint32_t((tick + n) * unit / 100000);
}

void ZK_IrqSource::Acquire(ZK_Machine* machine) {
  Release();
  if (!machine) return;
  uint32_t bit = 1;
  while (bit && (machine->irq_source_mask_ & bit)) bit <<= 1;
  machine->irq_source_mask_ |= bit;
  machine_ = machine;
  bit_ = bit;
}

void ZK_IrqSource::Release() {
  if (machine_) machine_->irq_source_mask_ &= ~bit_;
  machine_ = nullptr;
  bit_ = 0;
}
