// The cycle-stepped 6510 (NMOS 6502 instruction set) shared by the C64 and
// every 1541 drive. One call of the current micro-step is one clock cycle with
// at most one bus access through the owner's callbacks; the owner counts the
// cycles and raises or releases IRQ, NMI and RDY between calls.
#pragma once
#include <cstdint>

class QEN_String;
class Buffer;

class Mos6510Core {
 public:
  using MicroStep = void (*)(Mos6510Core&);
  using ReadCallback = uint8_t (*)(void* owner, uint16_t address);
  using WriteCallback = void (*)(void* owner, uint16_t address, uint8_t value);
  using DeadlineHook = void (*)(void* owner);

  // Addressing modes as the disassembler prints them.
  enum Mode : uint32_t {
    kImplied = 0,
    kAccumulator = 1,
    kImmediate = 2,
    kZeroPage = 3,
    kZeroPageX = 4,
    kZeroPageY = 5,
    kAbsolute = 6,
    kAbsoluteX = 7,
    kAbsoluteY = 8,
    kIndirectX = 9,
    kIndirectY = 10,
    kRelative = 11,
    kJump = 12,
    kIndirect = 13,
  };

  static constexpr uint16_t kResetPC = 0xFCE2;
  // Illegal-opcode log lines written in full before the core only counts them.
  static constexpr uint64_t kIllegalLinesInFull = 1000;
  static constexpr uint64_t kIllegalLineInterval = 65536;

  // Fills the tables, sets RDY and clears callbacks, hook, counter and
  // deadline; the owner then installs its callbacks and calls Reset.
  Mos6510Core();
  Mos6510Core(const Mos6510Core&) = delete;
  Mos6510Core& operator=(const Mos6510Core&) = delete;

  void InitTables();
  void Reset();

  // The owner's work for one cycle: deadline hook when due, one micro-step,
  // then the counter moves on.
  void RunCycle() {
    if (deadlineHook && static_cast<int32_t>(static_cast<uint32_t>(deadline) -
                                             static_cast<uint32_t>(cycleCounter)) <= 0)
      deadlineHook(ownerData);
    step(*this);
    ++cycleCounter;
  }

  // Interrupt inputs by the rules the fetch step relies on: IRQ is a level,
  // NMI arms only on a clear-to-set change.
  void RaiseIrq() {
    if (!irq) irqEarliestCycle = cycleCounter + 2;
    irq = 1;
  }
  void ReleaseIrq() { irq = 0; }
  void RaiseNmi() {
    if (!nmi) {
      nmiPending = 1;
      nmiEarliestCycle = cycleCounter + 2;
    }
    nmi = 1;
  }
  void ReleaseNmi() { nmi = 0; }

  // The status byte as PHP and BRK push it. The chip keeps no B flag: bits 5
  // and 4 read as 1, and only the IRQ and NMI sequences push bit 4 clear.
  uint8_t PackStatus() const {
    return static_cast<uint8_t>((N ? 0x80 : 0) | (V ? 0x40 : 0) | 0x30 | (D ? 0x08 : 0) | (I ? 0x04 : 0) |
                                (Z ? 0x02 : 0) | (C ? 0x01 : 0));
  }
  // Flags from a pulled status byte; bits 4 and 5 are no flags and are dropped.
  void UnpackStatus(uint8_t p) {
    N = p & 0x80;
    V = p & 0x40;
    D = p & 0x08;
    I = p & 0x04;
    Z = p & 0x02;
    C = p & 0x01;
  }

  // Arithmetic on A and one operand, in the mode D selects or forced.
  void Adc(uint8_t value);
  void AdcDecimal(uint8_t value);
  void Sbc(uint8_t value);
  void SbcDecimal(uint8_t value);
  void AddWithCarry(uint8_t value) { D ? AdcDecimal(value) : Adc(value); }
  void SubtractWithBorrow(uint8_t value) { D ? SbcDecimal(value) : Sbc(value); }

  // One line of text for the instruction at address, from the buffer when
  // one is given (no bus access) or else through the read callback. Always 1.
  int32_t Disassemble(int32_t address, QEN_String& text, uint32_t unused, const Buffer* memory);
  void FormatInstruction(QEN_String& text, uint16_t address, uint8_t opcode, uint8_t operandByte,
                         uint16_t operandWord) const;
  // Bytes of an instruction of the given mode.
  static uint32_t InstructionLength(uint32_t mode);

  // Micro-steps every chain reaches.
  static void FetchStep(Mos6510Core& core);
  static void IllegalInstruction(Mos6510Core& core);

  // A page the owner mapped is plain memory: no call.
  uint8_t Read(uint16_t address) {
    if (const uint8_t* page = readPages[address >> 8]) return page[address & 0xFF];
    return readCallback(ownerData, address);
  }
  void Write(uint16_t address, uint8_t value) {
    if (uint8_t* page = writePages[address >> 8])
      page[address & 0xFF] = value;
    else
      writeCallback(ownerData, address, value);
  }

  uint8_t PCL() const { return static_cast<uint8_t>(PC); }
  uint8_t PCH() const { return static_cast<uint8_t>(PC >> 8); }
  void SetPCL(uint8_t v) { PC = static_cast<uint16_t>((PC & 0xFF00) | v); }
  void SetPCH(uint8_t v) { PC = static_cast<uint16_t>((PC & 0x00FF) | (v << 8)); }
  uint8_t EAL() const { return static_cast<uint8_t>(EA); }
  uint8_t EAH() const { return static_cast<uint8_t>(EA >> 8); }
  void SetEAL(uint8_t v) { EA = static_cast<uint16_t>((EA & 0xFF00) | v); }
  void SetEAH(uint8_t v) { EA = static_cast<uint16_t>((EA & 0x00FF) | (v << 8)); }

  // Registers. Each flag is a byte of its own: zero clear, anything else set.
  uint8_t A = 0, X = 0, Y = 0;
  uint16_t PC = 0;
  uint8_t S = 0;
  uint8_t N = 0, V = 0, D = 0, I = 0, Z = 0, C = 0;
  // Instruction state.
  uint8_t OP = 0;
  uint16_t EA = 0;
  uint8_t PTR = 0;
  uint8_t PX = 0;
  uint8_t DATA = 0;
  // Inputs.
  uint8_t RDY = 1;
  uint8_t irq = 0;
  uint8_t nmi = 0;
  uint8_t nmiPending = 0;
  uint64_t irqEarliestCycle = 0;
  uint64_t nmiEarliestCycle = 0;

  MicroStep step = &FetchStep;
  MicroStep stepTable[256] = {};
  uint8_t previousI = 0;
  const char* mnemonicTable[256] = {};
  uint32_t modeTable[256] = {};

  // Owner side. The counter is 64-bit so the earliest-cycle comparisons keep
  // working past 2^32 cycles; the deadline stays a 32-bit signed difference.
  uint64_t cycleCounter = 0;
  int32_t deadline = 0;
  void* ownerData = nullptr;
  ReadCallback readCallback = nullptr;
  WriteCallback writeCallback = nullptr;
  DeadlineHook deadlineHook = nullptr;
  // 256-byte pages the core reads or writes directly, without the callbacks;
  // a null page goes through them. The owner keeps them in step with its
  // bank switching.
  const uint8_t* readPages[256] = {};
  uint8_t* writePages[256] = {};

  // Illegal opcodes run since Reset, for the log's throttle.
  uint64_t illegalCount = 0;

 private:
  void AddDocumentedOpcodes();
  void AddUndocumentedOpcodes();
  void LogIllegalInstruction();
};
