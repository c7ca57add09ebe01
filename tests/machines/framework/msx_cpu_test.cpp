// The Z80 CPU device: port tables with the catch-all port 0 and narrow
// ports, the memory path over direct pages, mappers and the master
// interface, interrupt lines, registers by index and the simulated CALL.
#include "machines/framework/z80/msx_cpu.h"

#include <gtest/gtest.h>

#include "tests/machines/framework/framework_test_machine.h"
#include "tests/support/test_support.h"

namespace {

using fwtest::ProbeDevice;
using fwtest::TestMachine;

class CpuTest : public ::testing::Test {
 protected:
  void SetUp() override { m.MapRam(); }
  // Runs the program at 0 for the given number of instructions.
  void RunAt0(std::initializer_list<uint8_t> program, int32_t count) {
    m.Load(0, program);
    m.cpu().GetCore().regs.pc = 0;
    m.cpu().Run(count);
  }
  uint8_t A() { return uint8_t(m.cpu().GetReg(Z80CPU_REG_AF_H)); }

  TestMachine m;
};

// ---- Ports ----

TEST_F(CpuTest, UnassignedPortsReadFFUntilADeviceTakesOne) {
  RunAt0({0x3E, 0x00, 0xDB, 0x98, 0xD3, 0x98}, 3);  // LD A,0; IN A,(98h); OUT (98h),A
  EXPECT_EQ(A(), 0xFF);

  ProbeDevice probe(&m, "p");
  m.cpu().SetPortDevice(0x98, &probe);
  RunAt0({0x3E, 0x00, 0xDB, 0x98, 0x47, 0xDB, 0x99}, 4);  // ...; LD B,A; IN A,(99h)
  EXPECT_EQ(m.cpu().GetReg(Z80CPU_REG_BC_H), 0x42u) << "port 98h reaches the device";
  EXPECT_EQ(A(), 0xFF) << "port 99h still has nobody";
  EXPECT_EQ(probe.reads, std::vector<uint16_t>{0x0098});
  m.cpu().RemovePortDevice(0x98);
  EXPECT_EQ(m.cpu().In(0x98), 0xFF);
  EXPECT_EQ(m.cpu().GetPortDevice(0x98), nullptr);
}

TEST_F(CpuTest, DeviceOnPortZeroServesEveryFreePortAndSeesEveryOut) {
  ProbeDevice all(&m, "all"), own(&m, "own");
  all.answer = 0x11;
  m.cpu().SetPortDevice(0, &all);
  m.cpu().SetPortDevice(0x98, &own);

  EXPECT_EQ(m.cpu().In(0x1234), 0x11);
  EXPECT_EQ(m.cpu().In(0x0098), 0x42);
  EXPECT_EQ(all.reads, std::vector<uint16_t>{0x1234}) << "the full 16-bit port";

  m.cpu().Out(0x0598, 7);
  m.cpu().Out(0x0000, 9);
  using Writes = std::vector<std::pair<uint16_t, uint8_t>>;
  EXPECT_EQ(own.writes, (Writes{{0x0598, 7}}));
  EXPECT_EQ(all.writes, (Writes{{0x0598, 7}, {0x0000, 9}, {0x0000, 9}})) << "an OUT to port 0 reaches it twice";
}

TEST_F(CpuTest, NarrowPortsPassOnlyTheLowByte) {
  for (bool narrow : {true, false}) {
    ProbeDevice probe(&m, "p");
    m.cpu().SetPortDevice(0x98, &probe);
    m.cpu().SetNarrowPorts(narrow);
    RunAt0({0x01, 0x98, 0x12, 0xED, 0x78, 0xED, 0x79}, 3);  // LD BC,1298h; IN A,(C); OUT (C),A
    ASSERT_EQ(probe.reads.size(), 1u);
    uint16_t expected = narrow ? 0x98 : 0x1298;
    EXPECT_EQ(probe.reads[0], expected) << narrow;
    ASSERT_EQ(probe.writes.size(), 1u);
    EXPECT_EQ(probe.writes[0].first, expected) << narrow;
    m.cpu().RemovePortDevice(0x98);
  }
}

TEST_F(CpuTest, FindDevicePortsStopsWhenTheListIsFull) {
  ProbeDevice probe(&m, "p");
  for (uint32_t port : {0x10u, 0x20u, 0x30u}) m.cpu().SetPortDevice(port, &probe);
  uint32_t ports[8] = {};
  uint32_t count = 2;
  EXPECT_FALSE(m.cpu().FindDevicePorts(&probe, ports, &count));
  EXPECT_EQ(ports[1], 0x20u);
  count = 8;
  EXPECT_TRUE(m.cpu().FindDevicePorts(&probe, ports, &count));
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(ports[2], 0x30u);
  // A null device finds the free ports.
  count = 8;
  EXPECT_FALSE(m.cpu().FindDevicePorts(nullptr, ports, &count));
  EXPECT_EQ(ports[0], 0u);
  EXPECT_TRUE(m.cpu().HasPortDevice(0x20));
  EXPECT_FALSE(m.cpu().HasPortDevice(0x21));
  EXPECT_FALSE(m.cpu().HasPortDevice(0x120)) << "past the table";
}

// ---- Memory ----

// A provider that exposes some pages directly and answers the rest itself.
class Provider : public ZK_Memory_Interface {
 public:
  void Write(uint16_t address, uint8_t value) override { writes.emplace_back(address, value); }
  uint32_t Read(uint16_t address) override {
    reads.push_back(address);
    return 0x100 | marker;  // only the low byte may count
  }
  uint8_t marker = 0x5A;
  std::vector<uint16_t> reads;
  std::vector<std::pair<uint16_t, uint8_t>> writes;
};

TEST_F(CpuTest, DirectPagesMapperFallbackAndTheLastAddress) {
  Provider provider;
  std::vector<uint8_t> page(8192, 0x33);
  provider.read_pages_[7] = page.data();  // E000-FFFF direct, C000-DFFF through Read
  m.cpu().MapReadPage(3, 6, &provider);
  m.cpu().MapReadPage(3, 7, &provider);
  m.cpu().MapWritePage(3, 7, &provider);

  RunAt0({0x3A, 0x00, 0xE0, 0x47,  // LD A,(E000h); LD B,A
          0x3A, 0x00, 0xC0, 0x4F,  // LD A,(C000h); LD C,A
          0x3A, 0xFF, 0xFF,        // LD A,(FFFFh)
          0x32, 0x10, 0xE0},       // LD (E010h),A
         6);
  EXPECT_EQ(m.cpu().GetReg(Z80CPU_REG_BC_H), 0x33u) << "direct page";
  EXPECT_EQ(m.cpu().GetReg(Z80CPU_REG_BC_L), 0x5Au) << "the mapper answers where no pointer is";
  EXPECT_EQ(A(), 0x5A) << "FFFFh always goes through the callback";
  EXPECT_EQ(provider.reads, (std::vector<uint16_t>{0xC000, 0xFFFF}));
  ASSERT_EQ(provider.writes.size(), 1u) << "no write page: the mapper takes the write";
  EXPECT_EQ(provider.writes[0].first, 0xE010);
  EXPECT_EQ(m.cpu().ReadMem(0xC123), 0x5A);
  EXPECT_EQ(m.cpu().ReadMemDirect(0xE001), 0x33);
}

TEST_F(CpuTest, UnmappedBlocksReadFFAndSwallowWrites) {
  m.cpu().MapReadPage(2, 4, nullptr);
  m.cpu().MapWritePage(2, 4, nullptr);
  RunAt0({0x3E, 0x77, 0x32, 0x00, 0x80, 0x3A, 0x00, 0x80}, 3);  // LD A,77h; LD (8000h),A; LD A,(8000h)
  EXPECT_EQ(A(), 0xFF);
  EXPECT_EQ(m.ram.bytes[0x8000], 0) << "the RAM behind stays untouched";
  EXPECT_EQ(m.cpu().ReadMem(0x9FFF), 0xFF);
}

TEST_F(CpuTest, MasterInterfaceSeesTheFullAddressOfUndirectedAccesses) {
  Provider slots, mapper;
  m.cpu().MapReadPage(1, 2, &mapper);
  m.cpu().SetMasterReadInterface(&slots);
  RunAt0({0x3A, 0x34, 0x52}, 1);  // LD A,(5234h)
  EXPECT_EQ(slots.reads, std::vector<uint16_t>{0x5234});
  EXPECT_TRUE(mapper.reads.empty());
  m.cpu().DetachMapper(&slots);
  RunAt0({0x3A, 0x34, 0x52}, 1);
  EXPECT_EQ(mapper.reads, std::vector<uint16_t>{0x5234}) << "back to the block's mapper";
}

TEST_F(CpuTest, DebugModeTwoSendsEveryReadThroughTheMappers) {
  Provider provider;
  std::vector<uint8_t> page(8192, 0x33);
  provider.read_pages_[5] = page.data();
  m.cpu().SetDebugMode(2);
  m.cpu().MapReadPage(2, 5, &provider);
  RunAt0({0x3A, 0x00, 0xA0}, 1);  // LD A,(A000h)
  EXPECT_EQ(A(), 0x5A) << "the direct page is passed over";
  EXPECT_EQ(provider.reads, std::vector<uint16_t>{0xA000});
}

// ---- Hooks ----

int hook_calls = 0;
void* hook_data = nullptr;
void CountHook(void* data) {
  ++hook_calls;
  hook_data = data;
}

TEST_F(CpuTest, HooksReachTheCoreAndLeaveWithTheirObject) {
  int owner = 0;
  hook_calls = 0;
  m.cpu().SetInstructionHook(&CountHook, &owner);
  RunAt0({0x00, 0x00, 0x00}, 3);
  EXPECT_EQ(hook_calls, 3);
  EXPECT_EQ(hook_data, &m.cpu()) << "the core calls the hook with the CPU";
  m.cpu().DetachHooks(&owner);
  EXPECT_EQ(m.cpu().GetCallbackEntry(MSX_CPU::kCallbackInstructionHook).native_function, nullptr);
  m.cpu().SetInstructionHook(nullptr, nullptr);
  RunAt0({0x00}, 1);
  EXPECT_EQ(hook_calls, 3);

  m.cpu().SetFetchHook(&CountHook, &owner);
  EXPECT_NE(m.cpu().GetCore().options & chips::Z80Core::kOptionBeforeFetchHook, 0u);
  RunAt0({0x00}, 1);
  EXPECT_EQ(hook_calls, 4);
  m.cpu().SetFetchHook(nullptr, nullptr);
  EXPECT_EQ(m.cpu().GetCore().options & chips::Z80Core::kOptionHooks, 0u);
}

TEST_F(CpuTest, AnotherDeadlineRoutineReplacesTheFrameEnd) {
  hook_calls = 0;
  int owner = 0;
  m.cpu().UseCPCDeadline(&CountHook, &owner);
  RunAt0({0x00, 0x00}, 2);
  EXPECT_EQ(hook_calls, 2) << "the deadline is due on every pass";
  EXPECT_EQ(hook_data, &owner);
}

// ---- Interrupt lines ----

TEST_F(CpuTest, ClearingOneSourceKeepsTheLineWhileAnotherHoldsIt) {
  // EI; IM 1; then NOPs: an asserted line is taken after the NOP.
  m.Load(0x38, {0xC9});
  RunAt0({0xFB, 0xED, 0x56, 0x00, 0x00, 0x00, 0x00}, 2);
  m.cpu().SetIRQ(2);
  m.cpu().SetIRQ(4);
  m.cpu().ClearIRQ(2);
  EXPECT_EQ(m.cpu().GetIRQ(), 4u);
  EXPECT_EQ(m.cpu().TestIRQ(6), 4u);
  EXPECT_FALSE(m.cpu().IsIRQAcknowledged());
  m.cpu().Run(1);
  EXPECT_TRUE(m.cpu().IsIRQAcknowledged());
  EXPECT_EQ(m.cpu().GetReg(Z80CPU_REG_PC_W), 0x38u);

  // With the last source gone the line is free: no second interrupt.
  RunAt0({0xFB, 0x00, 0x00, 0x00}, 1);
  m.cpu().ClearIRQ(4);
  m.cpu().Run(2);
  EXPECT_EQ(m.cpu().GetReg(Z80CPU_REG_PC_W), 3u);
}

TEST_F(CpuTest, HoldingNmiLowLatchesOneNmi) {
  m.Load(0x66, {0xED, 0x45});  // RETN
  RunAt0({0x00, 0x00, 0x00, 0x00, 0x00}, 0);
  m.cpu().SetNMI();
  m.cpu().SetNMI();
  m.cpu().Run(1);
  EXPECT_EQ(m.cpu().GetReg(Z80CPU_REG_PC_W), 0x66u);
  m.cpu().Run(2);  // RETN, then a NOP with the line still low
  EXPECT_EQ(m.cpu().GetReg(Z80CPU_REG_PC_W), 2u) << "no second NMI without a new edge";
  m.cpu().ClearNMI();
  m.cpu().SetNMI();
  m.cpu().Run(1);
  EXPECT_EQ(m.cpu().GetReg(Z80CPU_REG_PC_W), 0x66u);
}

// ---- Registers by index ----

TEST_F(CpuTest, RegistersByIndex) {
  MSX_CPU& cpu = m.cpu();
  struct Case {
    int set_index;
    uint32_t value;
    int get_index;
    uint32_t expected;
  };
  const Case cases[] = {
      {Z80CPU_REG_AF_W, 0x1234, Z80CPU_REG_AF_H, 0x12},
      {Z80CPU_REG_AF_W, 0x1234, Z80CPU_REG_AF_L, 0x34},
      {Z80CPU_REG_HL_H, 0x1AB, Z80CPU_REG_HL_W, 0xAB00 | (cpu.GetReg(Z80CPU_REG_HL_L))},
      {Z80CPU_REG_IX_W, 0x12345, Z80CPU_REG_IX_W, 0x2345},
      {Z80CPU_REG_SP_L, 0x77, Z80CPU_REG_SP_W, 0xFF77},
      {Z80CPU_REG_DE1_W, 0xBEEF, Z80CPU_REG_DE1_H, 0xBE},
      {Z80CPU_REG_SH_W, 0x4321, Z80CPU_REG_SH_L, 0x21},
      {Z80CPU_REG_PC_W, 0x8000, Z80CPU_REG_PC_H, 0x80},
      {Z80CPU_REG_I, 0x1FE, Z80CPU_REG_I, 0xFE},
      {Z80CPU_REG_IM, 2, Z80CPU_REG_IM, 2},
      {Z80CPU_TIMER, 0xDEADBEEF, Z80CPU_TIMER, 0xDEADBEEF},
      {Z80CPU_DEBUG, 1, Z80CPU_DEBUG, 1},
      {Z80CPU_REG_HALTED, 1, Z80CPU_REG_HALTED, 0},
      {50, 5, 50, 0},
  };
  for (const Case& c : cases) {
    cpu.SetReg(c.set_index, c.value);
    EXPECT_EQ(cpu.GetReg(c.get_index), c.expected) << c.set_index << " -> " << c.get_index;
  }
  EXPECT_EQ(cpu.GetCore().regs.halted, 1) << "index 48 sets the halted flag it cannot read";
  cpu.AddTime(1000);
  cpu.SetReg(Z80CPU_SYSTIME, 5);
  EXPECT_EQ(cpu.GetReg(Z80CPU_SYSTIME), cpu.GetTime()) << "the time is read-only";
}

// ---- Simulated CALL ----

TEST_F(CpuTest, CallRestoresEveryRegisterAndKeepsMemory) {
  kt::LogCapture log;
  // A routine that changes all it can, writes memory and returns.
  m.Load(0x8000, {0x3E, 0x55, 0x32, 0x00, 0x90,  // LD A,55h; LD (9000h),A
                  0xD9, 0x08, 0x01, 0x11, 0x11,  // EXX; EX AF,AF'; LD BC,1111h
                  0xDD, 0x21, 0x22, 0x22,        // LD IX,2222h
                  0xED, 0x47, 0xED, 0x5E, 0xF3,  // LD I,A; IM 2; DI
                  0x37, 0xC5, 0xC1, 0xC9});      // SCF; PUSH BC; POP BC; RET
  MSX_CPU& cpu = m.cpu();
  const uint32_t values[][2] = {{Z80CPU_REG_AF_W, 0x0102}, {Z80CPU_REG_BC_W, 0x0304}, {Z80CPU_REG_DE_W, 0x0506},
                                {Z80CPU_REG_HL_W, 0x0708}, {Z80CPU_REG_IY_W, 0x090A}, {Z80CPU_REG_SP_W, 0xF000},
                                {Z80CPU_REG_PC_W, 0x4000}, {Z80CPU_REG_IFF1, 1},      {Z80CPU_REG_IFF2, 1},
                                {Z80CPU_REG_IM, 1},        {Z80CPU_REG_I, 0x3F}};
  for (const auto& v : values) cpu.SetReg(int(v[0]), v[1]);
  const chips::Z80Registers before = cpu.GetCore().regs;
  const uint32_t time_before = cpu.GetTime();

  cpu.Call(0x8000);

  EXPECT_TRUE(cpu.GetCore().regs == before);
  EXPECT_EQ(m.ram.bytes[0x9000], 0x55) << "memory written by the routine stays";
  EXPECT_NE(cpu.GetTime(), time_before) << "so does the time it took";
  EXPECT_TRUE(log.Contains("[START] SIMULATE Z80CALL 8000"));
  EXPECT_TRUE(log.Contains("[END] SIMULATE Z80CALL 8000"));
}

TEST_F(CpuTest, CallOfARoutineThatNeverReturnsIsGivenUp) {
  kt::LogCapture log;
  m.Load(0x8000, {0x18, 0xFE});  // JR $
  m.cpu().SetReg(Z80CPU_REG_PC_W, 0x1234);
  m.cpu().SetReg(Z80CPU_REG_SP_W, 0xF000);
  const chips::Z80Registers before = m.cpu().GetCore().regs;
  const uint32_t start = m.cpu().GetTime();
  m.cpu().Call(0x8000);
  EXPECT_TRUE(m.cpu().GetCore().regs == before);
  EXPECT_GE(m.cpu().GetTime() - start, 10u * m.cpu().GetMasterClock());
  EXPECT_TRUE(log.Contains("[ABORT] SIMULATE Z80CALL 8000"));
  EXPECT_TRUE(log.Contains("[END] SIMULATE Z80CALL 8000"));
}

}  // namespace
