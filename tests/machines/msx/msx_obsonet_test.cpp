// The network cartridge through the CPU's view of its slot: the flash window
// and its bank register, the flash command sequences, the controller's
// registers, remote DMA over the address PROM and the packet memory, the
// receive ring with its address filter, and frames on a stand-in link that
// takes the place of the host's raw socket.
#include "machines/msx/devices/msx_obsonet.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/files/file.h"
#include "foundation/net/qen_socket.h"
#include "machines/framework/machine_host.h"
#include "tests/machines/framework/run_timers_to.h"
#include "tests/machines/msx/msx_test_machine.h"

namespace {

using msxtest::TestMSX;

constexpr uint16_t kRegs = 0x7FE0, kData = kRegs + 0x10, kResetPort = kRegs + 0x18;
constexpr uint8_t kMac[6] = {0x02, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};

// The host adapter every card of a test sees.
class AdapterHost : public HeadlessMachineHost {
 public:
  explicit AdapterHost(const char* mac) : mac_(mac) { SetMachineHost(this); }
  ~AdapterHost() override { SetMachineHost(nullptr); }
  QEN_String GetMacAddress() override { return QEN_String(mac_); }

 private:
  const char* mac_;
};

// The far end of the stand-in link: what the card sent, what it will receive.
struct Wire {
  std::vector<std::vector<uint8_t>> sent;
  std::deque<std::vector<uint8_t>> arriving;
};
Wire* g_wire = nullptr;

class WireLink : public QEN_Socket {
 public:
  bool Init() override { return true; }
  int32_t Exit() override { return 0; }
  bool Connect(const char*, int32_t) override { return false; }
  int32_t Send(const void* bytes, int32_t size) override {
    const auto* b = static_cast<const uint8_t*>(bytes);
    g_wire->sent.emplace_back(b, b + size);
    return size;
  }
  int32_t Recv(void* buffer, int32_t size, bool) override {
    if (g_wire->arriving.empty()) return 0;
    std::vector<uint8_t> frame = std::move(g_wire->arriving.front());
    g_wire->arriving.pop_front();
    const int32_t n = std::min<int32_t>(size, int32_t(frame.size()));
    std::copy(frame.begin(), frame.begin() + n, static_cast<uint8_t*>(buffer));
    return n;
  }
  bool Listen(const char*, int32_t) override { return false; }
  bool Accept(QEN_Socket*) override { return false; }
  bool SetNoDelay(bool) override { return false; }
  bool SetNonBlocking(bool) override { return true; }
};

QEN_Socket* MakeWireLink() { return new WireLink(); }

// Cards made while it lives talk to the wire instead of the host.
struct WireInstalled {
  Wire wire;
  WireInstalled() {
    g_wire = &wire;
    MSX_RTL8019::SetRawSocketMaker(MakeWireLink);
  }
  ~WireInstalled() {
    MSX_RTL8019::SetRawSocketMaker(nullptr);
    g_wire = nullptr;
  }
};

// A 512 KB image whose bytes tell their flash address apart.
std::vector<uint8_t> FlashImage() {
  std::vector<uint8_t> image(MSX_AMDFlash::kSize);
  for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 7 + (i >> 14) * 13);
  return image;
}

struct Card {
  AdapterHost host{"02:1B:2C:3D:4E:5F"};
  TestMSX m;
  MSX_Mapper_Obsonet* card = nullptr;

  explicit Card(const std::vector<uint8_t>& image = FlashImage()) {
    card = dynamic_cast<MSX_Mapper_Obsonet*>(m.Insert("OBSONET", image, 1, 0, 0));
    EXPECT_NE(card, nullptr);
    m.SelectSlots(0x14);  // 4000h-BFFFh from slot 1
  }
  uint8_t Reg(uint32_t r) { return m.Peek(uint16_t(kRegs + r)); }
  void SetReg(uint32_t r, uint8_t v) { m.Poke(uint16_t(kRegs + r), v); }
  MSX_RTL8019& chip() { return card->GetController(); }
  uint8_t Flash(uint32_t address) { return card->GetFlash().Read(address); }

