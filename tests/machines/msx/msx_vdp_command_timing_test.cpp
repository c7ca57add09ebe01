// The VDP's block commands take the machine's time: a cartridge runs each
// command on an MSX2 booted from C-BIOS and counts its own status polls until
// the command ends; the same cartridge runs on the reference emulator
// (openMSX, a Debian package) and both counts must agree within 2 %.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "machines/framework/z80/msx_cpu.h"
#include "machines/msx/msx.h"
#include "tests/machines/msx/msx_test_machine.h"

namespace {

constexpr const char* kCbiosDir = "/usr/share/cbios/";

struct Command {
  const char* name;
  const char* row;  // sx, sy, dx, dy, nx, ny as words; clr, arg, cmd as bytes
};
// 128 x 64 rectangles from page 0 to page 1 of SCREEN 5, and one line.
const Command kCommands[] = {
    {"HMMM", "dw 0,0,0,256,128,64\n db 0,0,0D0h"},     {"LMMM", "dw 0,0,0,256,128,64\n db 0,0,90h"},
    {"HMMV", "dw 0,0,0,256,128,64\n db 55h,0,0C0h"},   {"LMMV", "dw 0,0,0,256,128,64\n db 55h,0,80h"},
    {"YMMM", "dw 0,0,0,256,256,64\n db 0,0,0E0h"},     {"LINE", "dw 0,0,0,300,250,120\n db 7,0,70h"},
    {"LMMM TIMP", "dw 0,0,0,256,128,64\n db 0,0,98h"},
};
constexpr int kCount = int(sizeof kCommands / sizeof kCommands[0]);
constexpr int kEndMark = 0xEEEE;

// The display and sprite settings that change a command's speed: R#1 and R#8.
struct Mode {
  const char* name;
  int r1, r8;
};
const Mode kModes[] = {
    {"display and sprites on", 0x40, 0x08}, {"sprites off", 0x40, 0x0A}, {"display off", 0x00, 0x08}};

// Sets SCREEN 5 in the mode, runs each command of the table and stores the
// number of status polls it took at C000h onwards.
std::string CartridgeSource(const Mode& mode) {
  std::string source = R"(
        org 4000h
        db "AB"
        dw init
        ds 12,0
init:   di
        ld hl,regs
        ld b,nregs
setr:   ld a,(hl)
        out (99h),a
        inc hl
        ld a,(hl)
        or 80h
        out (99h),a
        inc hl
        djnz setr
        ld ix,cmds
        ld iy,0C000h
next:   ld a,(ix+0)
        cp 0FFh
        jr z,done
        ld a,32
        out (99h),a
        ld a,17+80h
        out (99h),a
        push ix
        pop hl
        ld bc,0F9Bh
        otir
        ld de,15
        add ix,de
        ld a,2
        out (99h),a
        ld a,15+80h
        out (99h),a
        ld de,0
poll:   inc de
        in a,(99h)
        rrca
        jr c,poll
        ld (iy+0),e
        ld (iy+1),d
        inc iy
        inc iy
        jr next
done:   xor a
        out (99h),a
        ld a,15+80h
        out (99h),a
        ld (iy+0),0EEh
        ld (iy+1),0EEh
hang:   jr hang
nregs   equ 9
)";
  source += "regs: db 06h,0, " + std::to_string(mode.r1) + ",1, 1Fh,2, 0EFh,5, 00h,11, 0Fh,6, " +
            std::to_string(mode.r8) + ",8, 80h,9, 0,14\ncmds:\n";
  for (const Command& c : kCommands) source += std::string(" ") + c.row + "\n";
  source += " db 0FFh\n";
  return source;
}

std::vector<uint8_t> Cartridge(const Mode& mode) {
  std::vector<uint8_t> cart = msxtest::Assemble(CartridgeSource(mode));
  cart.resize(16384, 0xFF);
  return cart;
}

class CbiosMSX2 : public MSX {
 public:
  MSX_CPU& cpu() { return *static_cast<MSX_CPU*>(cpu_); }
};

