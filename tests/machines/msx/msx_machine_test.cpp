// The MSX machine: model names and numbers, the builder with its empty-slot
// filler, missing ROMs and missing devices, a test BIOS that boots from the
// ROM path, rebuilds, the RAM pages, the factories and the configuration
// record's limits.
#include <gtest/gtest.h>

#include "machines/chips/vdp/msx_vdp.h"
#include "machines/framework/disk/msx_disk_manager.h"
#include "machines/framework/tape/zx_tape.h"
#include "machines/framework/zk_port_device.h"
#include "machines/msx/memory/msx_rom_mappers.h"
#include "machines/msx/memory/msx_sram_mappers.h"
#include "machines/msx/msx.h"
#include "machines/msx/msx_machine_config.h"
#include "machines/msx/storage/msx_wd2793.h"
#include "tests/machines/msx/msx_test_machine.h"

namespace {

using msxtest::TestMSX;
using msxtest::WriteBytes;

// An MSX as scripts get it: built by CreateMachine, with test access.
class BuiltMSX : public MSX {
 public:
  MSX_CPU& cpu() { return *static_cast<MSX_CPU*>(cpu_); }
  uint8_t Peek(uint16_t address) { return cpu().GetCore().ReadMemory(address); }
  void Poke(uint16_t address, uint8_t value) { cpu().GetCore().WriteMemory(address, value); }
  std::vector<std::string> DeviceNames() const {
    std::vector<std::string> names;
    for (ZK_Device_Interface* device : GetDevices()) names.push_back(device->GetName().CStr());
    return names;
  }
};

TEST(MsxMachine, ModelNamesAndNumbers) {
  struct Case {
    const char* name;
    int32_t model;
    uint32_t ram_kb;
    bool slot0_expanded;
  } cases[] = {
      {"MSX", 1, 64, false},   {"msx1", 1, 64, false},  {"MSX2", 2, 256, false}, {"msx2p", 3, 512, true},
      {"MSX2+", 3, 512, true}, {"MSXTR", 4, 512, true}, {"MSX3", 5, 64, false},  {"Kruva", 5, 64, false},
      {"MSX4", 0, 64, false},  {"", 0, 64, false},
  };
  for (const Case& c : cases) {
    kt::LogCapture log;
    BuiltMSX m;
    EXPECT_TRUE(m.CreateMachine(QEN_String(c.name)));
    EXPECT_EQ(m.GetModel(), c.model) << c.name;
    EXPECT_EQ(m.GetRamSize(), c.ram_kb) << c.name;
    ASSERT_NE(m.GetMemory(), nullptr);
    EXPECT_EQ(m.GetMemory()->IsExpanded(0), c.slot0_expanded) << c.name;
    EXPECT_TRUE(m.GetMemory()->IsExpanded(3));
    EXPECT_TRUE(log.Contains("CREATE MACHINE MSX_MODEL:" + std::to_string(c.model))) << c.name;
    EXPECT_TRUE(log.Contains("MODEL: " + std::to_string(c.model)));
    EXPECT_TRUE(log.Contains("MSX_RESET"));
  }
  BuiltMSX high;
  high.CreateMachine(int32_t(9));
  EXPECT_EQ(high.GetModel(), 9);
  EXPECT_EQ(high.GetRamSize(), 64u) << "model-1 hardware under its own number";
}

TEST(MsxMachine, Model4ListsItsDevicesBeforeItsMappers) {
  kt::LogCapture log;
  BuiltMSX m;
  m.CreateMachine(QEN_String("MSXTR"));
  EXPECT_TRUE(log.Contains("NUM_DEVICES:15"));
  // The chips of this list that the engine has are built, in list order.
  EXPECT_EQ(m.DeviceNames(),
            (std::vector<std::string>{"MEM", "PPI", "AY8910", "PRN", "VDP9958", "YM2413", "F4DEVICE", "S1990",
                                      "TURBORPCM", "TURBORTIMER", "TURBORIO", "MIDI", "SRAMMATSUCHITA", "RTC"}));
  EXPECT_FALSE(log.Contains("MSX_AddDevice :: Error device not found"));
  // No Kanji ROM under the ROM path.
  EXPECT_TRUE(log.Contains("MSX_AddDevice :: File load error: <KANJI>"));
  const auto& lines = log.lines();
  auto at = [&](const std::string& text) {
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].find(text) != std::string::npos) return i;
    return lines.size();
  };
  EXPECT_LT(at("File load error: <KANJI>"), at("CreateMapper ROM")) << "devices are added before mappers";
  EXPECT_FALSE(log.Contains("VDP not created"));
  EXPECT_FALSE(log.Contains("MEM not created"));
  EXPECT_FALSE(log.Contains("PPI not created"));
}

