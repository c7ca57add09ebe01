// The interface board: real MSX cartridges and peripherals on the host's pin
// header. Each Z80 bus cycle aimed at a board cartridge is driven onto the
// pins as a few 16-bit words; the joystick ports, LEDs, buttons, cartridge
// power and 32 general lines sit behind four I2C port expanders. The board
// is one per program: every device shares its state and counts as an opener.
#pragma once
#include <cstdint>

#include "machines/framework/zk_device.h"
#include "machines/framework/zk_port_device.h"
#include "machines/msx/memory/msx_mapper.h"
#include "machines/msx/memory/msx_memory.h"

class MSX;
class MSX_ZKI;
class QEN_ScriptList;

// A driver that turns a real peripheral on the board into engine input,
// polled from the board's engine timer.
class MSX_ZKI_CaptureDriver {
 public:
  static constexpr uint64_t kTypeMask = (1ull << 45) | (1ull << 24);

  MSX_ZKI_CaptureDriver(const char* name, MSX_ZKI* board)
      : name_(name), board_(board), handle_(HandleRegister(this, kTypeMask)) {}
  virtual ~MSX_ZKI_CaptureDriver() { HandleUnregister(handle_); }
  virtual bool Init() = 0;
  virtual void Spare() {}
  virtual void Update() = 0;
  virtual void Reset() {}

  MSX_ZKI_CaptureDriver(const MSX_ZKI_CaptureDriver&) = delete;
  MSX_ZKI_CaptureDriver& operator=(const MSX_ZKI_CaptureDriver&) = delete;

  const QEN_String& GetName() const { return name_; }
  MSX_ZKI* GetBoard() const { return board_; }
  // A board device going away hands its drivers to one that stays.
  void SetBoard(MSX_ZKI* board) { board_ = board; }
  EngineHandle GetHandle() const { return handle_; }

 protected:
  QEN_String name_;
  MSX_ZKI* board_;

 private:
  EngineHandle handle_;
};

class MSX_ZKI : public MSX_Device_Interface, public MSX_Memory_Interface {
 public:
  enum Property : int32_t {
    kPokeWait = 100000,
    kPeekWait,
    kInpWait,
    kOutpWait,
    kResetWait,
    kIntackWait,
    kM1Wait,
    kA1Wait,
    kA2Wait,
    kA3Wait,
    kBWait,
    kCWait,
    kDWait,
    kIpeWait,
    kOpeWait,
    kSyncWait,
    kCache,
    kDebug,
    kPokeEver,
    kCachePeekWait,
    kPortList,
    kCacheExceptionList,
    kCacheStrategy,
    kMapper,
  };
  static constexpr uint32_t kIrqSource = 0x80000000u;
  // I2C channel handles of the four expanders.
  enum Channel : int32_t { kJoyChannel = 0, kLedChannel = 1, kIoExtChannel = 2 };
  enum Register : int32_t {
    kDirA = 0,
    kDirB = 1,
    kConfig = 10,
    kPullUpA = 12,
    kPullUpB = 13,
    kLevelA = 18,
    kLevelB = 19,
  };
  // Machine event fired for a hardware button.
  static constexpr int32_t kHardButtonEvent = 9;

  // Opens the board when it is the first device (see Init).
  explicit MSX_ZKI(ZK_Machine* machine);
  // The last device closes the board.
  ~MSX_ZKI() override;

  // --- Device
  void WriteIO(uint16_t port, uint8_t value) override;
  uint8_t ReadIO(uint16_t port) override;
  void Reset() override;
  void SetProperty(int32_t id, const QEN_ScriptValue* value) override;
  void GetProperty(int32_t id, QEN_ScriptValue* result) override;
  int32_t GetPropertyId(const QEN_String& name) override;
  // --- Memory: the selected board cartridge.
  void Write(uint16_t address, uint8_t value) override { Poke(address, value); }
  uint32_t Read(uint16_t address) override { return Peek(address); }

  // The steps an MSX factory runs after making the device: the machine's
  // cartridge slots, the slot-change handlers and the hooks.
  void AttachToMSX(MSX* msx);

