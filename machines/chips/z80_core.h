// The Z80/R800 processor shared by the MSX, the Amstrad CPC and the ZX
// Spectrum. It runs instructions against a 32-bit counter of master-clock
// ticks and reaches the outside only through page tables and callbacks that
// its owner (the machine's CPU device) fills; it knows no memory map or port.
//
// The turbo R holds a Z80 and an R800 in one: each mode keeps its own saved
// register set, and switching modes changes the wait fields, never the code
// that runs.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace chips {

// One register pair stored low byte first, so the halves are plain bytes and
// the pair is read or written as a whole without punning.
struct Z80Pair {
  uint8_t l = 0xFF;
  uint8_t h = 0xFF;
  uint16_t w() const { return uint16_t(l | (h << 8)); }
  void set(uint16_t v) {
    l = uint8_t(v);
    h = uint8_t(v >> 8);
  }
  bool operator==(const Z80Pair&) const = default;
};

// The block that each CPU mode saves and restores as a whole.
struct Z80Registers {
  Z80Pair af, bc, de, hl;  // af.l is F, af.h is A
  Z80Pair ix, iy;
  uint16_t pc = 0, sp = 0xFFFF;
  uint16_t af2 = 0xFFFF, bc2 = 0xFFFF, de2 = 0xFFFF, hl2 = 0xFFFF;
  uint16_t sh = 0xFFFF;  // internal address latch, seen through BIT n,(HL)
  uint8_t i = 0, r = 0;
  uint8_t r2 = 0;  // last value of LD R,A: bit 7 of LD A,R
  uint8_t iff1 = 0, iff2 = 0, im = 0;
  uint8_t halted = 0;   // HALT is repeating
  uint8_t eiDelay = 0;  // skip the next interrupt check (after EI)
  bool operator==(const Z80Registers&) const = default;
};

// Flag bits of F.
enum Z80Flag : uint8_t {
  kFlagC = 0x01, kFlagN = 0x02, kFlagPV = 0x04, kFlagX = 0x08,
  kFlagH = 0x10, kFlagY = 0x20, kFlagZ = 0x40, kFlagS = 0x80,
};

class Z80Core;
using Z80Handler = void (*)(Z80Core&);
using Z80IndexedHandler = void (*)(Z80Core&, uint16_t address);

// Flag and step tables, constant from program start.
struct Z80Tables {
  uint8_t sz53[256];
  uint8_t sz53p[256];
  uint8_t bit[256];
  uint16_t daa[2048];  // index A + 256 C + 512 N + 1024 H; value A * 256 + F
  uint8_t rinc[256];   // refresh increment keeping bit 7
};
extern const Z80Tables kZ80Tables;

// The six dispatch tables; every entry holds a handler.
extern const std::array<Z80Handler, 256> kZ80MainTable;
extern const std::array<Z80Handler, 256> kZ80CbTable;
extern const std::array<Z80Handler, 256> kZ80EdTable;
extern const std::array<Z80Handler, 256> kZ80DdTable;
extern const std::array<Z80Handler, 256> kZ80FdTable;
extern const std::array<Z80IndexedHandler, 256> kZ80IndexedCbTable;

class Z80Core {
 public:
  // Callbacks are plain functions whose first argument is their user data.
  // The machine's CPU device fills them; until then they answer 0xFF and
  // swallow writes.
  using MemRead = uint8_t (*)(void* data, uint16_t address);
  using MemWrite = void (*)(void* data, uint16_t address, uint8_t value);
  using IoRead = uint8_t (*)(void* data, uint16_t port);
  using IoWrite = void (*)(void* data, uint16_t port, uint8_t value);
  using Notify = void (*)(void* data);
  using LoopHook = void (*)(void* data, int, int);
  using Trap = void (*)(void* data, uint16_t operand);
  using CallHook = uint8_t (*)(void* data, uint16_t target);  // non-zero cancels the CALL
  using RetHook = void (*)(void* data, uint16_t newPc);
  // Replaceable access paths (a contended Spectrum installs its own).
  using ReadAccess = uint8_t (*)(Z80Core& core, uint16_t address);
  using WriteAccess = void (*)(Z80Core& core, uint16_t address, uint8_t value);
  // Disassembler input and label lookup.
  using ByteReader = uint8_t (*)(uint16_t address, void* data);
  using LabelLookup = const char* (*)(uint16_t value, void* data);

