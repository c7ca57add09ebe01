// The core's timing in master ticks, its worked flag and latch results,
// interrupts, HALT, the mode switch and the trap.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/machines/chips/z80_test_machine.h"

namespace {

using chips::Z80Core;
using z80test::TestMachine;

TEST(Z80Core, Z80TimingAfterReset) {
  TestMachine m;
  EXPECT_EQ(m.core.waits[Z80Core::memWait], 18u);
  EXPECT_EQ(m.core.waits[Z80Core::vdpSpacingWait], 0u);
  EXPECT_EQ(m.core.waits[Z80Core::vdpIoWait], 6u);
  m.Load(0, {0x00, 0x18, 0x02});  // NOP; JR +2
  EXPECT_EQ(m.StepTicks(), 30u);
  EXPECT_EQ(m.StepTicks(), 78u);
  EXPECT_EQ(m.core.regs.pc, 5);
}

TEST(Z80Core, LdirCostsPerRepeatAndLastByte) {
  TestMachine m;
  m.Load(0, {0xED, 0xB0});
  m.Load(0x4000, {1, 2, 3});
  m.core.regs.hl.set(0x4000);
  m.core.regs.de.set(0x5000);
  m.core.regs.bc.set(3);
  EXPECT_EQ(m.StepTicks(), 23u * 6);
  EXPECT_EQ(m.core.regs.pc, 0);
  EXPECT_EQ(m.StepTicks(), 23u * 6);
  EXPECT_EQ(m.StepTicks(), 18u * 6);
  EXPECT_EQ(m.core.regs.pc, 2);
  EXPECT_EQ(m.ram[0x5002], 3);
  EXPECT_EQ(m.core.regs.r, 6);  // two M1 per byte
}

TEST(Z80Core, R800FetchesPayForEnteringAPage) {
  TestMachine m;
  m.SwitchMode(Z80Core::kModeR800);
  m.core.regs.pc = 0x40FE;
  m.Load(0x40FE, {0x00, 0x00, 0x00});
  EXPECT_EQ(m.StepTicks(), 6u);  // first fetch enters the page
  EXPECT_EQ(m.StepTicks(), 3u);
  EXPECT_EQ(m.StepTicks(), 6u);  // 0x4100: a new page
  // A data access forgets the page: LD A,(HL) then NOP in the same page.
  m.Load(0x4101, {0x7E, 0x00});
  m.core.regs.hl.set(0x8000);
  EXPECT_EQ(m.StepTicks(), 3u + 6u);
  EXPECT_EQ(m.StepTicks(), 6u);
}

TEST(Z80Core, R800RefreshSurvivesTheWrapOfTime) {
  TestMachine m;
  m.SwitchMode(Z80Core::kModeR800);
  m.core.time = 0xFFFFFF00u;
  m.core.lastRefreshRunOne = 0xFFFFFF00u;
  m.core.deadline = 0x10u;  // 0x110 ticks after the start, across the wrap
  struct Seen {
    Z80Core* core;
    int calls = 0;
    uint32_t firstTime = 0;
  } seen{&m.core};
  m.core.deadlineCallback = [](void* d) {
    auto* s = static_cast<Seen*>(d);
    if (s->calls++ == 0) s->firstTime = s->core->time;
  };
  m.core.deadlineData = &seen;
  int refreshes = 0;
  for (int i = 0; i < 500; i++) {
    uint32_t before = m.core.time;
    uint32_t lastRefresh = m.core.lastRefreshRunOne;
    m.core.RunOne();
    if (m.core.lastRefreshRunOne != lastRefresh) {
      refreshes++;
      EXPECT_GT(before - lastRefresh, 666u);
      EXPECT_LE(before - lastRefresh, 666u + 6u);
    }
  }
  // 500 NOPs of 3 ticks (one page entry of 3 more): a refresh every 223 NOPs.
  EXPECT_EQ(refreshes, 2);
  // The deadline fires at the first test at or after it, then before every
  // later instruction, since the callback leaves it where it is.
  ASSERT_GT(seen.calls, 0);
  EXPECT_GE(int32_t(seen.firstTime - 0x10u), 0);
  EXPECT_LT(int32_t(seen.firstTime - 0x10u), 3);
  EXPECT_EQ(seen.calls, 500 - 90);
}

TEST(Z80Core, DeadlineComparesByDifference) {
  TestMachine m;
  m.core.time = 0xFFFFFFF0u;
  m.core.deadline = 0x00000020u;  // after the wrap: not yet due
  int calls = 0;
  m.core.deadlineCallback = [](void* d) { ++*static_cast<int*>(d); };
  m.core.deadlineData = &calls;
  m.core.RunOne();
  EXPECT_EQ(calls, 0);
  m.core.RunOne();  // time passed the wrap: 0xFFFFFFF0 + 30 = 0x0E, still before 0x20
  EXPECT_EQ(calls, 0);
  m.core.RunOne();  // 0x2C at the test: due
  EXPECT_EQ(calls, 1);
}

TEST(Z80Core, RunStopsWhenTheLoopHookAsks) {
  TestMachine m;
  struct Count {
    Z80Core* core;
    int passes = 0;
  } count{&m.core};
  m.core.loopHook = [](void* d, int, int) {
    auto* c = static_cast<Count*>(d);
    if (++c->passes == 5) c->core->stopRequested = 1;
  };
  m.core.loopHookData = &count;
  m.core.Run();
  EXPECT_EQ(m.core.regs.pc, 4);  // the fifth pass stopped before its step
}

// Run() counts the repeats of a HALT or of a JR to itself up to the next
// deadline at once. Each program below waits that way for interrupts raised
// by the deadline; with an instruction hook set every repeat is a real step,
// and both runs must end with the same registers (R too), time and memory.
TEST(Z80Core, RunCountsWaitingLoopsAsTheirSingleSteps) {
  struct Case {
    const char* name;
    std::vector<uint8_t> program;  // at 0; the handler at 38h counts in 8000h
    uint32_t period;               // ticks between interrupts
  };
  const std::vector<uint8_t> handler = {0xF5, 0x3A, 0x00, 0x80, 0x3C, 0x32, 0x00, 0x80, 0xED,
                                        0x5F, 0x32, 0x01, 0x80, 0xF1, 0xFB, 0xED, 0x4D};
  const Case cases[] = {
      {"EI; HALT; JR back", {0x31, 0x00, 0xF0, 0xED, 0x56, 0xFB, 0x76, 0x18, 0xFC}, 7001},
      {"EI; JR $", {0x31, 0x00, 0xF0, 0xED, 0x56, 0xFB, 0x18, 0xFE}, 5003},
      {"HALT with the line held until DI", {0x31, 0x00, 0xF0, 0xED, 0x56, 0xFB, 0x76, 0xF3, 0x76}, 997},
      {"JR $ across a page boundary", {0x31, 0x00, 0xF0, 0xED, 0x56, 0xFB, 0xC3, 0xFF, 0x01}, 3001},
  };
  for (const Case& c : cases) {
    struct Timer {
      Z80Core* core;
      uint32_t period;
      int fired = 0;
    };
    auto run = [&](bool single_steps, TestMachine& m) {
      for (size_t i = 0; i < c.program.size(); ++i) m.ram[i] = c.program[i];
      for (size_t i = 0; i < handler.size(); ++i) m.ram[0x38 + i] = handler[i];
      m.ram[0x1FF] = 0x18;  // JR $ over 1FFh-200h
      m.ram[0x200] = 0xFE;
      Timer timer{&m.core, c.period};
      m.core.deadline = m.core.time + c.period;
      m.core.deadlineCallback = [](void* d) {
        auto* t = static_cast<Timer*>(d);
        t->core->irqLine = Z80Core::kLineAsserted;
        t->core->deadline += t->period;
        if (++t->fired == 40) t->core->stopRequested = 1;
      };
      m.core.deadlineData = &timer;
      m.core.interruptAckHook = [](void* d) { static_cast<Z80Core*>(d)->irqLine = Z80Core::kLineReleased; };
      m.core.interruptAckData = &m.core;
      if (single_steps) {
        m.core.instructionHook = [](void*) {};
        m.core.instructionHookData = nullptr;
      }
      m.core.Run();
    };
    TestMachine skipped, stepped;
    run(false, skipped);
    run(true, stepped);
    EXPECT_EQ(skipped.core.regs, stepped.core.regs) << c.name;
    EXPECT_EQ(skipped.core.time, stepped.core.time) << c.name;
    EXPECT_EQ(skipped.ram, stepped.ram) << c.name;
    EXPECT_GT(stepped.ram[0x8000], 0) << c.name << ": no interrupt was taken";
  }
}

// Worked results, one row per case: program bytes at 0, set-up, and the
// registers expected after the given number of steps.
struct Example {
  const char* name;
  std::vector<uint8_t> code;
  void (*setUp)(TestMachine&);
  int steps;
  void (*check)(TestMachine&, uint32_t ticks);
};

const Example kExamples[] = {
    {"CP sets Y and X from the operand", {0xFE, 0x28}, [](TestMachine& m) { m.core.regs.af.h = 0x40; }, 1,
     [](TestMachine& m, uint32_t) {
       EXPECT_EQ(m.core.regs.af.l & 0x28, 0x28);
       EXPECT_EQ(m.core.regs.af.h, 0x40);
     }},
    {"SCF takes Y and X from A OR F", {0x37},
     [](TestMachine& m) {
       m.core.regs.af.h = 0;
       m.core.regs.af.l = 0x28;
     },
     1, [](TestMachine& m, uint32_t) { EXPECT_EQ(m.core.regs.af.l, 0x29); }},
    {"SLL A of 0x80", {0xCB, 0x37}, [](TestMachine& m) { m.core.regs.af.h = 0x80; }, 1,
     [](TestMachine& m, uint32_t) {
       EXPECT_EQ(m.core.regs.af.h, 0x01);
       EXPECT_EQ(m.core.regs.af.l, 0x01);
     }},
    {"SLL A of 0xFF", {0xCB, 0x37}, [](TestMachine& m) { m.core.regs.af.h = 0xFF; }, 1,
     [](TestMachine& m, uint32_t) {
       EXPECT_EQ(m.core.regs.af.h, 0xFF);
       EXPECT_EQ(m.core.regs.af.l, 0xAD);
     }},
    {"SRA A of 0x81", {0xCB, 0x2F}, [](TestMachine& m) { m.core.regs.af.h = 0x81; }, 1,
     [](TestMachine& m, uint32_t) {
       EXPECT_EQ(m.core.regs.af.h, 0xC0);
       EXPECT_EQ(m.core.regs.af.l, 0x85);
     }},
    {"SLA ignores the old carry", {0xCB, 0x27},
     [](TestMachine& m) { m.core.regs.af.set(0x4401); }, 1,
     [](TestMachine& m, uint32_t) { EXPECT_EQ(m.core.regs.af.w(), 0x888C); }},
    {"RR A of 0x01 without carry", {0xCB, 0x1F}, [](TestMachine& m) { m.core.regs.af.set(0x0100); }, 1,
     [](TestMachine& m, uint32_t) { EXPECT_EQ(m.core.regs.af.w(), 0x0045); }},
    {"BIT 7,A with A 0x7F and F 0xFF", {0xCB, 0x7F}, [](TestMachine& m) { m.core.regs.af.set(0x7FFF); }, 1,
     [](TestMachine& m, uint32_t) { EXPECT_EQ(m.core.regs.af.l, 0x7D); }},
    {"BIT 0,A with A 0x28", {0xCB, 0x47}, [](TestMachine& m) { m.core.regs.af.set(0x2800); }, 1,
     [](TestMachine& m, uint32_t) { EXPECT_EQ(m.core.regs.af.l, 0x7C); }},
    {"BIT n,(HL) takes Y and X from SH", {0xCB, 0x46},
     [](TestMachine& m) {
       m.core.regs.hl.set(0x4000);
       m.core.regs.sh = 0x2800;
       m.ram[0x4000] = 0x00;
     },
     1,
     [](TestMachine& m, uint32_t ticks) {
       EXPECT_EQ(m.core.regs.af.l & 0x28, 0x28);
       EXPECT_EQ(m.core.regs.sh, 0x2800);
       EXPECT_EQ(ticks, 14u * 6);
     }},
    {"DD CB 80 46 sets SH to the effective address", {0xDD, 0xCB, 0x80, 0x46},
     [](TestMachine& m) {
       m.core.regs.ix.set(0x2880);
       m.ram[0x2800] = 0xFE;
     },
     1,
     [](TestMachine& m, uint32_t ticks) {
       EXPECT_EQ(m.core.regs.sh, 0x2800);
       EXPECT_EQ(m.core.regs.af.l & 0x68, 0x68);  // Z, Y, X
       EXPECT_EQ(ticks, 23u * 6);
       EXPECT_EQ(m.core.regs.r, 2);
     }},
    {"DD CB d 04 copies into H, not IXh", {0xDD, 0xCB, 0x20, 0x04},
     [](TestMachine& m) {
       m.core.regs.ix.set(0xFFF0);
       m.ram[0x0010] = 0x81;
     },
     1,
     [](TestMachine& m, uint32_t ticks) {
       EXPECT_EQ(m.ram[0x0010], 0x03);
       EXPECT_EQ(m.core.regs.hl.h, 0x03);
       EXPECT_EQ(m.core.regs.ix.w(), 0xFFF0);
       EXPECT_EQ(m.core.regs.af.l & 1, 1);
       EXPECT_EQ(ticks, 26u * 6);
     }},
    {"FD CB d 41 tests without writing C", {0xFD, 0xCB, 0x01, 0x41},
     [](TestMachine& m) {
       m.core.regs.iy.set(0x3000);
       m.ram[0x3001] = 0x01;
       m.core.regs.bc.l = 0x55;
     },
     1,
     [](TestMachine& m, uint32_t) {
       EXPECT_EQ(m.core.regs.bc.l, 0x55);
       EXPECT_EQ(m.core.regs.af.l & 0x40, 0);
     }},
    {"OUT (0xFF),A latches port + 1", {0xD3, 0xFF}, [](TestMachine& m) { m.core.regs.af.h = 0x12; }, 1,
     [](TestMachine& m, uint32_t ticks) {
       EXPECT_EQ(m.core.regs.sh, 0x1300);
       ASSERT_EQ(m.ports.size(), 1u);
       EXPECT_EQ(m.ports[0], (z80test::PortAccess{0x12FF, 0x12, true}));
       EXPECT_EQ(ticks, 12u * 6);
     }},
    {"LD (nn),A latches A * 256", {0x32, 0x34, 0x12}, [](TestMachine& m) { m.core.regs.af.h = 0x12; }, 1,
     [](TestMachine& m, uint32_t) { EXPECT_EQ(m.core.regs.sh, 0x1200); }},
    {"LD A,(nn) latches nn + 1", {0x3A, 0x34, 0x12}, nullptr, 1,
     [](TestMachine& m, uint32_t) { EXPECT_EQ(m.core.regs.sh, 0x1235); }},
    {"JP NZ not taken still latches its target", {0xC2, 0x34, 0x12},
     [](TestMachine& m) { m.core.regs.af.l = 0x40; }, 1,
     [](TestMachine& m, uint32_t ticks) {
       EXPECT_EQ(m.core.regs.sh, 0x1234);
       EXPECT_EQ(m.core.regs.pc, 3);
       EXPECT_EQ(ticks, 11u * 6);
     }},
    {"INIR with B 1 stops after one byte", {0xED, 0xB2},
     [](TestMachine& m) {
       m.core.regs.bc.set(0x0110);
       m.core.regs.hl.set(0x4000);
       m.portValues[0x10] = 0x5A;
     },
     1,
     [](TestMachine& m, uint32_t ticks) {
       EXPECT_EQ(ticks, 18u * 6);
       EXPECT_EQ(m.core.regs.bc.h, 0);
       EXPECT_EQ(m.core.regs.af.l & 0x40, 0x40);
       EXPECT_EQ(m.core.regs.pc, 2);
       EXPECT_EQ(m.ram[0x4000], 0x5A);
     }},
    {"ED 00 is a two-M1 no-op", {0xED, 0x00}, nullptr, 1,
     [](TestMachine& m, uint32_t ticks) {
       EXPECT_EQ(ticks, 10u * 6);
       EXPECT_EQ(m.core.regs.pc, 2);
     }},
    {"ED D3 is a no-op", {0xED, 0xD3}, nullptr, 1,
     [](TestMachine& m, uint32_t ticks) {
       EXPECT_EQ(ticks, 10u * 6);
       EXPECT_EQ(m.core.regs.de.w(), 0xFFFF);
     }},
    {"DD 00 is a two-M1 no-op", {0xDD, 0x00}, nullptr, 1,
     [](TestMachine& m, uint32_t ticks) { EXPECT_EQ(ticks, 10u * 6); }},
    {"DD 3E loads A in 13 T", {0xDD, 0x3E, 0x01}, nullptr, 1,
     [](TestMachine& m, uint32_t ticks) {
       EXPECT_EQ(ticks, 13u * 6);
       EXPECT_EQ(m.core.regs.af.h, 1);
     }},
    {"MULUW does nothing on the Z80", {0xED, 0xC3},
     [](TestMachine& m) {
       m.core.regs.hl.set(0x8000);
       m.core.regs.bc.set(0x8000);
     },
     1,
     [](TestMachine& m, uint32_t ticks) {
       EXPECT_EQ(m.core.regs.hl.w(), 0x8000);
       EXPECT_EQ(m.core.regs.de.w(), 0xFFFF);
       EXPECT_EQ(ticks, 10u * 6);
     }},
    {"MULUW HL,BC on the R800", {0xED, 0xC3},
     [](TestMachine& m) {
       m.SwitchMode(Z80Core::kModeR800);
       m.core.regs.hl.set(0x8000);
       m.core.regs.bc.set(0x8000);
       m.core.regs.af.l = 0xFF;
     },
     1,
     [](TestMachine& m, uint32_t ticks) {
       EXPECT_EQ(m.core.regs.de.w(), 0x4000);
       EXPECT_EQ(m.core.regs.hl.w(), 0);
       EXPECT_EQ(m.core.regs.af.l, 0x3B);  // C set, Z S P/V clear, Y H X N kept
       EXPECT_EQ(ticks, 3u * (2 + 34) + 3);  // two fetches, one page entry, the multiply
     }},
    {"MULUB A,C on the R800", {0xED, 0xC9},
     [](TestMachine& m) {
       m.SwitchMode(Z80Core::kModeR800);
       m.core.regs.af.set(0x1000);
       m.core.regs.bc.l = 0x10;
     },
     1, [](TestMachine& m, uint32_t) {
       EXPECT_EQ(m.core.regs.hl.w(), 0x0100);
       EXPECT_EQ(m.core.regs.af.l, 0x01);
     }},
    {"LD A,I reads P/V 0 when an interrupt follows on the Z80", {0xED, 0x57},
     [](TestMachine& m) {
       m.core.regs.iff1 = m.core.regs.iff2 = 1;
       m.core.irqLine = Z80Core::kLineAsserted;
     },
     1, [](TestMachine& m, uint32_t) { EXPECT_EQ(m.core.regs.af.l & 0x04, 0); }},
    {"LD A,I keeps P/V 1 on the R800", {0xED, 0x57},
     [](TestMachine& m) {
       m.SwitchMode(Z80Core::kModeR800);
       m.core.regs.iff1 = m.core.regs.iff2 = 1;
       m.core.irqLine = Z80Core::kLineAsserted;
     },
     1, [](TestMachine& m, uint32_t) { EXPECT_EQ(m.core.regs.af.l & 0x04, 0x04); }},
    {"LD A,R takes bit 7 from the last LD R,A", {0x3E, 0x80, 0xED, 0x4F, 0xED, 0x5F}, nullptr, 3,
     [](TestMachine& m, uint32_t) { EXPECT_EQ(m.core.regs.af.h, 0x82); }},
    {"a run of DD prefixes is one step", {0xDD, 0xDD, 0xDD, 0xFD, 0x21, 0x34, 0x12}, nullptr, 1,
     [](TestMachine& m, uint32_t ticks) {
       EXPECT_EQ(m.core.regs.iy.w(), 0x1234);
       EXPECT_EQ(m.core.regs.ix.w(), 0xFFFF);
       EXPECT_EQ(m.core.regs.r, 5);
       EXPECT_EQ(ticks, (5u * 5 + 6) * 6);
     }},
    {"R keeps bit 7 and wraps its low bits", {0xCB, 0x00}, [](TestMachine& m) { m.core.regs.r = 0xFF; }, 1,
     [](TestMachine& m, uint32_t) { EXPECT_EQ(m.core.regs.r, 0x81); }},
};

TEST(Z80Core, WorkedExamples) {
  for (const Example& e : kExamples) {
    SCOPED_TRACE(e.name);
    TestMachine m;
    for (size_t i = 0; i < e.code.size(); i++) m.ram[i] = e.code[i];
    if (e.setUp) e.setUp(m);
    uint32_t ticks = 0;
    for (int i = 0; i < e.steps; i++) ticks += m.StepTicks();
    e.check(m, ticks);
  }
}

// Indexed and (HL) CB forms cost the same whatever the operation or bit.
TEST(Z80Core, CbPageTimingByForm) {
  struct Form {
    std::vector<uint8_t> prefix;
    uint8_t group;
    uint32_t z80, r800;
  };
  const Form forms[] = {
      {{0xCB}, 0x00, 10, 2},           {{0xCB}, 0x06, 17, 7},
      {{0xCB}, 0x46, 14, 4},           {{0xDD, 0xCB, 0x05}, 0x06, 26, 9},
      {{0xFD, 0xCB, 0x05}, 0x46, 23, 6},
  };
  for (const Form& f : forms) {
    for (int op = 0; op < 256; op++) {
      bool memory = (f.group & 7) == 6, bit = (f.group & 0xC0) == 0x40;
      if (f.prefix.size() == 1 && (((op & 7) == 6) != memory)) continue;
      if (((op & 0xC0) == 0x40) != bit) continue;
      for (uint8_t mode : {Z80Core::kModeZ80, Z80Core::kModeR800}) {
        TestMachine m;
        m.SwitchMode(mode);
        m.core.regs.pc = 0x100;
        m.core.lastFetchPage = 0x01;  // no page entry in R800 mode
        for (size_t i = 0; i < f.prefix.size(); i++) m.ram[0x100 + i] = f.prefix[i];
        m.ram[0x100 + f.prefix.size()] = uint8_t(op);
        m.core.regs.hl.set(0x4000);
        m.core.regs.ix.set(0x4000);
        m.core.regs.iy.set(0x4000);
        uint32_t t = mode == Z80Core::kModeZ80 ? 6 : 3;
        SCOPED_TRACE(testing::Message() << "op " << op << " mode " << int(mode));
        EXPECT_EQ(m.StepTicks(), (mode == Z80Core::kModeZ80 ? f.z80 : f.r800) * t);
      }
    }
  }
}

TEST(Z80Core, InstructionAfterEiRunsFirst) {
  TestMachine m;
  m.Load(0, {0xFB, 0x00, 0x00});  // EI; NOP; NOP
  m.core.regs.sp = 0x8000;
  m.core.regs.im = 1;
  m.core.irqLine = Z80Core::kLineAsserted;
  m.StepTicks();
  EXPECT_EQ(m.core.regs.pc, 1);
  EXPECT_EQ(m.core.irqAcknowledged, 0);
  uint32_t ticks = m.StepTicks();
  EXPECT_EQ(m.core.regs.pc, 0x38);
  EXPECT_EQ(ticks, (5u + 11u) * 6);
  EXPECT_EQ(m.ram[0x7FFE], 0x02);  // the address after the NOP
  EXPECT_EQ(m.core.regs.iff1, 0);
  EXPECT_EQ(m.core.irqAcknowledged, 1);
}

TEST(Z80Core, InterruptModesAndTheirCosts) {
  struct Case {
    uint8_t im;
    uint16_t target;
    uint32_t z80, r800Ticks;
  };
  // IM 0 and IM 1 run RST 38h; IM 2 reads its vector at I * 256 + 0xFF.
  for (Case c : {Case{0, 0x38, 11, 5 * 3}, Case{1, 0x38, 11, 5 * 3}, Case{2, 0x5678, 19, 3 * 3}}) {
    for (uint8_t mode : {Z80Core::kModeZ80, Z80Core::kModeR800}) {
      SCOPED_TRACE(testing::Message() << "IM " << int(c.im) << " mode " << int(mode));
      TestMachine m;
      m.SwitchMode(mode);
      m.core.regs.sp = 0x8000;
      m.core.regs.pc = 0x1234;
      m.core.regs.im = c.im;
      m.core.regs.i = 0x12;
      m.core.regs.iff1 = m.core.regs.iff2 = 1;
      m.Load(0x12FF, {0x78, 0x56});
      m.core.irqLine = Z80Core::kLineAsserted;
      uint32_t before = m.core.time;
      m.core.ServiceInterrupts();
      EXPECT_EQ(m.core.regs.pc, c.target);
      EXPECT_EQ(m.core.time - before, mode == Z80Core::kModeZ80 ? c.z80 * 6 : c.r800Ticks);
      EXPECT_EQ(m.ram[0x7FFF], 0x12);
      EXPECT_EQ(m.ram[0x7FFE], 0x34);
      EXPECT_EQ(m.core.regs.iff2, 0);
    }
  }
}

TEST(Z80Core, NmiKeepsIff2) {
  TestMachine m;
  m.core.regs.sp = 0x8000;
  m.core.regs.pc = 0x4321;
  m.core.regs.iff1 = m.core.regs.iff2 = 1;
  m.core.nmiPending = 1;
  uint32_t before = m.core.time;
  m.core.ServiceInterrupts();
  EXPECT_EQ(m.core.regs.pc, 0x66);
  EXPECT_EQ(m.core.time - before, 13u * 6);
  EXPECT_EQ(m.core.regs.iff1, 0);
  EXPECT_EQ(m.core.regs.iff2, 1);
  EXPECT_EQ(m.core.nmiPending, 0);
  EXPECT_EQ(m.core.regs.r, 1);
  // RETN brings IFF1 back from IFF2.
  m.Load(0x66, {0xED, 0x45});
  m.StepTicks();
  EXPECT_EQ(m.core.regs.pc, 0x4321);
  EXPECT_EQ(m.core.regs.iff1, 1);
}

TEST(Z80Core, HaltRepeatsUntilAnNmiWakesIt) {
  TestMachine m;
  m.Load(0x100, {0x76, 0x00});
  m.core.regs.pc = 0x100;
  m.core.regs.sp = 0x8000;
  for (int i = 0; i < 5; i++) {
    EXPECT_EQ(m.StepTicks(), 30u);
    EXPECT_EQ(m.core.regs.pc, 0x100);
    EXPECT_EQ(m.core.regs.halted, 1);
  }
  EXPECT_EQ(m.core.regs.r, 5);
  m.core.nmiPending = 1;
  m.StepTicks();
  EXPECT_EQ(m.core.regs.pc, 0x66);
  EXPECT_EQ(m.ram[0x7FFE] | m.ram[0x7FFF] << 8, 0x101);
}

TEST(Z80Core, ForcedModeThreeAcknowledgesOnly) {
  TestMachine m;
  int acks = 0;
  m.core.interruptAckHook = [](void* d) { ++*static_cast<int*>(d); };
  m.core.interruptAckData = &acks;
  m.core.regs.pc = 0x200;
  m.core.regs.sp = 0x8000;
  m.core.regs.im = 3;
  m.core.regs.iff1 = m.core.regs.iff2 = 1;
  m.core.irqLine = Z80Core::kLineAsserted;
  uint32_t before = m.core.time;
  m.core.ServiceInterrupts();
  EXPECT_EQ(m.core.time, before);
  EXPECT_EQ(m.core.regs.pc, 0x200);
  EXPECT_EQ(m.core.regs.sp, 0x8000);
  EXPECT_EQ(m.core.regs.iff1 | m.core.regs.iff2, 0);
  EXPECT_EQ(m.core.irqAcknowledged, 1);
  EXPECT_EQ(acks, 1);
}

TEST(Z80Core, ModeSwitchRestoresEachCpusRegisters) {
  TestMachine m;
  // Park the Z80's registers, switch through the run loop, and back.
  m.core.regs.pc = 0x1234;
  m.core.regs.bc.set(0x1111);
  m.core.regs.ix.set(0x2222);
  m.core.regs.af2 = 0x3333;
  m.core.regs.im = 2;
  m.core.regs.i = 0x44;
  chips::Z80Registers z80 = m.core.regs;
  m.core.leavingMode = m.core.cpuMode;
  m.core.cpuMode = Z80Core::kModeR800;
  m.core.RunOne();  // applies the switch, then runs the R800 from its own PC 0
  EXPECT_EQ(m.core.regs.pc, 1);
  EXPECT_EQ(m.core.waits[Z80Core::fetchWait], 3u);
  m.core.regs.bc.set(0x9999);
  m.core.leavingMode = m.core.cpuMode;
  m.core.cpuMode = Z80Core::kModeZ80;
  m.core.SetCpuMode();
  EXPECT_EQ(m.core.regs, z80);
  EXPECT_EQ(m.core.r800Bank.bc.w(), 0x9999);
  EXPECT_EQ(m.core.waits[Z80Core::fetchWait], 18u);
}

TEST(Z80Core, TrapHandsItsOperandToTheOwner) {
  TestMachine m;
  m.Load(0, {0xED, 0xFD, 0x34, 0x12, 0x3C});
  m.core.regs.af.set(0x0000);
  EXPECT_EQ(m.StepTicks(), 16u * 6);
  ASSERT_EQ(m.traps.size(), 1u);
  EXPECT_EQ(m.traps[0], 0x1234);
  EXPECT_EQ(m.core.regs.pc, 4);
  EXPECT_EQ(m.core.regs.af.w(), 0x0000);
  m.StepTicks();
  EXPECT_EQ(m.core.regs.af.h, 1);
}

TEST(Z80Core, ResetKeepsTimeAndCallbacksAndReturnsToTheZ80) {
  TestMachine m;
  m.SwitchMode(Z80Core::kModeR800);
  m.core.time = 12345;
  m.core.regs.pc = 0x777;
  m.core.Reset();
  EXPECT_EQ(m.core.cpuMode, Z80Core::kModeZ80);
  EXPECT_EQ(m.core.time, 12345u);
  EXPECT_EQ(m.core.regs.pc, 0);
  EXPECT_EQ(m.core.regs.af.w(), 0xFFFF);
  EXPECT_EQ(m.core.waits[Z80Core::memWait], 18u);
  m.Load(0, {0xD3, 0x10});
  m.core.Step();
  EXPECT_EQ(m.ports.size(), 1u);  // the port callback survived
}

TEST(Z80Core, EveryTableEntryHasAHandler) {
  for (int i = 0; i < 256; i++) {
    EXPECT_NE(chips::kZ80MainTable[i], nullptr);
    EXPECT_NE(chips::kZ80CbTable[i], nullptr);
    EXPECT_NE(chips::kZ80EdTable[i], nullptr);
    EXPECT_NE(chips::kZ80DdTable[i], nullptr);
    EXPECT_NE(chips::kZ80FdTable[i], nullptr);
    EXPECT_NE(chips::kZ80IndexedCbTable[i], nullptr);
  }
  // The no-ops share one empty function.
  EXPECT_EQ(chips::kZ80MainTable[0x40], chips::kZ80MainTable[0x00]);
  EXPECT_EQ(chips::kZ80EdTable[0x00], chips::kZ80MainTable[0x00]);
  EXPECT_EQ(chips::kZ80DdTable[0x64], chips::kZ80MainTable[0x00]);
  EXPECT_EQ(chips::kZ80DdTable[0x3E], chips::kZ80MainTable[0x3E]);
}

}  // namespace

