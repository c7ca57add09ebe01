#include "platform/serial_port.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

namespace plat {
namespace {

constexpr int kTimeoutMs = 1000;

using Clock = std::chrono::steady_clock;

int MillisLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? int(left) : 0;
}

// The COM number of "COMn" or "\\.\COMn", else 0.
int ComNumber(const std::string& name) {
  std::string rest = name;
  if (rest.rfind("\\\\.\\", 0) == 0) rest = rest.substr(4);
  if (rest.size() < 4) return 0;
  if (std::toupper(static_cast<unsigned char>(rest[0])) != 'C' ||
      std::toupper(static_cast<unsigned char>(rest[1])) != 'O' ||
      std::toupper(static_cast<unsigned char>(rest[2])) != 'M')
    return 0;
  int n = 0;
  for (size_t i = 3; i < rest.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(rest[i])) || n > 100000) return 0;
    n = n * 10 + (rest[i] - '0');
  }
  return n;
}

speed_t StandardSpeed(int32_t baud) {
  struct Rate {
    int32_t baud;
    speed_t speed;
  };
  static const Rate kRates[] = {{50, B50},         {75, B75},         {110, B110},       {134, B134},
                                {150, B150},       {200, B200},       {300, B300},       {600, B600},
                                {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},
                                {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
                                {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600}};
  for (const Rate& r : kRates)
    if (r.baud == baud) return r.speed;
  return B0;
}

}  // namespace

std::string SerialPort::DeviceName(const std::string& name) {
  const int n = ComNumber(name);
  return n > 0 ? "/dev/ttyS" + std::to_string(n - 1) : name;
}

bool SerialPort::Open(const std::string& name, int32_t baud, int32_t byte_size, int32_t stop_bits, int32_t parity,
                      int32_t configure) {
  Close();
  const std::string path = DeviceName(name);
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) return false;
  // Non-blocking throughout: a line without carrier would hold the open, and a
  // blocking write waits for the whole count however long the peer takes; every
  // wait goes through poll with the time-outs instead.
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  if (!isatty(fd)) {
    close(fd);
    return false;
  }
  ioctl(fd, TIOCEXCL);  // no sharing
  fd_ = fd;
  // Bytes pass untouched: no echo, no line editing, no translation.
  termios t{};
  if (tcgetattr(fd_, &t) == 0) {
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    tcsetattr(fd_, TCSANOW, &t);
  }
  if (configure == 1) Configure(baud, byte_size, stop_bits, parity);
  tcflush(fd_, TCIOFLUSH);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return true;
}

bool SerialPort::OpenNumber(int32_t number, int32_t baud, int32_t byte_size, int32_t stop_bits, int32_t parity,
                            int32_t configure) {
  Close();
  return Open("COM" + std::to_string(number), baud, byte_size, stop_bits, parity, configure);
}

void SerialPort::Configure(int32_t baud, int32_t byte_size, int32_t stop_bits, int32_t parity) {
  termios t{};
  if (tcgetattr(fd_, &t) != 0) return;
  t.c_cflag &= ~tcflag_t(CSIZE);
  switch (byte_size & 0xFF) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    default: t.c_cflag |= CS8; break;
  }
  t.c_cflag &= ~tcflag_t(PARENB | PARODD | CMSPAR);
  switch (parity & 0xFF) {
    case 1: t.c_cflag |= PARENB | PARODD; break;
    case 2: t.c_cflag |= PARENB; break;
    case 3: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case 4: t.c_cflag |= PARENB | CMSPAR; break;
    default: break;
  }
  if (stop_bits == 1)
    t.c_cflag &= ~tcflag_t(CSTOPB);
  else
    t.c_cflag |= CSTOPB;
  const speed_t standard = StandardSpeed(baud);
  if (standard != B0) cfsetspeed(&t, standard);
  tcsetattr(fd_, TCSANOW, &t);
  if (baud > 0 && standard == B0) SetSerialBaud(fd_, uint32_t(baud));
  int dtr = TIOCM_DTR;
  ioctl(fd_, TIOCMBIS, &dtr);
}

void SerialPort::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

int32_t SerialPort::Write(const uint8_t* bytes, int32_t count) {
  if (fd_ < 0 || !bytes || count <= 0) return 0;
  const auto deadline = Clock::now() + std::chrono::milliseconds(kTimeoutMs);
  int32_t written = 0;
  while (written < count) {
    pollfd p{fd_, POLLOUT, 0};
    if (poll(&p, 1, MillisLeft(deadline)) <= 0) break;
    const ssize_t n = write(fd_, bytes + written, size_t(count - written));
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) break;
    written += int32_t(n);
  }
  return written;
}

int32_t SerialPort::Read(uint8_t* destination, int32_t count) {
  if (fd_ < 0 || !destination || count <= 0) return 0;
  const auto deadline = Clock::now() + std::chrono::milliseconds(kTimeoutMs);
  int32_t got = 0;
  while (got < count) {
    // At most a second in all, and at most a second after the last byte.
    const int wait = std::min(MillisLeft(deadline), kTimeoutMs);
    pollfd p{fd_, POLLIN, 0};
    if (wait <= 0 || poll(&p, 1, wait) <= 0 || !(p.revents & POLLIN)) break;
    const ssize_t n = read(fd_, destination + got, size_t(count - got));
    if (n <= 0) break;
    got += int32_t(n);
  }
  return got;
}

int32_t SerialPort::ReadUntil(uint8_t* destination, int32_t maximum, uint8_t delimiter) {
  if (fd_ < 0 || !destination || maximum <= 0) return 0;
  int32_t stored = 0;
  uint8_t byte = 0;
  while (stored < maximum) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, kTimeoutMs) <= 0 || !(p.revents & POLLIN) || read(fd_, &byte, 1) != 1) break;
    if (byte == delimiter) break;
    destination[stored++] = byte;
  }
  return stored;
}

int32_t SerialPort::Available() const {
  int waiting = 0;
  if (fd_ < 0 || ioctl(fd_, FIONREAD, &waiting) != 0) return 0;
  return waiting;
}

void SerialPort::Flush() {
  if (fd_ >= 0) tcdrain(fd_);
}

}  // namespace plat
