#include "platform/hardware_io.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace plat {

bool PlatformHardwareIO::Init() {
  if (init_count_ == 0 && log_) log_("GPIO_Init :: This platform does not support GPIO");
  const bool ok = init_count_ != -1;
  ++init_count_;
  return ok;
}

void PlatformHardwareIO::Exit() {
  if (init_count_ != 1) --init_count_;
}

void PlatformHardwareIO::SPIExit(int32_t channel) {
  int32_t& handle = spi_[channel & 1];
  if (handle < 0) return;
  handle = -1;
  if (log_) {
    char line[64];
    std::snprintf(line, sizeof line, "[Ok] GPIO_SPI_Exit channel:%d", int(channel & 1));
    log_(line);
  }
}

void PlatformHardwareIO::Sleep(uint32_t microseconds) const {
  std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}

}  // namespace plat