  // The remote DMA: count bytes from or to the controller address.
  void StartRemote(uint16_t address, uint16_t count, uint8_t command) {
    SetReg(0, 0x22);
    SetReg(8, uint8_t(address));
    SetReg(9, uint8_t(address >> 8));
    SetReg(10, uint8_t(count));
    SetReg(11, uint8_t(count >> 8));
    SetReg(0, command);
  }
  std::vector<uint8_t> RemoteRead(uint16_t address, uint16_t count) {
    StartRemote(address, count, 0x0A);
    std::vector<uint8_t> bytes;
    for (uint16_t i = 0; i < count; ++i) bytes.push_back(m.Peek(kData));
    return bytes;
  }
  void RemoteWrite(uint16_t address, const std::vector<uint8_t>& bytes) {
    StartRemote(address, uint16_t(bytes.size()), 0x12);
    for (uint8_t b : bytes) m.Poke(kData, b);
  }

  // A started card with a receive ring over pages pstart..pstop-1 and the
  // host adapter's address as its own, as the firmware sets it up.
  void StartRing(uint8_t pstart, uint8_t pstop, uint8_t rcr = 0x04) {
    SetReg(0, 0x21);
    SetReg(1, pstart);
    SetReg(2, pstop);
    SetReg(3, pstart);
    SetReg(14, 0x08);
    SetReg(12, rcr);
    SetReg(13, 0x00);
    SetReg(0, 0x61);
    for (int i = 0; i < 6; ++i) SetReg(uint32_t(1 + i), kMac[i]);
    SetReg(7, pstart);
    SetReg(0, 0x22);
  }
  void SetCurr(uint8_t page) {
    SetReg(0, 0x62);
    SetReg(7, page);
    SetReg(0, 0x22);
  }
  void SetMar(const uint8_t (&mar)[8]) {
    SetReg(0, 0x62);
    for (int i = 0; i < 8; ++i) SetReg(uint32_t(8 + i), mar[i]);
    SetReg(0, 0x22);
  }
  void Wait(uint32_t ticks) { machinetest::RunTimersTo(m, m.cpu().GetCore(), m.cpu().GetTime() + ticks); }
};

std::vector<uint8_t> Frame(const uint8_t* destination, uint32_t length) {
  std::vector<uint8_t> frame(length);
  for (uint32_t i = 0; i < length; ++i) frame[i] = uint8_t(0x30 + i * 3);
  std::copy(destination, destination + 6, frame.begin());
  return frame;
}

// The filter bit of a multicast address, worked out from the reflected
// CRC-32 (the register reads bit-reversed against the chip's).
uint32_t FilterBit(const uint8_t* destination) {
  uint32_t r = 0xFFFFFFFF;
  for (int i = 0; i < 6; ++i) {
    r ^= destination[i];
    for (int k = 0; k < 8; ++k) r = (r >> 1) ^ (0xEDB88320u & (0u - (r & 1)));
  }
  uint32_t bit = 0;
  for (int k = 0; k < 6; ++k) bit |= ((r >> k) & 1) << (5 - k);
  return bit;
}

TEST(MsxObsonet, TheBankRegisterMovesTheFlashWindow) {
  kt::LogCapture log;
  Card c;
  const std::vector<uint8_t> image = FlashImage();
  EXPECT_EQ(c.m.Peek(0x4000), image[0]);
  c.SetReg(0, 0xC0);
  c.SetReg(2, 0x05);
  EXPECT_TRUE(log.Contains("OBSONET - ROMMAPPER:5"));
  EXPECT_EQ(c.card->GetFlashBank(), 5u);
  for (uint16_t offset : {0x0000, 0x0001, 0x1234, 0x3FDF})
    EXPECT_EQ(c.m.Peek(uint16_t(0x4000 + offset)), image[0x14000 + offset]) << offset;
  // Register 2 on another page is the controller's alone.
  c.SetReg(0, 0x00);
  c.SetReg(2, 0x07);
  EXPECT_EQ(c.card->GetFlashBank(), 5u);
  // Outside the window and the registers the cartridge answers FFh.
  EXPECT_EQ(c.m.Peek(0x8000), 0xFF);
  EXPECT_EQ(c.m.Peek(0xBFDF), 0xFF);
  c.card->Reset();
  EXPECT_EQ(c.card->GetFlashBank(), 0u);
  EXPECT_EQ(c.m.Peek(0x4000), image[0]);
}

