// Z80/R800 core: construction, reset, the mode switch with its wait fields,
// the run loop and interrupt acceptance. The instruction handlers live in
// z80_ops.cpp and z80_ops_cb.cpp.
#include "machines/chips/z80_core.h"

namespace chips {
namespace {

uint8_t ReadFF(void*, uint16_t) { return 0xFF; }
void WriteNothing(void*, uint16_t, uint8_t) {}
void NotifyNothing(void*) {}
void TrapNothing(void*, uint16_t) {}

constexpr Z80Tables BuildTables() {
  Z80Tables t{};
  for (int i = 0; i < 256; i++) {
    uint8_t sz53 = uint8_t((i & 0xA8) | (i == 0 ? kFlagZ : 0));
    bool even = (__builtin_popcount(unsigned(i)) & 1) == 0;
    t.sz53[i] = sz53;
    t.sz53p[i] = uint8_t(sz53 | (even ? kFlagPV : 0));
    t.bit[i] = uint8_t((i & 0x80) | (i == 0 ? kFlagZ : 0) | kFlagH | (even ? kFlagPV : 0));
    t.rinc[i] = uint8_t((i & 0x80) | ((i + 1) & 0x7F));
  }
  for (int i = 0; i < 2048; i++) {
    int a = i & 0xFF, c = (i >> 8) & 1, n = (i >> 9) & 1, h = (i >> 10) & 1;
    int lo = a & 0x0F, hi = a >> 4;
    int correction;
    if (c) {
      correction = (lo <= 9 && !h) ? 0x60 : 0x66;
    } else if (lo >= 10) {
      correction = hi >= 9 ? 0x66 : 0x06;
    } else if (hi >= 10) {
      correction = h ? 0x66 : 0x60;
    } else {
      correction = h ? 0x06 : 0;
    }
    int newA = (n ? a - correction : a + correction) & 0xFF;
    int newC = c ? 1 : (lo >= 10 ? hi >= 9 : hi >= 10);
    int newH = n ? (h && lo <= 5) : lo >= 10;
    int newF = t.sz53p[newA] | (n * kFlagN) | (newH * kFlagH) | newC;
    t.daa[i] = uint16_t(newA << 8 | newF);
  }
  return t;
}


// Wait fields in T of the active mode; the two option-dependent fields are
// marked and read the option bit.
struct WaitRow {
  uint8_t z80, r800;
  uint32_t option;  // 0, or the option bit that switches the field on
};
constexpr WaitRow kWaitRows[Z80Core::kWaitCount] = {
    {3, 2, 0},  {3, 1, 0},  {0, 1, 0},  {1, 0, 0},  {3, 3, 0},  {2, 0, Z80Core::kOptionM1Wait},
    {1, 0, 0},  {2, 0, 0},  {19, 3, 0}, {11, 0, 0}, {2, 0, 0},  {5, 1, 0},
    {5, 1, 0},  {7, 0, 0},  {1, 0, 0},  {1, 0, 0},  {1, 0, 0},  {3, 0, 0},
    {1, 1, 0},  {2, 0, 0},  {1, 0, 0},  {1, 0, 0},  {2, 0, 0},  {0, 12, 0},
    {0, 34, 0}, {1, 1, 0},  {4, 1, 0},  {1, 0, 0},  {0, 57, 0}, {1, 1, Z80Core::kOptionVdpWait},
    {2, 0, 0},  {2, 0, 0},
};

// The Z80's own costs in T, without the MSX's wait on every M1 cycle: an
// opcode fetch is 4 T, IM 0/1 acceptance 13, IM 2 19 and NMI 11.
constexpr uint8_t kPlainZ80Waits[Z80Core::kWaitCount] = {
    3, 3, 0, 1, 3, 1, 1, 5, 19, 10, 2, 5, 5, 7, 1, 1, 1, 3, 1, 2, 1, 1, 2, 0, 0, 1, 4, 1, 0, 0, 2, 2,
};

}  // namespace

constinit const Z80Tables kZ80Tables = BuildTables();

Z80Core::Z80Core()
    : memRead(&ReadFF), memWrite(&WriteNothing), ioRead(&ReadFF), ioWrite(&WriteNothing),
      deadlineCallback(&NotifyNothing), trap(&TrapNothing) {
  Reset();
}

void Z80Core::Reset() {
  z80Bank = Z80Registers{};
  r800Bank = Z80Registers{};
  regs = Z80Registers{};
  if (cpuMode != kModeZ80) {
    leavingMode = cpuMode;
    cpuMode = kModeZ80;
  }
  SetCpuMode();
  interruptLatch[0] = interruptLatch[1] = 0xFF;
  irqLine = kLineReleased;
  irqAcknowledged = 0;
  nmiLine = kLineReleased;
  nmiPending = 0;
}

void Z80Core::SetCpuMode() {
  if (leavingMode == kModeZ80) z80Bank = regs;
  if (leavingMode == kModeR800) r800Bank = regs;
  leavingMode = kModeNone;
  if (cpuMode == kModeZ80) regs = z80Bank;
  if (cpuMode == kModeR800) regs = r800Bank;
  bool r800 = cpuMode == kModeR800;
  uint32_t t = masterClock / ((r800 ? r800Clock : z80Clock) - 1);
  for (int i = 0; i < kWaitCount; i++) {
    const WaitRow& row = kWaitRows[i];
    uint32_t count = r800 ? row.r800 : row.z80;
    if (row.option && !(options & row.option)) count = 0;
    if (!r800 && timing == kTimingPlain) count = kPlainZ80Waits[i];
    waits[i] = count * t;
  }
}

uint8_t Z80Core::ReadTimed(Z80Core& core, uint16_t address) {
  core.time += core.waits[memWait];
  core.lastFetchPage = 0xFFFF;
  return core.ReadMemory(address);
}

uint8_t Z80Core::FetchTimed(Z80Core& core, uint16_t address) {
  core.time += core.waits[fetchWait];
  if ((address >> 8) != core.lastFetchPage) {
    core.lastFetchPage = address >> 8;
    core.time += core.waits[pageBreakWait];
  }
  return core.ReadMemory(address);
}

void Z80Core::WriteTimed(Z80Core& core, uint16_t address, uint8_t value) {
  core.time += core.waits[memWait];
  core.lastFetchPage = 0xFFFF;
  core.WriteMemory(address, value);
}

uint8_t Z80Core::ReadContended(Z80Core& core, uint16_t address) {
  core.time += core.waits[memWait];
  return core.contendedRead(core.memReadData, address);
}

void Z80Core::Step() {
  if (options & kOptionHooks) [[unlikely]] {
    if (beforeFetchHook) beforeFetchHook(beforeFetchData);
    uint8_t op = Fetch(regs.pc++);
    if (afterFetchHook) afterFetchHook(afterFetchData);
    regs.r = kZ80Tables.rinc[regs.r];
    time += waits[m1Wait];
    kZ80MainTable[op](*this);
    if (afterExecuteHook) afterExecuteHook(afterExecuteData);
  } else {
    uint8_t op = Fetch(regs.pc++);
    regs.r = kZ80Tables.rinc[regs.r];
    time += waits[m1Wait];
    kZ80MainTable[op](*this);
  }
  if (instructionHook) instructionHook(instructionHookData);
}

void Z80Core::ExecuteOpcode(uint8_t op) {
  regs.r = kZ80Tables.rinc[regs.r];
  time += waits[m1Wait];
  kZ80MainTable[op](*this);
  if (instructionHook) instructionHook(instructionHookData);
}

void Z80Core::ServiceInterrupts() {
  if (regs.halted) return;
  if (regs.eiDelay) {
    regs.eiDelay = 0;
    return;
  }
  bool irq = irqLine == kLineAsserted && regs.iff1;
  if (!irq && !nmiPending) return;
  if (nmiPending) {
    nmiPending = 0;
    WriteMemory(--regs.sp, uint8_t(regs.pc >> 8));
    WriteMemory(--regs.sp, uint8_t(regs.pc));
    regs.iff1 = 0;
    regs.pc = 0x0066;
    regs.r = kZ80Tables.rinc[regs.r];
    time += waits[m1Wait] + waits[nmiWait];
    return;
  }
  regs.iff1 = regs.iff2 = 0;
  irqAcknowledged = 1;
  if (interruptAckHook) interruptAckHook(interruptAckData);
  switch (regs.im) {
    case 0: {
      time += waits[intWait];
      uint8_t op = interruptLatch[0];
      interruptLatch[0] = interruptLatch[1];
      ExecuteOpcode(op);
      break;
    }
    case 1:
      time += waits[intWait];
      ExecuteOpcode(0xFF);
      break;
    case 2: {
      uint16_t vector = uint16_t(regs.i << 8 | interruptLatch[0]);
      interruptLatch[0] = interruptLatch[1];
      WriteMemory(--regs.sp, uint8_t(regs.pc >> 8));
      WriteMemory(--regs.sp, uint8_t(regs.pc));
      regs.pc = uint16_t(ReadMemory(vector) | ReadMemory(uint16_t(vector + 1)) << 8);
      regs.r = kZ80Tables.rinc[regs.r];
      time += waits[im2Wait];
      break;
    }
    default:  // a mode forced from outside: acknowledged, nothing else
      break;
  }
}

void Z80Core::RunPass(uint32_t& lastRefresh) {
  if (loopHook) {
    loopHook(loopHookData, 0, 0);
    if (stopRequested) return;
  }
  if (int32_t(deadline - time) <= 0) deadlineCallback(deadlineData);
  if (leavingMode != kModeNone) SetCpuMode();
  // The R800's DRAM refresh steals 20 of its clocks whenever more than 666
  // ticks have passed since the last one.
  if (cpuMode == kModeR800 && time - lastRefresh > 666) {
    lastRefresh = time;
    time += 60;
  }
  Step();
  ServiceInterrupts();
}

void Z80Core::Run() {
  while (!stopRequested) {
    const uint16_t pc = regs.pc, page = lastFetchPage;
    const uint32_t start = time;
    const bool due = int32_t(deadline - time) <= 0;
    RunPass(lastRefreshRun);
    if (regs.pc == pc && !due) SkipSelfLoop(time - start, page);
  }
}

// A repeating HALT, or a JR to itself, changes nothing but the time and R,
// and only a timer at the deadline can raise the interrupt that ends it: the
// repeats that still start before the deadline are counted at once, each as
// long as the one just run. Anything that watches single steps (hooks, a
// mode change, fetches with side effects or other timing) runs them one by
// one.
void Z80Core::SkipSelfLoop(uint32_t step, uint16_t page) {
  const uint16_t pc = regs.pc;
  if (stopRequested || loopHook || instructionHook || (options & kOptionHooks) || cpuMode != kModeZ80 ||
      leavingMode != kModeNone || fetchAccess != &FetchTimed || regs.eiDelay)
    return;
  if ((irqLine == kLineAsserted && regs.iff1) || nmiPending) return;
  if (page != (pc >> 8) && waits[pageBreakWait] != 0) return;
  if (pc >= 0xFFFE || !readPages[PageIndex(pc)] || PageIndex(pc) != PageIndex(uint16_t(pc + 1))) return;
  if (!regs.halted && (ReadMemory(pc) != 0x18 || ReadMemory(uint16_t(pc + 1)) != 0xFE)) return;
  const int32_t left = int32_t(deadline - time);
  if (step == 0 || left <= int32_t(step)) return;
  const uint32_t repeats = (uint32_t(left) - 1) / step;
  time += repeats * step;
  regs.r = uint8_t((regs.r & 0x80) | ((regs.r + repeats) & 0x7F));
}

void Z80Core::RunOne() {
  if (stopRequested) return;
  RunPass(lastRefreshRunOne);
}

uint8_t Z80Core::ReadForDisassembly(uint16_t address, void* core) {
  return static_cast<Z80Core*>(core)->ReadMemory(address);
}

}  // namespace chips
