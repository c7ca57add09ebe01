// The 1541 on the C64: drive ROM loading, reset, the memory map, the VIAs'
// timers and interrupts, reading the disk through VIA 2, head steps, the
// serial bus rules, disk insertion, and two drive ROMs assembled with ca65:
// one reads every track for the test to decode, one exchanges bytes with a
// C64 program over ATN, CLK and DATA.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "foundation/maths/scalar_helpers.h"
#include "tests/machines/c64/c64_disk_fixtures.h"
#include "tests/machines/c64/c64_test_machine.h"

namespace {

using c64test::Built;
using c64test::WriteBytes;

// Writes through the drive's memory map, as the drive CPU would.
void Poke(C64_Drive1541& d, uint16_t address, uint8_t value) { d.WriteMemory(address, value); }
uint8_t Peek(C64_Drive1541& d, uint16_t address) { return d.ReadMemory(address); }

// Moves the head to a half-track with stepper writes (VIA 2 port B, phases).
void StepTo(C64_Drive1541& d, uint8_t half_track) {
  Poke(d, 0x1C02, uint8_t(Peek(d, 0x1C02) | 0x03));
  for (int guard = 0; guard < 200 && d.GetHalfTrack() != half_track; ++guard) {
    const uint8_t orb = d.GetVIA2().GetORB();
    const uint8_t phase = uint8_t(d.GetHalfTrack() < half_track ? orb + 1 : orb - 1) & 3;
    Poke(d, 0x1C00, uint8_t((orb & ~3) | phase));
  }
  ASSERT_EQ(d.GetHalfTrack(), half_track);
}

TEST(C64Drive, DriveRomOfAnySizeFillsOnlyC000ToFFFF) {
  struct Case {
    int32_t size;  // -1: no file
    uint8_t at_c000, at_c0ff, at_c100, at_ffff;
  };
  const Case cases[] = {
      {-1, 0, 0, 0, 0},
      {0x100, 0x11, 0x11, 0x00, 0x00},
      {0x4000, 0x11, 0x11, 0x11, 0x11},
      {0x5000, 0x11, 0x11, 0x11, 0x11},
  };
  for (const Case& c : cases) {
    c64test::RomFolder roms;
    const std::string rom = roms.File(c64test::kDriveRomFile);
    if (c.size >= 0) {
      std::vector<uint8_t> bytes(size_t(c.size), 0x11);
      // What lies beyond 16 KB must not reach the drive.
      for (size_t i = 0x4000; i < bytes.size(); ++i) bytes[i] = 0x99;
      WriteBytes(rom, bytes);
    }
    kt::LogCapture log;
    C64 m;
    m.SetPath("roms", roms.Path().c_str());
    m.CreateMachine(0);
    C64_Drive1541& d = *m.GetDrive(0);
    EXPECT_EQ(Peek(d, 0xC000), c.at_c000) << c.size;
    EXPECT_EQ(Peek(d, 0xC0FF), c.at_c0ff) << c.size;
    EXPECT_EQ(Peek(d, 0xC100), c.at_c100) << c.size;
    EXPECT_EQ(Peek(d, 0xFFFF), c.at_ffff) << c.size;
    EXPECT_EQ(log.Contains("ERROR :: Can't open file: " + rom), c.size < 0) << c.size;
  }
}

TEST(C64Drive, MemoryMapMirrorsRamAndReadsOpenBus) {
  Built b;
  C64_Drive1541& d = b.drive();
  Poke(d, 0x0801, 0x5A);  // 2 KB mirrored through 0000-0FFF
  EXPECT_EQ(Peek(d, 0x0001), 0x5A);
  EXPECT_EQ(Peek(d, 0x0801), 0x5A);
  Poke(d, 0x0FFF, 0x77);
  EXPECT_EQ(Peek(d, 0x07FF), 0x77);
  struct OpenBus {
    uint16_t address;
    uint8_t value;
  };
  for (const OpenBus& o : {OpenBus{0x1000, 0x10}, {0x17FF, 0x17}, {0x2000, 0x20}, {0x9ABC, 0x9A}, {0xBFFF, 0xBF}}) {
    Poke(d, o.address, 0x00);  // ignored
    EXPECT_EQ(Peek(d, o.address), o.value) << std::hex << o.address;
  }
  // The ROM cannot be written; VIA registers repeat every 16 bytes.
  const uint8_t rom = Peek(d, 0xE000);
  Poke(d, 0xE000, uint8_t(rom + 1));
  EXPECT_EQ(Peek(d, 0xE000), rom);
  Poke(d, 0x1BF3, 0x5C);  // VIA 1 DDRA
  EXPECT_EQ(d.GetVIA1().GetDDRA(), 0x5C);
  Poke(d, 0x1FF2, 0x0F);  // VIA 2 DDRB
  EXPECT_EQ(d.GetVIA2().GetDDRB(), 0x0F);
}

TEST(C64Drive, ResetClearsRamKeepsRomAndStartsAtEAA0) {
  Built b("counter", "drive_tracks");
  C64& m = b.m();
  C64_Drive1541& d = b.drive();
  EXPECT_EQ(d.GetCore().PC, 0xEAA0);
  EXPECT_EQ(d.GetHalfTrack(), 41);
  b.Cycles(20000);  // the program has stepped the head and started the motor
  EXPECT_NE(d.GetHalfTrack(), 41);
  EXPECT_TRUE(d.IsMotorOn());
  EXPECT_TRUE(d.IsLedOn());
  EXPECT_TRUE(m.GetLed(1));
  Poke(d, 0x0123, 0x42);
  const uint8_t rom_byte = Peek(d, 0xEAA0);
  m.Reset();
  EXPECT_EQ(d.GetCore().PC, 0xEAA0);
  EXPECT_EQ(d.GetHalfTrack(), 41);
  EXPECT_EQ(d.GetBitPosition(), 0);
  EXPECT_FALSE(d.IsMotorOn());
  EXPECT_FALSE(d.IsLedOn());
  EXPECT_EQ(Peek(d, 0x0123), 0x00);
  EXPECT_EQ(Peek(d, 0xEAA0), rom_byte);
  EXPECT_EQ(rom_byte, 0x78);  // the program's first instruction, SEI
  EXPECT_EQ(d.GetVIA2().GetDDRB(), 0);
}

TEST(C64Drive, TimersSetTheirFlagsAndTheDrivesIrq) {
  Built b;
  C64_Drive1541& d = b.drive();
  C64_VIA6522& via = d.GetVIA2();
  struct Case {
    uint16_t low, high;  // registers loading the counter
    uint8_t acr, flag;
    uint32_t first;   // ticks to the first flag
    uint32_t period;  // ticks to the second flag (0: none)
  };
  // A counter of N runs out after N ticks and flags on the next; free run
  // reloads on the flag.
  const Case cases[] = {
      {0x1C04, 0x1C05, 0x00, 0x40, 11, 0},
      {0x1C04, 0x1C05, 0x40, 0x40, 11, 11},
      {0x1C08, 0x1C09, 0x40, 0x20, 11, 0},
  };
  for (const Case& c : cases) {
    via.Reset();
    d.GetCore().ReleaseIrq();
    Poke(d, 0x1C0B, c.acr);
    Poke(d, 0x1C0E, uint8_t(0x80 | c.flag));
    Poke(d, c.low, 10);
    Poke(d, c.high, 0);
    std::vector<uint32_t> flagged;
    for (uint32_t tick = 1; tick <= 40; ++tick) {
      via.TickTimers();
      if (via.GetRegister(13) & c.flag) {
        flagged.push_back(tick);
        EXPECT_TRUE(d.GetCore().irq) << tick;
        EXPECT_EQ(Peek(d, 0x1C0D) & 0x80, 0x80);
        Poke(d, 0x1C0D, c.flag);  // clears the flag, leaves the line alone
        EXPECT_TRUE(d.GetCore().irq);
        Peek(d, c.low);  // reading the low counter acknowledges
        EXPECT_FALSE(d.GetCore().irq);
      }
    }
    ASSERT_FALSE(flagged.empty()) << int(c.flag);
    EXPECT_EQ(flagged[0], c.first);
    if (c.period == 0) {
      EXPECT_EQ(flagged.size(), 1u);
    } else {
      ASSERT_GE(flagged.size(), 2u);
      EXPECT_EQ(flagged[1] - flagged[0], c.period);
    }
  }
  // Without the enable bit a flag is set but the line stays released.
  via.Reset();
  d.GetCore().ReleaseIrq();
  Poke(d, 0x1C04, 2);
  Poke(d, 0x1C05, 0);
  for (int i = 0; i < 4; ++i) via.TickTimers();
  EXPECT_EQ(via.GetRegister(13) & 0x40, 0x40);
  EXPECT_EQ(Peek(d, 0x1C0D), 0x40);
  EXPECT_FALSE(d.GetCore().irq);
  EXPECT_EQ(Peek(d, 0x1C0E), 0x80);
}

TEST(C64Drive, PortAccessesClearTheControlLineFlags) {
  Built b;
  C64_VIA6522& via = b.drive().GetVIA1();
  struct Case {
    uint16_t address;
    uint8_t pcr;
    uint8_t left;  // of CA2 CA1 CB2 CB1 all set
  };
  const Case cases[] = {
      {0x1800, 0x00, 0x03},                                              // port B: CB1 and CB2
      {0x1800, 0x20, 0x0B},                                              // CB2 independent: kept
      {0x1800, 0x60, 0x0B}, {0x1800, 0x40, 0x03}, {0x1801, 0x00, 0x18},  // port A: CA1 and CA2
      {0x180F, 0x02, 0x19},                                              // CA2 independent: kept
      {0x1801, 0x06, 0x19}, {0x1801, 0x04, 0x18},
  };
  for (const Case& c : cases) {
    for (bool write : {false, true}) {
      via.Reset();
      via.Write(12, c.pcr);
      via.SetFlag(0x1B);
      if (write)
        Poke(b.drive(), c.address, 0);
      else
        Peek(b.drive(), c.address);
      EXPECT_EQ(via.GetRegister(13), c.left) << std::hex << c.address << " pcr " << int(c.pcr) << " " << write;
    }
  }
}

class C64DriveDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    d64_ = c64disk::MakeD64(dir_);
    ASSERT_TRUE(b_.m().InsertDisk(0, d64_.c_str(), false));
  }
  C64_Drive1541& d() { return b_.drive(); }

  kt::TempDir dir_;
  std::string d64_;
  Built b_;
};