TEST(MsxObsonet, WithoutGivenPagesTheFirmwareComesFromTheRomFolder) {
  struct Case {
    bool bios13, plain;
    uint8_t expected;
  };
  const Case cases[] = {{true, true, 0x13}, {false, true, 0x42}, {false, false, 0xFF}};
  for (const Case& k : cases) {
    kt::TempDir dir;
    std::filesystem::create_directories(dir.File("msx"));
    if (k.bios13) msxtest::WriteBytes(dir.File(MSX_Mapper_Obsonet::kRomFile), std::vector<uint8_t>(0x4000, 0x13));
    if (k.plain) msxtest::WriteBytes(dir.File(MSX_Mapper_Obsonet::kOtherRomFile), std::vector<uint8_t>(0x4000, 0x42));
    AdapterHost host("02:1B:2C:3D:4E:5F");
    TestMSX m;
    m.SetPath("roms", (dir.path() + "/").c_str());
    auto* card = dynamic_cast<MSX_Mapper_Obsonet*>(m.Insert("OBSONET", {}, 1, 0, 0));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->GetFlash().Read(0), k.expected);
    EXPECT_EQ(card->GetFlash().Read(0x4000), 0xFF) << "the flash is 512 KB of FFh under the image";
    EXPECT_EQ(card->GetFlash().GetSize(), MSX_AMDFlash::kSize);
  }
}

TEST(MsxObsonet, ControllerRegistersAppearAtTheTopOfBothPages) {
  Card c;
  for (uint16_t base : {uint16_t(0x7FE0), uint16_t(0xBFE0)}) {
    EXPECT_EQ(c.m.Peek(uint16_t(base + 10)), 0x50) << base;
    EXPECT_EQ(c.m.Peek(uint16_t(base + 11)), 0x70) << base;
  }
  // Reset values, page 0.
  EXPECT_EQ(c.Reg(0), 0x21);
  EXPECT_EQ(c.Reg(4), 0x02);
  EXPECT_EQ(c.Reg(7), 0x80);
  EXPECT_EQ(c.Reg(12), 0x08);
  // Page 2 reads back what page 0 wrote, masked; page 3 gives its constants.
  c.SetReg(1, 0x46);
  c.SetReg(2, 0x60);
  c.SetReg(12, 0xFF);
  c.SetReg(13, 0xFF);
  c.SetReg(14, 0xFF);
  c.SetReg(15, 0xFF);
  c.SetReg(0, 0xA2);
  EXPECT_EQ(c.Reg(1), 0x46);
  EXPECT_EQ(c.Reg(2), 0x60);
  EXPECT_EQ(c.Reg(12), 0x3F);
  EXPECT_EQ(c.Reg(13), 0x1F);
  EXPECT_EQ(c.Reg(14), 0x3F);
  EXPECT_EQ(c.Reg(15), 0x7F);
  EXPECT_EQ(c.Reg(8), 0xFF);
  c.SetReg(0, 0xE2);
  EXPECT_EQ(c.Reg(5), 0x40);
  EXPECT_EQ(c.Reg(6), 0x40);
  EXPECT_EQ(c.Reg(1), 0x00);
  // ISR: a 1 clears its bit except bit 7.
  c.SetReg(0, 0x22);
  EXPECT_EQ(c.Reg(7) & 0x80, 0x80);
  c.SetReg(7, 0xFF);
  EXPECT_EQ(c.Reg(7), 0x80);
  // A read of the reset port resets the controller.
  c.SetReg(0, 0x62);
  c.SetReg(7, 0x55);
  EXPECT_EQ(c.m.Peek(kResetPort), 0x00);
  EXPECT_EQ(c.Reg(0), 0x21);
}

TEST(MsxObsonet, TheAddressPromHoldsTheHostAdaptersAddressTwice) {
  Card c;
  c.SetReg(0, 0x22);
  c.SetReg(8, 0);
  c.SetReg(9, 0);
  c.SetReg(10, 2);
  c.SetReg(11, 0);
  c.SetReg(0, 0x0A);
  EXPECT_EQ(c.Reg(7) & 0x40, 0);
  EXPECT_EQ(c.m.Peek(kData), kMac[0]);
  EXPECT_EQ(c.m.Peek(kData), kMac[0]);
  EXPECT_EQ(c.Reg(7) & 0x40, 0x40) << "remote DMA complete";
  EXPECT_EQ(c.m.Peek(kData), 0x00) << "nothing left to read";

  const std::vector<uint8_t> prom = c.RemoteRead(0, 32);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(prom[size_t(i * 2)], kMac[i]);
    EXPECT_EQ(prom[size_t(i * 2 + 1)], kMac[i]);
  }
  for (size_t i = 12; i < 32; ++i) EXPECT_EQ(prom[i], 0x70) << i;
  // Beyond the PROM and below the packet memory there is nothing.
  EXPECT_EQ(c.RemoteRead(0x0020, 4), std::vector<uint8_t>(4, 0));
}

