// A stand-in for the interface board on the pin header: header pins map to
// bit numbers as on a Raspberry Pi header, every clock-pin change latches the
// 16-bit bus word, a read answers the latched address from per-cartridge
// memory tables, and the I2C side records register writes and answers reads
// from register tables (or from a keyboard matrix on the general lines).
// The host around it gives the board a clock, input and fonts under test
// control.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "events/event_manager.h"
#include "machines/framework/machine_host.h"
#include "machines/msx/board/msx_zki.h"
#include "platform/hardware_io.h"

namespace zkitest {

// Header pin -> bit of the level word.
inline int32_t PinBit(int32_t pin) {
  static const std::map<int32_t, int32_t> kMap = {
      {3, 2},   {5, 3},   {7, 4},   {8, 14},  {10, 15}, {11, 17}, {12, 18}, {13, 27}, {15, 22}, {16, 23},
      {18, 24}, {19, 10}, {21, 9},  {22, 25}, {23, 11}, {24, 8},  {26, 7},  {27, 0},  {28, 1},  {29, 5},
      {31, 6},  {32, 12}, {33, 13}, {35, 19}, {36, 16}, {37, 26}, {38, 20}, {40, 21}};
  auto it = kMap.find(pin);
  return it == kMap.end() ? -1 : it->second;
}

// Bus bit k is on header pin kBusPin[k]; the data byte comes back on the input pins.
constexpr int32_t kBusPin[16] = {19, 23, 32, 33, 8, 10, 36, 11, 38, 40, 15, 16, 18, 22, 37, 13};
constexpr int32_t kDataPin[8] = {27, 28, 7, 29, 31, 26, 24, 21};
constexpr int32_t kClockPin[2] = {35, 12};

struct RegWrite {
  int32_t channel, reg;
  uint8_t value;
  bool operator==(const RegWrite& o) const { return channel == o.channel && reg == o.reg && value == o.value; }
};
inline std::ostream& operator<<(std::ostream& out, const RegWrite& w) {
  return out << "(" << w.channel << "," << w.reg << "," << int(w.value) << ")";
}

class BoardSim : public plat::PlatformHardwareIO {
 public:
  bool gpio_ok = true;
  std::set<int32_t> open_channels_allowed = {0, 1, 2, 3};
  int32_t inits = 0, exits = 0;
  mutable int32_t pin_reads = 0;
  int32_t empty_writes = 0;
  uint32_t levels = 0;
  // Bus words latched at each clock-pin change.
  std::vector<uint16_t> latched;
  // Cartridge memory: [cartridge 1-4][address]; missing bytes read 0xFF.
  std::map<uint32_t, std::map<uint16_t, uint8_t>> cartridges;
  // I/O ports answer from here when the I/O read word is on the bus.
  std::map<uint16_t, uint8_t> io_ports;

  std::vector<std::tuple<int32_t, int32_t>> i2c_inits;
  std::vector<int32_t> i2c_exits;
  std::vector<RegWrite> i2c_writes;
  mutable std::vector<std::pair<int32_t, int32_t>> i2c_reads;
  std::map<std::pair<int32_t, int32_t>, uint8_t> registers;
  // When set, answers I2C reads before the register table does.
  std::function<int32_t(int32_t channel, int32_t reg)> responder;
  std::vector<int32_t> speeds;
  int32_t sleeps = 0;

  bool Init() override {
    ++inits;
    return gpio_ok;
  }
  void Exit() override { ++exits; }
  uint32_t BuildPinMask(const int32_t* pins, int32_t count) const override {
    uint32_t mask = 0;
    for (int32_t i = 0; i < count; ++i)
      if (PinBit(pins[i]) >= 0) mask |= 1u << PinBit(pins[i]);
    return mask;
  }
  void SetPinMode(int32_t, int32_t) override {}
  void SetPinMask(uint32_t mask) override {
    levels |= mask;
    Latch(mask);
  }
  void ClearPinMask(uint32_t mask) override {
    if (mask == 0) ++empty_writes;
    levels &= ~mask;
    Latch(mask);
  }
  uint32_t ReadPinMask() const override {
    ++pin_reads;
    if (latched.size() < 2) return 0;
    const uint16_t control = latched[latched.size() - 2], address = latched.back();
    uint8_t byte = 0xFF;
    if (control == 0xFF3F) {
      auto it = io_ports.find(address);
      byte = it == io_ports.end() ? 0xFF : it->second;
    } else {
      for (uint32_t c = 1; c <= 4; ++c)
        if (!(control & (1u << (10 + c)))) byte = ByteAt(c, address);
    }
    uint32_t out = 0;
    for (int k = 0; k < 8; ++k)
      if ((byte >> k) & 1) out |= 1u << PinBit(kDataPin[k]);
    return out;
  }
  bool I2CInit(int32_t channel, int32_t address) override {
    i2c_inits.emplace_back(channel, address);
    return open_channels_allowed.count(channel) != 0;
  }
  void I2CExit(int32_t channel) override { i2c_exits.push_back(channel); }
  uint8_t I2CReadReg(int32_t channel, int32_t reg) const override {
    i2c_reads.emplace_back(channel, reg);
    if (responder) {
      const int32_t answer = responder(channel, reg);
      if (answer >= 0) return uint8_t(answer);
    }
    auto it = registers.find({channel, reg});
    return it == registers.end() ? 0xFF : it->second;
  }
  void I2CWriteReg(int32_t channel, int32_t reg, uint8_t value) override {
    i2c_writes.push_back({channel, reg, value});
    last_written_[{channel, reg}] = value;
  }
  void SetI2CClock(int32_t hz) override {
    speeds.push_back(hz);
    PlatformHardwareIO::SetI2CClock(hz);
  }
  void Sleep(uint32_t) const override { ++const_cast<BoardSim*>(this)->sleeps; }