TEST_F(C64DriveDisk, ReadingPortBWalksTheTrackAndShowsSync) {
  StepTo(d(), 1);
  d().SetBitPosition(0);
  const uint8_t* track = d().GetTracks().Entry(0);
  // Five sync bytes read with bit 7 low, then the header with it high.
  for (int i = 0; i < 12; ++i) {
    const uint8_t value = Peek(d(), 0x1C00);
    EXPECT_EQ(value & 0x80, track[i] == 0xFF ? 0 : 0x80) << i;
    EXPECT_EQ(d().GetBitPosition(), (i + 1) * 8);
    // Inserted disks are write protected: bit 4 low.
    EXPECT_EQ(value & 0x10, 0) << i;
  }
  EXPECT_EQ(track[4], 0xFF);
  EXPECT_EQ(track[5], 0x52);
}

TEST_F(C64DriveDisk, OnePortAReadSkipsTheRestOfASync) {
  StepTo(d(), 1);
  d().SetBitPosition(0);
  Poke(d(), 0x1C0B, 0x01);                 // latch port A
  Poke(d(), 0x1C0C, 0x0E);                 // byte ready
  EXPECT_EQ(Peek(d(), 0x1C00) & 0x80, 0);  // the first sync byte
  d().GetCore().V = 0;
  EXPECT_EQ(Peek(d(), 0x1C01), 0xFF);
  EXPECT_TRUE(d().GetCore().V);
  EXPECT_EQ(d().GetBitPosition(), 5 * 8);
  EXPECT_EQ(Peek(d(), 0x1C01), 0x52);  // the header's first byte
  EXPECT_EQ(Peek(d(), 0x1C01), d().GetTracks().Entry(0)[6]);
  // Without latching, port A reads 0 but the head still moves.
  Poke(d(), 0x1C0B, 0x00);
  EXPECT_EQ(Peek(d(), 0x1C01), 0x00);
  EXPECT_EQ(d().GetBitPosition(), 8 * 8);
}

