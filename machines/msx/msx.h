// The MSX computer: a machine built from named devices and mappers around the
// Z80 CPU device, with a cassette recorder heard through a DAC. It keeps
// references to the devices the rest of the machine reaches directly and
// forwards machine events to the mappers that follow them.
#pragma once
#include <cstdint>
#include <vector>

#include "machines/framework/zk_machine.h"

class Buffer;
class MSX_MachineConfig;
class MSX_Mapper;
class MSX_Memory;
class MSX_PPI;
class MSX_Tape;
class MSX_DiskManager;
class ZK_DAC;

enum MSX_MachineEvent : int32_t {
  MSX_EVENT_MEM_CHANGE_ROM_BANK = 5,
  MSX_EVENT_MEM_CHANGE_RAM_BANK = 6,
  MSX_EVENT_MEM_CHANGE_PSLOT = 7,
  MSX_EVENT_MEM_CHANGE_SSLOT = 8,
  // Unnamed for scripts: every memory write that passes the slot system.
  MSX_EVENT_MEM_WRITE = 10,
  // Unnamed for scripts: the turbo R's DRAM mode on or off.
  MSX_EVENT_DRAM_MODE = 12,
};

class MSX : public ZK_Machine {
 public:
  static constexpr uint32_t kJoystickPorts = 2;

  MSX();
  ~MSX() override;

  void Resume() override;
  // The picture, then the interface board's overlay when there is a board.
  void Draw() override;
  void RemoveDevice(ZK_Device_Interface* device) override;
  void Reset() override;
  void DestroyDevices() override;
  // The factories: devices, mappers and joystick-port devices by name.
  ZK_Device_Interface* CreateDevice(const QEN_String& name, int32_t count, const QEN_String* parameters,
                                    QEN_String* default_ports) override;
  ZK_Mapper* CreateMapper(const QEN_String& name, QEN_Array* pages) override;
  ZK_PortDevice* CreatePortDevice(uint8_t port, const QEN_String& name) override;
  bool CreateMachine(const QEN_String& model) override;
  bool CreateMachine(QEN_ScriptContext* configuration) override;
  bool CreateMachine(int32_t model) override;

  static void FillModelConfig(int32_t model, MSX_MachineConfig* config);
  bool BuildMachine(const MSX_MachineConfig& config);
  // Page n of the RAM mapper's real pages, else null.
  Buffer* GetRamPage(uint32_t n) const;
  // A dying device leaves the references the factory recorded.
  void ForgetDevice(ZK_Device_Interface* device);
  int32_t GetCartridgePrimary(uint32_t slot) const { return slot < 4 ? cartridge_primary_[slot] : -1; }
  int32_t GetCartridgeSecondary(uint32_t slot) const { return slot < 4 ? cartridge_secondary_[slot] : -1; }
  ZK_Device_Interface* GetVideo() const { return video_; }
  void AddEvent(int32_t event, ZK_EventCallback callback, void* user_data) override;
  void RemoveEvent(int32_t event, ZK_EventCallback callback) override;

  // Actions, keyboard and media.
  void DoAction(uint32_t action, QEN_ScriptList* arguments, QEN_ScriptValue* result) override;
  void PressKey(int32_t key) override;
  void ReleaseKey(int32_t key) override;
  // Every insertion resets the machine first; null when no mapper results.
  ZK_Mapper* InsertCartridge(int32_t slot, QEN_Array* pages, const QEN_String& mapper) override;
  ZK_Mapper* InsertCartridge(int32_t slot, Buffer* data, const QEN_String& mapper) override;
  ZK_Mapper* InsertCartridge(int32_t slot, const QEN_String& file, const QEN_String& mapper) override;
  bool InsertDisk(int32_t drive, Buffer* data, bool read_only) override;
  bool InsertDisk(int32_t drive, const QEN_String& file, bool read_only) override;
  bool RemoveDisk(int32_t drive) override;
  bool LoadTape(const QEN_String& file, int32_t flag) override;
  bool UnloadTape() override;
  bool PlayTape() override;
  bool StopTape() override;
  bool RewindTape() override;
  bool IsTapePlaying() override;
  void SetTapeLevel(uint8_t level) override;
  // Mirrored on the interface board's LEDs when there is a board.
  void SetLed(uint32_t led, bool on) override;
  // A dying mapper leaves the RAM and cartridge references.
  void ForgetMapper(ZK_Mapper* mapper);
  ZK_Mapper* GetCartridgeMapper(uint32_t slot) const { return slot < 4 ? cartridge_mappers_[slot] : nullptr; }
  ZK_Device_Interface* GetReader() const { return reader_; }
  ZK_Device_Interface* GetBoard() const { return board_; }

  // Places a mapper as a build does; the one named "RAM" becomes the RAM mapper.
  ZK_Mapper* AddConfiguredMapper(const QEN_String& name, uint8_t slot, uint8_t sub_slot, uint32_t page,
                                 const QEN_String& file_name, uint32_t size_kb, const QEN_String& patch);

  // Mappers that follow machine events 6, 10 and 12 (one native handler per
  // event serves them all, in the order they joined).
  void AddMapperListener(int32_t event, MSX_Mapper* mapper);
  void RemoveMapperListener(int32_t event, MSX_Mapper* mapper);

  MSX_Memory* GetMemory() const { return memory_; }
  MSX_PPI* GetPPI() const { return ppi_; }
  MSX_Tape* GetTape() const { return tape_; }
  ZK_DAC* GetTapeDAC() const { return tape_dac_; }
  MSX_DiskManager* GetDiskManager() const { return disk_manager_; }
  int32_t GetModel() const { return model_; }
  void SetModel(int32_t model) { model_ = model; }
  uint32_t GetRamSize() const { return ram_size_; }
  ZK_Mapper* GetRamMapper() const { return ram_mapper_; }

 protected:
  ZK_Device_Interface* video_ = nullptr;
  MSX_PPI* ppi_ = nullptr;
  ZK_Device_Interface* reader_ = nullptr;
  ZK_Device_Interface* board_ = nullptr;
  int32_t model_ = 0;
  MSX_Memory* memory_ = nullptr;
  ZK_Mapper* cartridge_mappers_[4] = {};
  MSX_Tape* tape_ = nullptr;
  ZK_DAC* tape_dac_ = nullptr;
  MSX_DiskManager* disk_manager_ = nullptr;
  uint32_t ram_size_ = 0;
  ZK_Mapper* ram_mapper_ = nullptr;
  uint8_t ram_primary_slot_ = 0, ram_secondary_slot_ = 0;
  int32_t cartridge_primary_[4] = {-1, -1, -1, -1};
  int32_t cartridge_secondary_[4] = {-1, -1, -1, -1};

 private:
  ZK_Device_Interface* MakeDevice(const QEN_String& name, int32_t count, const QEN_String* parameters,
                                  QEN_String* default_ports);
  template <int32_t Event>
  static void ForwardEvent(QEN_ScriptList* arguments, void* user_data);
  void ClearDeviceReferences();
  void DoVideoAction(uint32_t action, QEN_ScriptList* arguments, QEN_ScriptValue* result);
  void DoBoardAction(uint32_t action, QEN_ScriptList* arguments, QEN_ScriptValue* result);

  struct Listener {
    int32_t event;
    MSX_Mapper* mapper;
  };
  std::vector<Listener> listeners_;
};
