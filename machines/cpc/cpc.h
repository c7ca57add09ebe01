// The Amstrad CPC 464: the Z80 at 4 MHz, the gate array, the 6845 CRTC, the
// 8255 PPI with the AY-3-8910 and the keyboard behind it, a tape player and a
// one-bit sound output. It owns 64 KB of RAM and the two 16 KB ROMs; the gate
// array banks the ROMs over the RAM for reading and ends each emulated frame.
#pragma once
#include <cstdint>

#include "foundation/containers/buffer.h"
#include "machines/framework/zk_machine.h"
#include "machines/framework/zk_memory_interface.h"

class CPC_AY8910;
class CPC_CPU;
class CPC_CRT;
class CPC_GateArray;
class CPC_I8255;
class CPC_Tape;
class ZK_DAC;

// An 8 KB block of the Z80's space as the CPU's page tables see it.
class CPC_BlockMemory : public ZK_Memory_Interface {
 public:
  void Write(uint16_t address, uint8_t value) override;
  uint32_t Read(uint16_t address) override;
};

// The ten keyboard lines behind the AY's port A; a 0 bit is a pressed key.
class CPC_Keyboard {
 public:
  struct Key {
    uint8_t row = 0;
    uint8_t mask = 0;
  };
  explicit CPC_Keyboard(ZK_Machine* machine);

  void Reset();
  void Press(int32_t code);
  void Release(int32_t code);
  void SelectRow(uint8_t row) { selected_row_ = row & 15; }
  uint8_t GetSelectedRow() const { return selected_row_; }
  uint8_t GetRow(uint32_t row) const { return rows_[row & 15]; }
  // The selected line as the AY's port A sees it; row 9's joystick bits come from port device 0.
  uint8_t ReadRow() const;
  const Key& GetKey(uint32_t code) const { return key_map_[code & 0xFF]; }

 private:
  ZK_Machine* machine_;
  uint8_t rows_[16] = {};
  Key key_map_[256] = {};
  uint8_t selected_row_ = 0;
};

class CPC : public ZK_Machine {
 public:
  static constexpr uint32_t kJoystickPorts = 1;
  static constexpr uint32_t kRamSize = 0x10000;
  static constexpr uint32_t kRomSize = 0x4000;
  static constexpr uint32_t kBlockSize = 0x2000;
  static constexpr uint32_t kMasterClock = 24000000;
  static constexpr uint32_t kCpuClock = 4000000;

  CPC();
  ~CPC() override;

  void Draw() override { ZK_Machine::Draw(); }
  void Reset() override;
  void DoAction(uint32_t action, QEN_ScriptList* arguments, QEN_ScriptValue* result) override {
    ZK_Machine::DoAction(action, arguments, result);
  }
  void PressKey(int32_t key) override;
  void ReleaseKey(int32_t key) override;
  bool CreateMachine(int32_t model) override;
  // The interface board "ZKI" and its joystick-port device "zki".
  ZK_Device_Interface* CreateDevice(const QEN_String& name, int32_t count, const QEN_String* parameters,
                                    QEN_String* default_ports) override;
  ZK_PortDevice* CreatePortDevice(uint8_t port, const QEN_String& name) override;
  bool LoadTape(const QEN_String& file, int32_t flag) override;
  bool UnloadTape() override;
  bool PlayTape() override;
  bool StopTape() override;
  bool RewindTape() override;
  bool IsTapePlaying() override;
  void SetTapeLevel(uint8_t level) override;

  // Block 0-7 of the Z80's space reads these 8 KB (null: unmapped memory).
  void MapReadBlock(uint32_t block, uint8_t* data);
  void MapWriteBlock(uint32_t block, uint8_t* data);
  // Half 0 or 1 of a ROM; null when the file held less than that.
  uint8_t* GetOsRomBlock(uint32_t half) const { return RomBlock(os_rom_, half); }
  uint8_t* GetBasicRomBlock(uint32_t half) const { return RomBlock(basic_rom_, half); }

  uint8_t* GetRam() const { return ram_.GetData(); }
  const Buffer& GetOsRom() const { return os_rom_; }
  const Buffer& GetBasicRom() const { return basic_rom_; }
  int32_t GetModel() const { return model_; }
  CPC_CPU* GetCPCCPU() const;
  CPC_GateArray* GetGateArray() const { return gate_array_; }
  CPC_AY8910* GetPSG() const { return psg_; }
  CPC_I8255* GetPPI() const { return ppi_; }
  CPC_Keyboard* GetKeyboard() const { return keyboard_; }
  CPC_CRT* GetCRTC() const { return crtc_; }
  CPC_Tape* GetTape() const { return tape_; }
  ZK_DAC* GetDAC() const { return dac_; }

 private:
  static void PadRom(Buffer& rom);
  static uint8_t* RomBlock(const Buffer& rom, uint32_t half) {
    return rom.GetSize() >= (half + 1) * kBlockSize ? rom.GetData() + half * kBlockSize : nullptr;
  }

  CPC_GateArray* gate_array_ = nullptr;
  CPC_AY8910* psg_ = nullptr;
  CPC_I8255* ppi_ = nullptr;
  CPC_Keyboard* keyboard_ = nullptr;
  CPC_CRT* crtc_ = nullptr;
  CPC_Tape* tape_ = nullptr;
  ZK_DAC* dac_ = nullptr;
  Buffer ram_;
  Buffer os_rom_;
  Buffer basic_rom_;
  int32_t model_ = 0;
  CPC_BlockMemory blocks_;
};
