// A test ROM assembled with pasmo programs the CRTC and the gate array the
// way the firmware does, draws a pattern into screen memory in mode 0, 1 or 2
// and counts its interrupts; the frame buffer is then checked pixel by pixel
// against the picture worked out here from the CPC's screen layout.
#include <gtest/gtest.h>

#include <string>

#include "tests/machines/cpc/cpc_test_machine.h"

namespace {

using cpctest::Rom;
using cpctest::RomFolder;
using cpctest::TestCPC;

// Hardware colour numbers of pens 0-15 and the border, and their RGB.
constexpr uint8_t kPenColours[17] = {20, 4, 21, 28, 24, 29, 12, 5, 13, 22, 6, 23, 30, 0, 31, 14, 18};
constexpr uint32_t kPenRgb[17] = {0x000000, 0x000080, 0x0000FF, 0x800000, 0x800080, 0x8000FF,
                                  0xFF0000, 0xFF0080, 0xFF00FF, 0x008000, 0x008080, 0x0080FF,
                                  0x808000, 0x808080, 0x8080FF, 0xFF8000, 0x00FF00};

std::string DrawingRom(int mode) {
  std::string pens;
  for (uint8_t c : kPenColours) pens += (pens.empty() ? "" : ",") + std::to_string(c);
  return R"(
        org 0
        jp start
        org 38h
        push af
        ld a, (4001h)
        inc a
        ld (4001h), a
        pop af
        ei
        ret
start:  di
        ld sp, 0C000h
        im 1
        ld bc, 7F00h              ; lower ROM on, upper ROM off, the mode
        ld a, 88h + )" +
         std::to_string(mode) + R"(
        out (c), a
)" + cpctest::FirmwareCrtcCode() + R"(        ld hl, pens               ; pens 0-15 and the border (pen select 16)
        ld b, 7Fh
        ld d, 0
penl:   out (c), d
        ld a, (hl)
        or 40h
        out (c), a
        inc hl
        inc d
        ld a, d
        cp 17
        jr nz, penl
        ld hl, 0C000h             ; the pattern: each byte is its address's low XOR high byte
fill:   ld a, l
        xor h
        ld (hl), a
        inc hl
        ld a, h
        or l
        jr nz, fill
        ld a, 1
        ld (4000h), a
        ei
idle:   halt
        jr idle
)" + cpctest::FirmwareCrtcTable() +
         "pens:   db " + pens + "\n";
}

// Pen of pixel x (0-based in the picture) of a screen byte.
uint32_t PenOf(int mode, uint8_t byte, uint32_t x) {
  auto bit = [byte](uint32_t n) { return uint32_t((byte >> n) & 1); };
  switch (mode) {
    case 0: {
      const uint32_t p = x & 1;  // pixel 0 holds bits 7, 3, 5, 1 (pen bits 0-3); pixel 1 the next lower ones
      return bit(7 - p) | bit(3 - p) << 1 | bit(5 - p) << 2 | bit(1 - p) << 3;
    }
    case 1: {
      const uint32_t p = x & 3;
      return bit(7 - p) | bit(3 - p) << 1;
    }
    default: return bit(7 - (x & 7));
  }
}

class CpcDrawingRom : public ::testing::TestWithParam<int> {};