  // --- Cartridge bus
  bool IsOpener() const { return opener_; }
  void SetCartridgeSlot(uint32_t slot, int32_t primary, int32_t secondary);
  void SetPageSlot(uint32_t page, uint32_t selection, bool switch_power);
  // The board cartridge (1-4) selected for a 16 KB page, 0 for none or past page 3.
  static uint32_t GetPageSlot(uint32_t page);
  bool IsCartridgePlugged(uint32_t slot);
  uint8_t Peek(uint16_t address);
  void Poke(uint16_t address, uint8_t value);
  // Cartridge 0-3 on all four pages, then count bytes from the address on.
  bool ReadBlock(uint32_t cartridge, uint16_t address, uint8_t* buffer, uint32_t count);
  bool WriteBlock(uint32_t cartridge, uint16_t address, const uint8_t* buffer, uint32_t count);
  static bool IsPowerOn();
  static int32_t GetOpenCount();
  // The machine's board device that holds a share of the board; null without one.
  static MSX_ZKI* Find(ZK_Machine* machine);

  // --- Peripherals
  static bool IsI2CReady();
  uint8_t ReadJoystickPort(uint32_t port);
  void WriteJoystickPort(uint32_t port, uint8_t value);
  uint32_t ReadIOExt();
  void WriteIOExt(uint32_t word);
  void SetIOExtDirection(uint32_t word);
  void SetIOExtPullUp(uint32_t word);
  MSX_ZKI_CaptureDriver* AddDriver(const QEN_String& name);
  MSX_ZKI_CaptureDriver* FindDriver(const QEN_String& name);
  // Deletes the driver when it is in the list; false otherwise.
  bool RemoveDriver(MSX_ZKI_CaptureDriver* driver);
  static void UpdateDrivers();
  void DrawOverlay();
  // LED n of the board (n modulo 32); register 18 of the LED expander is
  // written only when the word changes. True when it changed.
  static bool SetLed(uint32_t led, bool on);
  static uint32_t GetLedWord();
  // The state the caps key gives LED 5 next.
  static void SetCapsLedFlag(bool on);

  // Test hooks: where the overlay reads the temperature and CPU frequency;
  // the board's settings back to their defaults while no device has it open.
  static void SetReadingFiles(const char* temperature, const char* frequency);
  static void ForgetSettings();

 private:
  bool Init();
  void Shutdown();
  bool InitI2C();
  void ResetPeripherals();
  void RegisterPorts();
  void UpdateHooks();
  void SetPokeEver(bool on);
  void UpdateOverlayFont();
  void RefreshReadings();
  void WatchSlots(MSX* msx);
  void SelectBySlots();
  uint32_t CpuTime() const;

  static void OnPrimarySlot(QEN_ScriptList* arguments, void* user_data);
  static void OnSecondarySlot(QEN_ScriptList* arguments, void* user_data);
  static void OnMemoryWrite(QEN_ScriptList* arguments, void* user_data);
  static void OnCapsChar(QEN_ScriptList* arguments, void* user_data);
  static void OnFetch(void* user_data);
  static void OnInstruction(void* user_data);
  static void OnInterruptAck(void* user_data);
  static void OnDriverTimer(void* user_data);

  bool opener_ = false;
  bool counted_ = false;
  MSX* msx_ = nullptr;
  uint32_t last_sync_time_ = 0;
};

// Claims every 8 KB page of its slot and sub-slot for the board's cartridge bus.
class MSX_Mapper_ZKI : public MSX_Mapper {
 public:
  MSX_Mapper_ZKI(MSX* machine, QEN_Array* pages);
  ~MSX_Mapper_ZKI() override;
  void SetSlot(uint8_t primary, uint8_t secondary, uint32_t start_page) override;
  void Write(uint16_t address, uint8_t value) override;
  uint32_t Read(uint16_t address) override;

  MSX_ZKI* device_ = nullptr;
};

// Joystick-port devices that hand a machine's port to the board's port.
class MSX_PortDevice_ZKI : public MSX_PortDevice {
 public:
  MSX_PortDevice_ZKI(ZK_Machine* machine, uint8_t port);
  ~MSX_PortDevice_ZKI() override;
  uint8_t Read() override;
  void Write(uint8_t value) override;

 private:
  MSX_ZKI* board_ = nullptr;
};

class ZX_PortDevice_ZKI : public ZX_PortDevice {
 public:
  ZX_PortDevice_ZKI(ZK_Machine* machine, uint8_t port);
  ~ZX_PortDevice_ZKI() override;
  uint8_t Read() override;

 private:
  MSX_ZKI* board_ = nullptr;
};

class CPC_PortDevice_ZKI : public CPC_PortDevice {
 public:
  CPC_PortDevice_ZKI(ZK_Machine* machine, uint8_t port);
  ~CPC_PortDevice_ZKI() override;
  uint8_t Read() override;
  void Write(uint8_t value) override;

 private:
  MSX_ZKI* board_ = nullptr;
};

// Gives the ZX and CPC factories the board's device and port devices.
void MSX_ZKI_LinkMachines();
