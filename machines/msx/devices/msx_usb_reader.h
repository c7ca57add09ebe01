// The USB cartridge reader: I/O ports no emulated device answers, and memory
// of the reader's slot, are sent over USB to a real cartridge. The reader
// list and the USB context are shared by every reader device.
#pragma once
#include <cstdint>

#include "machines/msx/memory/msx_mapper.h"
#include "machines/msx/memory/msx_memory.h"

class MSX;

class MSX_GameReader : public MSX_Device_Interface, public MSX_Memory_Interface {
 public:
  explicit MSX_GameReader(ZK_Machine* machine);
  ~MSX_GameReader() override;
  void WriteIO(uint16_t port, uint8_t value) override;
  uint8_t ReadIO(uint16_t port) override;
  void Reset() override {}
  void Write(uint16_t address, uint8_t value) override;
  uint32_t Read(uint16_t address) override;

  static bool IsSlotEnabled(uint8_t slot);
  static bool IsCartridgePlugged(uint8_t slot);
  static bool ReadMemory(uint8_t slot, uint16_t address, uint8_t* buffer, uint32_t offset, uint32_t length);
  static bool WriteMemory(uint8_t slot, uint16_t address, const uint8_t* buffer, uint32_t offset, uint32_t length);
  // Forgets the readers found so far; the next lookup searches again.
  static void ClearReaders();
  static uint32_t ReaderCount();

 private:
  bool installed_ = false;
  uint8_t transfer_ = 0;
};

class MSX_Mapper_GameReader : public MSX_Mapper {
 public:
  MSX_Mapper_GameReader(MSX* machine, QEN_Array* pages);
  ~MSX_Mapper_GameReader() override;
  void SetSlot(uint8_t primary, uint8_t secondary, uint32_t start_page) override;
  void Write(uint16_t address, uint8_t value) override;
  uint32_t Read(uint16_t address) override;

  MSX_GameReader* device_ = nullptr;
};
