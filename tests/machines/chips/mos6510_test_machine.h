// A 6510 on a flat 64 KB map whose bus accesses are recorded cycle by cycle,
// for tests that compare traces with the published cycle sequences.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "machines/chips/mos6510_core.h"

namespace m6510test {

class TestMachine {
 public:
  TestMachine() {
    cpu.ownerData = this;
    cpu.readCallback = &ReadBus;
    cpu.writeCallback = &WriteBus;
    cpu.Reset();
  }
  TestMachine(const TestMachine&) = delete;
  TestMachine& operator=(const TestMachine&) = delete;

  void Load(uint16_t at, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) mem[at++] = b;
  }
  void Load(uint16_t at, const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) mem[at++] = b;
  }

  // One cycle; its bus accesses become one trace entry ("-" for none).
  void Cycle() {
    current.clear();
    cpu.RunCycle();
    if (record) trace.push_back(current.empty() ? "-" : current);
  }
  // Runs until the fetch step is current again; returns the cycles taken.
  int Instruction() {
    int n = 0;
    do {
      Cycle();
      ++n;
    } while (cpu.step != &Mos6510Core::FetchStep && n < 100);
    return n;
  }
  // Runs whole instructions until PC reaches stop (or the cycle limit).
  uint64_t RunUntil(uint16_t stop, uint64_t limit = 10'000'000) {
    uint64_t n = 0;
    while (n < limit && !(cpu.PC == stop && cpu.step == &Mos6510Core::FetchStep)) {
      Cycle();
      ++n;
      if (trace.size() > 4096) trace.clear();
    }
    return n;
  }

  std::array<uint8_t, 65536> mem{};
  Mos6510Core cpu;
  std::vector<std::string> trace;
  // Off for long programs: the trace then stays empty.
  bool record = true;

 private:
  static uint8_t ReadBus(void* owner, uint16_t address) {
    auto* m = static_cast<TestMachine*>(owner);
    uint8_t v = m->mem[address];
    m->Note('R', address, v);
    return v;
  }
  static void WriteBus(void* owner, uint16_t address, uint8_t value) {
    auto* m = static_cast<TestMachine*>(owner);
    m->mem[address] = value;
    m->Note('W', address, value);
  }
  void Note(char kind, uint16_t address, uint8_t value) {
    if (!record) return;
    char text[16];
    std::snprintf(text, sizeof text, "%c%04X=%02X", kind, address, value);
    if (!current.empty()) current += ' ';
    current += text;
  }
  std::string current;
};

}  // namespace m6510test
