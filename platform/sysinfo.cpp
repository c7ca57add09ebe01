#include "platform/sysinfo.h"

#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace plat {

CpuInfo ParseCpuInfo(const std::string& text) {
  CpuInfo info;
#if defined(__x86_64__) || defined(__i386__)
  info.x86 = true;
#endif
  size_t start = 0;
  // The first processor's block is enough: the rest repeat it.
  while (start < text.size() && text[start] != '\n') {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    // The key is what stands before the colon, without its padding.
    size_t key_end = colon;
    while (key_end > 0 && (line[key_end - 1] == ' ' || line[key_end - 1] == '\t')) --key_end;
    const std::string key = line.substr(0, key_end);
    size_t value_start = line.find_first_not_of(" \t", colon + 1);
    const std::string value = value_start == std::string::npos ? std::string() : line.substr(value_start);
    if (key == "vendor_id") info.vendor = value;
    else if (key == "cpu MHz") info.mhz = static_cast<int>(strtod(value.c_str(), nullptr) + 0.5);
    else if (key == "cpu family") info.family = atoi(value.c_str());
    else if (key == "model") info.model = atoi(value.c_str());
    else if (key == "stepping") info.stepping = atoi(value.c_str());
  }
  return info;
}

CpuInfo ReadCpuInfo() {
  std::string text;
  if (FILE* f = fopen("/proc/cpuinfo", "r")) {
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
    fclose(f);
  }
  CpuInfo info = ParseCpuInfo(text);
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  info.processors = online > 0 ? static_cast<int>(online) : 1;
  return info;
}

bool KernelVersion(int* major, int* minor) {
  struct utsname name {};
  int a = 0, b = 0;
  if (uname(&name) != 0 || sscanf(name.release, "%d.%d", &a, &b) != 2) return false;
  if (major) *major = a;
  if (minor) *minor = b;
  return true;
}

uint64_t TotalPhysicalMemory() {
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return 0;
  return static_cast<uint64_t>(info.totalram) * info.mem_unit;
}

uint64_t AvailablePhysicalMemory() {
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return 0;
  return (static_cast<uint64_t>(info.freeram) + info.bufferram) * info.mem_unit;
}

}  // namespace plat

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif
#include <chrono>
#include <thread>

namespace plat {

uint64_t ReadCycleCounter() {
#if defined(__x86_64__) || defined(__i386__)
  return __rdtsc();
#else
  return 0;
#endif
}

int MeasureCpuMHz(double seconds) {
  using Clock = std::chrono::steady_clock;
  const uint64_t first = ReadCycleCounter();
  if (first == 0) return 0;
  const Clock::time_point start = Clock::now();
  const auto span = std::chrono::duration<double>(seconds > 0.0 ? seconds : 0.001);
  // The counter runs at a constant rate while the thread sleeps, so the span
  // is slept through rather than spun: the start-up costs no processor time.
  std::this_thread::sleep_for(span);
  const Clock::time_point now = Clock::now();
  const uint64_t last = ReadCycleCounter();
  const double elapsed = std::chrono::duration<double>(now - start).count();
  if (elapsed <= 0.0 || last <= first) return 0;
  return static_cast<int>(static_cast<double>(last - first) / elapsed / 1e6 + 0.5);
}

}  // namespace plat
