// The ZX Spectrum 128: the Z80 with contended memory, the ULA, an AY, the
// beeper DAC, a tape player, the Interface 1 with one microdrive and a ROM
// cartridge slot with two joysticks. It owns 128 KB of RAM and 32 KB of ROM
// and maps them into the Z80's 64 KB in 8 KB blocks.
#pragma once
#include <cstdint>

#include "foundation/containers/buffer.h"
#include "machines/framework/zk_machine.h"
#include "machines/framework/zk_memory_interface.h"

class ZK_DAC;
class ZX_AY8910;
class ZX_CartridgeInterface;
class ZX_CPU;
class ZX_Interface1;
class ZX_Tape;
class ZX_ULA;

// An 8 KB block of the Z80's space as the CPU's page tables see it: the
// direct pointers, and the same bytes for accesses that take the slow path.
class ZX_BlockMemory : public ZK_Memory_Interface {
 public:
  void Write(uint16_t address, uint8_t value) override;
  uint32_t Read(uint16_t address) override;
};

class ZX : public ZK_Machine {
 public:
  static constexpr uint32_t kJoystickPorts = 2;
  static constexpr uint32_t kRamSize = 0x20000;
  static constexpr uint32_t kRomSize = 0x8000;
  static constexpr uint32_t kBankSize = 0x4000;
  static constexpr uint32_t kBlockSize = 0x2000;
  static constexpr uint32_t kLineTicks128 = 1368;
  // The 128's Z80 runs at 3.5469 MHz; six master ticks make one T-state.
  static constexpr uint32_t kCpuClock128 = 3546900;
  static constexpr uint32_t kMasterClock128 = 6 * kCpuClock128;

  ZX();
  ~ZX() override;

  void Draw() override { ZK_Machine::Draw(); }
  void Reset() override;
  void DoAction(uint32_t action, QEN_ScriptList* arguments, QEN_ScriptValue* result) override {
    ZK_Machine::DoAction(action, arguments, result);
  }
  void PressKey(int32_t key) override;
  void ReleaseKey(int32_t key) override;
  void DestroyDevices() override;
  bool CreateMachine(int32_t model) override;
  // The interface board "ZKI" and its joystick-port device "zki".
  ZK_Device_Interface* CreateDevice(const QEN_String& name, int32_t count, const QEN_String* parameters,
                                    QEN_String* default_ports) override;
  ZK_PortDevice* CreatePortDevice(uint8_t port, const QEN_String& name) override;
  ZK_Mapper* InsertCartridge(int32_t slot, Buffer* data, const QEN_String& mapper) override;
  ZK_Mapper* InsertCartridge(int32_t slot, const QEN_String& file, const QEN_String& mapper) override;
  bool LoadTape(const QEN_String& file, int32_t flag) override;
  bool UnloadTape() override;
  bool PlayTape() override;
  bool StopTape() override;
  bool RewindTape() override;
  bool IsTapePlaying() override;
  void SetTapeLevel(uint8_t level) override;
  bool LoadState(const QEN_String& file) override;

  // Restores a .z80 snapshot of version 1, 2 or 3 (48 K or 128 K).
  bool LoadZ80(const QEN_String& file);

  // Block 0-7 of the Z80's space reads these 8 KB (null: the empty page) and
  // writes to those (null: ignored).
  void MapReadBlock(uint32_t block, uint8_t* data);
  void MapWriteBlock(uint32_t block, uint8_t* data);

  uint8_t* GetRam() const { return ram_.GetData(); }
  uint8_t* GetRom() const { return rom_.GetData(); }
  int32_t GetModel() const { return model_; }
  ZX_CPU* GetZXCPU() const;
  ZX_ULA* GetULA() const { return ula_; }
  ZX_Tape* GetTape() const { return tape_; }
  ZK_DAC* GetDAC() const { return dac_; }
  ZX_AY8910* GetPSG() const { return psg_; }
  ZX_Interface1* GetInterface1() const { return interface1_; }
  ZX_CartridgeInterface* GetCartridgeInterface() const { return cartridge_interface_; }

 private:
  ZK_Mapper* UseCartridge(QEN_Array* pages);

  ZX_ULA* ula_ = nullptr;
  ZX_Tape* tape_ = nullptr;
  ZK_DAC* dac_ = nullptr;
  ZX_AY8910* psg_ = nullptr;
  ZX_Interface1* interface1_ = nullptr;
  ZX_CartridgeInterface* cartridge_interface_ = nullptr;
  Buffer ram_;
  Buffer rom_;
  int32_t model_ = 0;
  ZX_BlockMemory blocks_;
};
