#include "machines/msx/devices/msx_midi.h"

#include "foundation/net/usb_midi.h"
#include "machines/framework/zk_cpu.h"
#include "machines/framework/zk_machine.h"

// ---------------------------------------------------------------- 8254

MSX_I8254::MSX_I8254(ZK_Machine* machine, MSX_I8254_Interface* owner)
    : MSX_Device_Interface(machine, "I8254"), owner_(owner) {
  for (uint8_t i = 0; i < 3; ++i) {
    Counter& c = counters_[i];
    c.chip = this;
    c.index = i;
    c.timer.owner = &c;
    c.timer.callback = Fired;
    c.last = Now();
  }
}

uint32_t MSX_I8254::Now() const {
  ZK_CPU* cpu = machine_ ? machine_->GetCPU() : nullptr;
  return cpu ? cpu->GetTime() : 0;
}

uint64_t MSX_I8254::Master() const {
  const uint32_t master = machine_ ? machine_->GetMasterClock() : 0;
  return master ? master : ZK_Machine::kDefaultMasterClock;
}

void MSX_I8254::Fired(void* owner, uint32_t) {
  auto* c = static_cast<Counter*>(owner);
  c->chip->CatchUp(*c);
}

void MSX_I8254::SetOutput(Counter& c, uint8_t level) {
  if (c.output == level) return;
  c.output = level;
  if (!owner_) return;
  switch (c.index) {
    case 0: owner_->Out0(level); break;
    case 1: owner_->Out1(level); break;
    default: owner_->Out2(level); break;
  }
}

static bool CountsWithoutGate(uint8_t mode) { return mode == 1 || mode == 5; }

void MSX_I8254::CatchUp(Counter& c) {
  if (c.busy) return;
  const uint32_t now = Now();
  const uint64_t t = uint64_t(uint32_t(now - c.last)) * c.clock + c.remainder;
  const uint64_t master = Master();
  uint16_t n = uint16_t(t / master);
  c.remainder = t % master;
  c.last = now;
  if (!c.gate && !CountsWithoutGate(c.mode)) {
    c.timer.Unlink();
    return;
  }
  if (c.phase == 0) {
    c.count = uint16_t(c.count - n);
    return;
  }
  // A part that ends where it starts takes no counts; a counter loaded with a
  // value its mode cannot use must still move on, so such runs take one.
  uint32_t empty_parts = 0;
  while (c.phase != 0) {
    const uint16_t end = c.phase == 1 ? c.end1 : c.end2;
    uint16_t distance = uint16_t(c.count - end);
    if (distance == 0 && ++empty_parts > 2) distance = 1;
    if (n < distance) {
      c.count = uint16_t(c.count - n);
      Schedule(c);
      return;
    }
    n = uint16_t(n - distance);
    c.count = end;
    const bool one_shot_end =
        ((c.mode == 0 || c.mode == 1) && c.phase == 1) || ((c.mode == 4 || c.mode == 5) && c.phase == 2);
    c.busy = true;
    if (one_shot_end) {
      c.count = uint16_t(c.count - n);
      c.phase = 0;
      SetOutput(c, 1);
    } else if (c.phase == 1) {
      c.phase = 2;
      SetOutput(c, 0);
    } else {
      c.count = c.reload;
      c.phase = 1;
      if (c.mode == 3) c.end1 = uint16_t((c.reload + 1u) / 2);
      SetOutput(c, 1);
    }
    c.busy = false;
    // The owner may have closed the gate from the output change.
    if (!c.gate && !CountsWithoutGate(c.mode)) {
      c.timer.Unlink();
      return;
    }
  }
  c.timer.Unlink();
}

void MSX_I8254::Schedule(Counter& c) {
  if (c.phase == 0 || (!c.gate && !CountsWithoutGate(c.mode))) {
    c.timer.Unlink();
    return;
  }
  const uint16_t end = c.phase == 1 ? c.end1 : c.end2;
  uint64_t distance = uint16_t(c.count - end);
  if (distance == 0) distance = 1;
  // The first CPU tick at which the counts have run out, given the remainder.
  const uint64_t needed = distance * Master() - c.remainder;
  const uint64_t ticks = (needed + c.clock - 1) / c.clock;
  c.due = c.last + uint32_t(ticks);
  if (machine_) machine_->SetTimer(&c.timer, c.due);
}