  // The last value written to a register, -1 when none was.
  int32_t LastWritten(int32_t channel, int32_t reg) const {
    auto it = last_written_.find({channel, reg});
    return it == last_written_.end() ? -1 : it->second;
  }
  std::vector<RegWrite> WritesTo(int32_t channel, int32_t reg) const {
    std::vector<RegWrite> out;
    for (const RegWrite& w : i2c_writes)
      if (w.channel == channel && w.reg == reg) out.push_back(w);
    return out;
  }
  void ForgetTraffic() {
    latched.clear();
    i2c_writes.clear();
    i2c_reads.clear();
    pin_reads = 0;
    empty_writes = 0;
  }

 private:
  uint8_t ByteAt(uint32_t cartridge, uint16_t address) const {
    auto c = cartridges.find(cartridge);
    if (c == cartridges.end()) return 0xFF;
    auto b = c->second.find(address);
    return b == c->second.end() ? 0xFF : b->second;
  }
  void Latch(uint32_t mask) {
    const uint32_t clocks = (1u << PinBit(kClockPin[0])) | (1u << PinBit(kClockPin[1]));
    if (!(mask & clocks)) return;
    uint16_t word = 0;
    for (int k = 0; k < 16; ++k)
      if (levels & (1u << PinBit(kBusPin[k]))) word |= uint16_t(1u << k);
    latched.push_back(word);
  }

  std::map<std::pair<int32_t, int32_t>, uint8_t> last_written_;
};

// The shell's services under the test's control, installed for its lifetime.
class BoardHost : public HeadlessMachineHost {
 public:
  explicit BoardHost(plat::PlatformHardwareIO* io) : io_(io) {
    input.Init(16);
    SetMachineHost(this);
  }
  ~BoardHost() override { SetMachineHost(nullptr); }

  struct Printed {
    int32_t x, y;
    std::string text;
    uint32_t colour, flags;
  };

  uint32_t ticks = 0;
  EventManager input;
  std::set<int> held_keys;
  std::vector<int> presses, releases;
  std::string typed;
  bool active = true;
  int32_t mouse_x = 100, mouse_y = 100;
  bool buttons[2] = {};
  int32_t width = 320, height = 200;
  std::vector<std::string> font_requests;
  bool font_available = true;
  std::vector<Printed> printed;
  int32_t fonts_deleted = 0;
  HeadlessMachineHost::Timer* timer = nullptr;
  int32_t timers_deleted = 0;

  uint32_t GetEngineTicks() override { return ticks; }
  plat::PlatformHardwareIO& GetHardwareIO() override { return *io_; }
  EventManager* GetInputEvents() override { return &input; }
  bool IsWindowActive() override { return active; }
  void GetRenderSize(int32_t* w, int32_t* h) override {
    *w = width;
    *h = height;
  }
  void GetMousePos(int32_t* x, int32_t* y) override {
    *x = mouse_x;
    *y = mouse_y;
  }
  void SetMousePos(int32_t x, int32_t y, bool) override {
    mouse_x = x;
    mouse_y = y;
  }
  void SetMouseButton(int button, bool held) override { buttons[button] = held; }
  bool IsKeyDown(int key) override { return held_keys.count(key) != 0; }
  void PressKey(int key, bool) override {
    presses.push_back(key);
    held_keys.insert(key);
  }
  void ReleaseKey(int key, bool) override { held_keys.erase(key); }
  void QueueChar(uint32_t character) override { typed += char(character); }
  MachineFont* NewFont(const char* folder, const char* name, int32_t size) override {
    font_requests.push_back(std::string(folder) + name + ":" + std::to_string(size));
    return font_available ? new MachineFont() : nullptr;
  }
  void PrintText(MachineFont*, int32_t x, int32_t y, const char* text, uint32_t colour, uint32_t flags) override {
    printed.push_back({x, y, text, colour, flags});
  }
  void DeleteFont(MachineFont* font) override {
    ++fonts_deleted;
    delete font;
  }
  MachineEngineTimer* NewTimer(const char* name, MachineTimerCallback callback, void* user_data, uint32_t period,
                               bool high_resolution) override {
    timer_name = name;
    timer = static_cast<Timer*>(HeadlessMachineHost::NewTimer(name, callback, user_data, period, high_resolution));
    return timer;
  }
  void DeleteTimer(MachineEngineTimer* t) override {
    if (t == timer) timer = nullptr;
    ++timers_deleted;
    HeadlessMachineHost::DeleteTimer(t);
  }
  // The board's driver timer firing at the given engine time.
  void FireTimerAt(uint32_t t) {
    ticks = t;
    ASSERT_NE(timer, nullptr);
    ASSERT_TRUE(timer->started);
    timer->callback(timer->user_data);
  }
  std::string timer_name;

 private:
  plat::PlatformHardwareIO* io_;
};

}  // namespace zkitest
