// The board's peripheral side: the four I2C port expanders (joystick ports,
// LEDs, buttons and cartridge power, general lines), the capture driver
// list, the caps-lock LED and the debug overlay.
#include <algorithm>
#include <cstdio>
#include <string>

#include "foundation/core/log.h"
#include "machines/framework/machine_host.h"
#include "machines/framework/zk_cpu.h"
#include "machines/framework/zk_machine.h"
#include "machines/msx/board/msx_zki.h"
#include "machines/msx/board/msx_zki_state.h"
#include "platform/hardware_io.h"
#include "script/runtime/qen_script_list.h"

using zki::Board;
using zki::GetBoard;

namespace {

constexpr uint8_t kPowerLine = 0x10;
constexpr uint32_t kJoyReadInterval = 30000;
constexpr uint32_t kCapsLed = 5, kPowerLed = 6;
constexpr uint32_t kCharCapital = 18;
constexpr uint32_t kReadingPeriodMs = 1000;
constexpr uint32_t kOverlayFlags = 0x08000100;
constexpr uint32_t kWhite = 0xFFFFFFFF, kYellow = 0xFFFFFF00;

struct RegisterWrite {
  int32_t reg;
  uint8_t value;
};
constexpr RegisterWrite kJoySetup[] = {{0, 0x3F}, {1, 0x3F}, {10, 0x20}, {13, 0xFF}, {12, 0xFF}};
constexpr RegisterWrite kLedSetup[] = {{10, 0x20}, {0, 0x00}, {1, 0x0F}, {12, 0x00}, {13, 0x0F}};
constexpr RegisterWrite kIoExtSetup[] = {{10, 0x20}, {0, 0xFF}, {1, 0xFF}, {12, 0xFF}, {13, 0xFF}};

// Per joystick port: the PSG port-B bits of pins 6, 7 and 8 and the
// expander's direction and level registers.
struct JoyWiring {
  uint8_t pin6, pin7, pin8;
  int32_t direction, output;
};
constexpr JoyWiring kJoyWiring[2] = {{0, 1, 4, 0, 18}, {2, 3, 5, 1, 19}};

std::string temperature_file = "/sys/class/thermal/thermal_zone0/temp";
std::string frequency_file = "/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_cur_freq";

void Setup(int32_t channel, const RegisterWrite* writes, size_t count) {
  for (size_t i = 0; i < count; ++i) zki::WriteReg(channel, writes[i].reg, writes[i].value);
}

// The first five bytes of a file; the reading stays as it was when the file
// does not open.
void ReadFirstBytes(const std::string& path, char* reading) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return;
  char bytes[5] = {};
  const size_t got = std::fread(bytes, 1, sizeof bytes, file);
  std::fclose(file);
  std::fill(reading, reading + 6, '\0');
  std::copy(bytes, bytes + got, reading);
}

}  // namespace

namespace zki {

void WriteReg(int32_t channel, int32_t reg, uint8_t value) {
  if (Board& b = GetBoard(); b.io) b.io->I2CWriteReg(channel, reg, value);
}

uint8_t ReadReg(int32_t channel, int32_t reg) {
  Board& b = GetBoard();
  return b.io ? b.io->I2CReadReg(channel, reg) : 0xFF;
}

void PowerOn() {
  Board& b = GetBoard();
  b.power_byte = uint8_t(b.power_byte & ~kPowerLine);
  WriteReg(MSX_ZKI::kLedChannel, MSX_ZKI::kLevelB, b.power_byte);
  MSX_ZKI::SetLed(kPowerLed, true);
  ClearClocks();
  Delay(kB);
  b.power = true;
}

void PowerOff() {
  Board& b = GetBoard();
  IdleCycle();
  b.power_byte = uint8_t(b.power_byte | kPowerLine);
  WriteReg(MSX_ZKI::kLedChannel, MSX_ZKI::kLevelB, b.power_byte);
  MSX_ZKI::SetLed(kPowerLed, false);
  b.power = false;
}

}  // namespace zki

