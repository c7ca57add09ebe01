#include "app/services/usb_event_table.h"

bool UsbEventTable::Push(const plat::UsbDeviceReport& report) {
  std::lock_guard<std::mutex> hold(lock_);
  if (records_.size() >= kCapacity) {
    ++dropped_;
    return false;
  }
  records_.push_back(report);
  return true;
}

std::vector<plat::UsbDeviceReport> UsbEventTable::Drain(uint32_t* dropped) {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<plat::UsbDeviceReport> taken;
  taken.swap(records_);
  if (dropped) *dropped = dropped_;
  dropped_ = 0;
  return taken;
}

size_t UsbEventTable::Count() {
  std::lock_guard<std::mutex> hold(lock_);
  return records_.size();
}