void MSX_I8254::Start(Counter& c) {
  CatchUp(c);
  c.count = c.reload;
  c.phase = 1;
  switch (c.mode) {
    case 0:
    case 1: c.end1 = 0; break;
    case 2:
      c.end1 = 2;
      c.end2 = 1;
      break;
    case 3:
      c.end1 = uint16_t((c.reload + 1u) / 2 + 1);
      c.end2 = 1;
      break;
    default:
      c.end1 = 1;
      c.end2 = 0;
      break;
  }
  Schedule(c);
}

void MSX_I8254::WriteControl(uint8_t value) {
  const uint8_t select = value >> 6;
  if (select == 3) {
    for (uint32_t i = 0; i < 3; ++i) {
      if (!(value & (2u << i))) continue;
      Counter& c = counters_[i];
      CatchUp(c);
      if (!(value & 0x20)) {
        c.latched = c.count;
        c.count_latched = true;
        c.read_low = 1;
      }
      if (!(value & 0x10)) {
        c.status = uint8_t((c.control & 0x7F) | (c.output << 7));
        c.status_latched = true;
      }
    }
    return;
  }
  Counter& c = counters_[select];
  CatchUp(c);
  if ((value & 0x30) == 0) {
    c.latched = c.count;
    c.count_latched = true;
    c.read_low = 1;
    return;
  }
  c.control = value;
  c.write_low = 1;
  c.read_low = 1;
  c.mode = (value >> 1) & 7;
  if (c.mode >= 6) c.mode = uint8_t(c.mode - 4);
  // A new mode waits for its count. The output level is set without telling
  // the owner: only the counting makes edges it acts on.
  c.phase = 0;
  c.timer.Unlink();
  c.output = c.mode == 0 ? 0 : 1;
}

void MSX_I8254::WriteCount(Counter& c, uint8_t value) {
  CatchUp(c);
  switch ((c.control >> 4) & 3) {
    case 1: c.reload = uint16_t((c.reload & 0xFF00) | value); break;
    case 2: c.reload = uint16_t((c.reload & 0x00FF) | (value << 8)); break;
    case 3:
      if (c.write_low) {
        c.reload = uint16_t((c.reload & 0xFF00) | value);
        c.write_low = 0;
        if (c.mode == 0) {
          // Mode 0 holds its count until the high byte arrives.
          c.busy = true;
          c.timer.Unlink();
        }
        return;
      }
      c.reload = uint16_t((c.reload & 0x00FF) | (value << 8));
      c.write_low = 1;
      if (c.busy) {
        c.busy = false;
        c.last = Now();
      }
      break;
    default: return;
  }
  if (!CountsWithoutGate(c.mode)) Start(c);
}

uint8_t MSX_I8254::ReadCount(Counter& c) {
  CatchUp(c);
  if (c.status_latched) {
    c.status_latched = false;
    return c.status;
  }
  uint16_t value = c.count_latched ? c.latched : c.count;
  if (c.mode == 3) {
    const uint16_t half = uint16_t(c.reload / 2);
    if (value > half) value = uint16_t(value - half);
    value = uint16_t(value * 2);
  }
  switch ((c.control >> 4) & 3) {
    case 1: c.count_latched = false; return uint8_t(value);
    case 2: c.count_latched = false; return uint8_t(value >> 8);
    case 3:
      if (c.read_low) {
        c.read_low = 0;
        return uint8_t(value);
      }
      c.read_low = 1;
      c.count_latched = false;
      return uint8_t(value >> 8);
    default: return 0xFF;
  }
}

void MSX_I8254::WriteIO(uint16_t port, uint8_t value) {
  const uint32_t index = port & 3;
  if (index == 3) {
    WriteControl(value);
  } else {
    WriteCount(counters_[index], value);
  }
}

uint8_t MSX_I8254::ReadIO(uint16_t port) {
  const uint32_t index = port & 3;
  return index == 3 ? 0xFF : ReadCount(counters_[index]);
}

void MSX_I8254::SetGate(uint32_t counter, uint8_t level) {
  Counter& c = counters_[counter % 3];
  level = level ? 1 : 0;
  if (c.gate == level) return;
  CatchUp(c);
  c.gate = level;
  if (c.mode & 2) {
    if (level) {
      Start(c);
    } else {
      c.timer.Unlink();
      SetOutput(c, 1);
    }
  } else if (c.mode & 1) {
    if (level) {
      Start(c);
      if (c.mode == 1) SetOutput(c, 0);
    }
  } else {
    Schedule(c);
  }
}