TEST(MsxMachine, UncoveredPagesAndMissingRomsReadFF) {
  kt::TempDir roms;
  kt::LogCapture log;
  BuiltMSX m;
  m.SetPath("roms", (roms.path() + "/").c_str());
  m.CreateMachine(QEN_String("MSX2"));
  EXPECT_TRUE(log.Contains("ERROR :: Can't read: "));
  EXPECT_TRUE(log.Contains("msx/msx2.rom"));
  m.cpu().Out(0xAB, 0x82);
  for (uint8_t primary = 0; primary < 4; ++primary) {
    for (uint8_t secondary = 0; secondary < 4; ++secondary) {
      m.cpu().Out(0xA8, uint8_t(primary * 0x55));
      if (primary == 3) m.Poke(0xFFFF, uint8_t(secondary * 0x55));
      for (uint32_t page = 0; page < 8; ++page) {
        uint16_t address = uint16_t(page * 0x2000 + 0x100);
        bool ram = primary == 3 && secondary == 2;
        if (!ram) {
          EXPECT_EQ(m.Peek(address), 0xFF) << int(primary) << "-" << int(secondary) << " page " << page;
        }
      }
      if (primary != 3) break;  // plain slots have no sub-slots
    }
  }
  m.Poke(0xFFFF, 0xAA);  // 3-2 everywhere: the RAM
  m.Poke(0x4000, 0x12);
  EXPECT_EQ(m.Peek(0x4000), 0x12);
}

TEST(MsxMachine, MissingDevicesAreReportedAndTheBuildGoesOn) {
  {
    kt::LogCapture log;
    BuiltMSX m;
    MSX_MachineConfig config;
    config.AddDevice("PPI", "", "");
    EXPECT_TRUE(m.BuildMachine(config));
    EXPECT_NE(m.GetMemory(), nullptr) << "the builder adds MEM itself";
    EXPECT_EQ(m.cpu().GetPortDevice(0xFC), static_cast<ZK_IO_Interface*>(m.GetMemory()));
    EXPECT_TRUE(log.Contains("Create Machine corrupt error :: VDP not created!!!"));
    EXPECT_FALSE(log.Contains("MEM not created"));
  }
  {
    // The PPI takes the memory ports: MEM is refused and leaves no reference.
    kt::LogCapture log;
    BuiltMSX m;
    MSX_MachineConfig config;
    config.AddDevice("PPI", "FC,FD,FE,FF", "");
    config.AddMapper("RAM", 3, 0, 0, "", 64, "");
    config.expanded_[3] = 1;
    EXPECT_TRUE(m.BuildMachine(config));
    EXPECT_EQ(m.GetMemory(), nullptr);
    EXPECT_TRUE(log.Contains("Create Machine corrupt error :: MEM not created!!!"));
    EXPECT_FALSE(log.Contains("PPI not created"));
    m.cpu().Out(0xFF, 0x82);  // the PPI's control port now
    EXPECT_EQ(m.GetPPI()->GetChip()->GetControl(), 0x82);
  }
  {
    kt::LogCapture log;
    BuiltMSX m;
    EXPECT_TRUE(m.BuildMachine(MSX_MachineConfig()));
    EXPECT_TRUE(log.Contains("Create Machine corrupt error :: PPI not created!!!"));
    EXPECT_EQ(m.GetCartridgePrimary(0), -1);
  }
}

constexpr const char* kBios = R"(
        org 0
        di
        ld a, 82h
        out (0ABh), a       ; PPI mode: port A out
        ld a, 0F0h          ; pages 2-3 in slot 3
        out (0A8h), a
        xor a
        ld (0FFFFh), a      ; sub-slot 0: the RAM
        ld hl, text
        ld de, 0C000h
        ld bc, 6
        ldir
        ld hl, 0C000h       ; read it back and compare
        ld de, text
        ld b, 6
