#include "platform/sysinfo.h"

#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace plat {

CpuInfo ReadCpuInfo() {
  CpuInfo info;
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  info.processors = online > 0 ? static_cast<int>(online) : 1;
#if defined(__x86_64__) || defined(__i386__)
  info.x86 = true;
#endif
  FILE* f = fopen("/proc/cpuinfo", "r");
  if (!f) return info;
  char line[512];
  // The first processor's block is enough: the rest repeat it.
  while (fgets(line, sizeof line, f) && line[0] != '\n') {
    char* colon = strchr(line, ':');
    if (!colon) continue;
    char* value = colon + 1;
    while (*value == ' ' || *value == '\t') ++value;
    value[strcspn(value, "\n")] = 0;
    auto key_is = [&](const char* key) { return strncmp(line, key, strlen(key)) == 0 && (line[strlen(key)] == ' ' || line[strlen(key)] == '\t'); };
    if (key_is("vendor_id")) info.vendor = value;
    else if (key_is("cpu MHz")) info.mhz = static_cast<int>(strtod(value, nullptr) + 0.5);
    else if (key_is("cpu family")) info.family = atoi(value);
    else if (key_is("model")) info.model = atoi(value);
    else if (key_is("stepping")) info.stepping = atoi(value);
  }
  fclose(f);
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