void MSX_I8254::Reset() {
  for (Counter& c : counters_) {
    c.read_low = c.write_low = 1;
    c.count_latched = c.status_latched = false;
    c.control = 0x30;
  }
}

// ---------------------------------------------------------------- 8251

MSX_I8251::MSX_I8251(ZK_Machine* machine, MSX_I8251_Interface* owner)
    : MSX_Device_Interface(machine, "I8251"),
      owner_(owner),
      rx_char_(this, ReceiveFired),
      rx_poll_(this, ReceiveFired),
      tx_char_(this, TransmitFired) {
  queue_lock_.Create();
}

MSX_I8251::~MSX_I8251() { queue_lock_.Destroy(); }

uint32_t MSX_I8251::CharacterTicks() const {
  const uint32_t master =
      machine_ && machine_->GetMasterClock() ? machine_->GetMasterClock() : ZK_Machine::kDefaultMasterClock;
  return uint32_t(uint64_t(char_time_) * master / kTickClock);
}

void MSX_I8251::ReceiveFired(void* owner, uint32_t due) {
  auto* chip = static_cast<MSX_I8251*>(owner);
  bool got = false;
  {
    CriticalSectionLock lock(chip->queue_lock_);
    if (!chip->queue_.empty()) {
      chip->received_ = chip->queue_.front();
      chip->queue_.pop_front();
      got = true;
    }
  }
  if (got) {
    chip->status_ |= kRxReady;
    chip->owner_->RxReady(1);
  }
  chip->machine_->SetTimer(&chip->rx_char_, due + chip->CharacterTicks());
}

void MSX_I8251::TransmitFired(void* owner, uint32_t due) {
  auto* chip = static_cast<MSX_I8251*>(owner);
  chip->owner_->Transmit(chip->tx_shift_);
  if (chip->status_ & kTxReady) {
    chip->status_ |= kTxEmpty;
    return;
  }
  chip->tx_shift_ = chip->tx_hold_;
  chip->status_ |= kTxReady;
  chip->machine_->SetTimer(&chip->tx_char_, due + chip->CharacterTicks());
}

void MSX_I8251::QueueReceived(uint8_t value) {
  CriticalSectionLock lock(queue_lock_);
  queue_.push_back(value);
}

void MSX_I8251::WriteMode(uint8_t value) {
  mode_ = value;
  const int32_t data_bits = 5 + ((value >> 2) & 3);
  static constexpr int32_t kStopHalfBits[4] = {0, 2, 3, 4};
  const int32_t stop = kStopHalfBits[value >> 6];
  const bool parity = value & 0x10;
  owner_->SetDataBits(data_bits);
  owner_->SetStopBits(stop);
  owner_->SetParity(parity ? ((value & 0x20) ? 1 : 2) : 0);
  const uint32_t factor = (value & 3) == 2 ? 16 : (value & 3) == 3 ? 64 : 1;
  char_time_ = factor * uint32_t(stop + 2 * (data_bits + (parity ? 2 : 1))) / 2;
  write_state_ = (value & 3) ? 3 : 1;
}

void MSX_I8251::WriteCommand(uint8_t value) {
  const uint8_t old = command_;
  command_ = value;
  owner_->Rts((value >> 5) & 1);
  owner_->Dtr((value >> 1) & 1);
  if (!(value & 1)) {
    tx_char_.Unlink();
    status_ |= kTxReady | kTxEmpty;
  }
  if (value & 0x10) status_ &= uint8_t(~kErrors);
  if ((old ^ value) & 4) {
    if (value & 4) {
      status_ &= uint8_t(~kErrors);
      {
        CriticalSectionLock lock(queue_lock_);
        queue_.clear();
      }
      machine_->SetTimer(&rx_char_, machine_->GetCPU()->GetTime() + CharacterTicks());
    } else {
      rx_char_.Unlink();
      rx_poll_.Unlink();
      status_ &= uint8_t(~(kRxReady | kErrors));
    }
    owner_->Poll();
  }
}

void MSX_I8251::WriteData(uint8_t value) {
  if (!(command_ & 1)) return;
  if (status_ & kTxEmpty) {
    tx_shift_ = value;
    status_ &= uint8_t(~kTxEmpty);
    machine_->SetTimer(&tx_char_, machine_->GetCPU()->GetTime() + CharacterTicks());
  } else {
    tx_hold_ = value;
    status_ &= uint8_t(~kTxReady);
  }
}