check:  ld a, (de)
        cp (hl)
        jr nz, bad
        inc hl
        inc de
        djnz check
        ld a, 1
        ld (0C010h), a
        halt
bad:    ld a, 2
        ld (0C010h), a
        halt
text:   db "KOLVEN"
)";

TEST(MsxMachine, TestBiosBootsFromTheRomPath) {
  kt::TempDir roms;
  ASSERT_EQ(kt::RunCommand("mkdir -p " + roms.File("msx")), 0);
  std::vector<uint8_t> bios = msxtest::Assemble(kBios);
  ASSERT_FALSE(bios.empty());
  bios.resize(32768, 0xFF);
  WriteBytes(roms.File("msx/msx.rom"), bios);

  kt::LogCapture log;
  BuiltMSX m;
  m.SetPath("roms", (roms.path() + "/").c_str());
  ASSERT_TRUE(m.CreateMachine(QEN_String("MSX1")));
  EXPECT_FALSE(log.Contains("Can't read"));
  for (int i = 0; i < 100 && !m.cpu().GetCore().regs.halted; ++i) m.cpu().Run(50);
  ASSERT_TRUE(m.cpu().GetCore().regs.halted);
  EXPECT_EQ(m.Peek(0xC010), 1) << "the signature read back equal";
  std::string text;
  for (uint16_t a = 0xC000; a < 0xC006; ++a) text += char(m.cpu().ReadMem(a));
  EXPECT_EQ(text, "KOLVEN");
  EXPECT_EQ(m.Peek(0xFFFF), 0xFF) << "slot 3 is expanded";
  EXPECT_EQ(m.GetMemory()->GetPrimaryRegister(), 0xF0);
}

TEST(MsxMachine, RebuildKeepsTheTapeAndDisksAndDropsCartridges) {
  kt::TempDir dir;
  WriteBytes(dir.File("t.tap"), {3, 0, 0xAA, 0xBB, 0xCC});
  ASSERT_EQ(kt::RunCommand("mformat -C -i '" + dir.File("a.dsk") + "' -f 720 ::"), 0);
  BuiltMSX m;
  m.CreateMachine(QEN_String("MSX2"));
  MSX_Tape* tape = m.GetTape();
  ASSERT_TRUE(tape->LoadTapeFile(QEN_String(dir.File("t.tap").c_str())));
  MSX_DiskManager* disks = m.GetDiskManager();
  ASSERT_TRUE(m.InsertDisk(1, QEN_String(dir.File("a.dsk").c_str()), true));
  size_t built = m.GetMappers().size();
  ASSERT_NE(m.AddMapper("KONAMI4", 1, 0, 2, "", 32, ""), nullptr);
  EXPECT_EQ(m.GetMappers().size(), built + 1);

  m.CreateMachine(QEN_String("MSX2"));
  EXPECT_EQ(m.GetTape(), tape);
  EXPECT_NE(tape->GetFirstBlock(), nullptr) << "the loaded tape stays";
  EXPECT_EQ(m.GetDiskManager(), disks);
  EXPECT_EQ(disks->IsDiskInserted(1), 1) << "the inserted disk stays";
  EXPECT_EQ(disks->IsReadOnly(1), 1);
  EXPECT_EQ(disks->GetSides(1), 2);
  EXPECT_EQ(m.GetMappers().size(), built);
  for (ZK_Mapper* mapper : m.GetMappers()) EXPECT_NE(mapper->GetName().CompareNoCase("KONAMI4"), 0);
}

