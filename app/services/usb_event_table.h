// The pending USB events: filled on the USB watch's thread, drained by the
// game thread in its update. A fixed table of 16; what arrives while it is
// full is dropped (and logged once it drains).
#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/usb_hotplug.h"

class UsbEventTable {
 public:
  static constexpr size_t kCapacity = 16;

  // False when the table is full and the record was dropped.
  bool Push(const plat::UsbDeviceReport& report);
  // Takes every pending record out, in arrival order; dropped gets the number
  // dropped since the last drain. The caller fires them outside the lock, so
  // a handler may stop the watch (which waits for its thread) without a deadlock.
  std::vector<plat::UsbDeviceReport> Drain(uint32_t* dropped);
  size_t Count();

 private:
  std::mutex lock_;
  std::vector<plat::UsbDeviceReport> records_;
  uint32_t dropped_ = 0;
};
