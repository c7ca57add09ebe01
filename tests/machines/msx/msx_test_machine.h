// An MSX for the slot, mapper and PPI tests: the real CPU device with "MEM"
// and "PPI" on their ports, every page of every slot filled with the blank
// ROM mapper as a build does, and helpers that assemble Z80 code with pasmo,
// make cartridge images with a known byte per 8 KB page and run code.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "events/event_manager.h"
#include "foundation/containers/buffer.h"
#include "foundation/containers/qen_array.h"
#include "machines/framework/z80/msx_cpu.h"
#include "machines/framework/zk_rom_pages.h"
#include "machines/msx/devices/msx_ppi.h"
#include "machines/msx/memory/msx_mapper.h"
#include "machines/msx/memory/msx_memory.h"
#include "machines/msx/msx.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_list_helpers.h"
#include "tests/machines/framework/framework_test_machine.h"
#include "tests/machines/framework/z80_assemble.h"
#include "tests/support/test_support.h"

namespace msxtest {

// Assembles the source with pasmo into a flat binary.
inline std::vector<uint8_t> Assemble(const std::string& source) { return fwtest::AssembleZ80(source); }

// An image of n 8 KB pages; every byte of page i is 0x10 + i, except where
// the caller writes code or headers.
inline std::vector<uint8_t> PatternImage(uint32_t pages) {
  std::vector<uint8_t> image(size_t(pages) * 8192);
  for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(0x10 + i / 8192);
  return image;
}

inline uint8_t PatternByte(uint32_t page) { return uint8_t(0x10 + page); }

// A ROM image as a file, for builds that read from the ROM path.
inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A device's ports as upper-case hex, comma-separated, in registration order.
inline std::string PortList(const ZK_Device_Interface* device) {
  std::string text;
  for (uint16_t port : device->ports_) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%s%02X", text.empty() ? "" : ",", port);
    text += hex;
  }
  return text;
}

using fwtest::Action;
using fwtest::EventRecorder;

class TestMSX : public MSX {
 public:
  // MEM and PPI on their ports, the blank filler everywhere, slot 3 expanded.
  explicit TestMSX(int32_t model = 2) {
    SetModel(model);
    EXPECT_NE(ZK_AddDevice(this, "MEM", "FC,FD,FE,FF", ""), nullptr);
    EXPECT_NE(ZK_AddDevice(this, "PPI", "", ""), nullptr);
    ZK_Mapper* blank = AddMapper("ROM", 0, 0, 0, "", 0, "");
    for (uint8_t p = 0; p < 4; ++p)
      for (uint8_t s = 0; s < 4; ++s) blank->SetSlot(p, s, 0);
    GetMemory()->SetExpanded(3, true);
    GetMemory()->RefreshAll();
  }

  MSX_CPU& cpu() { return *static_cast<MSX_CPU*>(cpu_); }
  MSX_Memory& memory() { return *GetMemory(); }
  MSX_PPI& ppi() { return *GetPPI(); }

  // A mapper over a copy of the image, placed as a build places it.
  ZK_Mapper* Insert(const char* name, const std::vector<uint8_t>& image, uint8_t slot, uint8_t sub_slot,
                    uint32_t page = 0) {
    Buffer buffer(uint32_t(image.size()));
    if (!image.empty()) std::copy(image.begin(), image.end(), buffer.GetData());
    QEN_Array pages(8, 8);
    ZK_LoadPagesFromBuffer(&buffer, &pages);
    ZK_Mapper* mapper = CreateMapper(name, &pages);
    ZK_FreePages(&pages);
    if (!mapper) return nullptr;
    mapper->SetName(name);
    mappers_.push_back(mapper);
    mapper->SetSlot(slot, sub_slot, page);
    GetMemory()->RefreshAll();
    return mapper;
  }

  // Memory as the CPU's instructions see it (direct pages, else the slot system).
  uint8_t Peek(uint16_t address) { return cpu().GetCore().ReadMemory(address); }
  void Poke(uint16_t address, uint8_t value) { cpu().GetCore().WriteMemory(address, value); }

  // Selects the slot of every 16 KB page (primary in bits 2q+1..2q) as OUT A8 does.
  void SelectSlots(uint8_t primary, uint8_t secondary_of_3 = 0) {
    cpu().Out(0xAB, 0x82);
    cpu().Out(0xA8, primary);
    if (GetMemory()->IsExpanded(primary >> 6)) Poke(0xFFFF, secondary_of_3);
  }

  // Runs code placed at the address until it executes HALT (at most the limit of instructions).
  void RunUntilHalt(uint16_t start, int32_t limit = 100000) {
    cpu().GetCore().regs.pc = start;
    for (int32_t i = 0; i < limit && !cpu().GetCore().regs.halted; i += 100) cpu().Run(100);
  }

  void Watch(int32_t event, EventRecorder* recorder) { AddEvent(event, &EventRecorder::Callback, recorder); }
  void Fire(int32_t event, const char* arguments) { GetEvents()->Fire(event, arguments, false, 1); }
};

}  // namespace msxtest