// ---- Expanders ----

bool MSX_ZKI::InitI2C() {
  Board& b = GetBoard();
  plat::PlatformHardwareIO& io = *b.io;
  if (b.i2c_ready) {
    for (int32_t channel = 0; channel < 4; ++channel) io.I2CExit(channel);
    b.i2c_ready = false;
  }
  if (!io.I2CInit(kJoyChannel, 0x20)) {
    Log("ZKI WARNING - IC2JoyChannel Failed!");
    return false;
  }
  for (zki::JoyPort& port : b.joy) port.direction = 0x3F;
  Setup(kJoyChannel, kJoySetup, std::size(kJoySetup));
  for (zki::JoyPort& port : b.joy) port.last_written = port.output = 0;
  b.read_interval = b.current_interval = kJoyReadInterval;
  if (!io.I2CInit(kLedChannel, 0x21)) {
    Log("ZKI WARNING - IC2LEDBUTTONChannel Failed!");
    return false;
  }
  Setup(kLedChannel, kLedSetup, std::size(kLedSetup));
  for (int32_t k = 0; k < 2; ++k) {
    if (!io.I2CInit(kIoExtChannel + k, 0x22 + k)) {
      Log("ZKI WARNING - IC2IOExtChannel[%d] Failed!", int(k));
      return false;
    }
    Setup(kIoExtChannel + k, kIoExtSetup, std::size(kIoExtSetup));
  }
  b.power_byte = uint8_t(b.power_byte & 0x7F);
  zki::WriteReg(kLedChannel, kLevelB, b.power_byte);
  b.i2c_ready = true;
  return true;
}

bool MSX_ZKI::IsI2CReady() { return GetBoard().i2c_ready; }

void MSX_ZKI::ResetPeripherals() {
  Board& b = GetBoard();
  if (!b.i2c_ready) return;
  for (zki::JoyPort& port : b.joy) {
    port.last_read = 0xFF;
    port.last_written = 0;
  }
  WriteJoystickPort(0, 0xFF);
  WriteJoystickPort(1, 0xFF);
  b.read_interval = b.current_interval = kJoyReadInterval;
  std::fill(std::begin(b.ioext_shadow), std::end(b.ioext_shadow), -1);
  for (auto& driver : b.drivers) driver->Reset();
}

bool MSX_ZKI::SetLed(uint32_t led, bool on) {
  Board& b = GetBoard();
  const uint32_t bit = 1u << (led % 32);
  const uint32_t word = on ? b.led_word | bit : b.led_word & ~bit;
  if (word == b.led_word) return false;
  b.led_word = word;
  if (led % 32 == kCapsLed && !on) b.caps_led_flag = false;
  zki::WriteReg(kLedChannel, kLevelA, uint8_t(word));
  return true;
}

uint32_t MSX_ZKI::GetLedWord() { return GetBoard().led_word; }

void MSX_ZKI::SetCapsLedFlag(bool on) { GetBoard().caps_led_flag = on; }

void MSX_ZKI::OnCapsChar(QEN_ScriptList* arguments, void*) {
  if (!arguments || uint32_t(arguments->GetInt(0)) != kCharCapital) return;
  Board& b = GetBoard();
  const bool state = b.caps_led_flag;
  SetLed(kCapsLed, state);
  b.caps_led_flag = !state;
}

// ---- Joystick ports ----

uint8_t MSX_ZKI::ReadJoystickPort(uint32_t port) {
  Board& b = GetBoard();
  if (!b.i2c_ready) return 63;
  zki::JoyPort& joy = b.joy[port & 1];
  const uint32_t now = CpuTime();
  if (now - joy.last_read_time < b.current_interval) return joy.last_read;
  joy.last_read = zki::ReadReg(kJoyChannel, kLevelA + int32_t(port & 1)) & 0x3F;
  joy.last_read_time = now;
  b.current_interval = b.read_interval;
  return joy.last_read;
}

