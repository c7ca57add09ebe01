// The pin, SPI, I2C and PWM back end. This platform has no such hardware:
// after one log line saying so, every operation answers a fixed value, and
// the init count keeps its own rule (a count of 1 is never lowered). The pin
// and I2C operations are virtual so that a board simulation can stand in.
#pragma once
#include <cstdint>

namespace plat {

// Where the back end writes its one line (the game's log).
using HardwareLogFn = void (*)(const char* line);

class PlatformHardwareIO {
 public:
  explicit PlatformHardwareIO(HardwareLogFn log = nullptr) : log_(log) {}
  virtual ~PlatformHardwareIO() { Release(); }
  PlatformHardwareIO(const PlatformHardwareIO&) = delete;
  PlatformHardwareIO& operator=(const PlatformHardwareIO&) = delete;

  void Release() { Exit(); }
  virtual bool Init();
  virtual void Exit();
  int32_t GetInitCount() const { return init_count_; }

  virtual uint32_t BuildPinMask(const int32_t* pins, int32_t count) const { return 0; }
  virtual void SetPinMode(int32_t pin, int32_t mode) {}
  void WritePin(int32_t pin, int32_t level) {}
  int32_t ReadPin(int32_t pin) const { return 0; }
  virtual void SetPinMask(uint32_t mask) {}
  virtual void ClearPinMask(uint32_t mask) {}
  virtual uint32_t ReadPinMask() const { return 0; }

  bool SPIInit(int32_t channel, int32_t speed, int32_t mode) { return false; }
  void SPIExit(int32_t channel);
  int32_t SPIReadWrite(int32_t channel, uint8_t* data, int32_t length) { return 0; }
  int32_t SPIReadWrite2(int32_t channel, uint8_t* a, uint8_t* b, int32_t length) { return 0; }
  // No channel is ever open here.
  int32_t SPIRead(int32_t channel, uint8_t* data, int32_t length) { return 0; }
  uint32_t SPIWrite(int32_t channel, const uint8_t* data, int32_t length) { return 0; }

  virtual bool I2CInit(int32_t number, int32_t device_address) { return false; }
  virtual void I2CExit(int32_t handle) {}
  int32_t I2CRead(int32_t handle, uint8_t* data, int32_t length) { return 0; }
  int32_t I2CWrite(int32_t handle, const uint8_t* data, int32_t length) { return 0; }
  virtual uint8_t I2CReadReg(int32_t handle, int32_t reg) const { return 0xFF; }
  virtual void I2CWriteReg(int32_t handle, int32_t reg, uint8_t value) {}
  virtual void SetI2CClock(int32_t hz) {
    if (hz != i2c_clock_) i2c_clock_ = hz;
  }
  int32_t GetI2CClock() const { return i2c_clock_; }

  bool PWMInit(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) { return true; }
  uint32_t PWMWrite(int32_t channel, const uint8_t* data, int32_t length) { return 0; }
  void PWMExit(int32_t channel) {}

  virtual void Sleep(uint32_t microseconds) const;

 private:
  HardwareLogFn log_;
  int32_t init_count_ = 0;
  int32_t spi_[2] = {-1, -1};
  int32_t i2c_clock_ = 400000;
};

}  // namespace plat