TEST_P(CpcDrawingRom, FrameBufferMatchesTheScreenMemory) {
  const int mode = GetParam();
  RomFolder roms(Rom(cpctest::Assemble(DrawingRom(mode)), 0), Rom({}, 0));
  TestCPC cpc;
  ASSERT_TRUE(cpc.Build(roms));
  int frames = 0;
  while (cpc.Peek(0x4000) != 1 && frames < 100) {
    cpc.Frames(1);
    ++frames;
  }
  ASSERT_EQ(cpc.Peek(0x4000), 1) << "the ROM did not finish drawing";
  const uint8_t interrupts = cpc.Peek(0x4001);
  cpc.Frames(10);
  // 312 lines a frame, one interrupt every 52: six a frame.
  EXPECT_NEAR(double(uint8_t(cpc.Peek(0x4001) - interrupts)), 60.0, 2.0);
  EXPECT_EQ(cpc.ga().GetMode(), mode);
  EXPECT_EQ(cpc.crtc().GetStartAddress(), 0x3000);

  const uint32_t width = mode == 0 ? 160 : mode == 1 ? 320 : 640;
  const uint32_t per_byte = width / 80;
  const MachineFrameBuffer& frame = cpc.ga().GetFrameBuffer();
  for (uint32_t y = 0; y < 312; ++y) {
    const uint32_t* row = frame.pixels + size_t(y) * frame.stride;
    const bool picture = y >= 56 && y < 256;
    const uint32_t shown = picture ? 16 + width + 16 : 672;
    for (uint32_t x = 0; x < shown; ++x) {
      uint32_t want = kPenRgb[16];
      if (picture && x >= 16 && x < 16 + width) {
        // Screen at C000: character row r, line l of 8, 80 bytes a row, 2 KB between lines.
        const uint32_t px = x - 16, line = y - 56;
        const uint32_t address = 0xC000 + (line & 7) * 0x800 + (line >> 3) * 80 + px / per_byte;
        const uint8_t byte = uint8_t((address & 0xFF) ^ (address >> 8));
        ASSERT_EQ(cpc.GetRam()[address], byte);
        want = kPenRgb[PenOf(mode, byte, px)];
      }
      ASSERT_EQ(row[x] & 0xFFFFFFu, want) << "mode " << mode << " pixel " << x << "," << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, CpcDrawingRom, ::testing::Values(0, 1, 2));

// A busy ROM: the firmware's CRTC set-up, an IM 1 handler that counts, and a
// main loop of instructions of every length (EX (SP),HL, LDIR, PUSH/POP, NOPs).
const std::string kBusyRom = R"(
        org 0
        jp start
        org 38h
        push hl
        ld hl, (4000h)
        inc hl
        ld (4000h), hl
        pop hl
        ei
        ret
start:  di
        ld sp, 0C000h
        im 1
)" + cpctest::FirmwareCrtcCode() + R"(        ld hl, 0
        ld (4000h), hl
        ei
busy:   ex (sp), hl
        ex (sp), hl
        ld hl, 8000h
        ld de, 9000h
        ld bc, 7
        ldir
        push bc
        pop bc
        nop
        jr busy
)" + cpctest::FirmwareCrtcTable();

TEST(CpcTiming, FramesAre19968MicrosecondsAndInterruptsCome300ASecond) {
  RomFolder roms(Rom(cpctest::Assemble(kBusyRom), 0), Rom({}, 0));
  TestCPC cpc;
  ASSERT_TRUE(cpc.Build(roms));
  cpc.Frames(3);  // the ROM has set the CRTC up
  const uint32_t start = cpc.cpu().GetTime();
  const uint64_t hsyncs = cpc.crtc().GetHsyncEnds();
  const uint16_t interrupts = uint16_t(cpc.Peek(0x4000) | cpc.Peek(0x4001) << 8);
  constexpr int kFrames = 50;  // 998.4 ms
  cpc.Frames(kFrames);
  const uint32_t ticks = cpc.cpu().GetTime() - start;
  // 24 master ticks (one CRTC clock) a microsecond; the frame ends within an instruction.
  EXPECT_NEAR(double(ticks), kFrames * 19968.0 * 24.0, 24.0 * 7);
  EXPECT_NEAR(double(cpc.crtc().GetHsyncEnds() - hsyncs), kFrames * 312.0, 1.0) << "one HSYNC every 64 us";
  const uint16_t counted = uint16_t(cpc.Peek(0x4000) | cpc.Peek(0x4001) << 8) - interrupts;
  EXPECT_NEAR(double(counted), kFrames * 6.0, 1.0) << "an interrupt every 52 lines: 300 a second";
}

// Instructions in microseconds on the CPC, where the gate array stretches each
// memory access to start on a microsecond (the published CPC timing table).
TEST(CpcTiming, InstructionsTakeWholeMicroseconds) {
  RomFolder roms(Rom({0x18, 0xFE}, 0), Rom({}, 0));
  TestCPC cpc;
  ASSERT_TRUE(cpc.Build(roms));
  const struct {
    std::vector<uint8_t> code;
    uint32_t microseconds;
  } cases[] = {
      {{0x00}, 1},                    // NOP
      {{0x3E, 0x00}, 2},              // LD A,n
      {{0x7E}, 2},                    // LD A,(HL)
      {{0x36, 0x00}, 3},              // LD (HL),n
      {{0x34}, 3},                    // INC (HL)
      {{0x23}, 2},                    // INC HL
      {{0x09}, 3},                    // ADD HL,BC
      {{0x3A, 0x00, 0x80}, 4},        // LD A,(nn)
      {{0x2A, 0x00, 0x80}, 5},        // LD HL,(nn)
      {{0x22, 0x00, 0x80}, 5},        // LD (nn),HL
      {{0x18, 0x00}, 3},              // JR
      {{0x10, 0x00}, 4},              // DJNZ, jumping (B = 2)
      {{0xC5}, 4},                    // PUSH BC
      {{0xC1}, 3},                    // POP BC
      {{0xCD, 0x00, 0x90}, 5},        // CALL
      {{0xC9}, 3},                    // RET
      {{0xFF}, 4},                    // RST 38
      {{0xE3}, 6},                    // EX (SP),HL
      {{0xF9}, 2},                    // LD SP,HL
      {{0xD3, 0x00}, 3},              // OUT (n),A
      {{0xCB, 0x00}, 2},              // RLC B
      {{0xCB, 0x46}, 3},              // BIT 0,(HL)
      {{0xCB, 0xC6}, 4},              // SET 0,(HL)
      {{0xED, 0x44}, 2},              // NEG
      {{0xED, 0x57}, 3},              // LD A,I
      {{0xED, 0x49}, 4},              // OUT (C),C
      {{0xED, 0x4A}, 4},              // ADC HL,BC
      {{0xED, 0x43, 0x00, 0x80}, 6},  // LD (nn),BC
      {{0xED, 0x6F}, 5},              // RLD
      {{0xED, 0xA0}, 5},              // LDI
      {{0xED, 0xB0}, 6},              // LDIR, going round again
      {{0xED, 0xA1}, 4},              // CPI
      {{0xED, 0xA3}, 5},              // OUTI
      {{0xDD, 0x7E, 0x00}, 5},        // LD A,(IX+d)
      {{0xDD, 0x36, 0x00, 0x00}, 6},  // LD (IX+d),n
      {{0xDD, 0x34, 0x00}, 6},        // INC (IX+d)
      {{0xDD, 0xE5}, 5},              // PUSH IX
      {{0xDD, 0xE3}, 7},              // EX (SP),IX
      {{0xDD, 0xCB, 0x00, 0x46}, 6},  // BIT 0,(IX+d)
      {{0xDD, 0xCB, 0x00, 0xC6}, 7},  // SET 0,(IX+d)
  };
  chips::Z80Core& core = cpc.core();
  for (const auto& c : cases) {
    for (size_t i = 0; i < c.code.size(); ++i) cpc.Poke(uint16_t(0x8000 + i), c.code[i]);
    core.regs.pc = 0x8000;
    core.regs.sp = 0xA000;
    core.regs.hl.set(0x9000);
    core.regs.ix.set(0x9000);
    core.regs.bc.set(0x0205);
    core.regs.iff1 = 0;
    core.time = (core.time / 24 + 1) * 24;  // on a microsecond
    const uint32_t start = core.time;
    core.Step();
    // The instruction ends when the next opcode fetch may start.
    const uint32_t end = (core.time + 23) / 24 * 24;
    EXPECT_EQ(end - start, c.microseconds * 24)
        << std::hex << int(c.code[0]) << " " << int(c.code.size() > 1 ? c.code[1] : 0);
  }
}

}  // namespace
