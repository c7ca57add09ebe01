// The machine base: devices on ports with their refusals, reference counts,
// building again, mappers and ROM pages from files the test writes, LEDs and
// their event, paths, joystick ports and the host's sound stream.
#include "machines/framework/zk_machine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "events/event_manager.h"
#include "foundation/containers/buffer.h"
#include "foundation/containers/qen_array.h"
#include "machines/framework/machine_host.h"
#include "machines/framework/zk_rom_pages.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_value.h"
#include "tests/machines/framework/framework_test_machine.h"
#include "tests/support/test_support.h"

namespace {

using fwtest::ProbeDevice;
using fwtest::TestMachine;

// ---- Devices ----

TEST(MachineDevices, PortHeldByAnotherDeviceRefusesTheWholeDevice) {
  kt::LogCapture log;
  TestMachine m;
  ZK_Device_Interface* holder = ZK_AddDevice(&m, "shared", "99", "");
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(ZK_AddDevice(&m, "probe", "98,99", ""), nullptr);
  EXPECT_TRUE(log.Contains("ERROR :: ZK_AddDevice :: Error port <99> is used by another device:<shared>"));
  EXPECT_FALSE(m.cpu().HasPortDevice(0x98)) << "port 98 goes back to nobody";
  EXPECT_EQ(m.cpu().GetPortDevice(0x99), holder);
  EXPECT_EQ(m.device_deaths, 1);
  EXPECT_EQ(m.GetDevices().size(), 1u);
}

TEST(MachineDevices, BadPortTextsAreRefused) {
  const struct {
    const char* ports;
    const char* message;
  } cases[] = {
      {"0", "ERROR :: ZK_AddDevice :: Port <0> error"},
      {"0x99", "ERROR :: ZK_AddDevice :: Port <0> error"},
      {"98,", "ERROR :: ZK_AddDevice :: Port <0> error"},
      {"100", "ERROR :: ZK_AddDevice :: Port <100> error"},
      {"98,FFFFFFFFFF", "ERROR :: ZK_AddDevice :: Port <ffffffffff> error"},
  };
  for (const auto& c : cases) {
    kt::LogCapture log;
    TestMachine m;
    EXPECT_EQ(ZK_AddDevice(&m, "probe", c.ports, ""), nullptr) << c.ports;
    EXPECT_TRUE(log.Contains(c.message)) << c.ports;
    EXPECT_FALSE(m.cpu().HasPortDevice(0x98)) << c.ports;
    EXPECT_EQ(m.device_deaths, 1) << c.ports;
  }
}

TEST(MachineDevices, UnknownDeviceIsLogged) {
  kt::LogCapture log;
  TestMachine m;
  EXPECT_EQ(ZK_AddDevice(&m, "nothing", "10", ""), nullptr);
  EXPECT_TRUE(log.Contains("ERROR :: ZK_AddDevice :: Error creating device <nothing>"));
}

TEST(MachineDevices, FactoryDefaultsParametersAndNames) {
  TestMachine m;
  ZK_Device_Interface* device = ZK_AddDevice(&m, "Probe", "", "1,,abc");
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->ports_, (std::vector<uint16_t>{0xA0, 0xA1})) << "an empty port text takes the defaults";
  ASSERT_EQ(m.last_parameters.size(), 3u);
  EXPECT_STREQ(m.last_parameters[2].CStr(), "abc");
  EXPECT_STREQ(device->GetName().CStr(), "Probe") << "the name given to the call";
  EXPECT_EQ(m.FindDevice("PROBE"), device);
  EXPECT_EQ(m.FindDevice("other"), nullptr);
  EXPECT_NE(HandleLookup(device->GetHandle(), ZK_Device_Interface::kTypeMask), nullptr);
}