  // Wait fields in master ticks, in the order the machine reads them by index.
  enum Wait : int {
    memWait, fetchWait, pageBreakWait, ioSetupWait, ioWait, m1Wait, spareWait,
    intWait, im2Wait, nmiWait, ldIndexImmWait, blockStepWait, jrWait, add16Wait,
    bitMemWait, callWait, djnzWait, exSpWait, rmwWait, incDec16Wait, blockIoWait,
    ldIRWait, blockLdWait, mulubWait, muluwWait, pushWait, rxdWait, retCondWait,
    vdpSpacingWait, vdpIoWait, ldSpWait, bitIndexWait, kWaitCount
  };

  enum Option : uint32_t {
    kOptionVdpWait = 1u << 0,
    kOptionM1Wait = 1u << 1,
    kOptionBeforeFetchHook = 1u << 2,
    kOptionAfterFetchHook = 1u << 3,
    kOptionAfterExecuteHook = 1u << 4,
    kOptionHooks = kOptionBeforeFetchHook | kOptionAfterFetchHook | kOptionAfterExecuteHook,
  };

  enum Mode : uint8_t { kModeZ80 = 0, kModeR800 = 1, kModeNone = 2 };
  // The Z80 mode's costs: the MSX's (every M1 cycle one T-state longer, and
  // its interrupt costs) or the chip's own, as the Spectrum and the CPC run it.
  enum Timing : uint8_t { kTimingMsx = 0, kTimingPlain = 1 };
  enum Line : uint8_t { kLineAsserted = 0, kLineReleased = 2 };

  Z80Core();

  void Reset();
  // Saves the leaving mode's registers, loads the active mode's, recomputes
  // the wait fields. The owner requests a switch through cpuMode/leavingMode.
  void SetCpuMode();
  void Step();
  void ExecuteOpcode(uint8_t op);
  void ServiceInterrupts();
  void Run();
  void SkipSelfLoop(uint32_t step, uint16_t page);
  void RunOne();

  // Untimed memory access through the page tables or the callbacks.
  uint8_t ReadMemory(uint16_t address) const {
    const uint8_t* page = readPages[PageIndex(address)];
    if (page && address != 0xFFFF) return page[address & 0x1FFF];
    return memRead(memReadData, address);
  }
  void WriteMemory(uint16_t address, uint8_t value) {
    uint8_t* page = writePages[PageIndex(address)];
    if (page && address != 0xFFFF) {
      page[address & 0x1FFF] = value;
      return;
    }
    memWrite(memWriteData, address, value);
  }
  static constexpr int PageIndex(uint16_t address) { return (address >> 14) * 8 + (address >> 13); }

  // The default timed access functions.
  static uint8_t ReadTimed(Z80Core& core, uint16_t address);
  static uint8_t FetchTimed(Z80Core& core, uint16_t address);
  static void WriteTimed(Z80Core& core, uint16_t address, uint8_t value);
  static uint8_t ReadContended(Z80Core& core, uint16_t address);

  // Timed accesses as the handlers use them; the default paths are inlined.
  uint8_t Read(uint16_t address) {
    if (readAccess == &ReadTimed) [[likely]] {
      time += waits[memWait];
      lastFetchPage = 0xFFFF;
      return ReadMemory(address);
    }
    return readAccess(*this, address);
  }
  uint8_t Fetch(uint16_t address) {
    if (fetchAccess == &FetchTimed) [[likely]] {
      time += waits[fetchWait];
      if ((address >> 8) != lastFetchPage) {
        lastFetchPage = address >> 8;
        time += waits[pageBreakWait];
      }
      return ReadMemory(address);
    }
    return fetchAccess(*this, address);
  }
  void Write(uint16_t address, uint8_t value) {
    if (writeAccess == &WriteTimed) [[likely]] {
      time += waits[memWait];
      lastFetchPage = 0xFFFF;
      WriteMemory(address, value);
      return;
    }
    writeAccess(*this, address, value);
  }
  uint8_t FetchOperand() { return Fetch(regs.pc++); }
  uint16_t FetchWord() {
    uint8_t lo = FetchOperand();
    return uint16_t(lo | (FetchOperand() << 8));
  }