TEST_F(C64DriveDisk, HeadStepsKeepTheFractionOfTheRevolution) {
  // Track 17 (7623 bytes) to track 18 (6987 bytes) through the half-track.
  StepTo(d(), 33);
  d().SetBitPosition(40001);
  StepTo(d(), 34);  // the half-track has track 17's length
  EXPECT_EQ(d().GetBitPosition(), 40000);
  StepTo(d(), 35);
  const uint32_t expected = uint32_t(6987.0 * 8 * (40000.0 / (7623.0 * 8))) & 0xFFF8;
  EXPECT_EQ(d().GetBitPosition(), expected);
  // At the ends the head goes no further.
  StepTo(d(), 1);
  const uint8_t orb = d().GetVIA2().GetORB();
  Poke(d(), 0x1C00, uint8_t((orb & ~3) | ((orb - 1) & 3)));
  EXPECT_EQ(d().GetHalfTrack(), 1);
  // A jump of two phases is no step.
  StepTo(d(), 10);
  const uint8_t now = d().GetVIA2().GetORB();
  Poke(d(), 0x1C00, uint8_t((now & ~3) | ((now + 2) & 3)));
  EXPECT_EQ(d().GetHalfTrack(), 10);
}

TEST_F(C64DriveDisk, LedChangesReachTheMachine) {
  Poke(d(), 0x1C02, 0x08);
  Poke(d(), 0x1C00, 0x08);
  EXPECT_TRUE(b_.m().GetLed(1));
  EXPECT_EQ(Peek(d(), 0x1C00) & 0x08, 0x08);
  Poke(d(), 0x1C00, 0x00);
  EXPECT_FALSE(b_.m().GetLed(1));
  // Port B bits not set as outputs do not reach the drive.
  Poke(d(), 0x1C02, 0x00);
  Poke(d(), 0x1C00, 0x0C);
  EXPECT_FALSE(d().IsLedOn());
  EXPECT_FALSE(d().IsMotorOn());
}

