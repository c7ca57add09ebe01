// Fuzz target for cartridge ROM images and mapper patch texts. The input
// names a mapper (byte 0, an index into the configuration names), carries a
// patch text (its length in byte 1), a list of CPU writes and reads (their
// count in byte 2, three bytes each: address and value) and then the image,
// which is written to a file of the target's own folder and loaded as a
// machine build loads it. The mapper sits in slot 1 for all four pages; each
// write may switch banks, and the byte read back goes through whatever the
// mapper installed. Then the mapper is run through each page: a few bank
// numbers written across the page, and every page read after each write.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "machines/framework/z80/msx_cpu.h"
#include "machines/framework/zk_machine.h"
#include "machines/framework/zk_mapper.h"
#include "machines/msx/memory/msx_mapper.h"
#include "machines/msx/memory/msx_memory.h"
#include "machines/msx/msx.h"
#include "tests/fuzz/fuzz_files.h"

namespace {

std::string g_folder;
uint32_t g_name_count = 0;

// An MSX with its memory and PPI, every slot filled with the blank mapper
// as a build does, reading ROM files from the target's folder.
class RomFuzzMachine : public MSX {
 public:
  RomFuzzMachine() {
    SetModel(2);
    rom_path_ = QEN_String(g_folder.c_str());
    ZK_AddDevice(this, "MEM", "FC,FD,FE,FF", "");
    ZK_AddDevice(this, "PPI", "", "");
    ZK_Mapper* blank = AddMapper("ROM", 0, 0, 0, "", 0, "");
    for (uint8_t p = 0; p < 4; ++p)
      for (uint8_t s = 0; s < 4; ++s)
        if (blank) blank->SetSlot(p, s, 0);
    GetMemory()->RefreshAll();
  }
  MSX_CPU& cpu() { return *static_cast<MSX_CPU*>(cpu_); }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_folder = fuzz::MakeFuzzFolder("rom_fuzzer");
  if (g_folder.empty()) std::abort();
  while (MSX_MapperName(g_name_count)) ++g_name_count;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > (1 << 20)) return 0;
  const char* name = MSX_MapperName(data[0] % g_name_count);
  size_t at = 3;
  const size_t patch_length = data[1];
  if (size < at + patch_length) return 0;
  std::string patch(reinterpret_cast<const char*>(data + at), patch_length);
  at += patch_length;
  const size_t ops = data[2];
  if (size < at + ops * 3) return 0;
  const uint8_t* op = data + at;
  at += ops * 3;
  if (!fuzz::WriteFuzzFile(g_folder + "cart.rom", data + at, size - at)) return 0;

  RomFuzzMachine machine;
  // A patch text may hold a zero byte; the text then ends there, as a script's would.
  if (!machine.AddConfiguredMapper(QEN_String(name), 1, 0, 0, QEN_String("cart.rom"), 0, QEN_String(patch.c_str())))
    return 0;
  machine.GetMemory()->RefreshAll();
  MSX_CPU& cpu = machine.cpu();
  cpu.Out(0xAB, 0x82);
  cpu.Out(0xA8, 0x55);
  volatile uint8_t sink = 0;
  for (size_t i = 0; i < ops; ++i, op += 3) {
    const uint16_t address = uint16_t(op[0] | op[1] << 8);
    cpu.GetCore().WriteMemory(address, op[2]);
    sink = sink ^ cpu.GetCore().ReadMemory(uint16_t(address ^ 0x2000));
  }
  for (uint32_t page = 0; page < 8; ++page) sink = sink ^ cpu.GetCore().ReadMemory(uint16_t(page * 0x2000 + 0x10));
  // Bank registers sit at different places in a page for each mapper kind:
  // write across each 8 KB page, read every page back each time.
  static const uint16_t kOffsets[] = {0x0000, 0x0800, 0x1000, 0x1800, 0x1FFF};
  static const uint8_t kBanks[] = {0, 1, 3, 0x1F, 0xFF};
  for (uint32_t page = 0; page < 8; ++page)
    for (uint16_t offset : kOffsets)
      for (uint8_t bank : kBanks) {
        cpu.GetCore().WriteMemory(uint16_t(page * 0x2000 + offset), bank);
        for (uint32_t read = 0; read < 8; ++read)
          sink = sink ^ cpu.GetCore().ReadMemory(uint16_t(read * 0x2000 + offset));
      }
  return 0;
}
