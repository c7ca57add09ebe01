// Machine facts the engine reports: memory sizes.
#pragma once
#include <cstdint>
#include <string>

namespace plat {

// The processor as the system describes it. mhz is -1 when unknown; family,
// model and stepping are those of x86 processors (0 elsewhere).
struct CpuInfo {
  std::string vendor;
  int mhz = -1;
  int processors = 1;
  bool x86 = false;
  int family = 0, model = 0, stepping = 0;
};
CpuInfo ReadCpuInfo();
// The first processor's block of a /proc/cpuinfo text.
CpuInfo ParseCpuInfo(const std::string& text);
// The kernel's release numbers; false when the system does not say.
bool KernelVersion(int* major, int* minor);

uint64_t TotalPhysicalMemory();
uint64_t AvailablePhysicalMemory();

inline uint32_t Saturate32(uint64_t value) {
  return value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
}

}  // namespace plat

namespace plat {

// The processor's cycle counter; 0 where none can be read.
uint64_t ReadCycleCounter();
// Cycles counted while the monotonic clock advances by the given seconds, in
// MHz; 0 where there is no cycle counter. Busy-waits, so keep it short.
int MeasureCpuMHz(double seconds);

}  // namespace plat