TEST_F(C64DriveDisk, RemovedDiskReadsAsNoSyncAndNotProtected) {
  EXPECT_TRUE(b_.m().RemoveDisk(0));
  EXPECT_FALSE(d().IsInserted());
  StepTo(d(), 1);
  for (uint32_t i = 0; i < 63424 / 8 + 10; ++i) {
    const uint8_t value = Peek(d(), 0x1C00);
    ASSERT_EQ(value & 0x80, 0x80) << i;
    ASSERT_EQ(value & 0x10, 0x10) << i;
  }
  // Inserting again over nothing needs no swap; over a disk it swaps.
  EXPECT_TRUE(b_.m().InsertDisk(0, d64_.c_str(), false));
  EXPECT_TRUE(b_.m().InsertDisk(0, d64_.c_str(), false));
  EXPECT_TRUE(d().IsInserted());
  EXPECT_FALSE(d().IsChanging());
  EXPECT_EQ(d().GetTracks().Entry(0)[0], 0xFF);
}

TEST(C64Drive, TrackOfNothingButSyncDoesNotHangPortA) {
  c64disk::G64Writer g64;
  g64.AddTrack(0, 100, std::vector<uint8_t>(100, 0xFF));
  kt::TempDir dir;
  WriteBytes(dir.File("sync.g64"), g64.bytes);
  Built b;
  ASSERT_TRUE(b.m().InsertDisk(0, dir.File("sync.g64").c_str(), false));
  C64_Drive1541& d = b.drive();
  EXPECT_EQ(d.GetTracks().GetLength(0), 800u);
  StepTo(d, 1);
  d.SetBitPosition(16);
  Poke(d, 0x1C0B, 0x01);
  Poke(d, 0x1C0C, 0x0E);
  // The skip gives up after a revolution and a byte.
  EXPECT_EQ(Peek(d, 0x1C01), 0xFF);
  EXPECT_EQ(d.GetBitPosition(), 24);
}

