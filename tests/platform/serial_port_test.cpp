// Serial ports over a pseudo-terminal pair made by the test: the line
// settings read back from the terminal, bytes both ways, reads bounded by the
// one-second waits, the delimiter read, and what may not be opened.
#include "platform/serial_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

class PtyPair {
 public:
  PtyPair() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) name_ = ptsname(master_);
  }
  ~PtyPair() {
    if (master_ >= 0) close(master_);
  }
  const std::string& SlaveName() const { return name_; }
  int Master() const { return master_; }
  void Send(const std::string& bytes) const {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  std::string Take(size_t count) const {
    std::string out(count, '\0');
    size_t got = 0;
    while (got < count) {
      const ssize_t n = read(master_, &out[got], count - got);
      if (n <= 0) break;
      got += size_t(n);
    }
    out.resize(got);
    return out;
  }

 private:
  int master_ = -1;
  std::string name_;
};

TEST(SerialPort, ComNamesMapToSerialDevices) {
  EXPECT_EQ(plat::SerialPort::DeviceName("COM1"), "/dev/ttyS0");
  EXPECT_EQ(plat::SerialPort::DeviceName("com12"), "/dev/ttyS11");
  EXPECT_EQ(plat::SerialPort::DeviceName("\\\\.\\COM3"), "/dev/ttyS2");
  EXPECT_EQ(plat::SerialPort::DeviceName("COM"), "COM");
  EXPECT_EQ(plat::SerialPort::DeviceName("COMX"), "COMX");
  EXPECT_EQ(plat::SerialPort::DeviceName("/dev/ttyUSB0"), "/dev/ttyUSB0");
}

TEST(SerialPort, OnlyTerminalsOpen) {
  kt::TempDir dir;
  const std::string file = dir.path() + "/port";
  kt::WriteFileText(file, "not a port");
  plat::SerialPort port;
  EXPECT_FALSE(port.Open(file, 9600, 8, 1, 0, 1));
  EXPECT_FALSE(port.Open(dir.path(), 9600, 8, 1, 0, 1));
  EXPECT_FALSE(port.Open("/dev/null", 9600, 8, 1, 0, 1));  // a character device, not a terminal
  EXPECT_FALSE(port.Open("/no/such/device", 9600, 8, 1, 0, 1));
  EXPECT_FALSE(port.IsOpen());
}

TEST(SerialPort, LineSettingsReadBackFromTheTerminal) {
  struct Case {
    int32_t baud, bits, stop, parity;
    speed_t speed;
    tcflag_t parity_flags;
    bool two_stop;
  };
  const Case cases[] = {
      {9600, 8, 1, 0, B9600, 0, false},
      {115200, 7, 2, 2, B115200, PARENB, true},
      {300, 5, 0, 1, B300, PARENB | PARODD, true},  // no one and a half: two
      {19200, 6, 3, 3, B19200, PARENB | PARODD | CMSPAR, true},
      {2400, 8, 1, 4, B2400, PARENB | CMSPAR, false},
  };
  for (const Case& c : cases) {
    PtyPair pty;
    ASSERT_FALSE(pty.SlaveName().empty());
    plat::SerialPort port;
    ASSERT_TRUE(port.Open(pty.SlaveName(), c.baud, c.bits, c.stop, c.parity, 1)) << c.baud;
    termios t{};
    ASSERT_EQ(tcgetattr(port.GetDescriptor(), &t), 0);
    EXPECT_EQ(cfgetospeed(&t), c.speed) << c.baud;
    // A pseudo-terminal always keeps eight data bits and no parity enable;
    // the odd and stick bits stay as set.
    EXPECT_EQ(t.c_cflag & (PARODD | CMSPAR), c.parity_flags & (PARODD | CMSPAR)) << c.baud;
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.two_stop) << c.baud;
    // Raw: no echo, no line editing.
    EXPECT_EQ(t.c_lflag & (ECHO | ICANON), 0u);
  }
  // A rate outside the standard list goes through the custom-rate interface.
  PtyPair pty;
  plat::SerialPort port;
  ASSERT_TRUE(port.Open(pty.SlaveName(), 31250, 8, 1, 0, 1));
  termios t{};
  ASSERT_EQ(tcgetattr(port.GetDescriptor(), &t), 0);
  constexpr tcflag_t kCustomRate = 0010000;  // the kernel's BOTHER
  EXPECT_EQ(t.c_cflag & CBAUD, kCustomRate);
}

TEST(SerialPort, ConfigureZeroLeavesTheLineAsItWas) {
  PtyPair pty;
  plat::SerialPort first;
  ASSERT_TRUE(first.Open(pty.SlaveName(), 4800, 7, 2, 2, 1));
  first.Close();
  plat::SerialPort second;
  ASSERT_TRUE(second.Open(pty.SlaveName(), 115200, 8, 1, 0, 0));
  termios t{};
  ASSERT_EQ(tcgetattr(second.GetDescriptor(), &t), 0);
  EXPECT_EQ(cfgetospeed(&t), speed_t(B4800));
  EXPECT_NE(t.c_cflag & CSTOPB, 0u);
}

TEST(SerialPort, BytesBothWaysAndBoundedReads) {
  PtyPair pty;
  plat::SerialPort port;
  ASSERT_TRUE(port.Open(pty.SlaveName(), 9600, 8, 1, 0, 1));
  const uint8_t out[] = {'H', 'i', 0, 0xFF};
  EXPECT_EQ(port.Write(out, 4), 4);
  EXPECT_EQ(pty.Take(4), std::string("Hi\0\xFF", 4));

  pty.Send(std::string("AB\nCD", 5));
  // Bytes are waiting once the line has carried them.
  for (int i = 0; i < 100 && port.Available() < 5; ++i) usleep(1000);
  EXPECT_EQ(port.Available(), 5);
  uint8_t in[8] = {};
  EXPECT_EQ(port.ReadUntil(in, 8, '\n'), 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(in), 2), "AB");
  // The rest, then a second of silence ends the read.
  EXPECT_EQ(port.ReadUntil(in, 8, '\n'), 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(in), 2), "CD");
  EXPECT_EQ(port.ReadUntil(in, 0, '\n'), 0);

  pty.Send("xyz");
  EXPECT_EQ(port.Read(in, 8), 3);  // fewer than asked: the silence ends it
  EXPECT_EQ(std::string(reinterpret_cast<char*>(in), 3), "xyz");
  EXPECT_EQ(port.Read(in, 0), 0);
  EXPECT_EQ(port.Available(), 0);
  port.Flush();
}

// A peer that reads nothing fills the line; the write then gives up with what
// went out instead of holding the game thread.
TEST(SerialPort, WriteToAFullLineReturnsShort) {
  PtyPair pty;
  plat::SerialPort port;
  ASSERT_TRUE(port.Open(pty.SlaveName(), 9600, 8, 1, 0, 1));
  const std::vector<uint8_t> bytes(1 << 20, 'x');
  const int32_t written = port.Write(bytes.data(), int32_t(bytes.size()));
  EXPECT_GT(written, 0);
  EXPECT_LT(written, int32_t(bytes.size()));
}

}  // namespace