TEST(MsxObsonet, TheAdapterTextGivesThePhysicalAddress) {
  struct Case {
    const char* text;
    uint8_t address[6];
  };
  const Case cases[] = {
      {"00:11:22:AA:BB:CC", {0x00, 0x11, 0x22, 0xAA, 0xBB, 0xCC}}, {"", {0, 0, 0, 0, 0, 0}},  // no adapter
  };
  for (const Case& k : cases) {
    AdapterHost host(k.text);
    TestMSX m;
    MSX_RTL8019 chip(&m);
    EXPECT_EQ(std::vector<uint8_t>(chip.GetPhysicalAddress(), chip.GetPhysicalAddress() + 6),
              std::vector<uint8_t>(k.address, k.address + 6))
        << k.text;
    EXPECT_EQ(chip.GetProm()[11], k.address[5]);
  }
}

TEST(MsxObsonet, RemoteDmaWrapsAtTheRingAndStaysInPacketMemory) {
  Card c;
  c.SetReg(1, 0x46);  // PSTART
  c.SetReg(2, 0x48);  // PSTOP
  c.RemoteWrite(0x47FE, {1, 2, 3, 4});
  EXPECT_EQ(c.chip().PeekMemory(0x47FE), 1);
  EXPECT_EQ(c.chip().PeekMemory(0x47FF), 2);
  EXPECT_EQ(c.chip().PeekMemory(0x4600), 3) << "continues at PSTART";
  EXPECT_EQ(c.chip().PeekMemory(0x4601), 4);
  // Addresses outside 4000h-BFFFh fold into the packet memory on writes.
  c.RemoteWrite(0xF000, {0xAB});
  EXPECT_EQ(c.chip().PeekMemory(0xF000), 0xAB);
  EXPECT_EQ(c.chip().PeekMemory(0x7000), 0xAB);
  EXPECT_EQ(c.RemoteRead(0x7000, 1), std::vector<uint8_t>{0xAB});
  EXPECT_EQ(c.RemoteRead(0xF000, 1), std::vector<uint8_t>{0x00}) << "reads there give 0";
}

// ---- the flash

struct FlashCase {
  const char* name;
  std::vector<std::pair<uint32_t, uint8_t>> writes;  // flash address, value
  uint32_t probe;
  uint8_t expected;
};

TEST(MsxObsonetFlash, CommandSequences) {
  std::vector<uint8_t> image = FlashImage();
  image[0x100] = 0xF0;
  image[0x10000] = 0x12;
  image[0x1FFFF] = 0x34;
  image[0x20000] = 0x56;
  const std::vector<std::pair<uint32_t, uint8_t>> unlock = {{0xAAA, 0xAA}, {0x555, 0x55}};
  auto with = [&](std::vector<std::pair<uint32_t, uint8_t>> tail) {
    std::vector<std::pair<uint32_t, uint8_t>> all = unlock;
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
  };
  const std::vector<std::pair<uint32_t, uint8_t>> erase_prefix = with({{0xAAA, 0x80}, {0xAAA, 0xAA}, {0x555, 0x55}});
  auto erase = [&](uint32_t address, uint8_t last) {
    auto all = erase_prefix;
    all.push_back({address, last});
    return all;
  };
  const FlashCase cases[] = {
      {"program clears bits only", with({{0xAAA, 0xA0}, {0x100, 0x0F}}), 0x100, 0x00},
      {"AAAh matches as 2AAh", {{0x2AA, 0xAA}, {0x555, 0x55}, {0x2AA, 0xA0}, {0x100, 0x3C}}, 0x100, 0x30},
      {"unlock compared on bits 0-10", {{0x12AAA, 0xAA}, {0x7D55, 0x55}, {0xAAA, 0xA0}, {0x100, 0x3C}}, 0x100, 0x30},
      {"F0h breaks the sequence", with({{0xAAA, 0xF0}, {0xAAA, 0xA0}, {0x100, 0x0F}}), 0x100, 0xF0},
      {"a wrong value breaks it", with({{0xAAA, 0xA5}, {0x100, 0x0F}}), 0x100, 0xF0},
      {"a wrong address breaks it", {{0xAAA, 0xAA}, {0x556, 0x55}, {0xAAA, 0xA0}, {0x100, 0x0F}}, 0x100, 0xF0},
      {"sector erase fills its sector", erase(0x1ABCD, 0x30), 0x10000, 0xFF},
      {"to the sector's last byte", erase(0x1ABCD, 0x30), 0x1FFFF, 0xFF},
      {"and no further up", erase(0x1ABCD, 0x30), 0x20000, 0x56},
      {"nor down", erase(0x1ABCD, 0x30), 0x100, 0xF0},
      {"chip erase fills everything", erase(0x0, 0x10), 0x20000, 0xFF},
      {"autoselect changes nothing", with({{0xAAA, 0x90}}), 0x100, 0xF0},
  };
  for (const FlashCase& k : cases) {
    MSX_AMDFlash flash(nullptr, image.data(), uint32_t(image.size()));
    for (const auto& [address, value] : k.writes) flash.Write(address, value);
    EXPECT_EQ(flash.Read(k.probe), k.expected) << k.name;
    EXPECT_EQ(flash.GetHistoryCount(), 0u) << k.name;
  }
}

