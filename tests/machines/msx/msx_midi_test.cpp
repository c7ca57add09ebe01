// The MIDI interface on a test MSX: the 8251's character time, mode reset
// and held byte (through a scripted USB keyboard), the 8254's read-back and
// its six modes with gates, and the MIDI timer interrupt with DTR on and off.
#include "machines/msx/devices/msx_midi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/net/usb_midi.h"
#include "platform/usb_backend.h"
#include "platform/usb_test_feed.h"
#include "tests/machines/msx/msx_test_machine.h"

namespace {

using msxtest::TestMSX;

constexpr uint64_t kMaster = ZK_Machine::kDefaultMasterClock;

// CPU ticks until the given number of 4 MHz counts have certainly passed
// (plus half a count) or certainly not (minus half a count).
uint32_t MidiTicksFor(double counts) { return uint32_t(counts * double(kMaster) / 4000000.0); }

class MidiMSX : public TestMSX {
 public:
  void Out(uint8_t port, uint8_t value) { cpu().Out(port, value); }
  uint8_t In(uint8_t port) { return cpu().In(port); }
  void Wait(uint32_t ticks) {
    cpu().AddTime(ticks);
    RunTimers();
  }
  // One tick at a time, so a timer fires on the tick it is due.
  void Step(uint32_t ticks) {
    for (uint32_t i = 0; i < ticks; ++i) Wait(1);
  }
  uint32_t Now() { return cpu().GetTime(); }
};

struct MidiUsartLog : MSX_I8251_Interface {
  MidiMSX* machine = nullptr;
  std::vector<std::pair<uint8_t, uint32_t>> sent;  // byte, CPU time
  std::vector<int32_t> format;
  void Transmit(uint8_t value) override { sent.emplace_back(value, machine->Now()); }
  void SetDataBits(int32_t bits) override { format.push_back(bits); }
  void SetStopBits(int32_t half_bits) override { format.push_back(half_bits); }
  void SetParity(int32_t parity) override { format.push_back(parity); }
};

TEST(MsxMidiUsart, ModeByteSetsFormatAndCharacterTime) {
  struct Case {
    uint8_t mode;
    std::vector<int32_t> format;  // data bits, stop half bits, parity
    uint32_t char_time;
  };
  const Case cases[] = {
      {0x4E, {8, 2, 0}, 160},  // 8N1, x16: 40 microseconds
      {0x4D, {8, 2, 0}, 10},   // x1
      {0x4F, {8, 2, 0}, 640},  // x64
      {0xFE, {8, 4, 1}, 192},  // 8E2, x16
      {0x92, {5, 3, 2}, 136},  // 5O1.5, x16
  };
  for (const Case& c : cases) {
    MidiMSX m;
    MidiUsartLog log;
    log.machine = &m;
    MSX_I8251 usart(&m, &log);
    usart.Reset();
    EXPECT_EQ(usart.char_time_, 1024u);
    usart.WriteIO(1, c.mode);
    EXPECT_EQ(log.format, c.format) << int(c.mode);
    EXPECT_EQ(usart.char_time_, c.char_time) << int(c.mode);
    EXPECT_EQ(usart.write_state_, 3);
  }
}

TEST(MsxMidiUsart, InternalResetCommandExpectsAModeAgain) {
  MidiMSX m;
  MidiUsartLog log;
  log.machine = &m;
  MSX_I8251 usart(&m, &log);
  usart.Reset();
  usart.WriteIO(1, 0x4E);
  usart.WriteIO(1, 0x0D);  // a command here, not a mode
  EXPECT_EQ(usart.char_time_, 160u);
  EXPECT_EQ(usart.command_, 0x0D);
  usart.WriteIO(1, 0x40);
  EXPECT_EQ(usart.write_state_, 0);
  usart.WriteIO(1, 0x4D);
  EXPECT_EQ(usart.char_time_, 10u);
  // A synchronous mode takes its sync characters first.
  usart.WriteIO(1, 0x40);
  usart.WriteIO(1, 0x0C);
  usart.WriteIO(1, 0x16);
  usart.WriteIO(1, 0x17);
  EXPECT_EQ(usart.write_state_, 3);
  EXPECT_EQ(usart.sync_[0], 0x16);
  EXPECT_EQ(usart.sync_[1], 0x17);
}

TEST(MsxMidiUsart, SecondByteIsHeldAndSentOneCharacterLater) {
  MidiMSX m;
  MidiUsartLog log;
  log.machine = &m;
  MSX_I8251 usart(&m, &log);
  usart.Reset();
  usart.WriteIO(1, 0x4E);
  usart.WriteIO(0, 0x11);  // transmitter off: dropped
  usart.WriteIO(1, 0x01);
  const uint32_t start = m.Now();
  const uint32_t character = uint32_t(160 * kMaster / 4000000);
  usart.WriteIO(0, 0x90);
  EXPECT_EQ(usart.ReadIO(1) & 5, 1) << "TxRDY, not empty";
  usart.WriteIO(0, 0x3C);
  EXPECT_EQ(usart.ReadIO(1) & 5, 0) << "holding full";
  m.Step(3 * character);
  const std::vector<std::pair<uint8_t, uint32_t>> expected = {{0x90, start + character}, {0x3C, start + 2 * character}};
  EXPECT_EQ(log.sent, expected);
  EXPECT_EQ(usart.ReadIO(1) & 5, 5);
}

// A scripted USB bus in place of the host's; the test reads back what was
// sent on a keyboard's OUT endpoint.
plat::UsbBackend* g_midi_feed = nullptr;
std::unique_ptr<plat::UsbBackend> MakeMidiFeed() {
  auto feed = plat::MakeUsbTestFeed();
  g_midi_feed = feed.get();
  return feed;
}

class MidiUsbBus {
 public:
  explicit MidiUsbBus(const std::string& devices) {
    UsbManagerFinal();
    const std::string path = dir_.path() + "/usb.txt";
    msxtest::WriteBytes(path, std::vector<uint8_t>(devices.begin(), devices.end()));
    setenv("KOLVEN_TEST_USB", path.c_str(), 1);
    plat::SetUsbBackendMaker(MakeMidiFeed);
  }
  ~MidiUsbBus() {
    UsbManagerFinal();
    plat::SetUsbBackendMaker(nullptr);
    unsetenv("KOLVEN_TEST_USB");
    g_midi_feed = nullptr;
  }

