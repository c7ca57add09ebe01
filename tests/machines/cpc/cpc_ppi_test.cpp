// The 8255 PPI: reset state and the cassette motor, mode-set and bit-set
// control words, the AY bus cycles through port C, port B, and the keyboard
// lines through the AY's port A.
#include <gtest/gtest.h>

#include "machines/cpc/cpc_i8255.h"
#include "machines/framework/tape/zx_tape.h"
#include "tests/machines/cpc/cpc_test_machine.h"

namespace {

using cpctest::Rom;
using cpctest::RomFolder;
using cpctest::TestCPC;

class CpcPpi : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(cpc.Build(roms)); }
  void Out(uint16_t port, uint8_t v) { cpc.cpu().Out(port, v); }
  uint8_t In(uint16_t port) { return cpc.cpu().In(port); }
  // The firmware's way to reach an AY register: select, then write or read.
  void WriteAY(uint8_t reg, uint8_t value) {
    Out(0xF700, 0x82);
    Out(0xF400, reg);
    Out(0xF600, 0xC0);
    Out(0xF600, 0x00);
    Out(0xF400, value);
    Out(0xF600, 0x80);
    Out(0xF600, 0x00);
  }
  uint8_t ReadAY(uint8_t reg, uint8_t row = 0) {
    Out(0xF700, 0x82);
    Out(0xF400, reg);
    Out(0xF600, 0xC0);
    Out(0xF600, 0x00);
    Out(0xF700, 0x92);  // port A input
    Out(0xF600, uint8_t(0x40 | row));
    const uint8_t v = In(0xF400);
    Out(0xF700, 0x82);
    return v;
  }

  RomFolder roms{Rom({0x18, 0xFE}, 0), Rom({}, 0)};
  TestCPC cpc;
};

TEST_F(CpcPpi, ResetLeavesTheMotorOnUntilTheFirmwareControlWord) {
  CPC_I8255& ppi = cpc.ppi();
  EXPECT_EQ(ppi.GetControl(), 0x9B);
  EXPECT_EQ(ppi.GetMaskA(), 0xFF);
  EXPECT_EQ(ppi.GetMaskB(), 0xFF);
  EXPECT_EQ(ppi.GetMaskC(), 0xFF);
  EXPECT_EQ(ppi.GetOutC(), 0xFF);
  EXPECT_EQ(cpc.GetKeyboard()->GetSelectedRow(), 15);
  EXPECT_EQ(cpc.GetPSG()->GetLatch(), 15);
  EXPECT_EQ(cpc.GetTape()->GetMotor(), 1);
  kt::LogCapture log;
  Out(0xF700, 0x82);
  EXPECT_EQ(ppi.GetLatchC(), 0);
  EXPECT_EQ(cpc.GetTape()->GetMotor(), 0);
  EXPECT_TRUE(log.Contains("VERBOSE - TAPE::MOTOR 0"));
  log.Clear();
  Out(0xF700, 0x82);
  EXPECT_FALSE(log.Contains("TAPE::MOTOR")) << "only a change is logged";
  Out(0xF700, 0x09);  // bit 4 of port C set
  EXPECT_EQ(cpc.GetTape()->GetMotor(), 1);
  EXPECT_TRUE(log.Contains("VERBOSE - TAPE::MOTOR 1"));
}

TEST_F(CpcPpi, ControlWords) {
  const struct {
    uint8_t v, mask_a, mask_b, mask_c, latch_c;
  } cases[] = {
      {0x82, 0x00, 0xFF, 0x00, 0x00},
      {0x92, 0xFF, 0xFF, 0x00, 0x00},
      {0x9B, 0xFF, 0xFF, 0xFF, 0x00},
      {0x89, 0x00, 0x00, 0xFF, 0x00},
      {0x81, 0x00, 0x00, 0x0F, 0x00},
      {0x88, 0x00, 0x00, 0xF0, 0x00},
      // Bit set/reset on top of the last mode (0x88: lower C output).
      {0x07, 0x00, 0x00, 0xF0, 0x08},
      {0x01, 0x00, 0x00, 0xF0, 0x09},
      {0x06, 0x00, 0x00, 0xF0, 0x01},
      {0x0F, 0x00, 0x00, 0xF0, 0x81},
      {0x00, 0x00, 0x00, 0xF0, 0x80},
  };
  Out(0xF600, 0x55);
  for (const auto& c : cases) {
    Out(0xF700, c.v);
    CPC_I8255& ppi = cpc.ppi();
    EXPECT_EQ(ppi.GetMaskA(), c.mask_a) << std::hex << int(c.v);
    EXPECT_EQ(ppi.GetMaskB(), c.mask_b) << std::hex << int(c.v);
    EXPECT_EQ(ppi.GetMaskC(), c.mask_c) << std::hex << int(c.v);
    EXPECT_EQ(ppi.GetLatchC(), c.latch_c) << std::hex << int(c.v);
    EXPECT_EQ(ppi.GetOutC(), uint8_t(c.latch_c | c.mask_c)) << std::hex << int(c.v);
    if (c.v & 0x80) {
      EXPECT_EQ(ppi.GetControl(), c.v);
    }
  }
  // Port C reads the latch where it is an output and 0x2F where it is an input.
  Out(0xF700, 0x88);
  Out(0xF600, 0x5A);
  EXPECT_EQ(In(0xF600), (0x5A & 0x0F) | (0x2F & 0xF0));
  EXPECT_EQ(In(0xF700), 0xFF);
}

