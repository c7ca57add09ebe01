// A provider of emulated memory (RAM, ROM mappers, the slot system). Pages it
// exposes directly are read and written by the CPU without a call; the others
// go through Read and Write.
#pragma once
#include <cstdint>

class ZK_Memory_Interface {
 public:
  ZK_Memory_Interface() = default;
  virtual void Write(uint16_t address, uint8_t value) = 0;
  // Only the low 8 bits are used.
  virtual uint32_t Read(uint16_t address) = 0;
  virtual void Reset() {}
  virtual ~ZK_Memory_Interface() = default;

  // Direct 8 KB pages 0-7 of the 64 KB space, or null (not owned).
  uint8_t* read_pages_[8] = {};
  uint8_t* write_pages_[8] = {};
};
