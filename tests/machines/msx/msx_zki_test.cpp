// The interface board over a simulated board: bus words and the cache on the
// cartridge side, expander traffic, capture drivers on a test clock, the
// overlay, the port devices of three machines, and the platform's own stub.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "machines/msx/board/msx_zki.h"
#include "script/runtime/qen_script_value.h"
#include "tests/machines/msx/msx_test_machine.h"
#include "tests/machines/msx/msx_zki_board.h"
#include "tests/support/test_support.h"
#include "foundation/core/log.h"

namespace {

using msxtest::TestMSX;
using zkitest::BoardHost;
using zkitest::BoardSim;
using zkitest::RegWrite;

// An MSX with its cartridge slots where a model puts them: 1, 2, 3-1, 3-2.
class SlottedMSX : public TestMSX {
 public:
  SlottedMSX() {
    const int32_t primary[4] = {1, 2, 3, 3}, secondary[4] = {0, 0, 1, 2};
    for (int i = 0; i < 4; ++i) {
      cartridge_primary_[i] = primary[i];
      cartridge_secondary_[i] = secondary[i];
    }
  }
};

// A fresh board state, a simulated board and a host for each test.
class ZkiBoard : public ::testing::Test {
 protected:
  ZkiBoard() : host(&sim) { MSX_ZKI::ForgetSettings(); }
  ~ZkiBoard() override { EXPECT_EQ(MSX_ZKI::GetOpenCount(), 0); }

  MSX_ZKI* Open(ZK_Machine& machine) {
    auto* board = dynamic_cast<MSX_ZKI*>(ZK_AddDevice(&machine, "ZKI", "", ""));
    EXPECT_NE(board, nullptr);
    return board;
  }
  static void Set(MSX_ZKI* board, const char* name, int32_t value) {
    QEN_ScriptValue* v = NewScriptValueFor(nullptr);
    v->SetInt(value);
    board->SetProperty(board->GetPropertyId(name), v);
    ReleaseScriptValue(v);
  }
  static void SetText(MSX_ZKI* board, const char* name, const char* text) {
    QEN_ScriptValue* v = NewScriptValueFor(nullptr);
    v->SetString(QEN_String(text));
    board->SetProperty(board->GetPropertyId(name), v);
    ReleaseScriptValue(v);
  }
  static int32_t Get(MSX_ZKI* board, const char* name) {
    QEN_ScriptValue* v = NewScriptValueFor(nullptr);
    board->GetProperty(board->GetPropertyId(name), v);
    const int32_t n = v->GetInt();
    ReleaseScriptValue(v);
    return n;
  }
  static std::string GetText(MSX_ZKI* board, int32_t id) {
    QEN_ScriptValue* v = NewScriptValueFor(nullptr);
    board->GetProperty(id, v);
    QEN_String text;
    v->GetString(text);
    ReleaseScriptValue(v);
    return text.CStr() ? text.CStr() : "";
  }

  BoardSim sim;
  BoardHost host;
};

// ---- The platform's stub back end ----

TEST(ZkiStub, OnThePlatformStubTheBoardIsAnEmptyBusWithItsI2CSideOff) {
  MSX_ZKI::ForgetSettings();
  plat::PlatformHardwareIO stub([](const char* line) { Log("%s", line); });
  BoardHost host(&stub);
  kt::LogCapture log;
  TestMSX m;
  auto* board = dynamic_cast<MSX_ZKI*>(ZK_AddDevice(&m, "ZKI", "", ""));
  ASSERT_NE(board, nullptr);
  const std::vector<std::string> expected = {"GPIO_Init :: This platform does not support GPIO",
                                             "ZKI WARNING - IC2JoyChannel Failed!", "ZKI WARNING - I2C Init Failed!",
                                             "ZKI Initialized OK!"};
  size_t next = 0;
  for (const std::string& line : log.lines())
    if (next < expected.size() && line.find(expected[next]) != std::string::npos) ++next;
  EXPECT_EQ(next, expected.size()) << "lines in order";
  EXPECT_TRUE(board->IsOpener());
  EXPECT_FALSE(MSX_ZKI::IsI2CReady());

  // The level word is 0: memory and I/O read 0 while the cartridges have power.
  EXPECT_TRUE(MSX_ZKI::IsPowerOn());
  EXPECT_EQ(board->Peek(0x4000), 0x00);
  EXPECT_EQ(board->ReadIO(0x98), 0x00);
  for (uint32_t page = 0; page < 4; ++page) board->SetPageSlot(page, 0, true);
  EXPECT_FALSE(MSX_ZKI::IsPowerOn());
  EXPECT_EQ(board->ReadIO(0x98), 0xFF);

  EXPECT_EQ(board->ReadJoystickPort(0), 63);
  EXPECT_EQ(board->AddDriver("MSXPhilipsKeyboard"), nullptr);
  ZK_PortDevice* port = m.PlugPortDevice(0, "zki");
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->Read(), 63);
  m.UnplugPortDevice(0);
  m.RemoveDevice(board);
}

// ---- Opening and closing ----