void MSX_I8251::WriteIO(uint16_t port, uint8_t value) {
  if (!(port & 1)) {
    WriteData(value);
    return;
  }
  switch (write_state_) {
    case 0: WriteMode(value); break;
    case 1:
      sync_[0] = value;
      write_state_ = (mode_ & 0x80) ? 3 : 2;
      break;
    case 2:
      sync_[1] = value;
      write_state_ = 3;
      break;
    default:
      if (value & 0x40) {
        write_state_ = 0;
      } else {
        WriteCommand(value);
      }
      break;
  }
}

uint8_t MSX_I8251::ReadIO(uint16_t port) {
  if (port & 1) return uint8_t((status_ & 0x7F) | (owner_->Dsr() ? kDsr : 0));
  status_ &= uint8_t(~kRxReady);
  owner_->RxReady(0);
  return received_;
}

void MSX_I8251::Reset() {
  char_time_ = 1024;
  status_ = kTxReady | kTxEmpty;
  command_ = 0;
  owner_->Rts(0);
  owner_->Dtr(0);
  rx_char_.Unlink();
  rx_poll_.Unlink();
  tx_char_.Unlink();
  owner_->Poll();
  write_state_ = 0;
}

// ---------------------------------------------------------------- MIDI

MSX_MIDI::MSX_MIDI(ZK_Machine* machine) : MSX_Device_Interface(machine, "MSX_MIDI") {
  timer_irq_.Acquire(machine);
  receive_irq_.Acquire(machine);
  timer_ = new MSX_I8254(machine, this);
  usart_ = new MSX_I8251(machine, this);
  usb_ = MidiOpenShared();
  Reset();
}

MSX_MIDI::~MSX_MIDI() {
  Line(timer_irq_, false);
  Line(receive_irq_, false);
  delete usart_;
  delete timer_;
  if (usb_) MidiReleaseShared(usb_);
}

void MSX_MIDI::Line(const ZK_IrqSource& source, bool raised) {
  ZK_CPU* cpu = machine_ ? machine_->GetCPU() : nullptr;
  if (!cpu || !source.GetBit()) return;
  if (raised) {
    cpu->SetIRQ(source.GetBit());
  } else {
    cpu->ClearIRQ(source.GetBit());
  }
}

void MSX_MIDI::Reset() {
  Line(timer_irq_, false);
  Line(receive_irq_, false);
  timer_flag_ = dtr_ = rx_ready_ = rts_ = 0;
  usart_->Reset();
  timer_->Reset();
}

void MSX_MIDI::WriteIO(uint16_t port, uint8_t value) {
  switch (port & 7) {
    case 0:
    case 1: usart_->WriteIO(port & 3, value); break;
    case 2:
      if (!timer_flag_) break;
      timer_flag_ = 0;
      if (dtr_) {
        Line(timer_irq_, false);
        timer_->SetGate(2, 1);
      }
      break;
    case 3: break;
    default: timer_->WriteIO(port & 3, value); break;
  }
}

uint8_t MSX_MIDI::ReadIO(uint16_t port) {
  switch (port & 7) {
    case 0:
    case 1: return usart_->ReadIO(port & 3);
    case 2:
    case 3: return 0xFF;
    default: return timer_->ReadIO(port & 3);
  }
}

void MSX_MIDI::Transmit(uint8_t value) {
  if (usb_) USB_RWBlock(usb_, &value, 1);
}

uint8_t MSX_MIDI::Dsr() {
  ZK_CPU* cpu = machine_ ? machine_->GetCPU() : nullptr;
  return cpu && timer_irq_.GetBit() && cpu->TestIRQ(timer_irq_.GetBit()) ? 1 : 0;
}

void MSX_MIDI::Out2(uint8_t) {
  if (timer_flag_) return;
  timer_flag_ = 1;
  if (dtr_) Line(timer_irq_, true);
  timer_->SetGate(2, 0);
}

void MSX_MIDI::Dtr(uint8_t level) {
  if (level == dtr_) return;
  dtr_ = level;
  if (timer_flag_) Line(timer_irq_, level != 0);
  // Turning DTR off leaves a running counter running: it then only sets the
  // flag when it fires.
  if (dtr_ && !timer_flag_) timer_->SetGate(2, 1);
}

void MSX_MIDI::RxReady(uint8_t level) {
  if (level == rx_ready_) return;
  rx_ready_ = level;
  if (rts_) Line(receive_irq_, level != 0);
}

void MSX_MIDI::Rts(uint8_t level) {
  if (level == rts_) return;
  rts_ = level;
  if (!level && rx_ready_) Line(receive_irq_, false);
}