namespace {

// Hooks fire in order around each instruction; the CALL hook can refuse a
// CALL and the RET hook sees the new PC.
struct HookLog {
  std::vector<std::string> events;
};

TEST(Z80CoreHooks, FireInOrderAroundEachInstruction) {
  z80test::TestMachine m;
  HookLog log;
  m.core.beforeFetchHook = [](void* d) { static_cast<HookLog*>(d)->events.push_back("before"); };
  m.core.afterFetchHook = [](void* d) { static_cast<HookLog*>(d)->events.push_back("fetched"); };
  m.core.afterExecuteHook = [](void* d) { static_cast<HookLog*>(d)->events.push_back("executed"); };
  m.core.instructionHook = [](void* d) { static_cast<HookLog*>(d)->events.push_back("instruction"); };
  m.core.beforeFetchData = m.core.afterFetchData = m.core.afterExecuteData = m.core.instructionHookData = &log;
  m.Load(0, {0x00});
  // Without the option bits only the instruction hook runs.
  m.core.Step();
  EXPECT_EQ(log.events, (std::vector<std::string>{"instruction"}));
  log.events.clear();
  m.core.options |= Z80Core::kOptionHooks;
  m.core.Step();
  EXPECT_EQ(log.events, (std::vector<std::string>{"before", "fetched", "executed", "instruction"}));
}

TEST(Z80CoreHooks, CallHookRefusesAndRetHookSeesThePc) {
  z80test::TestMachine m;
  struct Seen {
    uint16_t callTarget = 0, retPc = 0;
    uint8_t refuse = 1;
  } seen;
  m.core.callHook = [](void* d, uint16_t target) -> uint8_t {
    auto* s = static_cast<Seen*>(d);
    s->callTarget = target;
    return s->refuse;
  };
  m.core.retHook = [](void* d, uint16_t pc) { static_cast<Seen*>(d)->retPc = pc; };
  m.core.callHookData = m.core.retHookData = &seen;
  m.core.regs.sp = 0x8000;
  m.Load(0, {0xCD, 0x00, 0x40, 0xCD, 0x00, 0x40});
  m.Load(0x4000, {0xC9});
  // Refused: no push, PC after the operand, the CALL's own wait still paid.
  EXPECT_EQ(m.StepTicks(), (5u + 3 + 3 + 1) * 6);
  EXPECT_EQ(seen.callTarget, 0x4000);
  EXPECT_EQ(m.core.regs.pc, 3);
  EXPECT_EQ(m.core.regs.sp, 0x8000);
  seen.refuse = 0;
  EXPECT_EQ(m.StepTicks(), 18u * 6);
  EXPECT_EQ(m.core.regs.pc, 0x4000);
  m.StepTicks();
  EXPECT_EQ(seen.retPc, 6);
  EXPECT_EQ(m.core.regs.sp, 0x8000);
}

TEST(Z80CoreHooks, ReplacedAccessFunctionsCarryEveryAccess) {
  z80test::TestMachine m;
  // A contended read path: every data read and fetch through one callback.
  struct Contention {
    std::vector<uint8_t>* ram;
    int reads = 0;
  } contention{&m.ram};
  m.core.contendedRead = [](void* d, uint16_t a) {
    auto* c = static_cast<Contention*>(d);
    c->reads++;
    return (*c->ram)[a];
  };
  m.core.memReadData = &contention;
  m.core.readAccess = &Z80Core::ReadContended;
  m.core.fetchAccess = &Z80Core::ReadContended;
  m.Load(0, {0x7E});  // LD A,(HL)
  m.core.regs.hl.set(0x4000);
  m.ram[0x4000] = 0x99;
  EXPECT_EQ(m.StepTicks(), (3u + 2 + 3) * 6);  // each access at memWait
  EXPECT_EQ(contention.reads, 2);
  EXPECT_EQ(m.core.regs.af.h, 0x99);
}

}  // namespace

