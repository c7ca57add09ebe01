// The USB cartridge reader over a scripted USB bus: which devices are taken,
// the log lines of the failing steps, I/O and memory through a reader of
// slot 2, and the mapper that gives its device back when no reader is there.
#include "machines/msx/devices/msx_usb_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "machines/msx/msx_actions.h"
#include "platform/usb_backend.h"
#include "platform/usb_test_feed.h"
#include "tests/machines/msx/msx_test_machine.h"

namespace {

using msxtest::TestMSX;

// Every USB context made while it lives sees the devices of the text.
class ReaderUsbBus {
 public:
  explicit ReaderUsbBus(const std::string& devices) {
    const std::string path = dir_.path() + "/usb.txt";
    msxtest::WriteBytes(path, std::vector<uint8_t>(devices.begin(), devices.end()));
    setenv("KOLVEN_TEST_USB", path.c_str(), 1);
  }
  ~ReaderUsbBus() { unsetenv("KOLVEN_TEST_USB"); }

 private:
  kt::TempDir dir_;
};

const char* const kReaderLine = "device 1 0x0200 0 0 0 64 0x1125 0xAC01 0x0100 0 0 0 1 |\n";

TEST(MsxUsbReader, OnlyTheReadersProductsAreTaken) {
  ReaderUsbBus bus(std::string("device 1 0x0200 0 0 0 64 0x1125 0xAC03 0x0100 0 0 0 1 |\n") +
                   "device 1 0x0200 0 0 0 64 0x07CF 0x6802 0x0100 0 0 0 1 |\n" +
                   "device 1 0x0200 0 0 0 64 0x1125 0xAC02 0x0100 0 0 0 1 |\ncontrol 00\nin 0x82 01FF00\n");
  kt::LogCapture log;
  TestMSX m;
  ASSERT_NE(ZK_AddDevice(&m, "GAMEREADER", "", ""), nullptr);
  EXPECT_TRUE(log.Contains("USB_FindDevices::libusb_get_device_list has found 3 devices"));
  EXPECT_TRUE(log.Contains("USB_FindDevices:: found vendor:1125 product:ac03"));
  EXPECT_TRUE(log.Contains("USB_FindDevices:: found vendor:7cf product:6802"));
  EXPECT_TRUE(log.Contains("USB_FindDevices::device detected model:SUNRISE slot:1 extra:255"));
  EXPECT_EQ(MSX_GameReader::ReaderCount(), 1u);
}

TEST(MsxUsbReader, FailingStepsAreLoggedAndTheReaderIsNotListed) {
  struct Case {
    std::string feed;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      // No answer to the status request.
      {kReaderLine, {"USB_CheckStatus::libsub_control_transfer error -7", "USB_FindDevices::USB_CheckStatus error"}},
      // The request is answered, the status bytes never come.
      {std::string(kReaderLine) + "control 00\n",
       {"USB_CheckStatus::libusb_bulk_transfer error -7", "USB_FindDevices::USB_CheckStatus error"}},
  };
  for (const Case& c : cases) {
    ReaderUsbBus bus(c.feed);
    kt::LogCapture log;
    TestMSX m;
    ASSERT_NE(ZK_AddDevice(&m, "GAMEREADER", "", ""), nullptr);
    for (const std::string& line : c.lines) EXPECT_TRUE(log.Contains(line)) << line;
    EXPECT_EQ(MSX_GameReader::ReaderCount(), 0u);
    EXPECT_FALSE(MSX_GameReader::IsSlotEnabled(0));
    EXPECT_TRUE(log.Contains("FindDeviceForSlot::device not found in slot 1"));
  }
}

TEST(MsxUsbReader, WithoutAReaderUnassignedPortsReadFF) {
  ReaderUsbBus bus("");
  TestMSX m;
  ASSERT_NE(ZK_AddDevice(&m, "GAMEREADER", "", ""), nullptr);
  EXPECT_TRUE(m.cpu().HasPortDevice(0));
  for (uint8_t port : {0x00, 0x33, 0x7F, 0xE8}) EXPECT_EQ(m.cpu().In(port), 0xFF) << int(port);
  m.cpu().Out(0x33, 0x12);  // dropped
  EXPECT_FALSE(MSX_GameReader::IsCartridgePlugged(0));
  uint8_t buffer[4] = {};
  EXPECT_FALSE(MSX_GameReader::ReadMemory(1, 0x4000, buffer, 0, 4));
}

std::unique_ptr<plat::UsbBackend> MakeNoUsb() { return nullptr; }

TEST(MsxUsbReader, WithoutAUsbLibraryNothingIsInstalled) {
  plat::SetUsbBackendMaker(MakeNoUsb);
  {
    kt::LogCapture log;
    TestMSX m;
    ASSERT_NE(ZK_AddDevice(&m, "GAMEREADER", "", ""), nullptr);
    EXPECT_TRUE(log.Contains("libusb_init error -1"));
    EXPECT_FALSE(m.cpu().HasPortDevice(0));
    EXPECT_EQ(m.cpu().In(0x33), 0xFF);
  }
  plat::SetUsbBackendMaker(nullptr);
}

TEST(MsxUsbReader, AReaderOfSlot2AnswersPortsAndTheMapper) {
  // Each exchange: the vendor request's answer, then the bulk bytes.
  ReaderUsbBus bus(std::string(kReaderLine) +
                   "control 00\nin 0x82 02FF00\n"  // the device's search
                   "control 00\nin 0x82 02FF00\n"  // the mapper's search
                   "control 00\nin 0x82 A5\n"      // a memory read
                   "control 00\nin 0x82 5A\n");    // a port read
  kt::LogCapture log;
  TestMSX m;
  auto* mapper = static_cast<MSX_Mapper_GameReader*>(m.AddMapper("GAMEREADER", 1, 0, 0, "", 0, ""));
  ASSERT_NE(mapper, nullptr);
  ASSERT_NE(mapper->device_, nullptr);
  EXPECT_EQ(mapper->Read(0x4000), 0xA5u);
  EXPECT_EQ(m.cpu().In(0x33), 0x5A);
  // Nothing more queued: the request fails and the port reads FFh.
  EXPECT_EQ(m.cpu().In(0x33), 0xFF);
  EXPECT_TRUE(log.Contains("DoSlotOperation::USB_RWBlock error -7"));
  m.RemoveMapper(mapper);
  EXPECT_EQ(m.FindDevice("GAMEREADER"), nullptr);
}

TEST(MsxUsbReader, AMapperWithoutAReaderOfSlot2Or3GivesItsDeviceBack) {
  ReaderUsbBus bus(std::string(kReaderLine) + "control 00\nin 0x82 01FF00\ncontrol 00\nin 0x82 01FF00\n");
  TestMSX m;
  auto* mapper = static_cast<MSX_Mapper_GameReader*>(m.AddMapper("GAMEREADER", 1, 0, 0, "", 0, ""));
  ASSERT_NE(mapper, nullptr);
  EXPECT_EQ(mapper->device_, nullptr);
  EXPECT_EQ(m.FindDevice("GAMEREADER"), nullptr);
  EXPECT_EQ(mapper->Read(0x4000), 0xFFu);
  EXPECT_FALSE(m.cpu().HasPortDevice(0));
}

}  // namespace