TEST(MsxMachine, RamPagesResumeAndDeviceRemoval) {
  BuiltMSX m;
  EXPECT_EQ(m.GetRamPage(0), nullptr) << "no RAM mapper before a build";
  m.CreateMachine(QEN_String("MSX"));
  ASSERT_NE(m.GetRamMapper(), nullptr);
  uint32_t real = m.GetRamMapper()->GetRealPageCount();
  EXPECT_EQ(real, 8u);
  EXPECT_NE(m.GetRamPage(real - 1), nullptr);
  EXPECT_EQ(m.GetRamPage(real), nullptr);

  m.GetPPI()->PressKey(0x39);
  m.Pause();
  m.Resume();
  EXPECT_EQ(m.GetPPI()->GetRow(8), 0xFF) << "Resume releases every key";

  ZK_Device_Interface* ppi = m.GetPPI();
  m.RemoveDevice(ppi);
  EXPECT_EQ(m.GetPPI(), nullptr);
  EXPECT_EQ(m.DeviceNames(), (std::vector<std::string>{"MEM", "AY8910", "PRN", "TMS9929A"}));
  m.RemoveDevice(ppi);  // gone already: nothing happens
  EXPECT_EQ(m.DeviceNames(), (std::vector<std::string>{"MEM", "AY8910", "PRN", "TMS9929A"}));

  m.RemoveDevice(m.GetVideo());
  EXPECT_EQ(m.GetVideo(), nullptr);
  EXPECT_EQ(m.GetCurrentVideoDevice(), nullptr);

  m.RemoveDevice(m.GetMemory());
  EXPECT_EQ(m.GetMemory(), nullptr);
  EXPECT_EQ(m.Peek(0x0000), m.Peek(0x0000)) << "mappers outlive the slot system safely";
  m.Reset();
}

TEST(MsxFactories, NamesIgnoreCaseAndUnknownNamesAreLogged) {
  kt::LogCapture log;
  BuiltMSX m;
  m.CreateMachine(QEN_String("MSX"));
  ZK_Device_Interface* mem = ZK_AddDevice(&m, "mem", "", "");
  ASSERT_NE(mem, nullptr);
  EXPECT_TRUE(mem->ports_.empty()) << "MEM has no default ports";
  ZK_Device_Interface* ppi = ZK_AddDevice(&m, "Ppi", "B0,B1,B2,B3", "");
  ASSERT_NE(ppi, nullptr);
  EXPECT_EQ(m.GetPPI(), ppi) << "the newest PPI is the machine's";
  // On the first PPI's ports the new one is refused and deleted: no reference stays.
  EXPECT_EQ(ZK_AddDevice(&m, "PPI", "", ""), nullptr);
  EXPECT_EQ(m.GetPPI(), nullptr);
  EXPECT_EQ(m.cpu().GetPortDevice(0xA8), static_cast<ZK_IO_Interface*>(m.GetDevices()[1]));

  EXPECT_EQ(ZK_AddDevice(&m, "NOSUCHCHIP", "", ""), nullptr);
  EXPECT_TRUE(log.Contains("MSX_AddDevice :: Error device not found <NOSUCHCHIP>"));

  log.Clear();
  QEN_Array none(1, 1);
  EXPECT_EQ(m.CreateMapper("NOSUCHMAPPER", &none), nullptr);
  EXPECT_TRUE(log.Contains("CreateMapper NOSUCHMAPPER"));
  EXPECT_TRUE(log.Contains("Error MapperName Not found: NOSUCHMAPPER"));
  EXPECT_TRUE(log.Contains("Mapper Created:0"));
  ZK_Mapper* konami = m.CreateMapper("generickonami", &none);
  ASSERT_NE(konami, nullptr);
  EXPECT_NE(dynamic_cast<MSX_Mapper_KONAMI4*>(konami), nullptr);
  delete konami;

  for (const char* name : {"joystick", "MOUSE"}) {
    ZK_PortDevice* device = m.CreatePortDevice(0, name);
    EXPECT_NE(device, nullptr) << name;
    delete device;
  }
  EXPECT_EQ(m.CreatePortDevice(0, "paddle"), nullptr);
}

// The name list the ROM fuzzer draws from: every entry builds through the factory.
TEST(MsxFactories, EveryListedMapperNameIsKnown) {
  TestMSX m;
  uint32_t count = 0;
  for (; const char* name = MSX_MapperName(count); ++count) {
    QEN_Array none(1, 1);
    bool known = false;
    delete MSX_NewMapper(&m, name, &none, &known);
    EXPECT_TRUE(known) << name;
  }
  EXPECT_GT(count, 1u);
  EXPECT_EQ(MSX_MapperName(count + 1), nullptr);
}

