// The MSX PSG on ports A0-A2: register access through the ports, port A's
// joystick and cassette lines, port B's joystick outputs and LED 2, and the
// chip types the factory names make.
#include "machines/msx/devices/msx_psg.h"

#include <gtest/gtest.h>

#include <vector>

#include "machines/framework/tape/tape_blocks.h"
#include "machines/framework/tape/zx_tape.h"
#include "machines/framework/zk_port_device.h"
#include "tests/machines/msx/msx_test_machine.h"

namespace {

// A port device with fixed input lines that keeps what it is sent.
class FixedPad : public MSX_PortDevice {
 public:
  FixedPad(ZK_Machine* machine, uint8_t port, uint8_t lines) : MSX_PortDevice(machine, port, "fixed"), lines_(lines) {}
  uint8_t Read() override { return lines_; }
  void Write(uint8_t value) override { written.push_back(value); }
  std::vector<uint8_t> written;

 private:
  uint8_t lines_;
};

class PadMSX : public msxtest::TestMSX {
 public:
  ZK_PortDevice* CreatePortDevice(uint8_t port, const QEN_String& name) override {
    if (name == "fixed") return new FixedPad(this, port, port == 0 ? 0x15 : 0x2A);
    return MSX::CreatePortDevice(port, name);
  }
  MSX_PSG& psg() { return *static_cast<MSX_PSG*>(FindDevice("AY8910")); }
  void SelectRegister(uint8_t reg) { cpu().Out(0xA0, reg); }
  void WriteRegister(uint8_t reg, uint8_t value) {
    cpu().Out(0xA0, reg);
    cpu().Out(0xA1, value);
  }
  uint8_t ReadRegister(uint8_t reg) {
    cpu().Out(0xA0, reg);
    return cpu().In(0xA2);
  }
};

TEST(MsxPsg, RegistersThroughThePorts) {
  PadMSX m;
  ASSERT_NE(ZK_AddDevice(&m, "AY8910", "", ""), nullptr);
  m.psg().Reset();
  m.WriteRegister(8, 0xFF);
  EXPECT_EQ(m.ReadRegister(8), 0x1F);
  m.WriteRegister(16 + 2, 0x44);  // the latch takes the number modulo 16
  EXPECT_EQ(m.ReadRegister(2), 0x44);
  EXPECT_EQ(m.cpu().In(0xA0), 0xFF);
  EXPECT_EQ(m.cpu().In(0xA1), 0xFF);
  EXPECT_EQ(m.cpu().In(0xA3), 0xFF);
}

TEST(MsxPsg, PortAReadsTheSelectedJoystickPortAndKeepsTheValue) {
  PadMSX m;
  ASSERT_NE(ZK_AddDevice(&m, "AY8910", "", ""), nullptr);
  m.psg().Reset();
  // Nothing plugged, tape low: six lines high, bit 6 high, bit 7 low.
  EXPECT_EQ(m.ReadRegister(14), 0x7F);
  EXPECT_EQ(m.psg().GetRegisterValue(14), 0x7F);
  ASSERT_NE(m.PlugPortDevice(0, "fixed"), nullptr);
  ASSERT_NE(m.PlugPortDevice(1, "fixed"), nullptr);
  EXPECT_EQ(m.ReadRegister(14), 0x40 | 0x15);
  m.WriteRegister(15, 0x40);  // port B bit 6: joystick port 2
  EXPECT_EQ(m.ReadRegister(14), 0x40 | 0x2A);
  EXPECT_EQ(m.psg().GetRegisterValue(14), 0x40 | 0x2A);
  // Both port devices get what port B sends.
  EXPECT_EQ(static_cast<FixedPad*>(m.GetPortDevice(0))->written.back(), 0x40);
  EXPECT_EQ(static_cast<FixedPad*>(m.GetPortDevice(1))->written.back(), 0x40);
  EXPECT_EQ(m.ReadRegister(15), 0x40);  // all eight bits of port B
}

// A tape block that holds one line level.
class LevelBlock : public ZX_TapeBlock {
 public:
  LevelBlock(ZX_Tape* tape, uint8_t level) : ZX_TapeBlock(tape) { SetLevel(level); }
  bool Step() override { return false; }
  void SaveBody(File*) override {}
};

TEST(MsxPsg, PortABitSevenIsTheTapeLevel) {
  PadMSX m;
  ASSERT_NE(ZK_AddDevice(&m, "AY8910", "", ""), nullptr);
  m.psg().Reset();
  m.GetTape()->AppendBlock(new LevelBlock(m.GetTape(), 1));
  m.GetTape()->Rewind();
  ASSERT_NE(m.GetTape()->GetLevel(), 0);
  EXPECT_EQ(m.ReadRegister(14), 0xFF);
  EXPECT_EQ(m.psg().GetRegisterValue(14), 0xFF);
  m.GetTape()->GetCurrentBlock()->SetLevel(0);
  EXPECT_EQ(m.ReadRegister(14), 0x7F);
}

TEST(MsxPsg, PortBBitSevenLowLightsLedTwo) {
  PadMSX m;
  ASSERT_NE(ZK_AddDevice(&m, "AY8910", "", ""), nullptr);
  m.WriteRegister(15, 0x80);
  EXPECT_FALSE(m.GetLed(2));
  m.WriteRegister(15, 0x7F);
  EXPECT_TRUE(m.GetLed(2));
  m.WriteRegister(15, 0xFF);
  EXPECT_FALSE(m.GetLed(2));
}

TEST(MsxPsg, FactoryNamesGiveTheChipTypes) {
  struct Case {
    const char* name;
    int32_t type;
  };
  for (const Case& c :
       {Case{"AY8910", ZK_PSG::kAY8910}, Case{"ym2149", ZK_PSG::kYM2149}, Case{"Psg", ZK_PSG::kAY8910}}) {
    msxtest::TestMSX m;
    auto* psg = dynamic_cast<MSX_PSG*>(ZK_AddDevice(&m, c.name, "", ""));
    ASSERT_NE(psg, nullptr) << c.name;
    EXPECT_EQ(psg->GetChipType(), c.type) << c.name;
    EXPECT_EQ(psg->ports_, (std::vector<uint16_t>{0xA0, 0xA1, 0xA2, 0xA3})) << c.name;
    EXPECT_EQ(psg->GetEnvelopeVolume(4), c.type == ZK_PSG::kYM2149 ? 5 : 6) << c.name;
  }
}

}  // namespace