TEST(MachineDevices, ReferenceCountsKeepADeviceUntilTheLastRemove) {
  TestMachine m;
  ZK_Device_Interface* first = ZK_AddDevice(&m, "shared", "40", "");
  ZK_Device_Interface* second = ZK_AddDevice(&m, "shared", "40,41", "");
  ASSERT_EQ(first, second);
  EXPECT_EQ(first->reference_count_, 2);
  EXPECT_EQ(first->ports_, (std::vector<uint16_t>{0x40, 0x41}));
  EXPECT_EQ(m.GetDevices().size(), 1u);
  // A refused third add leaves the device as it was.
  EXPECT_EQ(ZK_AddDevice(&m, "shared", "42,0", ""), nullptr);
  EXPECT_FALSE(m.cpu().HasPortDevice(0x42));
  EXPECT_EQ(first->reference_count_, 2);

  EngineHandle handle = first->GetHandle();
  m.RemoveDevice(first);
  EXPECT_EQ(m.device_deaths, 0);
  m.RemoveDevice(first);
  EXPECT_EQ(m.device_deaths, 1);
  EXPECT_FALSE(m.cpu().HasPortDevice(0x40)) << "its ports go with it";
  EXPECT_EQ(HandleLookup(handle, 0), nullptr);
  EXPECT_TRUE(m.GetDevices().empty());
}

TEST(MachineDevices, BuildingAgainDestroysThePreviousBuild) {
  TestMachine m;
  ZK_Timer timer;
  ZK_IrqSource irq;
  ASSERT_TRUE(m.CreateMachine(QEN_String("test")));
  ASSERT_EQ(m.GetDevices().size(), 4u);
  ASSERT_TRUE(m.SetTimer(&timer, m.cpu().GetTime() + 100));
  irq.Acquire(&m);
  EXPECT_EQ(m.irq_source_mask_, 3u);
  auto* old_video = m.video;

  ASSERT_TRUE(m.CreateMachine(QEN_String("test")));
  EXPECT_EQ(m.device_deaths, 3) << "the two probes and the shared one";
  EXPECT_EQ(m.GetDevices().size(), 4u);
  EXPECT_FALSE(timer.IsScheduled());
  EXPECT_EQ(m.GetVideoDevices().size(), 1u);
  EXPECT_NE(m.GetCurrentVideoDevice(), old_video);
  EXPECT_TRUE(m.GetCurrentVideoDevice()->visible_) << "the first video device is shown";
  EXPECT_EQ(m.irq_source_mask_, 1u);
  irq.Release();
  EXPECT_EQ(m.irq_source_mask_, 1u);
}

TEST(MachineDevices, ResetReachesDevicesAndRestartsTheStream) {
  TestMachine m;
  auto* probe = static_cast<ProbeDevice*>(ZK_AddDevice(&m, "probe", "10", ""));
  auto* stream = static_cast<HeadlessMachineHost::Stream*>(m.mixer().GetStream());
  ASSERT_NE(stream, nullptr);
  EXPECT_FALSE(stream->playing) << "made stopped";
  m.cpu().AddTime(12345);
  m.Reset();
  EXPECT_EQ(probe->resets, 1);
  EXPECT_TRUE(stream->playing);
  EXPECT_EQ(m.mixer().last_time_, m.cpu().GetTime());
  m.Pause();
  EXPECT_TRUE(m.IsPaused());
  EXPECT_FALSE(stream->playing);
  m.Resume();
  EXPECT_TRUE(stream->playing);
}

// ---- ROM pages ----

class RomFiles : public ::testing::Test {
 protected:
  // A file of n bytes, byte i = i / 8192 + 1 (the page number plus one).
  std::string Write(const std::string& name, size_t n) {
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i) bytes[i] = char(i / 8192 + 1);
    kt::WriteFileText(dir.File(name), bytes);
    return dir.File(name);
  }
  kt::TempDir dir;
};

TEST_F(RomFiles, PartialPagesAreDropped) {
  const struct {
    size_t size;
    uint32_t pages;
  } cases[] = {{0, 0}, {4096, 0}, {8192, 1}, {40 * 1024 - 1, 4}, {40 * 1024, 5}};
  for (const auto& c : cases) {
    QEN_Array pages(8, 8);
    ASSERT_TRUE(ZK_LoadPagesFromFile(Write("rom.bin", c.size).c_str(), &pages)) << c.size;
    EXPECT_EQ(pages.GetCount(), c.pages) << c.size;
    for (uint32_t i = 0; i < pages.GetCount(); ++i) {
      auto* page = static_cast<Buffer*>(pages.Get(int32_t(i)));
      ASSERT_EQ(page->GetSize(), kZKPageSize);
      EXPECT_EQ(page->GetData()[kZKPageSize - 1], i + 1);
    }
    ZK_FreePages(&pages);
  }
}