// The floppy controllers by name with their variants, and the switched-I/O
// SRAM on its default port.
TEST(MsxFactories, StorageDevicesByName) {
  struct Case {
    const char* name;
    bool controller;
    std::vector<uint16_t> ports;
  };
  const Case cases[] = {
      {"WD1772", true, {}}, {"wd1793", true, {}}, {"WD2793", true, {}}, {"SRAMMATSUCHITA", false, {0x08}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestMSX m;
    ZK_Device_Interface* device = ZK_AddDevice(&m, c.name, "", "");
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(dynamic_cast<MSX_WD2793*>(device) != nullptr, c.controller);
    EXPECT_EQ(dynamic_cast<MSX_SRAMMatsuchita*>(device) != nullptr, !c.controller);
    EXPECT_EQ(device->ports_, c.ports);
  }
}

// The video chip names: type, default ports, and VRAM from parameter 0 in
// kilobytes, with the type's default for 0, absent or negative, and the
// size kept within one bank and the 192 KB of the expansion whatever the
// configuration asks.
TEST(MsxFactories, VideoChipsTakeTheirTypeAndVramFromTheParameter) {
  struct Case {
    const char* name;
    const char* parameters;
    int32_t type;
    uint32_t vram;
    std::vector<uint16_t> ports;
  };
  const std::vector<uint16_t> four = {0x98, 0x99, 0x9A, 0x9B};
  const Case cases[] = {
      {"VDP9938", "", MSX_VDP::kVDP9938, 0x20000, four},
      {"vdp9938", "0", MSX_VDP::kVDP9938, 0x20000, four},
      {"VDP9938", "64", MSX_VDP::kVDP9938, 0x10000, four},
      {"VDP9938", "-64", MSX_VDP::kVDP9938, 0x20000, four},
      {"VDP9958", "192", MSX_VDP::kVDP9958, 0x30000, four},
      {"VDP9958", "1048576", MSX_VDP::kVDP9958, 0x30000, four},
      {"VDP9978", "", MSX_VDP::kVDP9978, 0x20000, four},
      {"VDP9978", "32", MSX_VDP::kVDP9978, 0x8000, four},
      {"TMS9929A", "", MSX_VDP::kTMS9929A, 0x4000, {0x98, 0x99}},
      {"TMS99x8A", "8", MSX_VDP::kTMS99x8A, 0x4000, {0x98, 0x99}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " \"" << c.parameters << "\"");
    TestMSX m;
    ZK_Device_Interface* device = ZK_AddDevice(&m, c.name, "", c.parameters);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(m.GetVideo(), device);
    auto* vdp = dynamic_cast<MSX_VDP*>(device);
    ASSERT_NE(vdp, nullptr);
    EXPECT_EQ(vdp->GetChipType(), c.type);
    EXPECT_EQ(vdp->GetVramSize(), c.vram);
    EXPECT_EQ(device->ports_, c.ports);
  }
}

TEST(MsxMachineConfig, LimitsAndCartridgeSlots) {
  kt::LogCapture log;
  MSX_MachineConfig config;
  for (int i = 0; i < 33; ++i) config.AddDevice("PPI", "", "");
  EXPECT_EQ(config.device_count_, 32u);
  EXPECT_TRUE(log.Contains("AddDevice Error"));
  for (int i = 0; i < 33; ++i) config.AddMapper("ROM", 0, 0, 0, "", 0, "");
  EXPECT_EQ(config.mapper_count_, 32u);
  EXPECT_TRUE(log.Contains("AddMapper Error"));

  config.SetCartridgeSlot(1, 2, 0);
  config.SetCartridgeSlot(1, 3, 1);
  EXPECT_EQ(config.cartridge_primary_[1], 3);
  EXPECT_EQ(config.cartridge_secondary_[1], 1);
  config.SetCartridgeSlot(4, 1, 1);
  config.SetCartridgeSlot(uint32_t(-1), 1, 1);
  EXPECT_EQ(std::count_if(log.lines().begin(), log.lines().end(),
                          [](const std::string& l) { return l.find("SetCartridgeSlot Error") != std::string::npos; }),
            2);
  EXPECT_EQ(config.cartridge_primary_[0], -1);
}

}  // namespace
