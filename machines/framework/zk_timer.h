// Machine timers and interrupt sources. A timer is a node its device owns and
// schedules at an absolute CPU time on the machine's list; an interrupt
// source is one bit of the machine's mask with which a device drives the
// CPU's interrupt line.
#pragma once
#include <cstdint>

class ZK_Machine;

using ZK_TimerCallback = void (*)(void* owner, uint32_t due);

struct ZK_Timer {
  void* owner = nullptr;
  ZK_TimerCallback callback = nullptr;
  uint32_t due = 0;
  // Circular links; a node linked to itself is not scheduled.
  ZK_Timer* next = this;
  ZK_Timer* prev = this;

  ZK_Timer() = default;
  ZK_Timer(void* timer_owner, ZK_TimerCallback timer_callback) : owner(timer_owner), callback(timer_callback) {}
  ZK_Timer(const ZK_Timer&) = delete;
  ZK_Timer& operator=(const ZK_Timer&) = delete;
  // A device unlinks its nodes before freeing them; this does it for it.
  ~ZK_Timer() { Unlink(); }

  bool IsScheduled() const { return next != this; }
  void Unlink() {
    next->prev = prev;
    prev->next = next;
    next = prev = this;
  }
  void InsertBefore(ZK_Timer* node) {
    next = node;
    prev = node->prev;
    prev->next = this;
    node->prev = this;
  }
};

class ZK_IrqSource {
 public:
  ZK_IrqSource() = default;
  ZK_IrqSource(const ZK_IrqSource&) = delete;
  ZK_IrqSource& operator=(const ZK_IrqSource&) = delete;
  ~ZK_IrqSource() { Release(); }

  // Takes the lowest free bit of the machine's mask (bit 0 is never free).
  // Past 31 sources the bit is 0 and the device raises nothing.
  void Acquire(ZK_Machine* machine);
  void Release();

  ZK_Machine* GetMachine() const { return machine_; }
  uint32_t GetBit() const { return bit_; }

 private:
  ZK_Machine* machine_ = nullptr;
  uint32_t bit_ = 0;
};
