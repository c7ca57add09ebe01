// The CH376DS on a test MSX: its fixed answers, the same bytes on both
// ports, the log lines, sector reads from a floppy made by mformat, and the
// cartridge that moves it between two port pairs.
#include "machines/msx/devices/msx_ch376ds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machines/msx/memory/msx_rom_mappers.h"
#include "tests/machines/framework/byte_files.h"
#include "tests/machines/msx/msx_storage_fixtures.h"
#include "tests/machines/msx/msx_test_machine.h"

namespace {

using msxtest::TestMSX;

class ChMSX : public TestMSX {
 public:
  explicit ChMSX(const std::string& image = "") {
    device = ZK_AddDevice(this, "CH376DS", "10,11", image.c_str());
    EXPECT_NE(device, nullptr);
  }
  void Command(uint8_t value) { cpu().Out(0x11, value); }
  void Data(uint8_t value) { cpu().Out(0x10, value); }
  std::vector<uint8_t> Read(uint32_t n, uint8_t port = 0x10) {
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; i < n; ++i) bytes.push_back(cpu().In(port));
    return bytes;
  }
  ZK_Device_Interface* device = nullptr;
};

TEST(MsxCh376ds, FixedAnswers) {
  struct Step {
    std::vector<uint8_t> commands;  // a command, then its data bytes
    std::vector<uint8_t> reply;
  };
  const Step steps[] = {
      {{0x22}, {0x15}},
      {{0x22}, {0x14}},
      {{0x22}, {0x14}},
      {{0x06, 0x5A}, {0xA5}},
      {{0x06, 0x00}, {0xFF}},
      {{0x30}, {0x14}},
      {{0x36, 0x27}, {0x24}},  // the length byte, read through 0x27
      {{0x46, 0x02, 0x27}, {0x09, 0x02, 0x20, 0x00, 0x01, 0x01, 0x00, 0x80, 0x32, 0x09}},
  };
  ChMSX m;
  for (const Step& s : steps) {
    m.Command(s.commands[0]);
    for (size_t i = 1; i < s.commands.size(); ++i) {
      // A later entry of 0x27 is a command of its own.
      if (s.commands[i] == 0x27) {
        m.Command(0x27);
      } else {
        m.Data(s.commands[i]);
      }
    }
    EXPECT_EQ(m.Read(uint32_t(s.reply.size())), s.reply) << int(s.commands[0]);
  }
  auto* chip = static_cast<MSX_CH376DS*>(m.device);
  EXPECT_EQ(chip->interrupt_status_, 5);
  m.Command(0x0B);
  m.Data(0x25);
  EXPECT_EQ(chip->command_, 0x0B25u);
  m.Data(0x25);
  EXPECT_EQ(chip->command_, 0x0B25u);
}

TEST(MsxCh376ds, BothPortsReadTheSameBytesAndTheLogTellsThemApart) {
  std::vector<uint8_t> seen[2];
  std::vector<std::string> lines[2];
  const uint8_t ports[2] = {0x10, 0x11};
  for (int i = 0; i < 2; ++i) {
    ChMSX m;
    m.Command(0x30);
    kt::LogCapture log;
    seen[i] = m.Read(3, ports[i]);
    lines[i] = log.lines();
  }
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(seen[0][0], 0x14);
  EXPECT_EQ(lines[0], (std::vector<std::string>{"RD_DATA=14", "RD_DATA=0", "RD_DATA=0"}));
  EXPECT_EQ(lines[1],
            (std::vector<std::string>{"STATUS=41", "RD_DATA=14", "STATUS=41", "RD_DATA=0", "STATUS=41", "RD_DATA=0"}));
  ChMSX m;
  kt::LogCapture log;
  m.Command(0x06);
  m.Data(0x5A);
  EXPECT_TRUE(log.Contains("CMD=6"));
  EXPECT_TRUE(log.Contains("WR_DATA=5a"));
}