TEST_F(RomFiles, MissingFilesAreLogged) {
  kt::LogCapture log;
  QEN_Array pages(8, 8);
  QEN_String name(dir.File("none.rom").c_str());
  EXPECT_FALSE(ZK_LoadPagesFromFile(name, &pages));
  EXPECT_TRUE(log.Contains("ERROR :: Can't read: " + dir.File("none.rom")));
  Buffer buffer;
  EXPECT_FALSE(ZK_LoadFile(name, &buffer, 0));
  EXPECT_TRUE(log.Contains("ERROR :: Error Can't read: " + dir.File("none.rom")));
}

// A file no machine image comes near is refused before anything is allocated.
TEST_F(RomFiles, ImagesAboveTheCapAreRefused) {
  const std::string huge = dir.File("huge.rom");
  ASSERT_EQ(truncate(Write("huge.rom", 16).c_str(), off_t(kZKMaxImageBytes) + 1), 0);  // sparse
  kt::LogCapture log;
  QEN_Array pages(8, 8);
  EXPECT_FALSE(ZK_LoadPagesFromFile(QEN_String(huge.c_str()), &pages));
  EXPECT_EQ(pages.GetCount(), 0u);
  EXPECT_TRUE(log.Contains("ERROR :: Can't read: " + huge));
  Buffer buffer;
  EXPECT_FALSE(ZK_LoadFile(QEN_String(huge.c_str()), &buffer, 0));
  EXPECT_EQ(buffer.GetSize(), 0u);
  EXPECT_TRUE(log.Contains("ERROR :: Error Can't read: " + huge));
  // At the cap itself a page image still loads.
  ASSERT_EQ(truncate(huge.c_str(), off_t(kZKMaxImageBytes)), 0);
  ASSERT_TRUE(ZK_LoadPagesFromFile(QEN_String(huge.c_str()), &pages));
  EXPECT_EQ(pages.GetCount(), uint32_t(kZKMaxImageBytes / kZKPageSize));
  ZK_FreePages(&pages);
}

TEST_F(RomFiles, LoadFileSizesAnEmptyBufferAndNeverWritesPastOne) {
  QEN_String name(Write("data.bin", 100).c_str());
  Buffer sized;
  ASSERT_TRUE(ZK_LoadFile(name, &sized, 0));
  EXPECT_EQ(sized.GetSize(), 100u);

  Buffer small(10);
  std::memset(small.GetData(), 0xEE, 10);
  ASSERT_TRUE(ZK_LoadFile(name, &small, 6));
  EXPECT_EQ(small.GetSize(), 10u);
  EXPECT_EQ(small.GetData()[5], 0xEE);
  EXPECT_EQ(small.GetData()[6], 1);
  EXPECT_EQ(small.GetData()[9], 1);
  ASSERT_TRUE(ZK_LoadFile(name, &small, 50)) << "an offset past the end reads nothing";
}

TEST_F(RomFiles, MappersFromBlankPagesOrTheRomFolder) {
  TestMachine m;
  Write("game.rom", 32768);
  m.SetPath("ROMS", QEN_String((dir.path() + "/").c_str()));
  EXPECT_STREQ(m.GetPath("roms").CStr(), (dir.path() + "/").c_str());
  EXPECT_STREQ(m.GetPath("disks").CStr(), "");

  ZK_Mapper* rom = m.AddMapper("Plain", 1, 0, 2, "game.rom", 0, "");
  ASSERT_NE(rom, nullptr);
  EXPECT_EQ(rom->pages_.GetCount(), 4u);
  EXPECT_EQ(rom->start_page_, 2u);
  EXPECT_STREQ(rom->GetName().CStr(), "Plain");

  kt::LogCapture log;
  ZK_Mapper* ram = m.AddMapper("ram", 3, 1, 0, "missing.rom", 64, "");
  ASSERT_NE(ram, nullptr);
  EXPECT_EQ(ram->pages_.GetCount(), 8u) << "a size wins over a file";
  EXPECT_EQ(static_cast<Buffer*>(ram->pages_.Get(7))->GetData()[8191], 0xFF);
  EXPECT_TRUE(log.lines().empty()) << "the file was never tried";

  // A factory that will not take the pages gets an empty list next.
  EXPECT_EQ(m.AddMapper("refuses", 0, 0, 0, "game.rom", 0, ""), nullptr);
  EXPECT_EQ(m.mapper_page_counts.back(), 0u);

  EXPECT_EQ(m.FindMapper("PLAIN", 1, 0, 2), rom);
  EXPECT_EQ(m.FindMapper("plain", 1, 0, 3), nullptr);
  m.RemoveMapper(rom);
  EXPECT_EQ(m.FindMapper("plain", 1, 0, 2), nullptr);
}

