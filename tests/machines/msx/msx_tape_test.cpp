// An MSX program reads a CAS tape as the BIOS does: motor on through the PPI,
// the line through bit 7 of the PSG's port A, bits told apart by how long the
// line stays at one level (a 0 is two long halves of a 1200 Hz cycle, a 1
// four short halves of 2400 Hz), bytes framed by a start bit and two stop
// bits. What it decodes must be the bytes of the CAS records.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "machines/framework/tape/zx_tape.h"
#include "tests/machines/msx/msx_test_machine.h"

namespace {

// Counts of the measuring loop: about 15 for a 2400 Hz half, 32 for 1200 Hz.
constexpr const char* kTapeReader = R"(
THRESH  equ 24
        org 0
        di
        ld sp, 0F000h
        ld a, 82h
        out (0ABh), a
        ld a, 0F0h          ; pages 2-3 in slot 3: RAM
        out (0A8h), a
        xor a
        ld (0FFFFh), a
        out (0AAh), a       ; port C bit 4 low: motor on
        ld a, 14
        out (0A0h), a       ; PSG register 14
        ld hl, 0C000h
        ld e, 25            ; the header record and the program record
sync:   ld d, 64            ; 64 short halves in a row: a pilot
sync1:  call half
        cp THRESH
        jr nc, sync
        dec d
        jr nz, sync1
byte:   call half           ; pilot or stop bits until a long half: a start bit
        cp THRESH
        jr c, byte
        call half
        ld b, 8
bits:   push bc
        call half
        pop bc
        cp THRESH
        jr c, one
        push bc
        call half
        pop bc
        or a
        rr c
        jr next
one:    push bc
        call half
        call half
        call half
        pop bc
        scf
        rr c
next:   djnz bits
        ld (hl), c
        inc hl
        dec e
        jr nz, byte
        halt
; A = passes of the loop until bit 7 of port A changes.
half:   in a, (0A2h)
        and 80h
        ld c, a
        ld b, 0
half1:  inc b
        in a, (0A2h)
        and 80h
        cp c
        jr z, half1
        ld a, b
        ret
)";

TEST(MsxTape, AProgramDecodesTheCasRecordsThroughThePsg) {
  msxtest::TestMSX m;
  ASSERT_NE(ZK_AddDevice(&m, "AY8910", "", ""), nullptr);
  std::vector<uint8_t> code = msxtest::Assemble(kTapeReader);
  ASSERT_FALSE(code.empty());
  std::vector<uint8_t> rom(16384, 0xFF);
  std::copy(code.begin(), code.end(), rom.begin());
  ASSERT_NE(m.Insert("ROM", rom, 0, 0, 0), nullptr);
  ASSERT_NE(m.AddConfiguredMapper("RAM", 3, 0, 0, "", 64, ""), nullptr);
  m.memory().RefreshAll();
  m.Reset();

  std::vector<uint8_t> header(10, 0xD0);
  for (char ch : std::string("TAPE  ")) header.push_back(uint8_t(ch));
  const std::vector<uint8_t> program = {0x00, 0xC0, 0x02, 0xC0, 0x00, 0xC0, 0x3E, 0x99, 0xC9};
  const uint8_t head[8] = {0x1F, 0xA6, 0xDE, 0xBA, 0xCC, 0x13, 0x7D, 0x74};
  kt::TempDir dir;
  const std::string cas = dir.File("tape.cas");
  {
    std::ofstream out(cas, std::ios::binary);
    out.write(reinterpret_cast<const char*>(head), 8);
    out.write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size()));
    out.write(reinterpret_cast<const char*>(head), 8);
    out.write(reinterpret_cast<const char*>(program.data()), std::streamsize(program.size()));
  }
  ASSERT_TRUE(m.LoadTape(QEN_String(cas.c_str()), 0));
  m.cpu().Out(0xAB, 0x82);
  m.cpu().Out(0xAA, 0x00);  // motor on
  ASSERT_TRUE(m.PlayTape());
  // Most of the long pilot passes before the program starts listening.
  m.GetTape()->Update(15800 * 1458);
  ASSERT_FALSE(m.GetTape()->IsHalted());

  m.RunUntilHalt(0, 3000000);
  ASSERT_TRUE(m.cpu().GetCore().regs.halted);
  std::vector<uint8_t> decoded;
  for (uint16_t a = 0xC000; a < 0xC000 + 25; ++a) decoded.push_back(m.Peek(a));
  std::vector<uint8_t> expected = header;
  expected.insert(expected.end(), program.begin(), program.end());
  EXPECT_EQ(decoded, expected);
}

}  // namespace
