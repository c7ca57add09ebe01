// A serial port over a terminal device. Only terminal character devices open,
// so a script cannot open an ordinary file or another device as a port.
// Reads end 1,000 ms after the last byte or 1,000 ms after they began; writes
// give up after 1,000 ms.
#pragma once
#include <cstdint>
#include <string>

namespace plat {

class SerialPort {
 public:
  SerialPort() = default;
  ~SerialPort() { Close(); }
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // "COMn" and "\\.\COMn" (any case) name /dev/ttyS(n - 1); any other name is
  // a device path. Configure 1 applies the line settings: any baud rate, 5-8
  // data bits, parity 0 none, 1 odd, 2 even, 3 mark, 4 space, stop bits 1 one
  // and anything else two (there is no one and a half), DTR on.
  bool Open(const std::string& name, int32_t baud, int32_t byte_size, int32_t stop_bits, int32_t parity,
            int32_t configure);
  bool OpenNumber(int32_t number, int32_t baud, int32_t byte_size, int32_t stop_bits, int32_t parity,
                  int32_t configure);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  int GetDescriptor() const { return fd_; }
  int32_t Write(const uint8_t* bytes, int32_t count);
  int32_t Read(uint8_t* destination, int32_t count);
  // Stops at the delimiter (not stored), at the maximum or when no byte comes.
  int32_t ReadUntil(uint8_t* destination, int32_t maximum, uint8_t delimiter);
  int32_t Available() const;
  void Flush();

  static std::string DeviceName(const std::string& name);

 private:
  void Configure(int32_t baud, int32_t byte_size, int32_t stop_bits, int32_t parity);
  int fd_ = -1;
};

// Sets a baud rate that need not be one of the standard ones; false when the
// driver refuses it.
bool SetSerialBaud(int fd, uint32_t baud);

}  // namespace plat