// ---- LEDs and events ----

std::vector<std::vector<int>> led_events;
void RecordLed(QEN_ScriptList* arguments, void*) {
  std::vector<int> fields;
  for (uint32_t i = 0; i < arguments->GetCount(); ++i) fields.push_back(arguments->GetValue(i)->GetInt());
  led_events.push_back(fields);
}

TEST(MachineLeds, AChangeFiresOnceWithLedAndState) {
  TestMachine m;
  led_events.clear();
  m.AddEvent(ZK_EVENT_LED_CHANGE, RecordLed, nullptr);
  m.SetLed(3, true);
  m.SetLed(3, true);
  m.SetLed(3, false);
  m.SetLed(64, true);
  EXPECT_EQ(led_events, (std::vector<std::vector<int>>{{3, 1}, {3, 0}}));
  EXPECT_FALSE(m.GetLed(3));
  EXPECT_FALSE(m.GetLed(64));
  m.SetLed(63, true);
  EXPECT_TRUE(m.GetLed(63));
  m.RemoveEvent(ZK_EVENT_LED_CHANGE, RecordLed);
  m.SetLed(63, false);
  EXPECT_EQ(led_events.size(), 3u);
}

// ---- Joystick ports ----

TEST(MachinePorts, PlugReplacesAndUnplugEmpties) {
  TestMachine m;
  EXPECT_NE(m.PlugPortDevice(0, "joystick"), nullptr);
  EXPECT_STREQ(m.GetPortDeviceName(0).CStr(), "joystick");
  EXPECT_NE(m.PlugPortDevice(0, "Mouse"), nullptr);
  EXPECT_STREQ(m.GetPortDeviceName(0).CStr(), "mouse");
  EXPECT_EQ(m.PlugPortDevice(1, "nothing"), nullptr);
  EXPECT_EQ(m.PlugPortDevice(2, "joystick"), nullptr) << "two ports only";
  EXPECT_FALSE(m.UnplugPortDevice(1));
  EXPECT_TRUE(m.UnplugPortDevice(0));
  EXPECT_STREQ(m.GetPortDeviceName(0).CStr(), "");
  EXPECT_FALSE(m.UnplugPortDevice(0));
}

// ---- The host ----

class CountingHost : public HeadlessMachineHost {
 public:
  EventManager* NewEventManager(uint32_t count) override {
    ++made;
    last_count = count;
    return HeadlessMachineHost::NewEventManager(count);
  }
  void DeleteEventManager(EventManager* manager) override {
    ++deleted;
    HeadlessMachineHost::DeleteEventManager(manager);
  }
  int made = 0, deleted = 0;
  uint32_t last_count = 0;
};

TEST(MachineHost, MachinesUseTheInstalledHost) {
  CountingHost host;
  SetMachineHost(&host);
  {
    TestMachine m;
    EXPECT_EQ(host.made, 1);
    EXPECT_EQ(host.last_count, 32u);
    EXPECT_EQ(m.GetEvents()->GetEventCount(), 32u);
    EXPECT_NE(HandleLookup(m.GetHandle(), ZK_Machine::kTypeMask), nullptr);
  }
  EXPECT_EQ(host.deleted, 1);
  SetMachineHost(nullptr);
  EXPECT_NE(&GetMachineHost(), &host);
}

}  // namespace