 private:
  kt::TempDir dir_;
};

TEST(MsxMidiInterface, SentBytesReachTheUsbKeyboard) {
  MidiUsbBus bus("device 1 0x0200 0 0 0 64 0x07CF 0x6802 0x0100 1 2 0 1 Maker|MIDI Keyboard\n");
  {
    MidiMSX m;
    auto* midi = static_cast<MSX_MIDI*>(ZK_AddDevice(&m, "MIDI", "", ""));
    ASSERT_NE(midi, nullptr);
    EXPECT_EQ(msxtest::PortList(midi), "E8,E9,EA,EB,EC,ED,EE,EF");
    ASSERT_NE(midi->usb_, nullptr);
    m.Out(0xE9, 0x4E);
    m.Out(0xE9, 0x01);
    m.Out(0xE8, 0x90);
    m.Out(0xE8, 0x40);
    m.Step(uint32_t(3 * 160 * kMaster / 4000000));
    ASSERT_NE(g_midi_feed, nullptr);
    // One transfer a byte.
    std::vector<uint8_t> received;
    uint8_t back[8] = {};
    int got = 0;
    while (g_midi_feed->BulkTransfer(midi->usb_->device_handle, 0x81, back, 8, &got, 10) == 0) {
      EXPECT_EQ(got, 1);
      received.insert(received.end(), back, back + got);
    }
    EXPECT_EQ(received, (std::vector<uint8_t>{0x90, 0x40}));
  }
  EXPECT_EQ(GetUsbManager(), nullptr) << "the interface gave its output back";
}

TEST(MsxMidiInterface, WithoutAKeyboardBytesGoNowhereAndUnusedPortsReadFF) {
  MidiUsbBus bus("");
  MidiMSX m;
  auto* midi = static_cast<MSX_MIDI*>(ZK_AddDevice(&m, "MIDI", "", ""));
  ASSERT_NE(midi, nullptr);
  EXPECT_EQ(midi->usb_, nullptr);
  m.Out(0xE9, 0x4E);
  m.Out(0xE9, 0x01);
  m.Out(0xE8, 0x90);
  m.Wait(uint32_t(2 * 160 * kMaster / 4000000));
  EXPECT_EQ(m.In(0xE9) & 5, 5);
  EXPECT_EQ(m.In(0xEA), 0xFF);
  EXPECT_EQ(m.In(0xEB), 0xFF);
  EXPECT_EQ(m.In(0xEF), 0xFF);
}

TEST(MsxMidiTimer, ReadBackLatchesStatusThenCountOrCountOnly) {
  MidiMSX m;
  ASSERT_NE(ZK_AddDevice(&m, "MIDI", "", ""), nullptr);
  m.Out(0xEF, 0x34);  // counter 0, low then high, mode 2
  m.Out(0xEC, 0x34);
  m.Out(0xEC, 0x12);
  m.Out(0xEF, 0xC2);
  m.Out(0xEC, 0x78);  // a new count does not touch the latches
  m.Out(0xEC, 0x56);
  EXPECT_EQ(m.In(0xEC), 0xB4) << "control with the output high";
  EXPECT_EQ(m.In(0xEC), 0x34);
  EXPECT_EQ(m.In(0xEC), 0x12);
  EXPECT_EQ(m.In(0xEC), 0x78) << "latch ended";
  EXPECT_EQ(m.In(0xEC), 0x56);
  m.Out(0xEF, 0xD2);
  m.Out(0xEC, 0x00);
  m.Out(0xEC, 0x01);
  EXPECT_EQ(m.In(0xEC), 0x78);
  EXPECT_EQ(m.In(0xEC), 0x56);
  EXPECT_EQ(m.In(0xEC), 0x00);
  EXPECT_EQ(m.In(0xEC), 0x01);
  // Low byte only: the high byte is kept and reads do not alternate.
  m.Out(0xEF, 0x14);
  m.Out(0xEC, 0x05);
  EXPECT_EQ(m.In(0xEC), 0x05);
  EXPECT_EQ(m.In(0xEC), 0x05);
  m.Out(0xEF, 0x24);
  EXPECT_EQ(m.In(0xEC), 0x01);
}

struct MidiEdgeLog : MSX_I8254_Interface {
  MidiMSX* machine = nullptr;
  uint32_t start = 0;
  std::vector<std::pair<uint32_t, uint8_t>> edges;  // counts since start, level
  void Out0(uint8_t level) override {
    const uint64_t ticks = machine->Now() - start;
    edges.emplace_back(uint32_t(ticks * 4000000 / kMaster), level);
  }
};

TEST(MsxMidiTimer, ModesWithGates) {
  struct Case {
    uint8_t mode;
    uint32_t gate_off, gate_on;  // counts; equal: the gate stays high
    std::vector<std::pair<uint32_t, uint8_t>> edges;
  };
  const Case cases[] = {
      {0, 0, 0, {{10, 1}}},
      {0, 4, 9, {{15, 1}}},  // a low gate pauses counting
      {1, 0, 0, {{0, 0}, {10, 1}}},
      {2, 0, 0, {{8, 0}, {9, 1}, {17, 0}, {18, 1}}},
      {2, 4, 7, {{15, 0}, {16, 1}}},  // the rise restarts the count
      {3, 0, 0, {{4, 0}, {9, 1}, {14, 0}, {18, 1}}},
      {4, 0, 0, {{9, 0}, {10, 1}}},
      {5, 0, 0, {{9, 0}, {10, 1}}},
  };
  for (const Case& c : cases) {
    MidiMSX m;
    MidiEdgeLog log;
    log.machine = &m;
    MSX_I8254 timer(&m, &log);
    timer.WriteIO(3, uint8_t(0x30 | (c.mode << 1)));
    timer.WriteIO(0, 10);
    timer.WriteIO(0, 0);
    log.start = m.Now();
    timer.SetGate(0, 1);
    for (uint32_t count = 0; count < 20; ++count) {
      if (c.gate_off != c.gate_on && count == c.gate_off) timer.SetGate(0, 0);
      if (c.gate_off != c.gate_on && count == c.gate_on) timer.SetGate(0, 1);
      // Run up to the start of the next count.
      const uint32_t next = log.start + MidiTicksFor(count + 1.0) + 1;
      while (m.Now() != next) m.Wait(1);
    }
    EXPECT_EQ(log.edges, c.edges) << "mode " << int(c.mode) << " gate " << c.gate_off;
  }
}

// A count of 1 in the square-wave mode: the first half wraps through the whole
// 16-bit range, after which both halves end where they start. That once made
// the counter loop for ever on one tick; each half now takes a count, so the
// output keeps changing as time passes.
TEST(MsxMidiTimer, CountOfOneInSquareWaveModeKeepsRunning) {
  for (const uint8_t mode : {uint8_t(3)}) {
    MidiMSX m;
    MidiEdgeLog log;
    log.machine = &m;
    MSX_I8254 timer(&m, &log);
    timer.WriteIO(3, uint8_t(0x30 | (mode << 1)));
    timer.WriteIO(0, 1);
    timer.WriteIO(0, 0);
    log.start = m.Now();
    timer.SetGate(0, 1);
    m.Step(MidiTicksFor(65536 + 20.5));
    ASSERT_GE(log.edges.size(), 10u) << "mode " << int(mode);
    EXPECT_GE(log.edges.front().first, 65534u);
    for (size_t i = 1; i < log.edges.size(); ++i) {
      EXPECT_NE(log.edges[i].second, log.edges[i - 1].second) << "mode " << int(mode) << " edge " << i;
      EXPECT_GE(log.edges[i].first, log.edges[i - 1].first);
    }
    EXPECT_LE(log.edges.back().first, 65536u + 21u);
  }
}

// Counter 2 in mode 2 loaded with 4000 (A0h, 0Fh).
void MidiStartCounter2(MidiMSX& m) {
  m.Out(0xEF, 0xB4);
  m.Out(0xEE, 0xA0);
  m.Out(0xEE, 0x0F);
}

uint16_t MidiCounter2(MidiMSX& m) {
  m.Out(0xEF, 0x80);
  const uint8_t low = m.In(0xEE);
  return uint16_t(low | (m.In(0xEE) << 8));
}

TEST(MsxMidiTimer, WithDtrOnCounter2InterruptsAndWaitsForAnAcknowledge) {
  MidiMSX m;
  auto* midi = static_cast<MSX_MIDI*>(ZK_AddDevice(&m, "MIDI", "", ""));
  ASSERT_NE(midi, nullptr);
  const uint32_t bit = midi->timer_irq_.GetBit();
  ASSERT_NE(bit, 0u);
  m.Out(0xE9, 0x4E);
  m.Out(0xE9, 0x03);  // transmitter and DTR on
  for (int round = 0; round < 2; ++round) {
    MidiStartCounter2(m);
    m.Wait(MidiTicksFor(3997.5));
    EXPECT_EQ(m.cpu().TestIRQ(bit), 0u) << round;
    EXPECT_EQ(m.In(0xE9) & 0x80, 0);
    m.Wait(MidiTicksFor(1.0));
    EXPECT_NE(m.cpu().TestIRQ(bit), 0u) << "after 3998 counts, round " << round;
    EXPECT_EQ(m.In(0xE9) & 0x80, 0x80) << "DSR shows the pending interrupt";
    // Stopped until acknowledged.
    const uint16_t held = MidiCounter2(m);
    m.Wait(MidiTicksFor(10000.0));
    EXPECT_EQ(MidiCounter2(m), held);
    m.Out(0xEA, 0);
    EXPECT_EQ(m.cpu().TestIRQ(bit), 0u);
    EXPECT_EQ(midi->timer_flag_, 0);
  }
  // Acknowledged, the counter runs again from its reload value.
  m.Wait(MidiTicksFor(3998.5));
  EXPECT_NE(m.cpu().TestIRQ(bit), 0u);
}

TEST(MsxMidiTimer, WithDtrOffTheFlagIsSetWithoutAnInterrupt) {
  MidiMSX m;
  auto* midi = static_cast<MSX_MIDI*>(ZK_AddDevice(&m, "MIDI", "", ""));
  ASSERT_NE(midi, nullptr);
  const uint32_t bit = midi->timer_irq_.GetBit();
  m.Out(0xE9, 0x4E);
  m.Out(0xE9, 0x03);
  MidiStartCounter2(m);
  m.Out(0xE9, 0x01);  // DTR off; the counter keeps running
  m.Wait(MidiTicksFor(4000.0));
  EXPECT_EQ(midi->timer_flag_, 1);
  EXPECT_EQ(m.cpu().TestIRQ(bit), 0u);
  m.Out(0xEA, 0);
  EXPECT_EQ(midi->timer_flag_, 0);
  const uint16_t held = MidiCounter2(m);
  m.Wait(MidiTicksFor(10000.0));
  EXPECT_EQ(MidiCounter2(m), held) << "stopped while DTR is off";
  EXPECT_EQ(midi->timer_flag_, 0);
  m.Out(0xE9, 0x03);  // DTR on: counting starts again
  m.Wait(MidiTicksFor(3998.5));
  EXPECT_EQ(midi->timer_flag_, 1);
  EXPECT_NE(m.cpu().TestIRQ(bit), 0u);
  // DTR off with the flag set takes the interrupt away, DTR on brings it back.
  m.Out(0xE9, 0x01);
  EXPECT_EQ(m.cpu().TestIRQ(bit), 0u);
  m.Out(0xE9, 0x03);
  EXPECT_NE(m.cpu().TestIRQ(bit), 0u);
  m.Reset();
  EXPECT_EQ(m.cpu().TestIRQ(bit), 0u);
  EXPECT_EQ(midi->timer_flag_, 0);
}

}  // namespace