  // Handler bodies shared by several tables.
  void CallTo(uint16_t target);
  void ReturnFrom();
  void Restart(uint16_t target);
  void ExchangeSP(Z80Pair& pair);
  void AddWithCarry(uint8_t value, uint8_t carry);
  void AdcHL(uint16_t value);
  void SbcHL(uint16_t value);

  // One instruction at address as text into out, which holds
  // kDisassemblyCapacity bytes (the text itself is at most 32 characters
  // unless a label is longer). Returns the instruction's length in bytes;
  // a null reader reads emulated memory without time.
  static constexpr int kDisassemblyCapacity = 256;
  int Disassemble(uint16_t address, char* out, ByteReader reader, void* readerData,
                  LabelLookup lookup, void* lookupData);
  static uint8_t ReadForDisassembly(uint16_t address, void* core);

  // --- Filled by the owner (the machine's CPU device) ---
  // Direct 8 KB blocks, indexed by PageIndex; null sends the access to the
  // callback. Only the entries whose block lies in its 16 KB page are used.
  uint8_t* readPages[32] = {};
  uint8_t* writePages[32] = {};
  uint32_t masterClock = 21477270;

  MemRead memRead;
  void* memReadData = nullptr;
  MemWrite memWrite;
  void* memWriteData = nullptr;
  IoRead ioRead;
  void* ioReadData = nullptr;
  IoWrite ioWrite;
  void* ioWriteData = nullptr;
  Notify deadlineCallback;
  void* deadlineData = nullptr;
  LoopHook loopHook = nullptr;
  void* loopHookData = nullptr;
  Trap trap;
  void* trapData = nullptr;
  Notify beforeFetchHook = nullptr;
  void* beforeFetchData = nullptr;
  Notify afterFetchHook = nullptr;
  void* afterFetchData = nullptr;
  Notify afterExecuteHook = nullptr;
  void* afterExecuteData = nullptr;
  Notify interruptAckHook = nullptr;
  void* interruptAckData = nullptr;
  Notify instructionHook = nullptr;
  void* instructionHookData = nullptr;
  CallHook callHook = nullptr;
  void* callHookData = nullptr;
  RetHook retHook = nullptr;
  void* retHookData = nullptr;

  ReadAccess readAccess = &ReadTimed;
  ReadAccess fetchAccess = &FetchTimed;
  WriteAccess writeAccess = &WriteTimed;
  MemRead contendedRead = nullptr;  // used only by ReadContended

  // --- State ---
  uint32_t time = 0;  // master ticks; wraps, compared by difference
  uint16_t lastFetchPage = 0xFFFF;  // high byte of the last fetch, 0xFFFF after data
  Z80Registers regs;
  uint32_t waits[kWaitCount] = {};
  uint8_t interruptLatch[2] = {0xFF, 0xFF};
  uint8_t irqLine = kLineReleased;
  uint8_t irqAcknowledged = 0;
  uint8_t nmiLine = kLineReleased;
  uint8_t nmiPending = 0;
  uint8_t cpuMode = kModeNone;
  uint8_t leavingMode = kModeNone;
  Z80Registers z80Bank, r800Bank;
  uint32_t options = kOptionVdpWait | kOptionM1Wait;
  uint8_t timing = kTimingMsx;  // applied by SetCpuMode
  uint32_t z80Clock = 3579545;
  uint32_t r800Clock = 7159090;
  uint32_t stopRequested = 0;
  uint32_t deadline = 0;
  // Time of the last R800 refresh, one per run loop and per core.
  uint32_t lastRefreshRun = 0;
  uint32_t lastRefreshRunOne = 0;

  ByteReader disassemblyReader = nullptr;
  void* disassemblyReaderData = nullptr;

 private:
  void RunPass(uint32_t& lastRefresh);
};

}  // namespace chips
