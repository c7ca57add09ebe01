// The board's cartridge bus: waits, the pin words of each bus cycle, the
// per-address control words and the read cache with its bank strategies.
#include <algorithm>
#include <string>

#include "foundation/core/log.h"
#include "machines/msx/board/msx_zki_state.h"
#include "platform/hardware_io.h"

namespace zki {

namespace {

constexpr int32_t kBusPins[16] = {19, 23, 32, 33, 8, 10, 36, 11, 38, 40, 15, 16, 18, 22, 37, 13};
constexpr int32_t kInputPins[8] = {27, 28, 7, 29, 31, 26, 24, 21};
constexpr int32_t kClockPins[2] = {35, 12};

// Control words per 16 KB page and selection (none, cartridge 1-4).
constexpr uint16_t kReadWords[4][5] = {
    {0xFFFF, 0xF77E, 0xEF7E, 0xDF7E, 0xBF7E},
    {0xFFFF, 0xF76A, 0xEF6A, 0xDF6A, 0xBF6A},
    {0xFFFF, 0xF766, 0xEF66, 0xDF66, 0xBF66},
    {0xFFFF, 0xF77E, 0xEF7E, 0xDF7E, 0xBF7E},
};
constexpr uint16_t kWriteWords[4][5] = {
    {0xFFFF, 0xF7DE, 0xEFDE, 0xDFDE, 0xBFDE},
    {0xFFFF, 0xF7CA, 0xEFCA, 0xDFCA, 0xBFCA},
    {0xFFFF, 0xF7C6, 0xEFC6, 0xDFC6, 0xBFC6},
    {0xFFFF, 0xF7DE, 0xEFDE, 0xDFDE, 0xBFDE},
};
constexpr uint16_t kInterruptAckWord = 0xFD3F, kResetWord = 0xFEFF, kIdleWord = 0xFFFF;
constexpr uint16_t kFetchMask = 0xFDFF;

plat::PlatformHardwareIO& Io() { return *GetBoard().io; }

void Drive(uint16_t word) {
  Board& b = GetBoard();
  Io().SetPinMask(b.set_table[word]);
  Io().ClearPinMask(b.clear_table[word]);
}

void ClockStep() {
  Board& b = GetBoard();
  switch (b.clock_phase) {
    case 0: Io().SetPinMask(b.clock_masks[0]); break;
    case 1: Io().SetPinMask(b.clock_masks[1]); break;
    case 2: Io().ClearPinMask(b.clock_masks[0]); break;
    default: Io().ClearPinMask(b.clock_masks[1]); break;
  }
  b.clock_phase = (b.clock_phase + 1) & 3;
}

int64_t W(int32_t index) { return GetBoard().waits[index].value; }

// Level bits 0-1 and 4-9 carry the data byte.
uint8_t ByteOfLevels(uint32_t levels) { return uint8_t((levels & 3) | ((levels >> 2) & 0xFC)); }

// The bank page a write switches under a strategy, or -1 when the address
// is outside the strategy's range. Strategy 4 switches two pages at once.
int32_t StrategyPage(int32_t strategy, uint16_t address, bool* pair) {
  *pair = false;
  switch (strategy) {
    case 1: return address >> 13;
    case 2:
      if (address >= 0x5000 && ((address - 0x1000) & 0x1800) == 0) return address >> 13;
      return -1;
    case 3:
      if (address >= 0x6000 && address <= 0x7FFF) return ((address >> 11) & 3) + 2;
      return -1;
    case 4:
      if (address >= 0x6000 && address <= 0x77FF && (address & 0x0800) == 0) {
        *pair = true;
        return (address & 0x1000) ? 4 : 2;
      }
      return -1;
    case 5:
      if (address >= 0x6000 && address <= 0x6FFF) {
        *pair = true;
        return 2;
      }
      return -1;
    default: return -1;
  }
}

}  // namespace

Board::Board() {
  const int32_t defaults[kWaitCount] = {430 - kWriteWaitBias, 210, 250, 430 - kWriteWaitBias, 9000, 0, 0, 40, 40, 40,
                                        40, 40, 0, 0, 0, 0, 0};
  for (int32_t i = 0; i < kWaitCount; ++i) waits[i].value = defaults[i];
  for (auto& banks : last_bank) std::fill(std::begin(banks), std::end(banks), -1);
}

Board& GetBoard() {
  static Board board;
  return board;
}

void SplitWait(int32_t index, int32_t value) {
  Wait& w = GetBoard().waits[index];
  value = std::max(value, 0);
  if ((value % kReadCost) % kWriteCost < value % kWriteCost) {
    w.long_count = value / kReadCost;
    w.short_count = (value % kReadCost) / kWriteCost;
  } else {
    w.long_count = 0;
    w.short_count = value / kWriteCost;
  }
  w.value = w.long_count * kReadCost + w.short_count * kWriteCost;
}

void Delay(int32_t index) {
  const Wait& w = GetBoard().waits[index];
  for (int32_t i = 0; i < w.long_count; ++i) Io().ReadPinMask();
  for (int32_t i = 0; i < w.short_count; ++i) Io().ClearPinMask(0);
}

void SetupPins() {
  Board& b = GetBoard();
  plat::PlatformHardwareIO& io = Io();
  for (int32_t pin : kBusPins) io.SetPinMode(pin, 1);
  for (int32_t pin : kClockPins) io.SetPinMode(pin, 1);
  for (int32_t pin : kInputPins) io.SetPinMode(pin, 0);
  for (int32_t k = 0; k < 16; ++k) b.bus_masks[k] = io.BuildPinMask(&kBusPins[k], 1);
  for (int32_t k = 0; k < 2; ++k) b.clock_masks[k] = io.BuildPinMask(&kClockPins[k], 1);
  io.ClearPinMask(b.clock_masks[0] | b.clock_masks[1]);
  b.clock_phase = 0;
  // Each word's masks are the OR of its two bytes' masks.
  uint32_t low_set[256], low_clear[256], high_set[256], high_clear[256];
  for (uint32_t v = 0; v < 256; ++v) {
    low_set[v] = low_clear[v] = high_set[v] = high_clear[v] = 0;
    for (uint32_t k = 0; k < 8; ++k) {
      ((v >> k) & 1 ? low_set[v] : low_clear[v]) |= b.bus_masks[k];
      ((v >> k) & 1 ? high_set[v] : high_clear[v]) |= b.bus_masks[8 + k];
    }
  }
  b.set_table.resize(kAddresses);
  b.clear_table.resize(kAddresses);
  for (uint32_t w = 0; w < kAddresses; ++w) {
    b.set_table[w] = low_set[w & 0xFF] | high_set[w >> 8];
    b.clear_table[w] = low_clear[w & 0xFF] | high_clear[w >> 8];
  }
  b.read_words.assign(kAddresses, kIdleWord);
  b.write_words.assign(kAddresses, kIdleWord);
  b.cache_data.assign(kCartridges * kAddresses, 0xFF);
  b.cache_stamps.assign(kCartridges * kAddresses, 0);
  b.cacheable.assign(kAddresses, 1);
}

void ReleasePins() {
  Board& b = GetBoard();
  for (auto* table : {&b.set_table, &b.clear_table}) std::vector<uint32_t>().swap(*table);
  for (auto* table : {&b.read_words, &b.write_words}) std::vector<uint16_t>().swap(*table);
  std::vector<uint8_t>().swap(b.cache_data);
  std::vector<uint32_t>().swap(b.cache_stamps);
  std::vector<uint8_t>().swap(b.cacheable);
}

void ClearClocks() {
  Board& b = GetBoard();
  Io().ClearPinMask(b.clock_masks[0] | b.clock_masks[1]);
  b.clock_phase = 0;
}

void WriteCycle(uint16_t control, uint16_t address, uint8_t data, int32_t wait) {
  Drive(control);
  Delay(kA1);
  ClockStep();
  Delay(kB);
  Drive(address);
  Delay(kA2);
  ClockStep();
  Delay(kB);
  Drive(data);
  Delay(kA3);
  ClockStep();
  Delay(wait);
  Drive(control);
  ClockStep();
  Delay(kC);
  GetBoard().account += 373 + W(kA1) + W(kA2) + W(kA3) + 2 * W(kB) + W(kC) + W(wait);
}

uint8_t ReadCycle(uint16_t control, uint16_t address, int32_t wait) {
  Drive(control);
  Delay(kA1);
  ClockStep();
  Delay(kB);
  Drive(address);
  Delay(kA3);
  ClockStep();
  Delay(wait);
  const uint32_t levels = Io().ReadPinMask();
  ClearClocks();
  Delay(kD);
  GetBoard().account += 331 + W(kA1) + W(kA3) + W(kB) + W(kD) + W(wait);
  return ByteOfLevels(levels);
}

uint8_t MemoryRead(uint16_t address, uint16_t control) {
  Board& b = GetBoard();
  if (!b.m1_pending) return ReadCycle(control, address, kPeek);
  b.m1_pending = false;
  const uint8_t value = ReadCycle(control & kFetchMask, address, kPeek);
  Delay(kM1);
  b.account += W(kM1);
  return value;
}

void InterruptAckCycle() {
  Drive(kInterruptAckWord);
  Delay(kA1);
  ClockStep();
  Delay(kB);
  ClockStep();
  Delay(kIntack);
  ClearClocks();
  Delay(kC);
  GetBoard().account += 186 + W(kA1) + W(kB) + W(kC) + W(kIntack);
}

void ResetCycle() {
  Drive(kResetWord);
  Delay(kA1);
  ClockStep();
  Delay(kB);
  ClockStep();
  Delay(kB);
  ClockStep();
  Delay(kReset);
  ClearClocks();
  Delay(kC);
  GetBoard().account += 186 + W(kA1) + W(kB) + W(kC) + W(kReset);
}

void IdleCycle() {
  WriteCycle(kIdleWord, 0, 0, kB);
  for (int i = 0; i < 2; ++i) {
    Drive(0);
    Delay(kA1);
    ClockStep();
    Delay(kB);
  }
  Drive(0);
  Delay(kA1);
}

void FillPageWords(uint32_t page, uint32_t selection) {
  Board& b = GetBoard();
  if (b.read_words.empty()) return;
  const uint32_t first = page * 0x4000;
  std::fill_n(b.read_words.begin() + first, 0x4000, kReadWords[page][selection]);
  std::fill_n(b.write_words.begin() + first, 0x4000, kWriteWords[page][selection]);
}

void ClearCache() {
  Board& b = GetBoard();
  std::fill(b.cache_data.begin(), b.cache_data.end(), 0xFF);
  // Stamps 0 against counters 1: nothing cached is valid until read again.
  std::fill(b.cache_stamps.begin(), b.cache_stamps.end(), 0);
  for (auto& counters : b.counters) std::fill(std::begin(counters), std::end(counters), 1u);
  // No bank value is known, so the first bank write always reaches the board.
  for (auto& banks : b.last_bank) std::fill(std::begin(banks), std::end(banks), -1);
}

void GrowCartridgeCounters(uint32_t cartridge) {
  for (uint32_t& counter : GetBoard().counters[cartridge]) ++counter;
}

void GrowAllCounters() {
  for (uint32_t c = 0; c < kCartridges; ++c) GrowCartridgeCounters(c);
}

bool CacheWrite(uint16_t address, uint8_t value) {
  Board& b = GetBoard();
  if (address == 0xFFFF) {
    if (value != b.last_ffff) {
      b.last_ffff = value;
      GrowAllCounters();
    }
    return true;
  }
  const uint32_t selection = b.selection[address >> 14];
  if (selection == 0) return true;
  const uint32_t c = selection - 1;
  if (b.cache_strategy == 0) {
    GrowCartridgeCounters(c);
    return true;
  }
  bool pair = false;
  const int32_t page = StrategyPage(b.cache_strategy, address, &pair);
  if (page < 0) return true;
  if (b.last_bank[c][page] == value) return false;
  b.last_bank[c][page] = value;
  ++b.counters[c][page];
  if (pair) ++b.counters[c][page + 1];
  return true;
}

std::vector<uint32_t> ParseHexList(const QEN_String& text, uint32_t max_items, uint32_t limit) {
  std::vector<uint32_t> values;
  const std::string list(text.CStr() ? text.CStr() : "");
  size_t start = 0;
  uint32_t items = 0;
  auto clamp = [limit](const std::string& hex) {
    return uint32_t(std::min<uint64_t>(QEN_String(hex.c_str()).ParseHex(), limit));
  };
  while (start <= list.size() && items < max_items) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    const std::string item = list.substr(start, end - start);
    start = end + 1;
    if (item.empty()) continue;
    ++items;
    const size_t dash = item.find('-');
    const uint32_t first = clamp(item.substr(0, dash));
    const uint32_t last = dash == std::string::npos ? first : clamp(item.substr(dash + 1));
    for (uint32_t v = first; v <= last; ++v) values.push_back(v);
  }
  return values;
}

}  // namespace zki