namespace {

TEST(MsxUsbReader, TheActionsReachTheReader) {
  ReaderUsbBus bus(std::string(kReaderLine) +
                   "control 00\nin 0x82 02FF00\n"  // the device's search
                   "control 00\nin 0x82 02FF00\n"  // the search of the slot question
                   "control 00\nin 0x82 02FF00\n"  // the plugged question's status
                   "control 00\nin 0x82 77\n");    // a peek
  TestMSX m;
  EXPECT_TRUE(msxtest::Action().Run(m, MSX_ACTION_GAMEREADER_INIT)->GetBool());
  EXPECT_EQ(msxtest::Action().Int(1).Run(m, MSX_ACTION_GAMEREADER_IS_SLOT_ENABLED)->GetUInt(), 1u);
  EXPECT_TRUE(msxtest::Action().Int(1).Run(m, MSX_ACTION_GAMEREADER_IS_CARTRIDGE_PLUGGED)->GetBool());
  EXPECT_EQ(msxtest::Action().Int(0x4000).Run(m, MSX_ACTION_GAMEREADER_PEEK)->GetUInt(), 0x77u);
  msxtest::Action().Run(m, MSX_ACTION_GAMEREADER_EXIT);
  EXPECT_EQ(msxtest::Action().Int(0x4000).Run(m, MSX_ACTION_GAMEREADER_PEEK)->GetUInt(), 0xFFu);
}

}  // namespace

namespace {

TEST(MsxUsbReader, MemoryActionsMoveScriptBuffers) {
  ReaderUsbBus bus(std::string(kReaderLine) +
                   "control 00\nin 0x82 02FF00\n"  // the device's search
                   "control 00\nin 0x82 112233\n"  // the first read
                   "control 00\n"                  // the write's request
                   "control 00\n");                // the second read's request
  TestMSX m;
  ASSERT_TRUE(msxtest::Action().Run(m, MSX_ACTION_GAMEREADER_INIT)->GetBool());
  Buffer bytes(8);
  std::fill_n(bytes.GetData(), 8, 0xEE);
  auto memory = [&](uint32_t code, uint32_t offset, uint32_t length) {
    return msxtest::Action()
        .Int(1)
        .Int(0x4000)
        .Handle(bytes.GetHandle())
        .Int(int32_t(offset))
        .Int(int32_t(length))
        .Run(m, code)
        ->GetBool();
  };
  EXPECT_TRUE(memory(MSX_ACTION_GAMEREADER_READ_MEMORY, 2, 3));
  EXPECT_EQ(std::vector<uint8_t>(bytes.GetData(), bytes.GetData() + 8),
            (std::vector<uint8_t>{0xEE, 0xEE, 0x11, 0x22, 0x33, 0xEE, 0xEE, 0xEE}));
  // A range past the buffer's end moves nothing and asks the reader nothing.
  EXPECT_FALSE(memory(MSX_ACTION_GAMEREADER_READ_MEMORY, 7, 2));
  EXPECT_FALSE(memory(MSX_ACTION_GAMEREADER_WRITE_MEMORY, 0xFFFFFFFF, 2));
  // The scripted reader loops written bytes back to the next read.
  EXPECT_TRUE(memory(MSX_ACTION_GAMEREADER_WRITE_MEMORY, 2, 2));
  EXPECT_TRUE(memory(MSX_ACTION_GAMEREADER_READ_MEMORY, 6, 2));
  EXPECT_EQ(bytes.GetData()[6], 0x11);
  EXPECT_EQ(bytes.GetData()[7], 0x22);
  msxtest::Action().Run(m, MSX_ACTION_GAMEREADER_EXIT);
  EXPECT_FALSE(memory(MSX_ACTION_GAMEREADER_READ_MEMORY, 0, 1)) << "no reader";
}

}  // namespace