void MSX_ZKI::WriteJoystickPort(uint32_t port, uint8_t value) {
  Board& b = GetBoard();
  zki::JoyPort& joy = b.joy[port & 1];
  const JoyWiring& wiring = kJoyWiring[port & 1];
  const uint8_t v = value & 0x3F;
  b.current_interval = 0;
  if (v == joy.last_written) return;
  uint8_t direction = 0x3F;
  if (!((v >> wiring.pin6) & 1)) direction &= uint8_t(~0x10);
  if (!((v >> wiring.pin7) & 1)) direction &= uint8_t(~0x20);
  if (direction != joy.direction) {
    joy.direction = direction;
    zki::WriteReg(kJoyChannel, wiring.direction, direction);
  }
  if ((joy.direction & 0x30) != 0x30) {
    const uint8_t output = uint8_t((((v >> wiring.pin6) & 1) << 4) | (((v >> wiring.pin7) & 1) << 5) |
                                   (((v >> wiring.pin8) & 1) << 6));
    if (output != joy.output) {
      zki::WriteReg(kJoyChannel, wiring.output, output);
      joy.output = output;
    }
  }
  joy.last_written = v;
}

// ---- General lines: bytes 0-3 are channel 2 A, 2 B, 3 A, 3 B ----

uint32_t MSX_ZKI::ReadIOExt() {
  uint32_t word = 0;
  for (int32_t i = 0; i < 4; ++i) word |= uint32_t(zki::ReadReg(kIoExtChannel + i / 2, kLevelA + i % 2)) << (8 * i);
  return word;
}

void MSX_ZKI::WriteIOExt(uint32_t word) {
  Board& b = GetBoard();
  for (int32_t i = 0; i < 4; ++i) {
    const int32_t byte = int32_t((word >> (8 * i)) & 0xFF);
    if (byte == b.ioext_shadow[i]) continue;
    zki::WriteReg(kIoExtChannel + i / 2, kLevelA + i % 2, uint8_t(byte));
    b.ioext_shadow[i] = byte;
  }
}

void MSX_ZKI::SetIOExtDirection(uint32_t word) {
  for (int32_t i = 0; i < 4; ++i) zki::WriteReg(kIoExtChannel + i / 2, kDirA + i % 2, uint8_t(word >> (8 * i)));
}

void MSX_ZKI::SetIOExtPullUp(uint32_t word) {
  for (int32_t i = 0; i < 4; ++i) zki::WriteReg(kIoExtChannel + i / 2, kPullUpA + i % 2, uint8_t(word >> (8 * i)));
}

// ---- Capture drivers ----

MSX_ZKI_CaptureDriver* MSX_ZKI::FindDriver(const QEN_String& name) {
  for (auto& driver : GetBoard().drivers)
    if (driver->GetName().CompareNoCase(name) == 0) return driver.get();
  return nullptr;
}

MSX_ZKI_CaptureDriver* MSX_ZKI::AddDriver(const QEN_String& name) {
  if (MSX_ZKI_CaptureDriver* existing = FindDriver(name)) return existing;
  std::unique_ptr<MSX_ZKI_CaptureDriver> driver = zki::NewDriver(name, this);
  if (!driver) return nullptr;
  Log("ZKI::ADDRIVER %s", name.CStr());
  if (!driver->Init()) return nullptr;
  GetBoard().drivers.push_back(std::move(driver));
  return GetBoard().drivers.back().get();
}

bool MSX_ZKI::RemoveDriver(MSX_ZKI_CaptureDriver* driver) {
  auto& drivers = GetBoard().drivers;
  auto it = std::find_if(drivers.begin(), drivers.end(), [driver](const auto& d) { return d.get() == driver; });
  if (it == drivers.end()) return false;
  drivers.erase(it);
  return true;
}

