// The 8255 model and the MSX PPI: mode bits, port C bit set/reset, reads by
// control word, the outputs of port C (motor, CAPS LED, click) and the
// keyboard matrix.
#include "machines/msx/devices/msx_ppi.h"

#include <gtest/gtest.h>

#include "machines/framework/tape/zx_tape.h"
#include "machines/framework/zk_dac.h"
#include "tests/machines/msx/msx_test_machine.h"

namespace {

using msxtest::EventRecorder;
using msxtest::TestMSX;

// An owner that answers fixed inputs and records every output.
struct Owner : MSX_I8255_Interface {
  uint8_t ReadA() override { return 0xA1; }
  void WriteA(uint8_t v) override { writes.push_back({'A', v}); }
  uint8_t ReadB() override { return 0xB2; }
  void WriteB(uint8_t v) override { writes.push_back({'B', v}); }
  uint8_t ReadCLow() override { return 0x0C; }
  void WriteCLow(uint8_t v) override { writes.push_back({'c', v}); }
  uint8_t ReadCHigh() override { return 0x0D; }
  void WriteCHigh(uint8_t v) override { writes.push_back({'C', v}); }
  std::vector<std::pair<char, uint8_t>> writes;
};
using Writes = std::vector<std::pair<char, uint8_t>>;

TEST(MsxI8255, ReadsFollowTheControlWord) {
  struct Case {
    uint8_t control;
    uint8_t a, b, c;  // after latches 11h, 22h, 3Ch were written
  } cases[] = {
      {0x80, 0x11, 0x22, 0x3C},  // all outputs: the latches
      {0x9B, 0xA1, 0xB2, 0xDC},  // all inputs: the owner
      {0x92, 0xA1, 0xB2, 0x3C},  // A and B in, C out
      {0x89, 0x11, 0x22, 0xDC},  // C both halves in
      {0x81, 0x11, 0x22, 0x3C},  // C low in: 0Ch, high latch 3
      {0xC0, 0xFF, 0x22, 0x3C},  // group A in mode 1
      {0xA0, 0xFF, 0x22, 0x3C},  // group A in mode 2 (bit 5)
      {0x84, 0x11, 0xFF, 0x3C},  // group B in mode 1
  };
  for (const Case& c : cases) {
    Owner owner;
    MSX_I8255 chip(nullptr, &owner);
    chip.WriteIO(3, 0x80);
    chip.WriteIO(0, 0x11);
    chip.WriteIO(1, 0x22);
    chip.WriteIO(2, 0x3C);
    chip.WriteIO(3, c.control);
    EXPECT_EQ(chip.ReadIO(0), c.a) << std::hex << int(c.control);
    EXPECT_EQ(chip.ReadIO(1), c.b) << std::hex << int(c.control);
    EXPECT_EQ(chip.ReadIO(2), c.c) << std::hex << int(c.control);
    EXPECT_EQ(chip.ReadIO(3), c.control);
  }
}

TEST(MsxI8255, ModeChangeResendsLatchesToOutputsOnly) {
  Owner owner;
  MSX_I8255 chip(nullptr, &owner);
  chip.WriteIO(3, 0x9B);
  chip.WriteIO(0, 0x11);
  chip.WriteIO(2, 0x5A);
  EXPECT_TRUE(owner.writes.empty()) << "inputs pass nothing on";
  chip.WriteIO(3, 0x82);  // A out, B in, C out
  EXPECT_EQ(owner.writes, (Writes{{'A', 0x11}, {'c', 0x0A}, {'C', 0x05}}));
}

TEST(MsxI8255, BitSetResetChangesOneBitOfPortC) {
  Owner owner;
  MSX_I8255 chip(nullptr, &owner);
  chip.WriteIO(3, 0x80);
  chip.WriteIO(2, 0x00);
  owner.writes.clear();
  chip.WriteIO(3, 0x0D);  // set bit 6
  chip.WriteIO(3, 0x01);  // set bit 0
  chip.WriteIO(3, 0x0C);  // reset bit 6
  EXPECT_EQ(owner.writes, (Writes{{'c', 0}, {'C', 4}, {'c', 1}, {'C', 4}, {'c', 1}, {'C', 0}}));
  EXPECT_EQ(chip.ReadIO(2), 0x01);
  EXPECT_EQ(chip.GetControl(), 0x80) << "bit set/reset leaves the control word";
}

TEST(MsxPPI, ControlAfterResetResendsTheZeroLatches) {
  TestMSX m;
  m.Reset();
  EventRecorder pslot;
  m.Watch(MSX_EVENT_MEM_CHANGE_PSLOT, &pslot);
  m.GetTape()->SetMotor(0);
  ZK_DAC* dac = m.GetTapeDAC();
  dac->Reset();
  EXPECT_EQ(m.cpu().In(0xA8), 0xFF) << "port A is an input after reset";
  EXPECT_FALSE(m.GetLed(5));

  m.cpu().Out(0xAB, 0x82);
  EXPECT_EQ(pslot.calls, (std::vector<std::vector<int32_t>>{{0}}));
  EXPECT_EQ(m.GetTape()->GetMotor(), 1);
  EXPECT_TRUE(m.GetLed(5)) << "CAPS LED lit";
  EXPECT_EQ(dac->active_, 1);
  EXPECT_EQ(dac->level_, 0) << "click sample 00h";

  m.cpu().Out(0xA8, 0xF0);
  EXPECT_EQ(m.cpu().In(0xA8), 0xF0);
  EXPECT_EQ(m.memory().GetPrimarySlot(2), 3);
  EXPECT_EQ(m.memory().GetPrimarySlot(3), 3);
  m.cpu().Out(0xA8, 0xF0);
  EXPECT_EQ(pslot.calls.size(), 2u) << "the same value reaches the slots once";

  m.cpu().Out(0xAB, 0x0D);  // bit 6 set: LED off
  EXPECT_FALSE(m.GetLed(5));
  m.cpu().Out(0xAB, 0x0F);  // bit 7 set: click high
  EXPECT_EQ(dac->level_, -256);
  m.cpu().Out(0xAB, 0x09);  // bit 4 set: motor off
  EXPECT_EQ(m.GetTape()->GetMotor(), 0);
  m.cpu().Out(0xAB, 0x0C);
  EXPECT_TRUE(m.GetLed(5));
  EXPECT_EQ(m.cpu().In(0xAA), 0x90) << "port C reads back its latch";
}

TEST(MsxPPI, WithAllInputsPortCWritesOnlyChangeTheLatch) {
  TestMSX m;
  m.Reset();
  m.cpu().Out(0xAB, 0x0D);
  m.cpu().Out(0xAB, 0x0C);
  m.cpu().Out(0xAA, 0x00);
  EXPECT_FALSE(m.GetLed(5));
  EXPECT_EQ(m.GetTapeDAC()->active_, 0);
  EXPECT_EQ(m.ppi().GetChip()->GetLatchC(), 0x00);
  m.cpu().Out(0xAB, 0x0D);
  EXPECT_EQ(m.ppi().GetChip()->GetLatchC(), 0x40);
}

TEST(MsxPPI, KeyMapPressAndRelease) {
  struct Case {
    uint8_t code;
    std::vector<std::pair<int, uint8_t>> rows;  // row, value while pressed
  } cases[] = {
      {0x40, {{6, 0xDE}}},             // F6: F1 with SHIFT
      {0xC6, {{7, 0xEF}, {6, 0xFD}}},  // with CTRL
      {0x39, {{8, 0xFE}}},             // space
      {0x0B, {{0, 0xFE}}},             // 0
      {0x02, {{0, 0xFD}}},             // 1
      {0xD3, {{8, 0xF7}}},             // delete
      {0x37, {}},                      // no key
      {0xFF, {}},
  };
  for (const Case& c : cases) {
    TestMSX m;
    m.ppi().PressKey(c.code);
    for (uint32_t row = 0; row < MSX_PPI::kRows; ++row) {
      uint8_t expected = 0xFF;
      for (const auto& r : c.rows)
        if (uint32_t(r.first) == row) expected = r.second;
      EXPECT_EQ(m.ppi().GetRow(row), expected) << "code " << std::hex << int(c.code) << " row " << row;
    }
    m.ppi().ReleaseKey(c.code);
    for (uint32_t row = 0; row < MSX_PPI::kRows; ++row) EXPECT_EQ(m.ppi().GetRow(row), 0xFF);
  }
}

TEST(MsxPPI, ReleasingAShiftedKeyReleasesShiftAndCodeZeroReleasesAll) {
  TestMSX m;
  m.ppi().PressKey(0x2A);  // SHIFT itself
  m.ppi().PressKey(0x41);  // F7: F2 with SHIFT
  m.ppi().PressKey(0x1E);  // A
  EXPECT_EQ(m.ppi().GetRow(6), 0xBE);
  m.ppi().ReleaseKey(0x41);
  EXPECT_EQ(m.ppi().GetRow(6), 0xFF) << "SHIFT goes with the key, even while held";
  EXPECT_EQ(m.ppi().GetRow(2), 0xBF);
  m.ppi().ReleaseKey(0);
  for (uint32_t row = 0; row < MSX_PPI::kRows; ++row) EXPECT_EQ(m.ppi().GetRow(row), 0xFF);
}

TEST(MsxPPI, PortBReadsTheRowChosenByPortC) {
  TestMSX m;
  m.cpu().Out(0xAB, 0x82);
  m.ppi().PressKey(0x39);  // space: row 8 bit 0
  m.cpu().Out(0xAA, 0x08);
  EXPECT_EQ(m.cpu().In(0xA9), 0xFE);
  m.cpu().Out(0xAA, 0x07);
  EXPECT_EQ(m.cpu().In(0xA9), 0xFF);
  m.cpu().Out(0xAA, 0x0F);
  EXPECT_EQ(m.cpu().In(0xA9), 0xFF) << "rows up to 15 exist";
}

}  // namespace
