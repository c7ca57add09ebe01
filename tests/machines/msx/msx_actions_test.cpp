// The MSX's own actions and media: video-chip actions with and without a
// chip, the defaults of the reader and board actions without their devices,
// keys through the PPI's map, cartridge insertion with its reset and its
// failures, mappers and devices removed under the machine's references,
// tapes by name, disks without drives and the switch to watched writes.
#include "machines/msx/msx_actions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "machines/chips/vdp/msx_vdp.h"
#include "machines/framework/disk/msx_disk_manager.h"
#include "machines/framework/tape/tape_blocks.h"
#include "machines/framework/tape/zx_tape.h"
#include "machines/framework/zk_machine_actions.h"
#include "tests/machines/msx/msx_test_machine.h"

namespace {

using msxtest::Action;
using msxtest::TestMSX;

// An MSX whose cartridge slot 0 is primary slot 1, as the built models have.
class CartridgeMSX : public TestMSX {
 public:
  CartridgeMSX() {
    cartridge_primary_[0] = 1;
    cartridge_secondary_[0] = 0;
  }
};

// A 16 KB cartridge image whose first byte tells it apart.
class Cartridge : public Buffer {
 public:
  explicit Cartridge(uint8_t tag) : Buffer(16384) {
    std::fill(GetData(), GetData() + GetSize(), uint8_t(0xFF));
    GetData()[0] = tag;
  }
};

EngineHandle InsertBuffer(ZK_Machine& m, int32_t slot, const Buffer& image, const char* mapper) {
  ZK_Mapper* inserted = m.InsertCartridge(slot, const_cast<Buffer*>(&image), QEN_String(mapper));
  return inserted ? inserted->GetHandle() : 0;
}

TEST(MsxVideoActions, WithoutAChipEveryVideoActionLeavesTheResultEmpty) {
  TestMSX m;
  for (uint32_t code = MSX_ACTION_VDP_SET_PIXEL; code <= MSX_ACTION_VDP_GET_PROP; ++code) {
    Action a;
    a.Int(1).Int(2).Int(3).Run(m, code);
    EXPECT_TRUE(a.Empty()) << code;
  }
}

TEST(MsxVideoActions, AdjustRegistersPaletteAndVram) {
  TestMSX m;
  ASSERT_NE(ZK_AddDevice(&m, "VDP9938", "", ""), nullptr);
  auto& vdp = *static_cast<MSX_VDP*>(m.GetVideo());
  struct AdjustCase {
    int32_t x, y;
    uint32_t r18;
  };
  for (const AdjustCase& c : {AdjustCase{0, 0, 0x88}, AdjustCase{8, 8, 0x00}, AdjustCase{-1, 3, 0x59}}) {
    Action().Int(c.x).Int(c.y).Run(m, MSX_ACTION_VDP_SET_ADJUST);
    Action get;
    EXPECT_EQ(get.Int(18).Run(m, MSX_ACTION_VDP_GET_FREG)->GetUInt(), c.r18) << c.x << "," << c.y;
  }
  // The register file holds R#0-R#63 then S#0-S#15; past it reads 0.
  EXPECT_EQ(Action().Int(64 + 2).Run(m, MSX_ACTION_VDP_GET_FREG)->GetUInt(), vdp.GetStatusRegister(2));
  EXPECT_EQ(Action().Int(80).Run(m, MSX_ACTION_VDP_GET_FREG)->GetUInt(), 0u);
  EXPECT_EQ(Action().Int(0x100 + 18).Run(m, MSX_ACTION_VDP_GET_FREG)->GetUInt(), 0x59u);  // low 8 bits
  // The number's low 8 bits go into R#15 as they are; the read uses the low four.
  Action().Int(0x100 + 16 + 2).Run(m, MSX_ACTION_VDP_GET_SREG);
  EXPECT_EQ(vdp.GetRegister(15), 16 + 2);

  Action().Int(3).Int(0xFF0000).Run(m, MSX_ACTION_VDP_SET_PAL);
  EXPECT_EQ(Action().Int(3).Run(m, MSX_ACTION_VDP_GET_PAL)->GetUInt(), vdp.GetPaletteColour(3));
  EXPECT_NE(vdp.GetPaletteColour(3), 0u);
  EXPECT_EQ(Action().Int(16).Run(m, MSX_ACTION_VDP_GET_PAL)->GetUInt(), 0u);
  EXPECT_EQ(Action().Run(m, MSX_ACTION_VDP_LOCK_VRAM)->GetPointer(), vdp.GetVram().GetHandle());
}

TEST(MsxVideoActions, SetPropertyWithoutAValueDoesNothing) {
  TestMSX m;
  ASSERT_NE(ZK_AddDevice(&m, "VDP9938", "", ""), nullptr);
  auto& vdp = *static_cast<MSX_VDP*>(m.GetVideo());
  vdp.visible_ = false;
  Action().Text("visible").Run(m, MSX_ACTION_VDP_SET_PROP);
  EXPECT_FALSE(vdp.visible_);
  Action().Text("visible").Int(1).Run(m, MSX_ACTION_VDP_SET_PROP);
  EXPECT_TRUE(vdp.visible_);
  EXPECT_TRUE(Action().Text("visible").Run(m, MSX_ACTION_VDP_GET_PROP)->GetBool());
}

TEST(MsxBoardActions, WithoutTheirDevicesTheActionsGiveTheirDefaults) {
  TestMSX m;
  struct Case {
    uint32_t code;
    int32_t argument;
    uint32_t answer;
  };
  const Case cases[] = {
      {MSX_ACTION_GAMEREADER_IS_SLOT_ENABLED, 1, 0},
      {MSX_ACTION_GAMEREADER_IS_CARTRIDGE_PLUGGED, 1, 0},
      {MSX_ACTION_GAMEREADER_READ_MEMORY, 0, 0},
      {MSX_ACTION_GAMEREADER_WRITE_MEMORY, 0, 0},
      {MSX_ACTION_GAMEREADER_PEEK, 0x4000, 0xFF},
      {MSX_ACTION_ZKI_IS_SLOT_ENABLED, 1, 0},
      {MSX_ACTION_ZKI_IS_SLOT_ENABLED, 1000000, 0},  // pages outside 0-3 too
      {MSX_ACTION_ZKI_IS_CARTRIDGE_PLUGGED, 0, 0},
      {MSX_ACTION_ZKI_READ_MEMORY, 0, 0},
      {MSX_ACTION_ZKI_WRITE_MEMORY, 0, 0},
      {MSX_ACTION_ZKI_READ_IO, 0x10, 0},
      {MSX_ACTION_ZKI_READ_PORT, 0, 0x3F},
      {MSX_ACTION_ZKI_PEEK, 0, 0xFF},
      {MSX_ACTION_ZKI_READ_IOEXT, 0, 0},
  };
  for (const Case& c : cases) {
    Action a;
    EXPECT_EQ(a.Int(c.argument).Run(m, c.code)->GetUInt(), c.answer) << c.code;
    EXPECT_FALSE(a.Empty()) << c.code;
  }
  // The reader device is added once however often it is asked for.
  const size_t devices = m.GetDevices().size();
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(Action().Run(m, MSX_ACTION_GAMEREADER_INIT)->GetBool());
  EXPECT_EQ(m.GetDevices().size(), devices + 1);
  Action().Run(m, MSX_ACTION_GAMEREADER_EXIT);
  EXPECT_EQ(m.GetDevices().size(), devices);
  EXPECT_EQ(Action().Int(0).Run(m, MSX_ACTION_GAMEREADER_PEEK)->GetUInt(), 0xFFu);
}

TEST(MsxBoardActions, CaptureReadAnswersNothingReadAndSlotNumbersAreChecked) {
  TestMSX m;
  Buffer bytes(64);
  std::fill(bytes.GetData(), bytes.GetData() + 64, uint8_t(0xAB));
  Action read;
  EXPECT_EQ(read.Handle(bytes.GetHandle()).Int(0).Int(64).Run(m, MSX_ACTION_ZKI_AUDIO_CAPTURE_READ)->GetUInt(), 0u);
  EXPECT_EQ(bytes.GetData()[0], 0xAB);
  kt::LogCapture log;
  Action().Int(4).Int(1).Int(0).Run(m, MSX_ACTION_ZKI_SET_CARTRIDGE_SLOT);
  EXPECT_TRUE(log.Contains("SETCARTRIDGESLOT:4 ERROR"));
  log.Clear();
  Action().Int(-1).Run(m, MSX_ACTION_ZKI_SET_CARTRIDGE_SLOT);
  EXPECT_TRUE(log.Contains("SETCARTRIDGESLOT:-1 ERROR"));
  log.Clear();
  Action().Int(3).Run(m, MSX_ACTION_ZKI_SET_CARTRIDGE_SLOT);
  EXPECT_FALSE(log.Contains("ERROR"));
}

TEST(MsxKeys, KeysGoThroughThePpiMapAndCodeZeroReleasesAll) {
  TestMSX m;
  Action().Int(0x1E).Run(m, ZK_ACTION_PRESS_KEY);  // A: row 2, bit 6
  EXPECT_EQ(m.ppi().GetRow(2), 0xBF);
  Action().Int(0x100 + 0x40).Run(m, ZK_ACTION_PRESS_KEY);  // low 8 bits; a key that carries SHIFT
  EXPECT_EQ(m.ppi().GetRow(6), 0xDE);                      // its own bit 5 and SHIFT
  Action().Int(0x40).Run(m, ZK_ACTION_RELEASE_KEY);
  EXPECT_EQ(m.ppi().GetRow(6), 0xFF);
  EXPECT_EQ(m.ppi().GetRow(2), 0xBF);
  Action().Int(0).Run(m, ZK_ACTION_RELEASE_KEY);
  for (uint32_t row = 0; row < 16; ++row) EXPECT_EQ(m.ppi().GetRow(row), 0xFF) << row;

  MSX bare;  // no PPI: keys do nothing
  Action().Int(0x1E).Run(bare, ZK_ACTION_PRESS_KEY);
  Action().Int(0).Run(bare, ZK_ACTION_RELEASE_KEY);
}

TEST(MsxCartridges, InsertionResetsFirstAndRefusesSlotFour) {
  CartridgeMSX m;
  Cartridge image(0x5A);
  m.cpu().GetCore().regs.pc = 0x1234;
  kt::LogCapture log;
  EXPECT_EQ(InsertBuffer(m, 4, image, ""), 0u);
  EXPECT_TRUE(log.Contains("Slot error <4>"));
  EXPECT_EQ(m.cpu().GetCore().regs.pc, 0);  // reset all the same
  EXPECT_EQ(InsertBuffer(m, -1, image, ""), 0u);
  EXPECT_TRUE(log.Contains("Slot error <-1>"));

  m.cpu().GetCore().regs.pc = 0x1234;
  const EngineHandle first = InsertBuffer(m, 0, image, "");
  ASSERT_NE(first, 0u);
  EXPECT_EQ(m.cpu().GetCore().regs.pc, 0);
  EXPECT_EQ(m.GetCartridgeMapper(0)->name_, QEN_String("GENERIC"));
  m.SelectSlots(0x04);  // page 1 in slot 1
  EXPECT_EQ(m.Peek(0x4000), 0x5A);
}

TEST(MsxCartridges, AnUnknownMapperKeepsTheOldCartridgeAndASecondReplacesIt) {
  CartridgeMSX m;
  Cartridge a(0x11), b(0x22);
  const EngineHandle first = InsertBuffer(m, 0, a, "GENERIC");
  ASSERT_NE(first, 0u);
  kt::LogCapture log;
  EXPECT_EQ(InsertBuffer(m, 0, b, "NOSUCHMAPPER"), 0u);
  EXPECT_TRUE(log.Contains("Mapper error!"));
  EXPECT_EQ(m.ResolveMapper(first), m.GetCartridgeMapper(0));
  const EngineHandle second = InsertBuffer(m, 0, b, "GENERIC");
  ASSERT_NE(second, 0u);
  EXPECT_EQ(m.ResolveMapper(first), nullptr);  // deleted
  EXPECT_EQ(m.ResolveMapper(second), m.GetCartridgeMapper(0));
  m.SelectSlots(0x04);
  EXPECT_EQ(m.Peek(0x4000), 0x22);
}

TEST(MsxCartridges, FileNamesAreNotPutUnderTheRomPath) {
  CartridgeMSX m;
  kt::TempDir roms, other;
  std::vector<uint8_t> image(16384, 0xFF);
  image[0] = 0x77;
  msxtest::WriteBytes(roms.File("cart.rom"), image);
  msxtest::WriteBytes(other.File("cart.rom"), image);
  m.SetPath("roms", (roms.path() + "/").c_str());
  EXPECT_EQ(m.InsertCartridge(0, QEN_String("cart.rom"), QEN_String("")), nullptr);
  EXPECT_EQ(m.InsertCartridge(0, QEN_String((roms.path() + "/missing.rom").c_str()), QEN_String("")), nullptr);
  ASSERT_NE(m.InsertCartridge(0, QEN_String(other.File("cart.rom").c_str()), QEN_String("")), nullptr);
  m.SelectSlots(0x04);
  EXPECT_EQ(m.Peek(0x4000), 0x77);
}

TEST(MsxRemovals, RemovedMappersAndDevicesLeaveNoReferencesBehind) {
  CartridgeMSX m;
  ZK_Mapper* ram = m.AddConfiguredMapper("RAM", 3, 0, 0, "", 64, "");
  ASSERT_NE(ram, nullptr);
  ASSERT_NE(m.GetRamPage(0), nullptr);
  Action().Handle(ram->GetHandle()).Run(m, ZK_ACTION_MAPPER_REMOVE);
  EXPECT_EQ(m.GetRamMapper(), nullptr);
  EXPECT_EQ(m.GetRamPage(0), nullptr);
  EXPECT_EQ(m.GetRamSize(), 0u);

  Cartridge a(1), b(2);
  const EngineHandle cartridge = InsertBuffer(m, 0, a, "");
  Action().Handle(cartridge).Run(m, ZK_ACTION_MAPPER_REMOVE);
  EXPECT_EQ(m.GetCartridgeMapper(0), nullptr);
  EXPECT_NE(InsertBuffer(m, 0, b, ""), 0u);  // nothing stale is deleted again

  ASSERT_NE(m.GetMemory(), nullptr);
  EXPECT_TRUE(Action().Handle(m.GetMemory()->GetHandle()).Run(m, ZK_ACTION_DEVICE_REMOVE)->GetBool());
  EXPECT_EQ(m.GetMemory(), nullptr);
  fwtest::EventRecorder recorder;
  m.Watch(MSX_EVENT_MEM_WRITE, &recorder);  // no memory to switch: nothing happens
  m.RemoveEvent(MSX_EVENT_MEM_WRITE, &fwtest::EventRecorder::Callback);
}

TEST(MsxEvents, AMemoryWriteHandlerSwitchesToWatchedWrites) {
  TestMSX m;
  fwtest::EventRecorder writes, other;
  EXPECT_FALSE(m.memory().IsWatched());
  m.Watch(MSX_EVENT_MEM_WRITE, &writes);
  EXPECT_TRUE(m.memory().IsWatched());
  m.AddEvent(MSX_EVENT_MEM_CHANGE_PSLOT, &fwtest::EventRecorder::Callback, &other);
  EXPECT_TRUE(m.memory().IsWatched());
  m.RemoveEvent(MSX_EVENT_MEM_WRITE, &fwtest::EventRecorder::Callback);
  EXPECT_FALSE(m.memory().IsWatched());
}

TEST(MsxMedia, TapesByNameAndDisksWithoutDrives) {
  TestMSX m;
  kt::TempDir dir;
  kt::LogCapture log;
  EXPECT_TRUE(Action().Text("mic").Run(m, ZK_ACTION_TAPE_LOAD)->GetBool());
  EXPECT_TRUE(m.GetTape()->HasSignal());
  EXPECT_TRUE(Action().Text("folder/Mic.wav").Run(m, ZK_ACTION_TAPE_LOAD)->GetBool());

  const std::string missing = dir.File("none.TAP");
  EXPECT_FALSE(Action().Text(missing).Run(m, ZK_ACTION_TAPE_LOAD)->GetBool());
  EXPECT_TRUE(log.Contains("LoadTape " + missing + " - RET:0"));

  // One standard block of two bytes.
  const std::string tap = dir.File("game.tsx");
  {
    std::ofstream out(tap, std::ios::binary);
    const char block[] = {4, 0, 0x00, 0x12, 0x34, 0x26};
    out.write(block, sizeof block);
  }
  EXPECT_TRUE(Action().Text(tap).Run(m, ZK_ACTION_TAPE_LOAD)->GetBool());
  EXPECT_TRUE(log.Contains("LoadTape " + tap + " - RET:1"));
  EXPECT_FALSE(m.GetTape()->HasSignal());
  EXPECT_FALSE(Action().Text(dir.File("game.dsk")).Run(m, ZK_ACTION_TAPE_LOAD)->GetBool());

  EXPECT_TRUE(Action().Run(m, ZK_ACTION_TAPE_PLAY)->GetBool());
  EXPECT_TRUE(Action().Run(m, ZK_ACTION_TAPE_ISPLAYING)->GetBool());
  EXPECT_TRUE(Action().Run(m, ZK_ACTION_TAPE_STOP)->GetBool());
  EXPECT_FALSE(Action().Run(m, ZK_ACTION_TAPE_ISPLAYING)->GetBool());
  EXPECT_TRUE(Action().Run(m, ZK_ACTION_TAPE_UNLOAD)->GetBool());

  EXPECT_FALSE(Action().Int(34).Run(m, ZK_ACTION_DISK_REMOVE)->GetBool());
  // A removal through the base answers false and removes nothing.
  Cartridge image(9);
  EXPECT_NE(InsertBuffer(m, 0, image, ""), 0u);
  EXPECT_FALSE(Action().Int(0).Run(m, ZK_ACTION_CARTRIDGE_REMOVE)->GetBool());
  EXPECT_NE(m.GetCartridgeMapper(0), nullptr);
}

TEST(MsxMedia, DiskActionsFillAndEmptyTheDrives) {
  TestMSX m;
  kt::TempDir dir;
  const std::string image = dir.File("a.dsk");
  ASSERT_EQ(kt::RunCommand("mformat -C -i '" + image + "' -f 360 ::"), 0);
  MSX_DiskManager* disks = m.GetDiskManager();
  ASSERT_NE(disks, nullptr);
  EXPECT_TRUE(Action().Int(0).Text(image).Int(0).Run(m, ZK_ACTION_DISK_INSERT)->GetBool());
  EXPECT_EQ(disks->IsDiskInserted(0), 1);
  EXPECT_EQ(disks->GetSides(0), 2);
  EXPECT_EQ(disks->IsReadOnly(0), 0);
  EXPECT_FALSE(Action().Int(1).Text(dir.File("none.dsk")).Run(m, ZK_ACTION_DISK_INSERT)->GetBool());

  Buffer bytes(737280);
  std::fill(bytes.GetData(), bytes.GetData() + bytes.GetSize(), uint8_t(0));
  EXPECT_TRUE(Action().Int(1).Bytes(bytes).Int(1).Run(m, ZK_ACTION_DISK_INSERT)->GetBool());
  EXPECT_EQ(disks->IsDiskInserted(1), 1);
  EXPECT_EQ(disks->IsReadOnly(1), 1);

  EXPECT_TRUE(Action().Int(0).Run(m, ZK_ACTION_DISK_REMOVE)->GetBool());
  EXPECT_EQ(disks->IsDiskInserted(0), 0);
  EXPECT_TRUE(Action().Int(0).Run(m, ZK_ACTION_DISK_REMOVE)->GetBool());  // empty, but a drive
  EXPECT_FALSE(Action().Int(34).Run(m, ZK_ACTION_DISK_REMOVE)->GetBool());
  EXPECT_FALSE(Action().Int(34).Text(image).Run(m, ZK_ACTION_DISK_INSERT)->GetBool());
}

TEST(MsxMedia, CasAndWavTapesLoadByTheirExtension) {
  TestMSX m;
  kt::TempDir dir;
  // One binary file: its header record and its program record.
  const std::string cas = dir.File("GAME.CAS");
  {
    const uint8_t head[8] = {0x1F, 0xA6, 0xDE, 0xBA, 0xCC, 0x13, 0x7D, 0x74};
    std::ofstream out(cas, std::ios::binary);
    out.write(reinterpret_cast<const char*>(head), 8);
    out << std::string(10, char(0xD0)) << "GAME  ";
    out.write(reinterpret_cast<const char*>(head), 8);
    const char program[8] = {0x00, char(0xC0), 0x01, char(0xC0), 0x00, char(0xC0), char(0xC9), char(0xC9)};
    out.write(program, 8);
  }
  EXPECT_TRUE(Action().Text(cas).Run(m, ZK_ACTION_TAPE_LOAD)->GetBool());
  int blocks = 0;
  for (ZX_TapeBlock* b = m.GetTape()->GetFirstBlock(); b; b = b->Next()) {
    EXPECT_NE(dynamic_cast<KansasBlock*>(b), nullptr);
    ++blocks;
  }
  EXPECT_EQ(blocks, 2);
  EXPECT_FALSE(Action().Text(dir.File("missing.cas")).Run(m, ZK_ACTION_TAPE_LOAD)->GetBool());

  const std::string wav = dir.File("tone.WAV");
  ASSERT_EQ(kt::RunCommand("sox -q -n -r 44100 -c 1 -b 16 '" + wav + "' synth 0.01 square 1000"), 0);
  EXPECT_TRUE(Action().Text(wav).Run(m, ZK_ACTION_TAPE_LOAD)->GetBool());
  EXPECT_TRUE(m.GetTape()->HasWav());
  EXPECT_EQ(m.GetTape()->GetFirstBlock(), nullptr);
  const std::string not_wav = dir.File("text.wav");
  std::ofstream(not_wav) << "not a sound";
  EXPECT_FALSE(Action().Text(not_wav).Run(m, ZK_ACTION_TAPE_LOAD)->GetBool());
  EXPECT_FALSE(m.GetTape()->HasWav());
}

}  // namespace