void MSX_ZKI::UpdateDrivers() {
  // A driver's update may not change the list, but walk by index anyway.
  auto& drivers = GetBoard().drivers;
  for (size_t i = 0; i < drivers.size(); ++i) drivers[i]->Update();
}

void MSX_ZKI::OnDriverTimer(void*) { UpdateDrivers(); }

// ---- Overlay ----

void MSX_ZKI::SetReadingFiles(const char* temperature, const char* frequency) {
  temperature_file = temperature;
  frequency_file = frequency;
}

void MSX_ZKI::UpdateOverlayFont() {
  Board& b = GetBoard();
  MachineHost& host = GetMachineHost();
  if (!b.debug) {
    if (b.font) host.DeleteFont(b.font);
    b.font = nullptr;
    return;
  }
  if (b.font) return;
  b.font = host.NewFont("data/fonts/", "msx", 16);
  // One line per failure, not one per frame: DEBUG set again tries anew.
  if (!b.font && !b.font_failed) Log("ERROR FONT!!");
  b.font_failed = !b.font;
}

void MSX_ZKI::RefreshReadings() {
  Board& b = GetBoard();
  const uint32_t now = GetMachineHost().GetEngineTicks();
  if (b.readings_taken && now - b.readings_time < kReadingPeriodMs) return;
  b.readings_taken = true;
  b.readings_time = now;
  ReadFirstBytes(temperature_file, b.temperature);
  ReadFirstBytes(frequency_file, b.frequency);
}

void MSX_ZKI::DrawOverlay() {
  Board& b = GetBoard();
  if (b.open_count == 0) return;
  UpdateOverlayFont();
  if (!b.font) return;
  RefreshReadings();
  MachineHost& host = GetMachineHost();
  QEN_String line;
  auto print = [&](int32_t y, uint32_t colour) { host.PrintText(b.font, 10, y, line.CStr(), colour, kOverlayFlags); };
  auto wait = [&b](int32_t index) { return int(b.waits[index].value); };
  line = "ZKI DEBUG ENABLED";
  print(10, kWhite);
  line.Format("%s \272C - CPU:%s", b.temperature, b.frequency);
  print(30, kWhite);
  line.Format("WAITINGS: POKE=%d PEEK=%d OUTP=%d INP=%d INT=%d SYNC=%d M1=%d RESET=%d",
              wait(zki::kPoke) + zki::kWriteWaitBias, wait(zki::kPeek), wait(zki::kOutp) + zki::kWriteWaitBias,
              wait(zki::kInp), wait(zki::kIntack), wait(zki::kSync), wait(zki::kM1), wait(zki::kReset));
  print(70, kYellow);
  line.Format("WAITINGS: A1=%d A2=%d A3=%d B=%d C=%d POKE_EVER=%d", wait(zki::kA1), wait(zki::kA2), wait(zki::kA3),
              wait(zki::kB), wait(zki::kC), b.poke_ever ? 1 : 0);
  print(90, kYellow);
  line.Format("PORT_LIST: %s  OPE_WAIT=%d IPE_WAIT=%d", b.port_list.CStr(), wait(zki::kOpe), wait(zki::kIpe));
  print(110, kYellow);
  int32_t y = 130;
  if (b.cache) {
    line.Format("CACHE_PEEK_WAIT=%d", wait(zki::kCachePeek));
    print(130, kYellow);
    line.Format("CACHE_EXCEPTION_LIST: %s", b.cache_exception_list.CStr());
    print(150, kYellow);
    line.Format("CACHE_STRATEGY: %d", int(b.cache_strategy));
    print(170, kYellow);
    y = 190;
  }
  line.Format("VCC:%s", b.power ? "Enabled" : "Disabled");
  print(y, kYellow);
  line.Format("PENDING_INTS:%d - %d", int(b.pending_ints[0]), int(b.pending_ints[1]));
  print(y + 20, kYellow);
}
