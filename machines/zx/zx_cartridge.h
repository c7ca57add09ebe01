// The cartridge interface: a 16 KB ROM slot over 0000-3FFF and two joystick
// ports that it reads onto the number keys when the ULA scans their rows.
#pragma once
#include <cstdint>

#include "machines/framework/zk_mapper.h"

class ZX;

// Writes vanish and reads answer 0xFF unless a subclass maps pages; a dying
// mapper leaves the CPU first.
class ZX_Mapper : public ZK_Mapper {
 public:
  ZX_Mapper(ZX* machine, QEN_Array* pages);
  ~ZX_Mapper() override;
};

// Maps its first two 8 KB pages over 0000-3FFF for reading.
class ZX_Mapper_16K : public ZX_Mapper {
 public:
  using ZX_Mapper::ZX_Mapper;
  void Reset() override;
};

class ZX_CartridgeInterface {
 public:
  explicit ZX_CartridgeInterface(ZX* machine) : zx_(machine) {}
  ~ZX_CartridgeInterface() { delete cartridge_; }
  ZX_CartridgeInterface(const ZX_CartridgeInterface&) = delete;
  ZX_CartridgeInterface& operator=(const ZX_CartridgeInterface&) = delete;

  ZX_Mapper_16K* GetCartridge() const { return cartridge_; }
  // Takes the cartridge; the previous one is deleted.
  void SetCartridge(ZX_Mapper_16K* cartridge);
  // Presses or releases the keys joystick port n is wired to.
  void PollJoystick(uint32_t port);

 private:
  ZX* zx_;
  ZX_Mapper_16K* cartridge_ = nullptr;
};