TEST_F(ZkiBoard, OpeningSetsUpTheExpandersAndCartridgePowerAndTheLastDeviceUndoesIt) {
  TestMSX m;
  kt::LogCapture log;
  MSX_ZKI* board = Open(m);
  EXPECT_TRUE(log.Contains("GPIO_INIT Ok!"));
  EXPECT_TRUE(log.Contains("ZKI Initialized OK!"));
  EXPECT_TRUE(MSX_ZKI::IsI2CReady());
  const std::vector<std::tuple<int32_t, int32_t>> inits = {{0, 0x20}, {1, 0x21}, {2, 0x22}, {3, 0x23}};
  EXPECT_EQ(sim.i2c_inits, inits);
  // Each expander's set-up in its order, then power on and LEDs 7 and 6.
  const std::vector<RegWrite> first = {{0, 0, 0x3F}, {0, 1, 0x3F}, {0, 10, 0x20}, {0, 13, 0xFF}, {0, 12, 0xFF},
                                       {1, 10, 0x20}, {1, 0, 0x00},  {1, 1, 0x0F},  {1, 12, 0x00}, {1, 13, 0x0F},
                                       {2, 10, 0x20}, {2, 0, 0xFF},  {2, 1, 0xFF},  {2, 12, 0xFF}, {2, 13, 0xFF},
                                       {3, 10, 0x20}, {3, 0, 0xFF},  {3, 1, 0xFF},  {3, 12, 0xFF}, {3, 13, 0xFF},
                                       {1, 19, 0x00}, {1, 18, 0x80}, {1, 18, 0xC0}};
  ASSERT_GE(sim.i2c_writes.size(), first.size());
  EXPECT_EQ(std::vector<RegWrite>(sim.i2c_writes.begin(), sim.i2c_writes.begin() + first.size()), first);
  EXPECT_TRUE(MSX_ZKI::IsPowerOn());
  for (uint32_t page = 0; page < 4; ++page) EXPECT_EQ(MSX_ZKI::GetPageSlot(page), 1u);
  EXPECT_EQ(host.timer_name, "ZKIDriverUpdate");
  EXPECT_TRUE(host.input.HasHandlers(15));
  EXPECT_TRUE(m.cpu().HasPortDevice(0));  // INP and OUTP waits are on

  // A second device shares the board; only the last one closes it.
  MSX_ZKI* second = Open(m);
  EXPECT_FALSE(second->IsOpener());
  EXPECT_EQ(MSX_ZKI::GetOpenCount(), 2);
  sim.ForgetTraffic();
  m.RemoveDevice(second);
  EXPECT_EQ(sim.exits, 0);
  ASSERT_NE(board->AddDriver("HardButtons"), nullptr);
  m.RemoveDevice(board);
  EXPECT_EQ(MSX_ZKI::GetOpenCount(), 0);
  EXPECT_EQ(sim.exits, 1);
  EXPECT_EQ(sim.i2c_exits, (std::vector<int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(sim.LastWritten(1, 18), 0x00);  // every LED off
  EXPECT_EQ(host.timer, nullptr);
  EXPECT_EQ(host.timers_deleted, 1);
  EXPECT_FALSE(host.input.HasHandlers(15));
  EXPECT_FALSE(m.cpu().HasPortDevice(0));
  EXPECT_EQ(m.cpu().GetCallbackEntry(MSX_CPU::kCallbackInstructionHook).native_data, nullptr);
}

TEST_F(ZkiBoard, AGpioFailureLeavesTheBoardClosedForTheNextDeviceToTry) {
  TestMSX m;
  sim.gpio_ok = false;
  kt::LogCapture log;
  auto* failed = new MSX_ZKI(&m);
  EXPECT_TRUE(log.Contains("ZKI - GPIO Init Error"));
  EXPECT_EQ(MSX_ZKI::GetOpenCount(), 0);
  EXPECT_EQ(failed->Peek(0x4000), 0xFF);
  sim.gpio_ok = true;
  auto* opened = new MSX_ZKI(&m);
  EXPECT_TRUE(opened->IsOpener());
  // The device that never opened the board gives nothing back when it goes.
  delete failed;
  EXPECT_EQ(MSX_ZKI::GetOpenCount(), 1);
  EXPECT_EQ(sim.exits, 0);
  delete opened;
}

// ---- Waits and properties ----

TEST_F(ZkiBoard, WaitsSplitIntoPinReadsAndWritesAndReadBack) {
  TestMSX m;
  MSX_ZKI* board = Open(m);
  struct Case {
    const char* name;
    int32_t set, read_back;
  };
  const Case cases[] = {
      {"POKE_WAIT", 430, 425},   // 355 stored: 5 reads, 0 writes = 350
      {"OUTP_WAIT", 430, 425},   // as POKE_WAIT
      {"PEEK_WAIT", 100, 72},    // (100 mod 70) mod 36 = 30 is not below 28: 2 writes
      {"B_WAIT", 140, 140},      // 2 reads
      {"RESET_WAIT", 106, 106},  // 1 read and 1 write
      {"D_WAIT", -5, 0},
      {"SYNC_WAIT", 123, 123},  // not split
      {"POKE_WAIT", 50, 75},    // nothing left after the 75
  };
  for (const Case& c : cases) {
    Set(board, c.name, c.set);
    EXPECT_EQ(Get(board, c.name), c.read_back) << c.name << " " << c.set;
  }
  // A write cycle with POKE_WAIT 430 and the default 40s: five pin reads.
  Set(board, "POKE_WAIT", 430);
  Set(board, "B_WAIT", 40);
  sim.ForgetTraffic();
  board->Poke(0x4000, 1);
  EXPECT_EQ(sim.pin_reads, 5);
  EXPECT_EQ(sim.empty_writes, 6);  // A1, A2, A3, C and B twice: one write each
  EXPECT_EQ(Get(board, "A1_WAIT"), 36);
  // Ids work as names do.
  EXPECT_EQ(board->GetPropertyId("cache_peek_wait"), MSX_ZKI::kCachePeekWait);
  EXPECT_EQ(board->GetPropertyId("MAPPER"), 100023);
  EXPECT_EQ(GetText(board, 0), "ZKI");
  m.RemoveDevice(board);
}

TEST_F(ZkiBoard, OpeningTheBoardAgainDoesNotLowerTheWriteWaitsTwice) {
  TestMSX m;
  for (int round = 0; round < 2; ++round) {
    MSX_ZKI* board = Open(m);
    EXPECT_EQ(Get(board, "POKE_WAIT"), 425) << round;
    EXPECT_EQ(Get(board, "OUTP_WAIT"), 425) << round;
    m.RemoveDevice(board);
  }
}

TEST_F(ZkiBoard, FlagsReadAsBooleansAndMapperNamesPickAStrategy) {
  TestMSX m;
  MSX_ZKI* board = Open(m);
  for (const char* name : {"CACHE", "DEBUG", "POKE_EVER"}) {
    Set(board, name, 7);
    QEN_ScriptValue* v = NewScriptValueFor(nullptr);
    board->GetProperty(board->GetPropertyId(name), v);
    EXPECT_EQ(v->GetType(), TYPE_BOOL) << name;
    EXPECT_TRUE(v->GetBool()) << name;
    ReleaseScriptValue(v);
    Set(board, name, 0);
    EXPECT_EQ(Get(board, name), 0) << name;
  }
  const std::pair<const char*, int32_t> mappers[] = {{"KONAMI4", 1}, {"konami5", 2}, {"ASCII8", 3}, {"ASCII16", 4},
                                                     {"MSXDOS2", 5}, {"NOSUCH", 5}, {"DEFAULT", 0}};
  for (const auto& [name, strategy] : mappers) {
    SetText(board, "MAPPER", name);
    EXPECT_EQ(Get(board, "CACHE_STRATEGY"), strategy) << name;
  }
  m.RemoveDevice(board);
}

TEST_F(ZkiBoard, PortListsAreHexadecimalCappedAndClamped) {
  TestMSX m;
  MSX_ZKI* board = Open(m);
  struct Case {
    const char* list;
    std::vector<std::string> lines;
  };
  std::string many;  // 33 single ports: only the first 32 count
  std::vector<std::string> first32;
  for (int i = 0; i < 33; ++i) {
    char item[8];
    std::snprintf(item, sizeof item, "%s%02X", i ? "," : "", 0x40 + i);
    many += item;
    if (i < 32) first32.push_back("ZKI-RegisterPort = " + std::string(item + (i ? 1 : 0)));
  }
  std::vector<std::string> clamped;
  for (int p = 0xFC; p <= 0xFF; ++p) {
    char line[32];
    std::snprintf(line, sizeof line, "ZKI-RegisterPort = %02X", p);
    clamped.push_back(line);
  }
  const Case cases[] = {
      {"A0-A2,98",
       {"ZKI-RegisterPort = A0", "ZKI-RegisterPort = A1", "ZKI-RegisterPort = A2", "ZKI-RegisterPort = 98"}},
      {" A0 - A0 ", {"ZKI-RegisterPort = A0"}},
      {"FC-1FF", clamped},
      {"", {"ZKI-RegisterALLPort"}},
      {many.c_str(), first32},
  };
  for (const Case& c : cases) {
    kt::LogCapture log;
    SetText(board, "PORT_LIST", c.list);
    std::vector<std::string> lines;
    for (const std::string& line : log.lines())
      if (line.find("ZKI-Register") != std::string::npos) lines.push_back(line.substr(line.find("ZKI-Register")));
    EXPECT_EQ(lines, c.lines) << c.list;
  }
  // Only flagged ports reach the board.
  SetText(board, "PORT_LIST", "A0-A2,98");
  sim.io_ports[0xA1] = 0x5A;
  sim.io_ports[0x99] = 0x11;
  EXPECT_EQ(board->ReadIO(0xA1), 0x5A);
  EXPECT_EQ(board->ReadIO(0x99), 0xFF);
  EXPECT_EQ(GetText(board, MSX_ZKI::kPortList), "A0-A2,98");
  // With both I/O waits 0 no port is registered.
  Set(board, "INP_WAIT", 0);
  Set(board, "OUTP_WAIT", 0);
  EXPECT_FALSE(m.cpu().HasPortDevice(0));
  EXPECT_EQ(board->ReadIO(0xA1), 0xFF);
  m.RemoveDevice(board);
}

TEST_F(ZkiBoard, CacheExceptionsAreAddressListsOfAtMost64Items) {
  TestMSX m;
  MSX_ZKI* board = Open(m);
  Set(board, "CACHE", 1);
  sim.cartridges[1][0x4000] = 0x21;
  sim.cartridges[1][0x4001] = 0x22;
  SetText(board, "CACHE_EXCEPTION_LIST", "4001,FFF0-1FFFF");
  sim.ForgetTraffic();
  for (int i = 0; i < 2; ++i) {
    board->Peek(0x4000);
    board->Peek(0x4001);
    board->Peek(0xFFFF);
  }
  // 4000 read once, 4001 and FFFF (clamped range) every time: 5 read cycles.
  size_t reads = 0;
  for (size_t i = 0; i + 1 < sim.latched.size(); ++i)
    if ((sim.latched[i] & 0x00FF) == 0x007E || (sim.latched[i] & 0x00FF) == 0x006A) ++reads;
  EXPECT_EQ(reads, 5u);
  m.RemoveDevice(board);
}

// ---- Bus words ----

TEST_F(ZkiBoard, EachCycleDrivesItsControlWordsOntoThePins) {
  TestMSX m;
  MSX_ZKI* board = Open(m);
  sim.cartridges[3][0x8123] = 0xC4;
  sim.io_ports[0x98] = 0x3C;
  board->SetPageSlot(2, 3, false);
  board->SetPageSlot(3, 0, false);
  struct Case {
    const char* what;
    std::function<int32_t()> run;
    std::vector<uint16_t> words;
    int32_t answer;
  };
  const Case cases[] = {
      {"write, cartridge 1 page 1", [&] { return board->Poke(0x4123, 0x5A), -1; }, {0xF7CA, 0x4123, 0x5A, 0xF7CA}, -1},
      {"write, cartridge 1 page 0", [&] { return board->Poke(0x0010, 0x01), -1; }, {0xF7DE, 0x0010, 0x01, 0xF7DE}, -1},
      {"read, cartridge 3 page 2", [&] { return int32_t(board->Peek(0x8123)); }, {0xDF66, 0x8123, 0x8123}, 0xC4},
      {"read, no cartridge", [&] { return int32_t(board->Peek(0xC000)); }, {0xFFFF, 0xC000, 0xC000}, 0xFF},
      {"I/O write", [&] { return board->WriteIO(0x98, 0x77), -1; }, {0xFF9F, 0x98, 0x77, 0xFF9F}, -1},
      {"I/O read", [&] { return int32_t(board->ReadIO(0x98)); }, {0xFF3F, 0x98, 0x98}, 0x3C},
  };
  for (const Case& c : cases) {
    sim.ForgetTraffic();
    EXPECT_EQ(c.run(), c.answer) << c.what;
    EXPECT_EQ(sim.latched, c.words) << c.what;
  }
  // A fetch with M1_WAIT on drops bit 9 of the read word for that one read.
  Set(board, "M1_WAIT", 70);
  ASSERT_NE(m.cpu().GetCallbackEntry(MSX_CPU::kCallbackBeforeFetchHook).native_function, nullptr);
  m.cpu().GetCallbackEntry(MSX_CPU::kCallbackBeforeFetchHook).native_function(board);
  sim.ForgetTraffic();
  EXPECT_EQ(board->Peek(0x8123), 0xC4);
  board->Peek(0x8123);
  EXPECT_EQ(sim.latched, (std::vector<uint16_t>{0xDD66, 0x8123, 0x8123, 0xDF66, 0x8123, 0x8123}));
  Set(board, "M1_WAIT", 0);
  EXPECT_EQ(m.cpu().GetCallbackEntry(MSX_CPU::kCallbackBeforeFetchHook).native_function, nullptr);
  // Reset drives its own word with power on.
  sim.ForgetTraffic();
  board->Reset();
  ASSERT_FALSE(sim.latched.empty());
  EXPECT_EQ(sim.latched.front(), 0xFEFF);
  m.RemoveDevice(board);
}

TEST_F(ZkiBoard, TheCacheKeepsRepeatedBankWritesAndUnchangedReadsOffTheBus) {
  TestMSX m;
  MSX_ZKI* board = Open(m);
  Set(board, "CACHE", 1);
  SetText(board, "MAPPER", "ASCII8");
  sim.cartridges[1][0x8000] = 0x10;
  // The first read after a reset goes to the board; the next is cached.
  sim.ForgetTraffic();
  EXPECT_EQ(board->Peek(0x8000), 0x10);
  EXPECT_EQ(board->Peek(0x8000), 0x10);
  EXPECT_EQ(sim.latched.size(), 3u);
  // The same bank twice at 6800h: one write reaches the board.
  sim.ForgetTraffic();
  board->Poke(0x6800, 5);
  board->Poke(0x6800, 5);
  EXPECT_EQ(sim.latched, (std::vector<uint16_t>{0xF7CA, 0x6800, 5, 0xF7CA}));
  // 6800h switched the bank at 6000h: 8000h stays cached until 7000h
  // switches its own bank.
  sim.cartridges[1][0x8000] = 0x20;
  EXPECT_EQ(board->Peek(0x8000), 0x10);
  board->Poke(0x7000, 9);
  EXPECT_EQ(board->Peek(0x8000), 0x20);
  // The slot register at FFFFh refreshes every cartridge's cache.
  sim.cartridges[1][0x8000] = 0x30;
  board->Poke(0xFFFF, 0xAA);
  EXPECT_EQ(board->Peek(0x8000), 0x30);
  m.RemoveDevice(board);
}

TEST_F(ZkiBoard, MirroredMachineWritesReachEveryCartridgeAndLeaveTheAddressWord) {
  SlottedMSX m;
  MSX_ZKI* board = Open(m);
  Set(board, "POKE_EVER", 1);
  sim.ForgetTraffic();
  m.GetMemory()->Write(0x4010, 0x33);
  board->Poke(0x4010, 0x44);
  const std::vector<uint16_t> expected = {0x87CA, 0x4010, 0x33, 0x87CA, 0xF7CA, 0x4010, 0x44, 0xF7CA};
  EXPECT_EQ(sim.latched, expected);
  Set(board, "POKE_EVER", 0);
  sim.ForgetTraffic();
  m.GetMemory()->Write(0x4010, 0x33);
  EXPECT_TRUE(sim.latched.empty());
  m.RemoveDevice(board);
}

// ---- CPU hooks ----

TEST_F(ZkiBoard, SynchronisationWaitsOutTheEmulatedTimeLessWhatTheBusAlreadyTook) {
  TestMSX m;
  MSX_ZKI* board = Open(m);
  Set(board, "SYNC_WAIT", 36);
  const MSX_CPU::CallbackEntry& hook = m.cpu().GetCallbackEntry(MSX_CPU::kCallbackInstructionHook);
  ASSERT_NE(hook.native_function, nullptr);
  // A reset with the power off leaves nothing on the time account.
  for (uint32_t page = 0; page < 4; ++page) board->SetPageSlot(page, 0, true);
  board->Reset();
  board->SetPageSlot(1, 1, true);
  // One CPU cycle is 6 master ticks here (21,477,270 / 3,579,544).
  struct Step {
    bool poke;
    uint32_t cycles;
    int32_t short_delays;
  };
  const Step steps[] = {
      {false, 10, 10},  // 10 cycles of 36 units, nothing spent on the bus
      {true, 1, 0},     // a write cycle (939 units) outran one cycle of 36
      {false, 30, 4},   // 30 x 36 = 1080, less the 903 overrun: 177 units
      {false, 1, 1},    // 36 + the 33 carried
  };
  for (const Step& step : steps) {
    if (step.poke) board->Poke(0x4000, 0);
    m.cpu().AddTime(6 * step.cycles);
    sim.ForgetTraffic();
    hook.native_function(hook.native_data);
    EXPECT_EQ(sim.empty_writes, step.short_delays) << step.cycles;
  }
  // The interrupt-acknowledge hook runs a cycle only for the board's source.
  const MSX_CPU::CallbackEntry& ack = m.cpu().GetCallbackEntry(MSX_CPU::kCallbackInterruptAckHook);
  ASSERT_NE(ack.native_function, nullptr);
  sim.ForgetTraffic();
  ack.native_function(ack.native_data);
  EXPECT_TRUE(sim.latched.empty());
  m.cpu().SetIRQ(MSX_ZKI::kIrqSource);
  ack.native_function(ack.native_data);
  ASSERT_FALSE(sim.latched.empty());
  EXPECT_EQ(sim.latched.front(), 0xFD3F);
  m.cpu().ClearIRQ(MSX_ZKI::kIrqSource);
  Set(board, "SYNC_WAIT", 0);
  EXPECT_EQ(m.cpu().GetCallbackEntry(MSX_CPU::kCallbackInstructionHook).native_function, nullptr);
  m.RemoveDevice(board);
}

// ---- Cartridge slots ----

TEST_F(ZkiBoard, CartridgesAreFoundByTheirHeaderAndSlotNumbersAreChecked) {
  TestMSX m;
  MSX_ZKI* board = Open(m);
  sim.cartridges[2][0x4000] = 'A';
  sim.cartridges[2][0x4001] = 'B';
  board->SetPageSlot(1, 3, false);
  kt::LogCapture log;
  EXPECT_TRUE(board->IsCartridgePlugged(1));
  EXPECT_TRUE(log.Contains("ZKI - IsCartridgePlugged in Slot:2"));
  EXPECT_TRUE(log.Contains("ZKI - ReadMemory from 0000 = ffff"));
  EXPECT_TRUE(log.Contains("ZKI - ReadMemory from 4000 = 4241"));
  EXPECT_TRUE(log.Contains("ZKI - Detected at 4000"));
  EXPECT_EQ(MSX_ZKI::GetPageSlot(1), 3u);  // the page's own selection again
  EXPECT_FALSE(board->IsCartridgePlugged(0));
  log.Clear();
  EXPECT_FALSE(board->IsCartridgePlugged(4));
  EXPECT_TRUE(log.Contains("SlotID wrong: 4"));
  board->SetCartridgeSlot(4, 1, 0);
  EXPECT_TRUE(log.Contains("SETCARTRIDGESLOT:4 ERROR"));
  m.RemoveDevice(board);
}

TEST_F(ZkiBoard, SlotChangesSelectTheBoardCartridgeOfEachPage) {
  SlottedMSX m;
  kt::LogCapture log;
  MSX_ZKI* board = Open(m);
  EXPECT_TRUE(log.Contains("CARTRIDGE-SLOT:0 PSLOT:1 SSLOT:0"));
  EXPECT_TRUE(log.Contains("CARTRIDGE-SLOT:3 PSLOT:3 SSLOT:2"));
  for (uint32_t page = 0; page < 4; ++page) board->SetPageSlot(page, 0, false);
  MSX_Memory* memory = m.GetMemory();
  // Pages 0-3 in primary slots 0, 1, 2, 3; slot 3's sub-slot 0 holds no board cartridge.
  memory->WritePrimarySlot(0xE4);
  EXPECT_EQ(MSX_ZKI::GetPageSlot(0), 0u);
  EXPECT_EQ(MSX_ZKI::GetPageSlot(1), 1u);
  EXPECT_EQ(MSX_ZKI::GetPageSlot(2), 2u);
  EXPECT_EQ(MSX_ZKI::GetPageSlot(3), 0u);
  // Sub-slot 2 of slot 3 for page 3: the fourth board cartridge.
  memory->Write(0xFFFF, 0x80);
  EXPECT_EQ(MSX_ZKI::GetPageSlot(3), 4u);
  m.RemoveDevice(board);
}

// ---- Joystick ports and general lines ----

TEST_F(ZkiBoard, JoystickPortWritesDriveTheExpanderOnlyWhenALineChanges) {
  TestMSX m;
  MSX_ZKI* board = Open(m);
  sim.ForgetTraffic();
  board->WriteJoystickPort(0, 0x10);
  EXPECT_EQ(sim.i2c_writes, (std::vector<RegWrite>{{0, 0, 0x0F}, {0, 18, 0x40}}));
  sim.ForgetTraffic();
  board->WriteJoystickPort(0, 0x13);
  EXPECT_EQ(sim.i2c_writes, (std::vector<RegWrite>{{0, 0, 0x3F}}));
  // Port 1 uses bits 2, 3 and 5 and its own registers.
  sim.ForgetTraffic();
  board->WriteJoystickPort(1, 0x20);
  EXPECT_EQ(sim.i2c_writes, (std::vector<RegWrite>{{0, 1, 0x0F}, {0, 19, 0x40}}));

  // Reads are kept for 30,000 CPU time units, unless a write came between.
  sim.registers[{0, 18}] = 0xF7;
  sim.ForgetTraffic();
  EXPECT_EQ(board->ReadJoystickPort(0), 0x37);
  sim.registers[{0, 18}] = 0xFE;
  EXPECT_EQ(board->ReadJoystickPort(0), 0x37);
  EXPECT_EQ(sim.i2c_reads.size(), 1u);
  board->WriteJoystickPort(0, 0x13);  // the same value: no write
  EXPECT_TRUE(sim.i2c_writes.empty());
  EXPECT_EQ(board->ReadJoystickPort(0), 0x3E);
  m.cpu().AddTime(30000);
  sim.registers[{0, 18}] = 0xFF;
  EXPECT_EQ(board->ReadJoystickPort(0), 0x3F);
  m.RemoveDevice(board);
}

TEST_F(ZkiBoard, GeneralLinesWriteChangedBytesAndReadAllFour) {
  TestMSX m;
  MSX_ZKI* board = Open(m);
  sim.ForgetTraffic();
  board->WriteIOExt(0x44332211);
  board->WriteIOExt(0x44332299);
  EXPECT_EQ(sim.i2c_writes,
            (std::vector<RegWrite>{{2, 18, 0x11}, {2, 19, 0x22}, {3, 18, 0x33}, {3, 19, 0x44}, {2, 18, 0x99}}));
  sim.ForgetTraffic();
  board->SetIOExtDirection(0x01020304);
  board->SetIOExtPullUp(0x0A0B0C0D);
  EXPECT_EQ(sim.i2c_writes, (std::vector<RegWrite>{{2, 0, 0x04}, {2, 1, 0x03}, {3, 0, 0x02}, {3, 1, 0x01},
                                                    {2, 12, 0x0D}, {2, 13, 0x0C}, {3, 12, 0x0B}, {3, 13, 0x0A}}));
  sim.registers = {{{2, 18}, 0xA1}, {{2, 19}, 0xB2}, {{3, 18}, 0xC3}, {{3, 19}, 0xD4}};
  EXPECT_EQ(board->ReadIOExt(), 0xD4C3B2A1u);
  // A reset forgets the shadows: the same word goes out again.
  board->Reset();
  sim.ForgetTraffic();
  board->WriteIOExt(0x44332299);
  EXPECT_EQ(sim.i2c_writes.size(), 4u);
  m.RemoveDevice(board);
}

// ---- LEDs ----

TEST_F(ZkiBoard, TheMachineLedsAndTheCapsKeyReachTheLedExpander) {
  TestMSX m;
  MSX_ZKI* board = Open(m);
  sim.ForgetTraffic();
  m.SetLed(3, true);
  m.SetLed(3, true);
  EXPECT_EQ(sim.i2c_writes, (std::vector<RegWrite>{{1, 0x12, 0xC8}}));
  EXPECT_TRUE(m.GetLed(3));
  m.SetLed(3, false);
  EXPECT_EQ(sim.LastWritten(1, 0x12), 0xC0);

  // The mirror sets the caps flag to the state it gave LED 5, so the next
  // CHAR_CAPITAL keeps the LED and the ones after it toggle it; other
  // characters do nothing.
  m.SetLed(5, true);
  sim.ForgetTraffic();
  host.input.Fire(15, QEN_String("@I65"), false, 0);
  host.input.Fire(15, QEN_String("@I18"), false, 0);
  EXPECT_TRUE(sim.i2c_writes.empty());
  host.input.Fire(15, QEN_String("@I18"), false, 0);
  host.input.Fire(15, QEN_String("@I18"), false, 0);
  EXPECT_EQ(sim.i2c_writes, (std::vector<RegWrite>{{1, 18, 0xC0}, {1, 18, 0xE0}}));
  m.RemoveDevice(board);
}

// ---- Capture drivers ----

TEST_F(ZkiBoard, DriversAreFoundByNameInAnyCase) {
  TestMSX m;
  MSX_ZKI* board = Open(m);
  kt::LogCapture log;
  MSX_ZKI_CaptureDriver* mouse = board->AddDriver("msxmousea");
  ASSERT_NE(mouse, nullptr);
  EXPECT_EQ(std::string(mouse->GetName().CStr()), "MSXMouseA");
  EXPECT_TRUE(log.Contains("ZKI::ADDRIVER msxmousea"));
  log.Clear();
  EXPECT_EQ(board->AddDriver("MSXMOUSEA"), mouse);
  EXPECT_FALSE(log.Contains("ADDRIVER"));
  EXPECT_EQ(board->AddDriver("MSXPaddle"), nullptr);
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(board->FindDriver("MSXMouseA"), mouse);
  EXPECT_TRUE(board->RemoveDriver(mouse));
  EXPECT_FALSE(board->RemoveDriver(mouse));
  EXPECT_EQ(board->FindDriver("MSXMouseA"), nullptr);
  m.RemoveDevice(board);
}

// A keyboard matrix on the general lines: rows driven low on lines 24-31 and
// 0-2, the pressed keys' columns read low on lines 16-23.
struct Keyboard {
  std::set<std::pair<int, int>> pressed;  // (row, column)
  int32_t Answer(const BoardSim& sim, int32_t channel, int32_t reg) const {
    if (channel != 3 || reg != 18) return -1;
    const int32_t rows_high = sim.LastWritten(3, 19), rows_low = sim.LastWritten(2, 18);
    uint8_t columns = 0xFF;
    for (const auto& [row, column] : pressed) {
      const bool driven = row < 8 ? !((rows_high >> row) & 1) : !((rows_low >> (row - 8)) & 1);
      if (driven) columns &= uint8_t(~(1u << column));
    }
    return columns;
  }
};

class ZkiKeyboard : public ZkiBoard {
 protected:
  void SetUp() override {
    board = Open(m);
    sim.responder = [this](int32_t channel, int32_t reg) { return keys.Answer(sim, channel, reg); };
    host.ticks = 1000;
    ASSERT_NE(board->AddDriver("MSXPhilipsKeyboard"), nullptr);
  }
  void TearDown() override { m.RemoveDevice(board); }
  // A poll at the time, returning what it typed.
  std::string PollAt(uint32_t t) {
    host.typed.clear();
    host.FireTimerAt(t);
    return host.typed;
  }

  TestMSX m;
  MSX_ZKI* board = nullptr;
  Keyboard keys;
};

TEST_F(ZkiKeyboard, AHeldKeyTypesAtOnceThenAfter250MsThenAtEveryPoll) {
  keys.pressed = {{0, 1}};  // "1"
  const std::pair<uint32_t, std::string> polls[] = {
      {1030, ""},  // under 50 ms since the driver started: no poll
      {1050, "1"}, {1100, ""}, {1250, ""}, {1299, ""}, {1300, "1"}, {1350, "1"}, {1380, ""}, {1400, "1"},
  };
  for (const auto& [t, typed] : polls) EXPECT_EQ(PollAt(t), typed) << t;
  EXPECT_TRUE(host.held_keys.count(2));
  keys.pressed.clear();
  EXPECT_EQ(PollAt(1450), "");
  EXPECT_FALSE(host.held_keys.count(2));
  keys.pressed = {{0, 1}};
  EXPECT_EQ(PollAt(1500), "1");
}

TEST_F(ZkiKeyboard, ShiftAndCapsChooseTheCharacter) {
  struct Case {
    bool caps, shift;
    std::pair<int, int> key;
    std::string typed;
  };
  const Case cases[] = {
      {false, false, {2, 6}, "a"}, {false, true, {2, 6}, "A"}, {true, false, {2, 6}, "A"},
      {true, true, {2, 6}, "a"},   {false, true, {0, 1}, "!"}, {true, false, {0, 1}, "1"},
      {false, true, {1, 4}, "|"},  {false, false, {7, 7}, "\r"}, {false, false, {6, 5}, ""},
  };
  uint32_t t = 1000;
  bool caps = false;
  for (const Case& c : cases) {
    if (caps != c.caps) {  // CAPS pressed and released: one toggle per press
      keys.pressed = {{6, 3}};
      PollAt(t += 50);
      PollAt(t += 50);
      keys.pressed.clear();
      PollAt(t += 50);
      caps = c.caps;
    }
    keys.pressed.clear();
    if (c.shift) keys.pressed.insert({6, 0});
    PollAt(t += 50);  // shift is held in the engine before the key comes
    keys.pressed.insert(c.key);
    EXPECT_EQ(PollAt(t += 50), c.typed) << c.key.first << "," << c.key.second << " caps " << c.caps;
    // The CAPS lamp (line 6) is driven low with every row while CAPS is on.
    EXPECT_EQ(sim.LastWritten(2, 18) & 0x40, c.caps ? 0x00 : 0x40);
    keys.pressed.clear();
    PollAt(t += 50);
  }
}

TEST_F(ZkiBoard, AButtonReportsAChangeOnlyWhenItHoldsOverTwoPolls) {
  TestMSX m;
  MSX_ZKI* board = Open(m);
  fwtest::EventRecorder events;
  m.AddEvent(MSX_ZKI::kHardButtonEvent, fwtest::EventRecorder::Callback, &events);
  host.ticks = 0;
  ASSERT_NE(board->AddDriver("HardButtons"), nullptr);
  sim.registers[{1, 19}] = 0xFF;
  const std::tuple<uint32_t, uint8_t, std::vector<std::vector<int32_t>>> polls[] = {
      {250, 0xFB, {}},                 // button 2 down
      {500, 0xFF, {}},                 // up again after one poll: nothing
      {750, 0xFB, {}},                 // down
      {1000, 0xFB, {{2, 1}}},          // still down: pressed
      {1100, 0xFF, {{2, 1}}},          // under 250 ms: no poll
      {1250, 0xFF, {{2, 1}}},          // up
      {1500, 0xFE, {{2, 1}, {2, 0}}},  // released reported; button 0 goes down
      {1750, 0xFE, {{2, 1}, {2, 0}, {0, 1}}},
  };
  for (const auto& [t, levels, calls] : polls) {
    sim.registers[{1, 19}] = levels;
    host.FireTimerAt(t);
    EXPECT_EQ(events.calls, calls) << t;
  }
  EXPECT_EQ(MSX_ZKI::GetLedWord() & 1, 1u);  // button 0 lights LED 0
  m.RemoveDevice(board);
}

TEST_F(ZkiBoard, TheMouseDriverReadsFourNibblesAtFullSpeedAndMovesTheCursor) {
  TestMSX m;
  MSX_ZKI* board = Open(m);
  host.ticks = 0;
  ASSERT_NE(board->AddDriver("MSXMouseB"), nullptr);
  // Nibbles by strobe step: X = 0x02 (2), Y = 0xFF (-1); read 4 has bit 4 low.
  int32_t step = 0;
  const uint8_t nibbles[4] = {0x30, 0x32, 0x3F, 0x2F};
  sim.responder = [&](int32_t channel, int32_t reg) -> int32_t {
    if (channel != 0 || reg != 19) return -1;
    return nibbles[step++ % 4];
  };
  sim.SetI2CClock(100000);
  sim.speeds.clear();
  host.active = false;
  host.FireTimerAt(20);
  EXPECT_EQ(step, 0);
  host.active = true;
  sim.ForgetTraffic();
  host.FireTimerAt(30);
  EXPECT_EQ(sim.i2c_writes, (std::vector<RegWrite>{{0, 19, 0x40}, {0, 19, 0}, {0, 19, 0x40}, {0, 19, 0}}));
  EXPECT_EQ(sim.sleeps, 4);
  EXPECT_EQ(sim.speeds, (std::vector<int32_t>{400000, 100000}));
  EXPECT_EQ(host.mouse_x, 94);
  EXPECT_EQ(host.mouse_y, 103);
  EXPECT_TRUE(host.buttons[0]);
  EXPECT_FALSE(host.buttons[1]);
  // The cursor stays inside the render area.
  host.mouse_x = 2;
  host.mouse_y = 199;
  host.FireTimerAt(40);
  EXPECT_EQ(host.mouse_x, 0);
  EXPECT_EQ(host.mouse_y, 199);
  m.RemoveDevice(board);
}

TEST_F(ZkiBoard, TheJoystickDriverAcceleratesTheCursorOneStepPerPoll) {
  TestMSX m;
  MSX_ZKI* board = Open(m);
  host.ticks = 0;
  ASSERT_NE(board->AddDriver("MSXJoystickA"), nullptr);
  sim.registers[{0, 18}] = 0xF6;  // up and right
  const std::pair<int32_t, int32_t> positions[] = {{101, 99}, {103, 97}, {106, 94}};
  uint32_t t = 0;
  for (const auto& [x, y] : positions) {
    host.FireTimerAt(t += 100);
    EXPECT_EQ(host.mouse_x, x);
    EXPECT_EQ(host.mouse_y, y);
  }
  sim.registers[{0, 18}] = 0xEF;  // centred, left button held
  host.FireTimerAt(t += 100);
  EXPECT_EQ(host.mouse_x, 108);
  EXPECT_TRUE(host.buttons[0]);
  m.RemoveDevice(board);
}

// ---- Overlay ----

TEST_F(ZkiBoard, TheOverlayShowsTheSettingsAndTheSysReadings) {
  TestMSX m;
  MSX_ZKI* board = Open(m);
  kt::TempDir dir;
  const std::string temperature = dir.path() + "/temp", frequency = dir.path() + "/freq";
  kt::WriteFileText(temperature, "48312\n");
  kt::WriteFileText(frequency, "1500000\n");
  MSX_ZKI::SetReadingFiles(temperature.c_str(), frequency.c_str());

  board->DrawOverlay();
  EXPECT_TRUE(host.printed.empty());  // DEBUG is off
  Set(board, "DEBUG", 1);
  SetText(board, "PORT_LIST", "98");
  host.ticks = 5000;
  m.Draw();
  EXPECT_EQ(host.font_requests, (std::vector<std::string>{"data/fonts/msx:16"}));
  const std::vector<std::pair<int32_t, std::string>> lines = {
      {10, "ZKI DEBUG ENABLED"},
      {30, "48312 \xBA" "C - CPU:15000"},
      {70, "WAITINGS: POKE=425 PEEK=210 OUTP=425 INP=246 INT=0 SYNC=0 M1=0 RESET=9000"},
      {90, "WAITINGS: A1=36 A2=36 A3=36 B=36 C=36 POKE_EVER=0"},
      {110, "PORT_LIST: 98  OPE_WAIT=0 IPE_WAIT=0"},
      {130, "VCC:Enabled"},
      {150, "PENDING_INTS:0 - 0"},
  };
  ASSERT_EQ(host.printed.size(), lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(host.printed[i].y, lines[i].first);
    EXPECT_EQ(host.printed[i].text, lines[i].second);
    EXPECT_EQ(host.printed[i].x, 10);
    EXPECT_EQ(host.printed[i].flags, 0x08000100u);
    EXPECT_EQ(host.printed[i].colour, i < 2 ? 0xFFFFFFFFu : 0xFFFFFF00u);
  }

  // With the cache on, three more lines; the files gone, the readings stay.
  std::remove(temperature.c_str());
  std::remove(frequency.c_str());
  Set(board, "CACHE", 1);
  host.printed.clear();
  host.ticks = 7000;
  board->DrawOverlay();
  ASSERT_EQ(host.printed.size(), 10u);
  EXPECT_EQ(host.printed[1].text, "48312 \xBA" "C - CPU:15000");
  EXPECT_EQ(host.printed[7].text, "CACHE_STRATEGY: 0");
  EXPECT_EQ(host.printed[8].y, 190);
  EXPECT_EQ(host.printed[8].text, "VCC:Enabled");

  // DEBUG off releases the font.
  Set(board, "DEBUG", 0);
  host.printed.clear();
  board->DrawOverlay();
  EXPECT_TRUE(host.printed.empty());
  EXPECT_EQ(host.fonts_deleted, 1);
  MSX_ZKI::SetReadingFiles("/sys/class/thermal/thermal_zone0/temp",
                           "/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_cur_freq");
  m.RemoveDevice(board);
}

TEST_F(ZkiBoard, AMissingOverlayFontIsReportedOncePerDebugSwitch) {
  TestMSX m;
  MSX_ZKI* board = Open(m);
  host.font_available = false;
  Set(board, "DEBUG", 1);
  kt::LogCapture log;
  for (int i = 0; i < 3; ++i) board->DrawOverlay();
  EXPECT_EQ(std::count_if(log.lines().begin(), log.lines().end(),
                          [](const std::string& l) { return l.find("ERROR FONT!!") != std::string::npos; }),
            1);
  EXPECT_EQ(host.font_requests.size(), 3u);
  EXPECT_TRUE(host.printed.empty());
  m.RemoveDevice(board);
}

// ---- Port devices ----

TEST_F(ZkiBoard, WithoutABoardDeviceThePortDevicesAnswerTheirDefaults) {
  fwtest::TestMachine bare;  // no factory makes a board here
  kt::LogCapture log;
  MSX_PortDevice_ZKI msx(&bare, 0);
  EXPECT_TRUE(log.Contains("ERROR :: ZKI Device can't be created!"));
  ZX_PortDevice_ZKI zx(&bare, 0);
  CPC_PortDevice_ZKI cpc(&bare, 1);
  EXPECT_TRUE(log.Contains("ERROR :: ZKI Device not found!"));
  EXPECT_EQ(msx.Read(), 63);
  EXPECT_EQ(zx.Read(), 127);
  EXPECT_EQ(cpc.Read(), 127);
  cpc.Write(0);
  EXPECT_TRUE(sim.i2c_writes.empty());
}

// ---- Mapper ----

TEST_F(ZkiBoard, TheBoardMapperPassesItsSlotToTheCartridgeBus) {
  TestMSX m;
  ZK_Mapper* mapper = m.AddConfiguredMapper("ZKI", 1, 0, 0, "", 0, "");
  ASSERT_NE(mapper, nullptr);
  EXPECT_EQ(MSX_ZKI::GetOpenCount(), 1);
  sim.cartridges[1][0x4005] = 0x77;
  m.GetMemory()->WritePrimarySlot(0x04);  // page 1 in slot 1
  EXPECT_EQ(m.cpu().ReadMem(0x4005), 0x77);
  m.RemoveMapper(mapper);
  EXPECT_EQ(MSX_ZKI::GetOpenCount(), 0);
}

}  // namespace