TEST(C64Drive, InsertDiskChoosesTheReaderByExtension) {
  Built b;
  C64& m = b.m();
  kt::TempDir dir;
  const std::string d64 = c64disk::MakeD64(dir, "lower.d64");
  kt::RunCommand("cp " + d64 + " " + dir.File("UPPER.D64"));
  WriteBytes(dir.File("short.d64"), std::vector<uint8_t>(1000, 0));
  WriteBytes(dir.File("disk.nib"), std::vector<uint8_t>(100, 0));
  WriteBytes(dir.File("disk.prg"), std::vector<uint8_t>(174848, 0));
  struct Case {
    int32_t slot;
    std::string file;
    bool result;
  };
  const Case cases[] = {
      {1, d64, false},
      {-1, d64, false},
      {0, dir.File("short.d64"), false},
      {0, dir.File("missing.g64"), false},
      {0, dir.File("disk.prg"), false},
      {0, d64, true},
  };
  for (const Case& c : cases) EXPECT_EQ(m.InsertDisk(c.slot, c.file.c_str(), false), c.result) << c.file;
  EXPECT_TRUE(b.drive().IsInserted());
  EXPECT_TRUE(m.RemoveDisk(1));
  EXPECT_FALSE(m.RemoveDisk(4));
  EXPECT_TRUE(m.RemoveDisk(0));
  EXPECT_TRUE(m.RemoveDisk(0));  // nothing inserted: at once
  EXPECT_TRUE(m.InsertDisk(0, dir.File("UPPER.D64").c_str(), false));
  EXPECT_EQ(b.drive().GetTracks().GetTracks(), 35);
  EXPECT_TRUE(m.RemoveDisk(0));
  EXPECT_TRUE(m.InsertDisk(0, dir.File("disk.nib").c_str(), false));
  EXPECT_TRUE(b.drive().IsInserted());
  EXPECT_EQ(b.drive().GetTracks().Entry(0)[0], 0x55);
}

TEST(C64SerialBus, LinesResolveFromBothSides) {
  Built b;
  C64& m = b.m();
  C64_Drive1541& d = b.drive();
  C64_SerialBus& bus = m.GetSerialBus();
  auto c64_sees = [&] { return m.GetCIA2().ReadRegister(0) & 0xC0; };  // DATA bit 7, CLK bit 6
  EXPECT_EQ(bus.GetAtn() + bus.GetClk() + bus.GetData(), 3);
  EXPECT_EQ(c64_sees(), 0xC0);
  EXPECT_EQ(Peek(d, 0x1800), 0x00);
  // The drive pulls CLK: both sides read it low.
  Poke(d, 0x1802, 0x1A);
  Poke(d, 0x1800, 0x18);  // CLK out, acknowledge off
  EXPECT_EQ(c64_sees(), 0x80);
  EXPECT_EQ(Peek(d, 0x1800) & 0x04, 0x04);  // CLK in: low
  Poke(d, 0x1802, 0x12);                    // CLK out no longer an output
  EXPECT_EQ(c64_sees(), 0xC0);
  EXPECT_EQ(Peek(d, 0x1800) & 0x04, 0);
  // The C64 pulls ATN with the drive's acknowledge armed: DATA goes low on both sides.
  Poke(d, 0x1800, 0x00);
  m.GetCIA2().WriteRegister(2, 0x38);
  m.GetCIA2().WriteRegister(0, 0x08);
  EXPECT_EQ(bus.GetAtn(), 0);
  EXPECT_EQ(bus.GetData(), 0);
  EXPECT_EQ(c64_sees(), 0x40);
  EXPECT_EQ(Peek(d, 0x1800) & 0x81, 0x81);
  // Acknowledge off: DATA comes back while ATN stays low.
  Poke(d, 0x1800, 0x10);
  EXPECT_EQ(bus.GetData(), 1);
  EXPECT_EQ(Peek(d, 0x1800) & 0x81, 0x80);
  // The C64 pulls DATA itself.
  m.GetCIA2().WriteRegister(0, 0x28);
  EXPECT_EQ(Peek(d, 0x1800) & 0x01, 0x01);
}

