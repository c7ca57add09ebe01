// The MSX slot system: which provider answers each 8 KB page of each primary
// slot and sub-slot, the primary slot register (from the PPI), the four
// sub-slot registers (FFFFh of an expanded slot) and the memory-mapper
// registers on ports FC-FF. It is the CPU's master memory interface, so every
// access without a direct page pointer, and every access to FFFFh, passes here.
#pragma once
#include <cstdint>

#include "machines/framework/zk_device.h"
#include "machines/framework/zk_memory_interface.h"

class MSX;
class MSX_CPU;

// The memory side of MSX devices that are also memory providers.
class MSX_Memory_Interface : public ZK_Memory_Interface {};

class MSX_Memory : public MSX_Device_Interface, public MSX_Memory_Interface {
 public:
  explicit MSX_Memory(MSX* machine);
  ~MSX_Memory() override;

  // Device side: ports FC-FF.
  void WriteIO(uint16_t port, uint8_t value) override;
  uint8_t ReadIO(uint16_t port) override;
  void Reset() override;

  // Memory side.
  void Write(uint16_t address, uint8_t value) override;
  uint32_t Read(uint16_t address) override;

  void WritePrimarySlot(uint8_t value);
  void RefreshPage(uint32_t page);
  void RefreshAll();
  void RemoveInterface(ZK_Memory_Interface* provider);
  // Ignored outside slot 0-3, sub-slot 0-3, page 0-7.
  void SetSlotEntry(uint32_t primary, uint32_t secondary, uint32_t page, ZK_Memory_Interface* provider);
  ZK_Memory_Interface* GetSlotEntry(uint32_t primary, uint32_t secondary, uint32_t page) const;
  void SetExpanded(uint32_t primary, bool expanded);
  bool IsExpanded(uint32_t primary) const { return primary < 4 && expanded_[primary] != 0; }
  // Event 10 has handlers: every write is reported first.
  void SetWatched(bool watched) { watched_ = watched; }
  bool IsWatched() const { return watched_; }

  uint8_t GetPrimaryRegister() const { return primary_register_; }
  uint8_t GetPrimarySlot(uint32_t page16) const { return primary_[page16 & 3]; }
  uint8_t GetSecondarySlot(uint32_t page16) const { return secondary_[page16 & 3]; }
  uint8_t GetSecondaryRegister(uint32_t primary) const { return secondary_register_[primary & 3]; }
  uint8_t GetMapperRegister(uint32_t index) const { return mapper_registers_[index & 3]; }

 private:
  void PlainWrite(uint16_t address, uint8_t value);
  void UpdateSecondarySlots();

  MSX* msx_;
  MSX_CPU* cpu_;
  uint8_t primary_register_ = 255;
  uint8_t primary_[4] = {};
  uint8_t secondary_register_[4] = {};
  uint8_t secondary_[4] = {};
  uint8_t mapper_registers_[4] = {3, 2, 1, 0};
  ZK_Memory_Interface* slots_[4][4][8] = {};
  uint8_t expanded_[4] = {};
  bool watched_ = false;
};