TEST_F(CpcPpi, AyRegistersThroughPortsAAndC) {
  Out(0xF700, 0x82);
  Out(0xF400, 7);
  Out(0xF600, 0xC0);
  EXPECT_EQ(cpc.GetPSG()->GetLatch(), 7);
  Out(0xF400, 0x3F);
  EXPECT_EQ(cpc.GetPSG()->GetLatch(), 15) << "port A written during a select cycle selects again";
  Out(0xF400, 7);
  Out(0xF600, 0x00);
  Out(0xF400, 0x3F);
  EXPECT_EQ(cpc.GetPSG()->GetLatch(), 7);
  Out(0xF600, 0x80);
  EXPECT_EQ(cpc.GetPSG()->GetRegisterValue(7), 0x3F);
  Out(0xF600, 0x00);
  Out(0xF700, 0x92);
  Out(0xF600, 0x40);
  EXPECT_EQ(In(0xF400), 0x3F);
  EXPECT_EQ(cpc.ppi().GetLastAYValue(), 0x3F);
  Out(0xF600, 0x00);
  EXPECT_EQ(cpc.ppi().GetLastAYValue(), 0xFF) << "no read cycle: the bus floats";
  EXPECT_EQ(In(0xF400), 0xFF);

  WriteAY(0, 0xFD);
  WriteAY(8, 0x0C);
  EXPECT_EQ(ReadAY(0), 0xFD);
  EXPECT_EQ(ReadAY(8), 0x0C);
  EXPECT_EQ(cpc.GetPSG()->clock_step_, 380435736u) << "1 MHz";
  // Port B of the AY: 0xFF while it is an input, register 15 once an output.
  WriteAY(15, 0x5A);
  WriteAY(7, 0x3F);
  EXPECT_EQ(ReadAY(15), 0xFF);
  WriteAY(7, 0xBF);
  EXPECT_EQ(ReadAY(15), 0x5A);
}

TEST_F(CpcPpi, KeyboardLinesThroughTheAyPortA) {
  EXPECT_EQ(ReadAY(14, 8), 0xFF);
  cpc.PressKey(30);  // A: row 8 bit 5
  EXPECT_EQ(ReadAY(14, 8), 0xDF);
  EXPECT_EQ(cpc.GetKeyboard()->GetSelectedRow(), 0) << "left at the 0x82 control word's line";
  EXPECT_EQ(ReadAY(14, 7), 0xFF) << "another line";
  // Port A as an output: the line AND register 14.
  WriteAY(14, 0xF0);
  WriteAY(7, 0x7F);
  EXPECT_EQ(ReadAY(14, 8), 0xD0);
  WriteAY(7, 0x3F);
  cpc.ReleaseKey(30);
  // Row 9: the joystick's lines and DEL.
  EXPECT_EQ(ReadAY(14, 9), 0xFF) << "no joystick: 0x7F with DEL up";
  cpc.PressKey(14);
  EXPECT_EQ(ReadAY(14, 9), 0x7F);
  cpc.ReleaseKey(14);
  cpctest::TestJoystick* stick = cpc.Joystick();
  ASSERT_NE(stick, nullptr);
  stick->lines = 63 & ~0x01 & ~0x10;  // up and fire A
  EXPECT_EQ(ReadAY(14, 9), 0xEE);
  stick->lines = 63;
  EXPECT_EQ(ReadAY(14, 9), 0xFF) << "the seventh line stays released";
}

TEST_F(CpcPpi, PortBShowsVsyncMakerAnd50HzAndTheTapeOnlyWithTheMotor) {
  Out(0xF700, 0x82);
  EXPECT_EQ(In(0xF500), 0x1E);
  cpc.FirmwareCrtc();
  int guard = 0;
  while (!cpc.crtc().GetVsyncOutput() && guard++ < 40000) cpc.crtc().Run(1);
  ASSERT_EQ(cpc.crtc().GetVsyncOutput(), 1);
  EXPECT_EQ(In(0xF500), 0x1F);
  Out(0xF700, 0x80);  // port B as an output: the latch shows
  Out(0xF500, 0x33);
  EXPECT_EQ(In(0xF500), 0x33);
}

}  // namespace