// The poll counts on our MSX2, or an empty list when the cartridge did not finish.
std::vector<int> OurCounts(const std::vector<uint8_t>& cart) {
  kt::TempDir roms;
  std::filesystem::create_directories(roms.File("msx"));
  std::filesystem::copy_file(std::string(kCbiosDir) + "cbios_main_msx2.rom", roms.File("msx/msx2.rom"));
  std::filesystem::copy_file(std::string(kCbiosDir) + "cbios_sub.rom", roms.File("msx/msx2ext.rom"));
  msxtest::WriteBytes(roms.File("cart.rom"), cart);
  CbiosMSX2 m;
  m.SetPath("roms", (roms.path() + "/").c_str());
  EXPECT_TRUE(m.CreateMachine(QEN_String("MSX2")));
  EXPECT_NE(m.AddConfiguredMapper("ROM", uint8_t(m.GetCartridgePrimary(0)), uint8_t(m.GetCartridgeSecondary(0)), 2,
                                  "cart.rom", 0, ""),
            nullptr);
  auto word = [&](int i) {
    return m.cpu().ReadMem(uint16_t(0xC000 + 2 * i)) | m.cpu().ReadMem(uint16_t(0xC001 + 2 * i)) << 8;
  };
  for (int frame = 0; frame < 3000 && word(kCount) != kEndMark; ++frame) m.cpu().RunFrame();
  std::vector<int> counts;
  if (word(kCount) != kEndMark) return counts;
  for (int i = 0; i < kCount; ++i) counts.push_back(word(i));
  return counts;
}

// The same counts from the reference emulator, run headless without throttling.
std::vector<int> ReferenceCounts(const std::vector<uint8_t>& cart) {
  kt::TempDir dir;
  msxtest::WriteBytes(dir.File("cart.rom"), cart);
  std::ostringstream script;
  script << "set renderer none\nset throttle off\n"
         << "after time 20 {\n set f [open \"" << dir.File("counts.txt") << "\" w]\n"
         << " for {set i 0} {$i <= " << kCount << "} {incr i} {\n"
         << "  puts $f [expr {[debug read memory [expr {0xC000 + 2*$i}]] + 256*[debug read memory [expr {0xC001 + "
            "2*$i}]]}]\n }\n close $f\n exit\n}\n";
  kt::WriteFileText(dir.File("counts.tcl"), script.str());
  const std::string command = "cd " + dir.path() + " && HOME=" + dir.path() +
                              " SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 openmsx -machine C-BIOS_MSX2"
                              " -cart cart.rom -script counts.tcl >openmsx.log 2>&1";
  EXPECT_EQ(kt::RunCommand(command), 0) << kt::ReadFileText(dir.File("openmsx.log"));
  std::istringstream in(kt::ReadFileText(dir.File("counts.txt")));
  std::vector<int> counts;
  for (int value; counts.size() <= size_t(kCount) && in >> value;) counts.push_back(value);
  if (counts.size() != size_t(kCount) + 1 || counts.back() != kEndMark) return {};
  counts.pop_back();
  return counts;
}

TEST(MsxVdpCommandTiming, BlockCommandsTakeTheReferenceMachinesTime) {
  ASSERT_TRUE(std::filesystem::exists(std::string(kCbiosDir) + "cbios_main_msx2.rom"))
      << "the cbios package is missing";
  for (const Mode& mode : kModes) {
    const std::vector<uint8_t> cart = Cartridge(mode);
    ASSERT_FALSE(cart.empty());
    const std::vector<int> ours = OurCounts(cart);
    ASSERT_EQ(ours.size(), size_t(kCount)) << mode.name << ": the cartridge did not finish on our MSX2";
    const std::vector<int> reference = ReferenceCounts(cart);
    ASSERT_EQ(reference.size(), size_t(kCount)) << mode.name << ": the cartridge did not finish on the reference";
    for (int i = 0; i < kCount; ++i) {
      const double ratio = double(ours[i]) / double(reference[i]);
      EXPECT_NEAR(ratio, 1.0, 0.02) << mode.name << ", " << kCommands[i].name << ": " << ours[i] << " polls here, "
                                    << reference[i] << " on the reference";
    }
  }
}

}  // namespace