TEST(C64SerialBus, FallingAtnInterruptsTheDriveWhenEnabled) {
  for (bool enabled : {false, true}) {
    Built b;
    C64& m = b.m();
    C64_Drive1541& d = b.drive();
    if (enabled) Poke(d, 0x180E, 0x82);
    m.GetCIA2().WriteRegister(2, 0x38);
    m.GetCIA2().WriteRegister(0, 0x08);  // ATN falls
    EXPECT_EQ(d.GetVIA1().GetRegister(13) & 0x02, enabled ? 0x02 : 0) << enabled;
    EXPECT_EQ(bool(d.GetCore().irq), enabled);
    m.GetCIA2().WriteRegister(0, 0x18);  // ATN stays low: no second edge
    if (enabled) {
      EXPECT_EQ(Peek(d, 0x180D), 0x82);
      Peek(d, 0x1801);  // port A acknowledges
      EXPECT_EQ(Peek(d, 0x180D), 0x00);
      EXPECT_FALSE(d.GetCore().irq);
    }
    // A machine reset releases every line.
    m.Reset();
    EXPECT_EQ(m.GetSerialBus().GetAtn() + m.GetSerialBus().GetClk() + m.GetSerialBus().GetData(), 3);
    EXPECT_FALSE(d.GetCore().irq);
  }
}

// The drive ROM reads every track through VIA 2 port A in 1 KB chunks; the
// test gathers them and decodes each track with its own GCR decoder.
TEST(C64DriveProgram, ReadsEveryTrackOfTheD64) {
  kt::TempDir dir;
  const std::string d64_file = c64disk::MakeD64(dir);
  c64test::Built b("counter", "drive_tracks");
  ASSERT_TRUE(b.m().InsertDisk(0, d64_file.c_str(), false));
  uint8_t* ram = b.drive().GetMemory();
  std::map<uint32_t, std::vector<uint8_t>> read;
  uint8_t last = 0;
  uint32_t chunks = 0;
  // Eight chunks a track; about 20 cycles a byte.
  for (uint32_t cycle = 0; cycle < 8000000 && chunks < 35 * 8; ++cycle) {
    b.m().CycleStep();
    if (ram[0x10] == last) continue;
    last = ram[0x10];
    ++chunks;
    std::vector<uint8_t>& track = read[ram[0x12]];
    track.insert(track.end(), ram + 0x400, ram + 0x800);
    ram[0x11] = last;
  }
  ASSERT_EQ(read.size(), 35u);
  const std::vector<uint8_t> d64 = fwtest::ReadBytes(d64_file);
  for (uint32_t t = 1; t <= 35; ++t) {
    ASSERT_EQ(read[t].size(), 8192u) << t;
    const c64disk::TrackScan scan = c64disk::ScanTrack(read[t]);
    EXPECT_TRUE(scan.faults.empty()) << t << ": " << scan.faults.front();
    ASSERT_EQ(scan.sectors.size(), c64disk::D64Sectors(t)) << t;
    for (const c64disk::Header& h : scan.headers) EXPECT_EQ(h.track, t);
    for (uint32_t s = 0; s < c64disk::D64Sectors(t); ++s)
      EXPECT_EQ(0, std::memcmp(scan.sectors.at(s).data(), &d64[c64disk::D64Offset(t) + s * 256], 256)) << t << "/" << s;
  }
}

