// The V9990 cartridge on the MSX: the factory's names and ports, and Z80
// programs that drive it through its ports the way a game does, waiting on
// its status bits for commands and transfers.
#include <gtest/gtest.h>

#include "machines/chips/v9990/msx_v9990.h"
#include "tests/machines/msx/msx_test_machine.h"

namespace {

using msxtest::TestMSX;

TEST(MsxV9990, BothNamesMakeTheChipOnPorts60To6F) {
  for (const char* name : {"VDP9990", "GFX9000", "gfx9000"}) {
    SCOPED_TRACE(name);
    kt::LogCapture log;
    TestMSX m;
    ZK_Device_Interface* device = ZK_AddDevice(&m, name, "", "");
    ASSERT_NE(device, nullptr);
    EXPECT_NE(dynamic_cast<MSX_V9990*>(device), nullptr);
    EXPECT_EQ(device->GetName(), QEN_String(name));  // the build names its devices
    for (uint16_t port = 0x60; port <= 0x6F; ++port)
      EXPECT_EQ(m.cpu().GetPortDevice(uint8_t(port)), static_cast<ZK_IO_Interface*>(device)) << port;
    EXPECT_FALSE(log.Contains("device not found"));
  }
}

// Runs a program from a ROM in slot 0 with RAM in slot 3 on pages 2-3 and the
// chip on its ports.
struct V9990Program {
  explicit V9990Program(const char* source) {
    chip = dynamic_cast<MSX_V9990*>(ZK_AddDevice(&m, "GFX9000", "", ""));
    std::vector<uint8_t> code = msxtest::Assemble(std::string(kPrologue) + source);
    EXPECT_FALSE(code.empty());
    std::vector<uint8_t> rom(16384, 0xFF);
    std::copy(code.begin(), code.end(), rom.begin());
    EXPECT_NE(m.Insert("ROM", rom, 0, 0, 0), nullptr);
    ram = m.AddConfiguredMapper("RAM", 3, 0, 0, "", 64, "");
    EXPECT_NE(ram, nullptr);
    m.memory().RefreshAll();
    m.Reset();
  }
  uint8_t Ram(uint16_t address) { return m.Peek(address); }

  static constexpr const char* kPrologue = R"(
        org 0
        di
        ld a, 82h
        out (0ABh), a
        ld a, 0F0h          ; pages 2-3 in slot 3
        out (0A8h), a
        xor a
        ld (0FFFFh), a
        ld sp, 0F000h
)";
  TestMSX m;
  MSX_V9990* chip = nullptr;
  ZK_Mapper* ram = nullptr;
};

TEST(MsxV9990, ProgramFillsARectangleAndReadsItBack) {
  V9990Program p(R"(
        ld a, 6             ; R#6: B mode, 8 bits a pixel
        out (64h), a
        ld a, 82h
        out (63h), a
        ld b, 0             ; the mode takes effect at the next line
delay:  djnz delay
        ld a, 36            ; DX onwards, one auto-incremented run
        out (64h), a
        ld hl, fill
        ld bc, 17 * 256 + 63h
        otir
wait:   in a, (65h)         ; until the command has ended
        rrca
        jr c, wait
        ld a, 3             ; read address 0102h: pixel (2, 1)
        out (64h), a
        ld a, 2
        out (63h), a
        ld a, 1
        out (63h), a
        xor a
        out (63h), a
        in a, (60h)
        ld (0C000h), a
        in a, (60h)
        ld (0C001h), a
        in a, (60h)
        ld (0C002h), a
        in a, (66h)
        ld (0C003h), a
        halt
fill:   db 2, 0, 1, 0       ; DX 2, DY 1
        db 2, 0, 2, 0       ; NX 2, NY 2
        db 0, 0Ch           ; ARG, LOP copy
        db 0FFh, 0FFh       ; WM
        db 5Ah, 5Ah         ; FC
        db 0, 0             ; BC
        db 20h              ; LMMV
)");
  p.m.RunUntilHalt(0);
  ASSERT_TRUE(p.m.cpu().GetCore().regs.halted);
  EXPECT_EQ(p.Ram(0xC000), 0x5A);
  EXPECT_EQ(p.Ram(0xC001), 0x5A);
  EXPECT_EQ(p.Ram(0xC002), 0x00) << "pixel (4, 1) is outside the rectangle";
  EXPECT_EQ(p.Ram(0xC003) & 4, 4) << "command-end flag";
  const uint8_t* vram = p.chip->Vram();
  for (uint32_t y : {1u, 2u})
    for (uint32_t x : {2u, 3u}) EXPECT_EQ(vram[MSX_V9990::Interleaved(y * 256 + x)], 0x5A) << x << "," << y;
  EXPECT_EQ(vram[MSX_V9990::Interleaved(3 * 256 + 2)], 0);
}

// A program that takes 16-bit pixels from VRAM waits for each byte and for
// the end: it halts only when the transfer delivers every byte and ends.
TEST(MsxV9990, ProgramReadsSixteenBitPixelsUntilTheTransferEnds) {
  V9990Program p(R"(
        ld a, 6             ; R#6: B mode, 16 bits a pixel
        out (64h), a
        ld a, 83h
        out (63h), a
        ld b, 0
delay:  djnz delay
        xor a               ; write address 0
        out (64h), a
        out (63h), a
        out (63h), a
        out (63h), a
        ld hl, pixels       ; three pixels, low byte first
        ld bc, 6 * 256 + 60h
        otir
        ld a, 32            ; SX onwards
        out (64h), a
        ld hl, copy
        ld bc, 21 * 256 + 63h
        otir
        ld hl, 0C010h
next:   in a, (65h)
        bit 7, a            ; a byte is ready
        jr nz, take
        rrca                ; or the command has ended
        jr c, next
        ld (0C000h), hl
        halt
take:   in a, (62h)
        ld (hl), a
        inc hl
        jr next
pixels: db 11h, 22h, 33h, 44h, 55h, 66h
copy:   db 0, 0, 0, 0       ; SX 0, SY 0
        db 0, 0, 0, 0       ; DX, DY
        db 3, 0, 1, 0       ; NX 3, NY 1
        db 0, 0Ch           ; ARG, LOP
        db 0FFh, 0FFh, 0, 0, 0, 0
        db 30h              ; LMCM
)");
  p.m.RunUntilHalt(0);
  ASSERT_TRUE(p.m.cpu().GetCore().regs.halted);
  EXPECT_EQ(p.Ram(0xC000) | (p.Ram(0xC001) << 8), 0xC016) << "six bytes";
  const uint8_t expected[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
  for (uint16_t i = 0; i < 6; ++i) EXPECT_EQ(p.Ram(uint16_t(0xC010 + i)), expected[i]) << i;
}

}  // namespace
