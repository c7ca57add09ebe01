// The USB MIDI output over a recording device in place of libusb: which
// keyboards are recognised, shared opening and release, the kernel driver
// handed back, the note bytes, and a failed transfer.
#include "foundation/net/usb_midi.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/usb_backend.h"
#include "tests/support/test_support.h"

namespace {

// What the recording device is and how it answers; shared with the test body.
struct FakeUsb {
  struct Device {
    int32_t vendor, product;
  };
  std::vector<Device> devices;
  int init_result = 0, list_result = 0, open_result = 0, kernel_active = 0, detach_result = 0;
  int reset_result = 0, claim_result = 0, release_result = 0, transfer_result = 0;
  std::vector<std::string> calls;
  std::vector<std::vector<uint8_t>> sent;
  std::vector<uint32_t> timeouts;
  int references = 0, handles_open = 0, claimed = 0;
};
FakeUsb* g_fake = nullptr;

class RecordingBackend final : public plat::UsbBackend {
 public:
  int Init() override { return g_fake->init_result; }
  void Exit() override { g_fake->calls.push_back("exit"); }
  int ListDevices(std::vector<void*>* out) override {
    if (g_fake->list_result < 0) return g_fake->list_result;
    for (FakeUsb::Device& d : g_fake->devices) {
      ++g_fake->references;
      out->push_back(&d);
    }
    return int(out->size());
  }
  int GetDeviceDescriptor(void* device, plat::UsbDeviceDescriptor* out) override {
    const auto* d = static_cast<FakeUsb::Device*>(device);
    out->vendor = uint16_t(d->vendor);
    out->product = uint16_t(d->product);
    return 0;
  }
  void UnrefDevice(void*) override { --g_fake->references; }
  int Open(void* device, void** handle) override {
    g_fake->calls.push_back("open");
    if (g_fake->open_result != 0) return g_fake->open_result;
    ++g_fake->handles_open;
    *handle = device;
    return 0;
  }
  void Close(void*) override {
    g_fake->calls.push_back("close");
    --g_fake->handles_open;
  }
  int KernelDriverActive(void*, int) override { return g_fake->kernel_active; }
  int DetachKernelDriver(void*, int) override {
    g_fake->calls.push_back("detach");
    return g_fake->detach_result;
  }
  int AttachKernelDriver(void*, int) override {
    g_fake->calls.push_back("attach");
    return 0;
  }
  int ResetDevice(void*) override {
    g_fake->calls.push_back("reset");
    return g_fake->reset_result;
  }
  int ClaimInterface(void*, int) override {
    if (g_fake->claim_result == 0) ++g_fake->claimed;
    return g_fake->claim_result;
  }
  int ReleaseInterface(void*, int) override {
    --g_fake->claimed;
    return g_fake->release_result;
  }
  int BulkTransfer(void*, uint8_t endpoint, uint8_t* data, int length, int* transferred, uint32_t timeout) override {
    EXPECT_EQ(endpoint, 1);
    g_fake->sent.emplace_back(data, data + length);
    g_fake->timeouts.push_back(timeout);
    *transferred = g_fake->transfer_result == 0 ? length : 0;
    return g_fake->transfer_result;
  }
  // The output never reads strings or makes other transfers.
  int GetStringDescriptorAscii(void*, uint8_t, uint8_t*, int) override { return -1; }
  int InterruptTransfer(void*, uint8_t, uint8_t*, int, int*, uint32_t) override { return -1; }
  int ControlTransfer(void*, uint8_t, uint8_t, uint16_t, uint16_t, uint8_t*, uint16_t, uint32_t) override { return -1; }
};

std::unique_ptr<plat::UsbBackend> MakeRecording() { return std::make_unique<RecordingBackend>(); }

class UsbMidi : public testing::Test {
 protected:
  void SetUp() override {
    g_fake = &fake_;
    plat::SetUsbBackendMaker(MakeRecording);
  }
  void TearDown() override {
    UsbManagerFinal();
    // Every device reference and handle was given back.
    EXPECT_EQ(fake_.references, 0);
    EXPECT_EQ(fake_.handles_open, 0);
    plat::SetUsbBackendMaker(nullptr);
    g_fake = nullptr;
  }
  static bool Has(const kt::LogCapture& log, const std::string& start) {
    for (const std::string& line : log.lines())
      if (line.rfind(start, 0) == 0) return true;
    return false;
  }
  FakeUsb fake_;
};

TEST_F(UsbMidi, WithoutAKnownKeyboardNothingOpens) {
  struct Case {
    std::vector<FakeUsb::Device> devices;
    bool vendor_line;
  };
  const Case cases[] = {
      {{}, false},
      {{{0x046D, 0xC52B}}, false},
      // The vendor is known, the product is not: its line only.
      {{{0x07CF, 0x6803}}, true},
  };
  for (const Case& c : cases) {
    fake_.devices = c.devices;
    kt::LogCapture log;
    EXPECT_EQ(MidiOpenShared(), nullptr);
    EXPECT_EQ(Has(log, "VENDOR:Casio Computer Co., Ltd"), c.vendor_line);
    EXPECT_FALSE(Has(log, "PRODUCT:"));
    EXPECT_EQ(fake_.references, 0);
    UsbManagerFinal();
  }
}

TEST_F(UsbMidi, TwoUsersShareOneDeviceClosedAfterBoth) {
  fake_.devices = {{0x046D, 0xC52B}, {0x07CF, 0x6802}};
  kt::LogCapture log;
  UsbMidiDevice* first = MidiOpenShared();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(Has(log, "VENDOR:Casio Computer Co., Ltd"));
  EXPECT_TRUE(Has(log, "PRODUCT:MIDI Keyboard"));
  EXPECT_TRUE(log.Contains("\tKernel not attached"));
  EXPECT_TRUE(log.Contains("\tReset ok!"));
  char line[64];
  // The record is named by its engine handle.
  std::snprintf(line, sizeof line, "MIDI Open OK Dev: %x", unsigned(first->handle));
  EXPECT_TRUE(log.Contains(line));
  EXPECT_EQ(HandleLookup(first->handle, kUsbMidiDeviceTypeMask), first);

  UsbMidiDevice* second = MidiOpenShared();
  EXPECT_EQ(second, first);
  EXPECT_TRUE(log.Contains("MIDI Opened Dev: 2"));
  EXPECT_EQ(fake_.handles_open, 1);

  const EngineHandle handle = first->handle;
  MidiReleaseShared(first);
  std::snprintf(line, sizeof line, "MIDI Close Dev: %x Ref:2", unsigned(handle));
  EXPECT_TRUE(log.Contains(line));
  EXPECT_EQ(fake_.handles_open, 1);
  ASSERT_NE(GetUsbManager(), nullptr);
  MidiReleaseShared(second);
  std::snprintf(line, sizeof line, "MIDI Destroyed Dev: %x", unsigned(handle));
  EXPECT_TRUE(log.Contains(line));
  EXPECT_TRUE(log.Contains("Closing devhandle..."));
  EXPECT_EQ(fake_.handles_open, 0);
  // The last release frees the manager and its record.
  EXPECT_EQ(GetUsbManager(), nullptr);
  EXPECT_EQ(HandleLookup(handle, kUsbMidiDeviceTypeMask), nullptr);
}

TEST_F(UsbMidi, AnAttachedKernelDriverIsDetachedAndGivenBack) {
  fake_.devices = {{0x07CF, 0x6802}};
  fake_.kernel_active = 1;
  kt::LogCapture log;
  UsbMidiDevice* device = MidiOpenShared();
  ASSERT_NE(device, nullptr);
  EXPECT_TRUE(log.Contains("\tKernel detached"));
  MidiReleaseShared(device);
  EXPECT_TRUE(log.Contains("attaching kernel again..."));
  EXPECT_TRUE(log.Contains("\tKernel Attached!"));
  const std::vector<std::string> order = {"open", "detach", "reset", "reset", "attach", "close", "exit"};
  EXPECT_EQ(fake_.calls, order);
}

TEST_F(UsbMidi, FailedOpeningStepsCloseAndReportNull) {
  struct Case {
    int open, kernel, detach, reset;
    const char* line;
    int closes;
  };
  const Case cases[] = {
      {-3, 0, 0, 0, "Error opening MIDI Dev", 0},
      {0, 1, -1, 0, "\tError Kernel detach", 1},
      {0, 0, 0, -4, "\tReset error", 1},
  };
  for (const Case& c : cases) {
    fake_ = FakeUsb();
    fake_.devices = {{0x07CF, 0x6802}};
    fake_.open_result = c.open, fake_.kernel_active = c.kernel, fake_.detach_result = c.detach;
    fake_.reset_result = c.reset;
    kt::LogCapture log;
    EXPECT_EQ(MidiOpenShared(), nullptr) << c.line;
    EXPECT_TRUE(log.Contains(c.line)) << c.line;
    EXPECT_TRUE(Has(log, "MIDI Open ERROR Dev: ")) << c.line;
    int closes = 0;
    for (const std::string& call : fake_.calls) closes += call == "close";
    EXPECT_EQ(closes, c.closes) << c.line;
    EXPECT_EQ(fake_.handles_open, 0);
    EXPECT_EQ(fake_.references, 0);
    UsbManagerFinal();
  }
}

TEST_F(UsbMidi, NotesAndBlocksGoToEndpointOneWithATimeOut) {
  fake_.devices = {{0x07CF, 0x6802}};
  UsbMidiDevice* device = MidiOpenShared();
  ASSERT_NE(device, nullptr);
  UsbManager* manager = GetUsbManager();
  ASSERT_NE(manager, nullptr);
  EXPECT_TRUE(manager->NoteOut(device, true, 2, 60, 20));
  EXPECT_TRUE(manager->NoteOut(device, false, 2, 60, 20));
  const uint8_t byte = 0xF8;
  EXPECT_TRUE(USB_RWBlock(device, &byte, 1));
  const std::vector<std::vector<uint8_t>> expected = {{0x92, 60, 20}, {0x82, 60, 20}, {0xF8}};
  EXPECT_EQ(fake_.sent, expected);
  for (uint32_t t : fake_.timeouts) EXPECT_EQ(t, 1000u);
  EXPECT_EQ(fake_.claimed, 0);

  kt::LogCapture log;
  // A failed transfer is reported and the interface is released.
  fake_.transfer_result = -7;
  EXPECT_FALSE(USB_RWBlock(device, &byte, 1));
  EXPECT_TRUE(log.Contains("\tUSB_RWBlock::libusb_bulk_transfer error -7"));
  EXPECT_EQ(fake_.claimed, 0);
  fake_.transfer_result = 0;
  fake_.claim_result = -6;
  EXPECT_FALSE(USB_RWBlock(device, &byte, 1));
  EXPECT_TRUE(log.Contains("\tclaim_interface error"));
  fake_.claim_result = 0;
  fake_.release_result = -5;
  EXPECT_FALSE(USB_RWBlock(device, &byte, 1));
  EXPECT_TRUE(log.Contains("\tUSB_RWBlock::libusb_release_interface error -5"));

  // A closed device sends nothing and is not a failure.
  MidiReleaseShared(device);
  const size_t sent = fake_.sent.size();
  UsbMidiDevice closed;
  EXPECT_TRUE(USB_RWBlock(&closed, &byte, 1));
  EXPECT_TRUE(USB_RWBlock(nullptr, &byte, 1));
  EXPECT_EQ(fake_.sent.size(), sent);
}

TEST_F(UsbMidi, TheGameMakesTheManagerAndAFailedStartLeavesNone) {
  UsbManagerInit();
  EXPECT_NE(GetUsbManager(), nullptr);
  UsbManagerFinal();
  EXPECT_EQ(GetUsbManager(), nullptr);
  fake_.init_result = -99;
  UsbManagerInit();
  EXPECT_EQ(GetUsbManager(), nullptr);
  EXPECT_EQ(MidiOpenShared(), nullptr);
}

}  // namespace