// A C64 program and a drive program exchange eight bytes over the bus.
TEST(C64SerialBus, C64AndDriveProgramsExchangeBytes) {
  Built b("serial_talk", "drive_serial");
  C64& m = b.m();
  const uint8_t* ram = m.GetRam().GetData();
  for (uint32_t i = 0; i < 400000 && ram[0x10] == 0; ++i) m.CycleStep();
  ASSERT_EQ(ram[0x10], 1);
  EXPECT_EQ(ram[0x11], 1);  // the drive's hardware acknowledge of ATN
  const uint8_t message[8] = {'K', 'O', 'L', 'V', 'E', 'N', 0x00, 0xFF};
  const uint8_t* drive_ram = b.drive().GetMemory();
  EXPECT_EQ(drive_ram[0x10], 1);  // the ATN interrupt ran
  EXPECT_EQ(drive_ram[0x11], 8);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(drive_ram[0x300 + i], message[i]) << i;
    EXPECT_EQ(ram[0x400 + i], message[i] ^ 0xA5) << i;
  }
}

}  // namespace

// The frame run lets the drive and the CIAs fall behind and catch up in
// stretches; a machine that steps every cycle, the drive in lockstep and both
// CIAs touched each cycle (so they never skip), must end in the same state.
TEST(C64LazyDevices, FrameRunsMatchLockstep) {
  struct Case {
    const char* kernal;
    const char* drive;
  };
  const Case cases[] = {{"serial_talk", "drive_serial"}, {"timer_irq", "drive_tracks"}, {"keyscan", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kernal);
    // Colour RAM powers up with noise: both machines get the same.
    RandomSeed(7);
    Built lazy(c.kernal, c.drive);
    RandomSeed(7);
    Built lockstep(c.kernal, c.drive);
    for (int frame = 0; frame < 8; ++frame) {
      lazy.m().GetCPU()->RunFrame();
      while (lockstep.m().GetClock() < lazy.m().GetClock()) {
        lockstep.m().CycleStep();
        lockstep.m().GetCIA1().ReadRegister(0x0E);
        lockstep.m().GetCIA2().ReadRegister(0x0F);
      }
      ASSERT_EQ(lockstep.m().GetClock(), lazy.m().GetClock());
      SCOPED_TRACE(frame);
      // Colour RAM's upper half reads as noise: only its four bits count.
      const uint8_t* ram_a = lazy.m().GetRam().GetData();
      const uint8_t* ram_b = lockstep.m().GetRam().GetData();
      for (uint32_t a = 0; a < 0x10000; ++a) {
        const uint8_t mask = a >= 0xD800 && a < 0xDC00 ? 0x0F : 0xFF;
        if ((ram_a[a] & mask) != (ram_b[a] & mask)) {
          ADD_FAILURE() << "RAM differs at " << a;
          break;
        }
      }
      EXPECT_EQ(0, std::memcmp(lazy.drive().GetMemory(), lockstep.drive().GetMemory(), 0x800));
      EXPECT_EQ(lazy.drive().GetCore().PC, lockstep.drive().GetCore().PC);
      EXPECT_EQ(lazy.drive().GetCore().cycleCounter, lockstep.drive().GetCore().cycleCounter);
      const C64_CIA* cias[2][2] = {{&lazy.m().GetCIA1(), &lockstep.m().GetCIA1()},
                                   {&lazy.m().GetCIA2(), &lockstep.m().GetCIA2()}};
      for (const auto& pair : cias) {
        EXPECT_EQ(pair[0]->GetCounterA(), pair[1]->GetCounterA());
        EXPECT_EQ(pair[0]->GetCounterB(), pair[1]->GetCounterB());
        EXPECT_EQ(pair[0]->GetInterruptData(), pair[1]->GetInterruptData());
        EXPECT_EQ(pair[0]->GetDelay(), pair[1]->GetDelay());
      }
      const MachineFrameBuffer& a = lazy.m().GetVic().GetPipeline().GetCurrent();
      const MachineFrameBuffer& b = lockstep.m().GetVic().GetPipeline().GetCurrent();
      EXPECT_EQ(0, std::memcmp(a.pixels, b.pixels, size_t(a.stride) * a.height * sizeof *a.pixels));
    }
  }
}