namespace {

// Two R800 machines run interleaved from far-apart times: each refreshes on
// its own schedule, every 223 NOPs.
TEST(Z80Core, EachCoreKeepsItsOwnRefreshTime) {
  z80test::TestMachine a, b;
  a.SwitchMode(Z80Core::kModeR800);
  b.SwitchMode(Z80Core::kModeR800);
  b.core.time = b.core.lastRefreshRunOne = 0x80000000u;
  int refreshesA = 0, refreshesB = 0;
  for (int i = 0; i < 500; i++) {
    uint32_t ta = a.core.time, tb = b.core.time;
    a.core.RunOne();
    b.core.RunOne();
    refreshesA += a.core.time - ta > 6;
    refreshesB += b.core.time - tb > 6;
  }
  EXPECT_EQ(refreshesA, 2);
  EXPECT_EQ(refreshesB, 2);
}

// R800 costs come from the same charges with the R800 field values.
TEST(Z80Core, R800Costs) {
  struct Case {
    const char* name;
    std::vector<uint8_t> code;
    uint32_t t;  // R800 clocks, the first fetch inside the current page
  };
  const Case cases[] = {
      {"LD A,(HL)", {0x7E}, 1 + 2},
      {"PUSH BC", {0xC5}, 1 + 1 + 2 + 2},
      {"CALL nn", {0xCD, 0x00, 0x90}, 3 + 2 + 2},
      {"JR taken", {0x18, 0x00}, 2 + 1},
      {"ADD HL,BC", {0x09}, 1},
      {"LDIR repeating", {0xED, 0xB0}, 2 + 2 + 2 + 1},
      {"MULUB A,B", {0xED, 0xC1}, 2 + 12},
      {"IN A,(n)", {0xDB, 0x10}, 2 + 3},
      {"RLD", {0xED, 0x6F}, 2 + 2 + 1 + 2},
      {"LD (IX+d),n", {0xDD, 0x36, 0x01, 0x02}, 4 + 2},
      {"INC (IX+d)", {0xDD, 0x34, 0x01}, 3 + 1 + 2 + 1 + 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    z80test::TestMachine m;
    m.SwitchMode(Z80Core::kModeR800);
    m.core.regs.pc = 0x100;
    m.core.lastFetchPage = 0x01;
    for (size_t i = 0; i < c.code.size(); i++) m.ram[0x100 + i] = c.code[i];
    m.core.regs.bc.set(0x0002);
    m.core.regs.hl.set(0x8000);
    m.core.regs.de.set(0x9000);
    m.core.regs.sp = 0xF000;
    m.core.regs.ix.set(0x8000);
    EXPECT_EQ(m.StepTicks(), c.t * 3);
  }
}

}  // namespace
