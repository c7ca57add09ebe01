// The MIDI interface: an 8251 USART whose sent bytes go to the host's USB
// MIDI output and an 8254 timer whose counter 2 raises the MIDI timer
// interrupt. Both chips keep time with machine timers and work out their
// counts from the CPU time only when touched or when a timer fires.
#pragma once
#include <cstdint>
#include <deque>

#include "foundation/core/critical_section.h"
#include "machines/framework/zk_device.h"
#include "machines/framework/zk_timer.h"

struct UsbMidiDevice;

class MSX_I8254_Interface {
 public:
  virtual ~MSX_I8254_Interface() = default;
  virtual void Out0(uint8_t level) {}
  virtual void Out1(uint8_t level) {}
  virtual void Out2(uint8_t level) {}
};

class MSX_I8254 : public MSX_Device_Interface {
 public:
  static constexpr uint32_t kInputClock = 4000000;

  struct Counter {
    MSX_I8254* chip = nullptr;
    uint8_t index = 0;
    ZK_Timer timer;
    uint32_t due = 0;
    uint16_t count = 0, latched = 0, reload = 0;
    uint8_t control = 0x30, status = 0;
    bool count_latched = false, status_latched = false;
    uint8_t read_low = 1, write_low = 1;
    uint8_t mode = 0, gate = 0, output = 0, phase = 0;
    uint16_t end1 = 0, end2 = 0;
    bool busy = false;
    uint32_t clock = kInputClock;
    uint32_t last = 0;
    uint64_t remainder = 0;
  };

  MSX_I8254(ZK_Machine* machine, MSX_I8254_Interface* owner);
  void WriteIO(uint16_t port, uint8_t value) override;
  uint8_t ReadIO(uint16_t port) override;
  void Reset() override;
  void SetGate(uint32_t counter, uint8_t level);

  Counter counters_[3];

 private:
  static void Fired(void* owner, uint32_t due);
  uint32_t Now() const;
  uint64_t Master() const;
  void CatchUp(Counter& c);
  void Start(Counter& c);
  void Schedule(Counter& c);
  void SetOutput(Counter& c, uint8_t level);
  void WriteControl(uint8_t value);
  void WriteCount(Counter& c, uint8_t value);
  uint8_t ReadCount(Counter& c);

  MSX_I8254_Interface* owner_;
};

class MSX_I8251_Interface {
 public:
  virtual ~MSX_I8251_Interface() = default;
  virtual void Transmit(uint8_t value) {}
  virtual void Poll() {}
  virtual void SetDataBits(int32_t bits) {}
  virtual void SetStopBits(int32_t half_bits) {}
  virtual void SetParity(int32_t parity) {}
  virtual void RxReady(uint8_t level) {}
  virtual void Dtr(uint8_t level) {}
  virtual void Rts(uint8_t level) {}
  virtual uint8_t Dsr() { return 0; }
  virtual uint8_t Cts() { return 0; }
};

class MSX_I8251 : public MSX_Device_Interface {
 public:
  enum Status : uint8_t { kTxReady = 1, kRxReady = 2, kTxEmpty = 4, kErrors = 0x38, kDsr = 0x80 };
  static constexpr uint32_t kTickClock = 4000000;

  MSX_I8251(ZK_Machine* machine, MSX_I8251_Interface* owner);
  ~MSX_I8251() override;
  void WriteIO(uint16_t port, uint8_t value) override;
  uint8_t ReadIO(uint16_t port) override;
  void Reset() override;
  // For a producer on another thread.
  void QueueReceived(uint8_t value);

  uint8_t status_ = 5;
  uint8_t command_ = 0;
  uint8_t mode_ = 0;
  uint8_t sync_[2] = {};
  uint32_t char_time_ = 1024;
  uint8_t write_state_ = 0;
  uint8_t received_ = 0;
  uint8_t tx_shift_ = 0, tx_hold_ = 0;

 private:
  static void ReceiveFired(void* owner, uint32_t due);
  static void TransmitFired(void* owner, uint32_t due);
  uint32_t CharacterTicks() const;
  void WriteMode(uint8_t value);
  void WriteCommand(uint8_t value);
  void WriteData(uint8_t value);

  MSX_I8251_Interface* owner_;
  ZK_Timer rx_char_, rx_poll_, tx_char_;
  std::deque<uint8_t> queue_;
  CriticalSection queue_lock_;
};

class MSX_MIDI : public MSX_Device_Interface, public MSX_I8251_Interface, public MSX_I8254_Interface {
 public:
  explicit MSX_MIDI(ZK_Machine* machine);
  ~MSX_MIDI() override;
  void WriteIO(uint16_t port, uint8_t value) override;
  uint8_t ReadIO(uint16_t port) override;
  void Reset() override;

  void Transmit(uint8_t value) override;
  uint8_t Dsr() override;
  uint8_t Cts() override { return 1; }
  void RxReady(uint8_t level) override;
  void Dtr(uint8_t level) override;
  void Rts(uint8_t level) override;
  void Out2(uint8_t level) override;

  MSX_I8251* usart_;
  MSX_I8254* timer_;
  UsbMidiDevice* usb_ = nullptr;
  ZK_IrqSource timer_irq_, receive_irq_;
  uint8_t timer_flag_ = 0, dtr_ = 0, rx_ready_ = 0, rts_ = 0;

 private:
  void Line(const ZK_IrqSource& source, bool raised);
};