TEST(MsxObsonetFlash, ProtectedSectorsKeepTheirBytes) {
  std::vector<uint8_t> image(0x20000, 0xF0);
  MSX_AMDFlash flash(nullptr, image.data(), uint32_t(image.size()));
  flash.SetProtection(0x2);  // sector 1
  const std::pair<uint32_t, uint8_t> program[] = {{0xAAA, 0xAA}, {0x555, 0x55}, {0xAAA, 0xA0}};
  for (uint32_t address : {0x00010u, 0x10010u}) {
    for (const auto& [a, v] : program) flash.Write(a, v);
    flash.Write(address, 0x00);
  }
  EXPECT_EQ(flash.Read(0x00010), 0x00);
  EXPECT_EQ(flash.Read(0x10010), 0xF0);
  const std::pair<uint32_t, uint8_t> erase[] = {{0xAAA, 0xAA}, {0x555, 0x55}, {0xAAA, 0x80},
                                                {0xAAA, 0xAA}, {0x555, 0x55}, {0x10000, 0x30}};
  for (const auto& [a, v] : erase) flash.Write(a, v);
  EXPECT_EQ(flash.Read(0x10010), 0xF0);
  EXPECT_EQ(flash.Read(0x20000), 0xFF) << "past the image the flash is blank";
}

TEST(MsxObsonetFlash, AZ80ProgramWritesTheFlashThroughTheWindow) {
  std::vector<uint8_t> image = FlashImage();
  image[0x14010] = 0xF5;
  Card c(image);
  const std::vector<uint8_t> code = msxtest::Assemble(R"(
        org 0C000h
        ld a,0C0h
        ld (7FE0h),a      ; controller page 3
        ld a,5
        ld (7FE2h),a      ; flash bank 5
        ld a,0AAh
        ld (4AAAh),a
        ld a,55h
        ld (4555h),a
        ld a,0A0h
        ld (4AAAh),a
        ld a,3Fh
        ld (4010h),a      ; program 14010h
        ld a,(4010h)
        ld (0E000h),a
        halt
  )");
  // The program runs from RAM in slot 3-0 at C000h, the card in slot 1 at 4000h.
  ASSERT_NE(c.m.Insert("RAM", std::vector<uint8_t>(0x10000, 0), 3, 0, 0), nullptr);
  c.m.SelectSlots(0xD4, 0x00);
  for (size_t i = 0; i < code.size(); ++i) c.m.Poke(uint16_t(0xC000 + i), code[i]);
  c.m.RunUntilHalt(0xC000);
  EXPECT_EQ(c.Flash(0x14010), 0x35);
  EXPECT_EQ(c.m.Peek(0xE000), 0x35);
}

TEST(MsxObsonetFlash, StateRoundTripsAndABadStateChangesNothing) {
  kt::TempDir dir;
  std::vector<uint8_t> image(0x100, 0x5A);
  MSX_AMDFlash saved(nullptr, image.data(), uint32_t(image.size()));
  saved.Write(0xAAA, 0xAA);  // half a command
  {
    File out(dir.File("flash.state").c_str(), "wb");
    saved.SaveState(&out);
  }
  MSX_AMDFlash loaded(nullptr, nullptr, 0);
  {
    File in(dir.File("flash.state").c_str(), "rb");
    loaded.LoadState(&in);
  }
  EXPECT_EQ(loaded.Read(0x10), 0x5A);
  EXPECT_EQ(loaded.GetHistoryCount(), 1u);
  // The saved half command goes on after loading.
  for (const auto& [a, v] : {std::pair<uint32_t, uint8_t>{0x555, 0x55}, {0xAAA, 0xA0}, {0x10, 0x0F}})
    loaded.Write(a, v);
  EXPECT_EQ(loaded.Read(0x10), 0x0A);

  // A size that is no power of two, or more than the file holds, is refused.
  for (uint32_t size : {0x12345u, 0x100000u}) {
    {
      File out(dir.File("bad.state").c_str(), "wb");
      out.WriteInt(int32_t(size));
      out.WriteBytes(image.data(), uint32_t(image.size()));
    }
    File in(dir.File("bad.state").c_str(), "rb");
    loaded.LoadState(&in);
    EXPECT_EQ(loaded.GetSize(), MSX_AMDFlash::kSize) << size;
    EXPECT_EQ(loaded.Read(0x10), 0x0A) << size;
  }
}

