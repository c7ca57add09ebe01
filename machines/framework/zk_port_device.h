// Devices plugged into a machine's joystick ports. Read gives the port's six
// input lines, active low (63: nothing pressed); Write gets the output lines.
#pragma once
#include <cstdint>

#include "foundation/core/qen_string.h"

class ZK_Machine;

class ZK_PortDevice {
 public:
  ZK_PortDevice(ZK_Machine* machine, uint8_t port, const QEN_String& name)
      : machine_(machine), port_(port), name_(name) {}
  virtual ~ZK_PortDevice() = default;
  virtual uint8_t Read() { return 63; }
  virtual void Write(uint8_t value) {}
  virtual void Reset() {}
  virtual void Spare1(int32_t) {}
  virtual void Spare2(int32_t) {}

  ZK_PortDevice(const ZK_PortDevice&) = delete;
  ZK_PortDevice& operator=(const ZK_PortDevice&) = delete;

  const QEN_String& GetName() const { return name_; }
  uint8_t GetPort() const { return port_; }

 protected:
  ZK_Machine* machine_;
  uint8_t port_;
  QEN_String name_;
};

class MSX_PortDevice : public ZK_PortDevice {
 public:
  using ZK_PortDevice::ZK_PortDevice;
};

// The ZX Spectrum's and the CPC's port-device kinds. They live here beside
// the MSX kind because the interface board's devices derive from them.
class ZX_PortDevice : public ZK_PortDevice {
 public:
  using ZK_PortDevice::ZK_PortDevice;
};

class CPC_PortDevice : public ZK_PortDevice {
 public:
  using ZK_PortDevice::ZK_PortDevice;
};

// A joystick that follows the host's gamepad 0, whatever port it is in.
class MSX_PortDevice_Joystick : public MSX_PortDevice {
 public:
  MSX_PortDevice_Joystick(ZK_Machine* machine, uint8_t port) : MSX_PortDevice(machine, port, "joystick") {}
  uint8_t Read() override;
};

// A mouse: the host's mouse movement, read out as four nibbles (high x, low
// x, high y, low y) that the program steps through by toggling the strobe.
class MSX_PortDevice_Mouse : public MSX_PortDevice {
 public:
  MSX_PortDevice_Mouse(ZK_Machine* machine, uint8_t port) : MSX_PortDevice(machine, port, "mouse") {}
  uint8_t Read() override;
  void Write(uint8_t value) override;
  void Reset() override;

  uint32_t last_sample_time_ = 0;
  uint8_t strobe_bits_ = 0;
  uint8_t phase_ = 0;
  int32_t x_offset_ = 0, y_offset_ = 0;
};
