// The board's program-wide state, shared by every board device and by the
// bus, peripheral and driver sources. Only machines/msx/board includes it.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/core/qen_string.h"
#include "machines/msx/board/msx_zki.h"

namespace plat {
class PlatformHardwareIO;
}
class MachineEngineTimer;
class MachineFont;

namespace zki {

// Waits in delay units: a pin read costs 70, a pin write 36.
enum WaitIndex : int32_t {
  kPoke,
  kPeek,
  kInp,
  kOutp,
  kReset,
  kIntack,
  kM1,
  kA1,
  kA2,
  kA3,
  kB,
  kC,
  kD,
  kIpe,
  kOpe,
  kSync,
  kCachePeek,
  kWaitCount
};
constexpr int32_t kReadCost = 70, kWriteCost = 36;
// POKE_WAIT and OUTP_WAIT are kept lowered by this much.
constexpr int32_t kWriteWaitBias = 75;

struct Wait {
  int32_t value = 0;
  int32_t long_count = 0, short_count = 0;
};

struct JoyPort {
  uint8_t last_written = 0;
  uint8_t direction = 0x3F, output = 0;
  uint8_t last_read = 0xFF;
  uint32_t last_read_time = 0;
};

constexpr uint32_t kCartridges = 4;
constexpr uint32_t kAddresses = 65536;

struct Board {
  Board();

  int32_t open_count = 0;
  plat::PlatformHardwareIO* io = nullptr;
  // Live board devices, in the order they were made.
  std::vector<MSX_ZKI*> devices;

  bool i2c_ready = false;
  bool power = false;
  bool m1_pending = false;
  bool cache = false;
  bool debug = false;
  bool poke_ever = false;
  int32_t cache_strategy = 0;
  QEN_String port_list, cache_exception_list;

  Wait waits[kWaitCount];
  uint32_t bus_masks[16] = {};
  uint32_t clock_masks[2] = {};
  std::vector<uint32_t> set_table, clear_table;
  uint32_t clock_phase = 0;

  int64_t account = 0;
  int64_t carry = 0;
  uint32_t leftover_ticks = 0;

  int32_t slot_primary[kCartridges] = {-1, -1, -1, -1};
  int32_t slot_secondary[kCartridges] = {-1, -1, -1, -1};
  uint32_t selection[4] = {};
  std::vector<uint16_t> read_words, write_words;

  std::vector<uint8_t> cache_data;        // kCartridges x kAddresses
  std::vector<uint32_t> cache_stamps;     // kCartridges x kAddresses
  uint32_t counters[kCartridges][8] = {};
  int32_t last_bank[kCartridges][8] = {};
  std::vector<uint8_t> cacheable;
  int32_t last_ffff = 0;

  bool ports[256] = {};

  // Peripherals.
  uint32_t led_word = 0;
  uint8_t power_byte = 0;
  bool caps_led_flag = false;
  JoyPort joy[2];
  uint32_t read_interval = 30000, current_interval = 30000;
  int32_t ioext_shadow[4] = {-1, -1, -1, -1};
  std::vector<std::unique_ptr<MSX_ZKI_CaptureDriver>> drivers;
  MachineFont* font = nullptr;
  bool font_failed = false;
  MachineEngineTimer* timer = nullptr;
  char temperature[6] = {}, frequency[6] = {};
  uint32_t readings_time = 0;
  bool readings_taken = false;
  uint32_t pending_ints[2] = {};
};

Board& GetBoard();

// --- Bus (msx_zki_bus.cpp)
void SplitWait(int32_t index, int32_t value);
void Delay(int32_t index);
void SetupPins();
void ReleasePins();
void ClearClocks();
void WriteCycle(uint16_t control, uint16_t address, uint8_t data, int32_t wait);
uint8_t ReadCycle(uint16_t control, uint16_t address, int32_t wait);
uint8_t MemoryRead(uint16_t address, uint16_t control);
void InterruptAckCycle();
void ResetCycle();
void IdleCycle();
void FillPageWords(uint32_t page, uint32_t selection);
void ClearCache();
void GrowAllCounters();
void GrowCartridgeCounters(uint32_t cartridge);
// Whether a write at the address, with the cache on, is to reach the board.
bool CacheWrite(uint16_t address, uint8_t value);
// Flags items of a hexadecimal list ("A0-A2,98") in the table of size
// limit + 1; at most max_items items; returns the values flagged, in order.
std::vector<uint32_t> ParseHexList(const QEN_String& text, uint32_t max_items, uint32_t limit);

// --- Peripherals (msx_zki_peripherals.cpp)
void WriteReg(int32_t channel, int32_t reg, uint8_t value);
uint8_t ReadReg(int32_t channel, int32_t reg);
void PowerOn();
void PowerOff();

}  // namespace zki

namespace zki {
// --- Capture drivers (msx_zki_drivers.cpp): the driver class of a name
// (any case), or null for names no class answers.
std::unique_ptr<MSX_ZKI_CaptureDriver> NewDriver(const QEN_String& name, MSX_ZKI* board);
}  // namespace zki