// ---- frames

constexpr uint32_t kMaster = ZK_Machine::kDefaultMasterClock;
// The line time of a frame of n bytes, in CPU ticks.
uint32_t LineTicks(uint32_t n) { return uint32_t(uint64_t((n * 8 + 291) / 100) * kMaster / 100000); }

TEST(MsxObsonetFrames, InternalLoopbackPutsTheFrameInTheRing) {
  Card c;
  c.StartRing(0x46, 0x60);
  const std::vector<uint8_t> frame = Frame(kMac, 64);
  c.RemoteWrite(0x4000, frame);
  c.SetReg(4, 0x40);  // TPSR
  c.SetReg(5, 64);
  c.SetReg(6, 0);
  c.SetReg(13, 0x02);  // internal loopback
  c.SetReg(0, 0x26);
  EXPECT_EQ(c.Reg(0) & 0x04, 0) << "the transmit bit clears at once";
  EXPECT_EQ(c.Reg(7) & 0x01, 0x01);
  c.SetReg(0, 0x62);
  EXPECT_EQ(c.Reg(7), 0x47) << "CURR past the one page taken";
  c.SetReg(0, 0x22);
  // Read it back as a driver does: "send packet" fetches the length from the header.
  c.SetReg(3, 0x46);
  c.SetReg(7, 0x40);
  c.SetReg(0, 0x1A);
  std::vector<uint8_t> got;
  for (int i = 0; i < 68; ++i) got.push_back(c.m.Peek(kData));
  EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + 4), (std::vector<uint8_t>{0x01, 0x47, 68, 0}));
  EXPECT_EQ(std::vector<uint8_t>(got.begin() + 4, got.end()), frame);
  EXPECT_EQ(c.Reg(7) & 0x40, 0x40);
  EXPECT_EQ(c.Reg(12) & 0x21, 0x01) << "RSR: received, not multicast";
}

TEST(MsxObsonetFrames, AFrameWrapsFromPstopToPstart) {
  Card c;
  c.StartRing(0x46, 0x4A);
  c.SetReg(3, 0x49);  // BNRY
  c.SetCurr(0x49);
  const std::vector<uint8_t> frame = Frame(kMac, 300);
  c.chip().Receive(frame.data(), uint32_t(frame.size()));
  EXPECT_EQ(c.chip().GetCurr(), 0x47) << "two pages: 49h, then 46h";
  EXPECT_EQ(c.chip().PeekMemory(0x4900), 0x01);
  EXPECT_EQ(c.chip().PeekMemory(0x4901), 0x47);
  EXPECT_EQ(c.chip().PeekMemory(0x4902), uint8_t(304));
  EXPECT_EQ(c.chip().PeekMemory(0x4903), uint8_t(304 >> 8));
  for (uint32_t i = 0; i < 300; ++i) {
    const uint16_t at = i < 252 ? uint16_t(0x4904 + i) : uint16_t(0x4600 + i - 252);
    ASSERT_EQ(c.chip().PeekMemory(at), frame[i]) << i;
  }
}

TEST(MsxObsonetFrames, ReceiveConditionsDropFrames) {
  struct Case {
    const char* name;
    void (*setup)(Card&);
    uint32_t length;
    bool taken;
  };
  const Case cases[] = {
      {"a started card takes it", [](Card&) {}, 64, true},
      {"stopped", [](Card& c) { c.SetReg(0, 0x21); }, 64, false},
      {"DCR bit 3 clear", [](Card& c) { c.SetReg(14, 0x00); }, 64, false},
      {"the wire in loopback", [](Card& c) { c.SetReg(13, 0x02); }, 64, false},
      {"a runt", [](Card&) {}, 59, false},
      {"a runt with RCR bit 1", [](Card& c) { c.SetReg(12, 0x06); }, 59, true},
      {"no ring: PSTART not below PSTOP", [](Card& c) { c.SetReg(1, 0x60); }, 64, false},
      {"one free page is not more than one needed", [](Card& c) { c.SetReg(3, 0x47); }, 64, false},
      {"two free pages are", [](Card& c) { c.SetReg(3, 0x48); }, 64, true},
  };
  for (const Case& k : cases) {
    Card c;
    c.StartRing(0x46, 0x60);
    k.setup(c);
    const std::vector<uint8_t> frame = Frame(kMac, k.length);
    c.chip().Receive(frame.data(), k.length);
    EXPECT_EQ((c.chip().GetIsr() & 1) != 0, k.taken) << k.name;
    EXPECT_EQ(c.chip().GetCurr(), k.taken ? 0x47 : 0x46) << k.name;
  }
}