TEST(MsxCh376ds, SectorsComeFromTheImage) {
  kt::TempDir dir;
  const std::string image = msxtest::CopyOfFloppy(dir, "a.dsk", 720, 3000);
  const std::vector<uint8_t> bytes = fwtest::ReadBytes(image);
  ASSERT_EQ(bytes.size(), 737280u);
  ChMSX m(image);
  m.Command(0x3E);
  m.Command(0x27);
  EXPECT_EQ(m.Read(5), (std::vector<uint8_t>{0xA0, 0x05, 0x00, 0x00, 0x00}));

  // Five address bytes: the buffer becomes EBh and the image's first 235 bytes.
  m.Command(0x54);
  for (uint8_t b : {1, 2, 3, 4, 5}) m.Data(b);
  EXPECT_EQ(static_cast<MSX_CH376DS*>(m.device)->interrupt_status_, 4);
  m.Command(0x27);
  std::vector<uint8_t> expected = {0xEB};
  expected.insert(expected.end(), bytes.begin(), bytes.begin() + 235);
  EXPECT_EQ(m.Read(236), expected);

  // Then 64 bytes at a time from where that read stopped; after 512 bytes
  // the next read starts at sector 1.
  for (uint32_t chunk = 0; chunk < 9; ++chunk) {
    m.Command(0x55);
    m.Command(0x27);
    const size_t from = chunk < 8 ? 235 + 64 * chunk : 512;
    std::vector<uint8_t> want = {0x40};
    want.insert(want.end(), bytes.begin() + from, bytes.begin() + from + 64);
    EXPECT_EQ(m.Read(65), want) << chunk;
  }
}

TEST(MsxCh376ds, WithoutAnImageTheBufferStays) {
  for (const std::string& image : {std::string(), std::string("/nonexistent/a.dsk")}) {
    ChMSX m(image);
    m.Command(0x36);
    for (uint8_t command : {0x3E, 0x55}) m.Command(command);
    m.Command(0x27);
    EXPECT_EQ(m.Read(3), (std::vector<uint8_t>{0x24, 0x00, 0x00})) << image;
    // The address bytes stay where they were written.
    m.Command(0x54);
    for (uint8_t b : {1, 2, 3, 4, 5}) m.Data(b);
    m.Command(0x27);
    EXPECT_EQ(m.Read(6), (std::vector<uint8_t>{1, 2, 3, 4, 5, 0})) << image;
  }
}

TEST(MsxCh376ds, TheCartridgeMovesItsControllerBetweenPortPairs) {
  TestMSX m;
  auto* mapper = static_cast<MSX_Mapper_RookieDriveNX*>(m.AddMapper("ROOKIEDRIVENX", 1, 0, 0, "", 512, ""));
  ASSERT_NE(mapper, nullptr);
  ASSERT_NE(mapper->controller_, nullptr);
  auto reply_on = [&](uint8_t base) {
    m.cpu().Out(uint8_t(base + 1), 0x06);
    m.cpu().Out(base, 0x0F);
    return m.cpu().In(base);
  };
  EXPECT_EQ(msxtest::PortList(mapper->controller_), "20,21");
  EXPECT_EQ(reply_on(0x20), 0xF0);
  mapper->Write(0x6000, 0x81);
  EXPECT_EQ(msxtest::PortList(mapper->controller_), "22,23");
  EXPECT_EQ(reply_on(0x22), 0xF0);
  EXPECT_FALSE(m.cpu().HasPortDevice(0x20));
  mapper->Write(0x6000, 0x02);
  EXPECT_EQ(msxtest::PortList(mapper->controller_), "20,21");
  EXPECT_FALSE(m.cpu().HasPortDevice(0x23));
  m.RemoveMapper(mapper);
  for (uint32_t port = 0x20; port < 0x24; ++port) EXPECT_FALSE(m.cpu().HasPortDevice(port)) << port;
  EXPECT_EQ(m.FindDevice("CH376DS"), nullptr);
}

}  // namespace
