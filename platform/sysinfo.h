// Machine facts the engine reports: memory sizes.
#pragma once
#include <cstdint>

namespace plat {

uint64_t TotalPhysicalMemory();
uint64_t AvailablePhysicalMemory();

inline uint32_t Saturate32(uint64_t value) {
  return value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
}

}  // namespace plat