TEST(MsxObsonetFrames, TheAddressFilter) {
  const uint8_t multicast[6] = {0x01, 0x00, 0x5E, 0x00, 0x00, 0xFB};
  const uint8_t broadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const uint8_t stranger[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
  const uint32_t bit = FilterBit(multicast);
  uint8_t only_bit[8] = {}, all_but_bit[8];
  only_bit[bit / 8] = uint8_t(1 << (bit & 7));
  for (int i = 0; i < 8; ++i) all_but_bit[i] = uint8_t(~only_bit[i]);
  const uint8_t none[8] = {};
  struct Case {
    const char* name;
    const uint8_t* destination;
    uint8_t rcr;
    const uint8_t* mar;
    bool taken;
    uint8_t status;
  };
  const Case cases[] = {
      {"own address", kMac, 0x00, none, true, 0x01},
      {"another station", stranger, 0x00, none, false, 0},
      {"another station, promiscuous", stranger, 0x10, none, true, 0x01},
      {"broadcast with RCR bit 2", broadcast, 0x04, none, true, 0x21},
      {"broadcast without", broadcast, 0x08, all_but_bit, false, 0},
      {"multicast with its filter bit", multicast, 0x08, only_bit, true, 0x21},
      {"multicast with every other bit", multicast, 0x08, all_but_bit, false, 0},
      {"multicast without RCR bit 3", multicast, 0x04, only_bit, false, 0},
      {"multicast, promiscuous", multicast, 0x10, none, true, 0x21},
  };
  for (const Case& k : cases) {
    Card c;
    c.StartRing(0x46, 0x60, k.rcr);
    uint8_t mar[8];
    std::copy(k.mar, k.mar + 8, mar);
    c.SetMar(mar);
    const std::vector<uint8_t> frame = Frame(k.destination, 64);
    c.chip().Receive(frame.data(), 64);
    EXPECT_EQ((c.chip().GetIsr() & 1) != 0, k.taken) << k.name;
    if (!k.taken) continue;
    EXPECT_EQ(c.chip().PeekMemory(0x4600), k.status) << k.name;
    EXPECT_EQ(c.chip().GetRsr() & 0x21, k.status) << k.name;
  }
}

TEST(MsxObsonetFrames, BadRingPointersStayInPacketMemory) {
  Card c;
  // A ring over the whole 64 KB address range, CURR far above the packet memory.
  c.StartRing(0x00, 0xFF, 0x10);
  c.SetReg(3, 0x10);
  c.SetCurr(0xF0);
  const std::vector<uint8_t> frame = Frame(kMac, 1500);
  c.chip().Receive(frame.data(), uint32_t(frame.size()));
  EXPECT_EQ(c.chip().GetIsr() & 1, 1);
  EXPECT_EQ(c.chip().PeekMemory(0xF000), 0x01);
  EXPECT_EQ(c.chip().PeekMemory(0xF004), frame[0]);
  // TPSR and TBCR past the memory: nothing is looped back.
  c.SetReg(4, 0xFF);
  c.SetReg(5, 0xFF);
  c.SetReg(6, 0xFF);
  c.SetReg(13, 0x02);
  const uint8_t curr = c.chip().GetCurr();
  c.SetReg(0, 0x26);
  EXPECT_EQ(c.chip().GetCurr(), curr);
}

TEST(MsxObsonetFrames, WithoutARawSocketTransmissionsStillComplete) {
  kt::LogCapture log;
  Card c;
  EXPECT_TRUE(log.Contains("RAWSocket::Init not implemented!"));
  EXPECT_TRUE(log.Contains("ERROR OBSONET ETHERNET RAW SOCKET CREATION RD"));
  EXPECT_FALSE(MSX_RTL8019::HasRawSocket());
  c.StartRing(0x46, 0x60);
  c.RemoteWrite(0x4000, Frame(kMac, 100));
  c.SetReg(4, 0x40);
  c.SetReg(5, 100);
  c.SetReg(6, 0);
  c.SetReg(0, 0x26);
  EXPECT_EQ(c.Reg(0) & 0x04, 0x04) << "on the line";
  c.Wait(LineTicks(100) - 1);
  EXPECT_EQ(c.Reg(0) & 0x04, 0x04);
  EXPECT_EQ(c.Reg(7) & 0x02, 0);
  c.Wait(1);
  EXPECT_EQ(c.Reg(0) & 0x04, 0);
  EXPECT_EQ(c.Reg(4) & 0x01, 0x01);
  EXPECT_EQ(c.Reg(7) & 0x02, 0x02);
  EXPECT_EQ(c.chip().GetIsr() & 1, 0) << "nothing comes back";
}

TEST(MsxObsonetFrames, TransmitModesWithoutTheLine) {
  struct Case {
    const char* name;
    uint8_t tcr, command;
    uint16_t tbcr;
    uint8_t tsr_bits, isr_bit;
  };
  const Case cases[] = {
      {"nothing to send", 0x00, 0x26, 0, 0x00, 0x00},
      {"stopped", 0x00, 0x25, 64, 0x00, 0x00},
      {"external loopback", 0x04, 0x26, 64, 0x41, 0x02},
      {"the other loopback", 0x06, 0x26, 64, 0x41, 0x02},
  };
  for (const Case& k : cases) {
    Card c;
    c.StartRing(0x46, 0x60);
    c.SetReg(4, 0x40);
    c.SetReg(5, uint8_t(k.tbcr));
    c.SetReg(6, 0);
    c.SetReg(13, k.tcr);
    c.SetReg(7, 0x7F);
    c.SetReg(0, k.command);
    EXPECT_EQ(c.chip().GetCr() & 0x04, 0) << k.name;
    EXPECT_EQ(c.chip().GetTsr() & 0x41, k.tsr_bits) << k.name;
    EXPECT_EQ(c.chip().GetIsr() & 0x02, k.isr_bit) << k.name;
  }
}

TEST(MsxObsonetFrames, FramesTravelOverTheLink) {
  WireInstalled link;
  Card c;
  EXPECT_TRUE(MSX_RTL8019::HasRawSocket());
  c.StartRing(0x46, 0x60);
  const std::vector<uint8_t> out = Frame(kMac, 80);
  c.RemoteWrite(0x4000, out);
  c.SetReg(4, 0x40);
  c.SetReg(5, 80);
  c.SetReg(6, 0);
  c.SetReg(0, 0x26);
  ASSERT_EQ(link.wire.sent.size(), 1u);
  EXPECT_EQ(link.wire.sent[0], out);
  // Past the memory's first half a frame is not sent, yet completes.
  c.SetReg(4, 0x7F);
  c.SetReg(5, 0x00);
  c.SetReg(6, 0x02);
  c.Wait(LineTicks(80));
  c.SetReg(0, 0x26);
  c.Wait(LineTicks(0x200));
  EXPECT_EQ(link.wire.sent.size(), 1u);
  EXPECT_EQ(c.Reg(0) & 0x04, 0);

  // What arrives is taken at the next poll.
  const uint8_t stranger[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
  link.wire.arriving.push_back(Frame(stranger, 64));  // filtered out
  link.wire.arriving.push_back(Frame(kMac, 70));
  // One poll period holds exactly one poll.
  c.Wait(kMaster / 10000);
  EXPECT_EQ(link.wire.arriving.size(), 1u);
  EXPECT_EQ(c.chip().GetIsr() & 1, 0);
  c.Wait(kMaster / 10000);
  EXPECT_TRUE(link.wire.arriving.empty());
  EXPECT_EQ(c.chip().GetIsr() & 1, 1);
  EXPECT_EQ(c.chip().PeekMemory(0x4602), 74);
  EXPECT_EQ(c.chip().PeekMemory(0x4604 + 69), Frame(kMac, 70)[69]);
}

TEST(MsxObsonetFrames, TheLinkIsSharedAndClosedWithTheLastCard) {
  WireInstalled link;
  AdapterHost host("02:1B:2C:3D:4E:5F");
  TestMSX m;
  auto* first = new MSX_RTL8019(&m);
  {
    MSX_RTL8019 second(&m);
    EXPECT_TRUE(MSX_RTL8019::HasRawSocket());
  }
  EXPECT_TRUE(MSX_RTL8019::HasRawSocket());
  delete first;
  EXPECT_FALSE(MSX_RTL8019::HasRawSocket());
}

}  // namespace
