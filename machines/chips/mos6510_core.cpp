// The 6510's instruction boundary: the fetch step that chooses between NMI,
// IRQ and the next opcode, the two interrupt sequences, reset, the
// illegal-instruction chain and the NMOS arithmetic.
#include "machines/chips/mos6510_core.h"

#include <cinttypes>

#include "foundation/core/log.h"
#include "machines/chips/mos6510_chains.h"

using mos6510::Core;
using mos6510::Done;
using mos6510::SetNZ;

namespace {

// Interrupt sequence, cycles 2-7; VECTOR is 0xFFFA for NMI and 0xFFFE for IRQ.
template <uint16_t VECTOR>
void InterruptVectorHigh(Core& c) {
  c.PC = static_cast<uint16_t>((c.Read(VECTOR + 1) << 8) | c.DATA);
  Done(c);
}

// The vector reads ignore RDY.
template <uint16_t VECTOR>
void InterruptVectorLow(Core& c) {
  c.DATA = c.Read(VECTOR);
  c.step = &InterruptVectorHigh<VECTOR>;
}

template <uint16_t VECTOR>
void InterruptPushStatus(Core& c) {
  c.Write(static_cast<uint16_t>(0x100 | c.S), static_cast<uint8_t>(c.PackStatus() & ~0x10));
  c.S--;
  c.I = 1;
  c.step = &InterruptVectorLow<VECTOR>;
}

template <uint16_t VECTOR>
void InterruptPushPCL(Core& c) {
  c.Write(static_cast<uint16_t>(0x100 | c.S), c.PCL());
  c.S--;
  c.step = &InterruptPushStatus<VECTOR>;
}

template <uint16_t VECTOR>
void InterruptPushPCH(Core& c) {
  c.Write(static_cast<uint16_t>(0x100 | c.S), c.PCH());
  c.S--;
  c.step = &InterruptPushPCL<VECTOR>;
}

template <uint16_t VECTOR>
void InterruptDummyRead(Core& c) {
  if (!c.RDY) return;
  c.Read(c.PC);
  c.step = &InterruptPushPCH<VECTOR>;
}

void IllegalInstructionEnd(Core& c) { Done(c); }

}  // namespace

Mos6510Core::Mos6510Core() {
  RDY = 1;
  InitTables();
  readCallback = nullptr;
  writeCallback = nullptr;
  deadlineHook = nullptr;
  cycleCounter = 0;
  deadline = 0;
}

void Mos6510Core::InitTables() {
  for (int op = 0; op < 256; ++op) {
    stepTable[op] = &IllegalInstruction;
    mnemonicTable[op] = "???";
    modeTable[op] = kImplied;
  }
  AddDocumentedOpcodes();
  AddUndocumentedOpcodes();
}

void Mos6510Core::Reset() {
  A = X = Y = S = 0;
  N = V = D = I = Z = C = 0;
  OP = 0;
  EA = 0;
  PTR = 0;
  PX = 0;
  DATA = 0;
  RDY = 1;
  irq = nmi = nmiPending = 0;
  irqEarliestCycle = nmiEarliestCycle = 0;
  previousI = 0;
  cycleCounter = 0;
  deadline = 0;
  illegalCount = 0;
  PC = kResetPC;
  step = &FetchStep;
}

void Mos6510Core::FetchStep(Mos6510Core& c) {
  if (c.nmiPending && c.cycleCounter >= c.nmiEarliestCycle) {
    c.nmiPending = 0;
    c.step = &InterruptDummyRead<0xFFFA>;
    return;
  }
  if (c.irq) {
    // SEI and CLI act on the boundary after the next one: they are judged
    // by the I flag they found.
    bool masked = (c.OP == 0x78 || c.OP == 0x58) ? c.previousI != 0 : c.I != 0;
    c.previousI = c.I;
    if (!masked && c.cycleCounter >= c.irqEarliestCycle) {
      c.step = &InterruptDummyRead<0xFFFE>;
      return;
    }
  }
  if (!c.RDY) return;
  c.OP = c.Read(c.PC++);
  c.step = c.stepTable[c.OP];
}

void Mos6510Core::IllegalInstruction(Mos6510Core& c) {
  c.LogIllegalInstruction();
  c.step = &IllegalInstructionEnd;
}

// A guest looping on illegal opcodes would write hundreds of thousands of
// lines per emulated second; after the first thousand only a count goes out.
void Mos6510Core::LogIllegalInstruction() {
  ++illegalCount;
  if (illegalCount <= kIllegalLinesInFull) {
    Log("%s", "MOS6510 - ERROR - ILLEGAL INSTRUCTION");
  } else if ((illegalCount - kIllegalLinesInFull) % kIllegalLineInterval == 0) {
    Log("MOS6510 - ERROR - ILLEGAL INSTRUCTION (%" PRIu64 " since reset, one line per %" PRIu64
        ")",
        illegalCount, kIllegalLineInterval);
  }
}

void Mos6510Core::Adc(uint8_t value) {
  unsigned s = A + value + (C ? 1u : 0u);
  C = s > 0xFF;
  V = (~(A ^ value) & (A ^ s) & 0x80) != 0;
  A = static_cast<uint8_t>(s);
  SetNZ(*this, A);
}

void Mos6510Core::AdcDecimal(uint8_t value) {
  uint8_t carry = C ? 1 : 0;
  uint8_t lo = static_cast<uint8_t>((A & 0x0F) + (value & 0x0F) + carry);
  uint8_t hi = static_cast<uint8_t>((A >> 4) + (value >> 4));
  if (lo > 9) lo = static_cast<uint8_t>(lo + 6);
  if (lo > 0x0F) hi++;
  Z = static_cast<uint8_t>(A + value + carry) == 0;
  N = hi & 0x08;
  V = (((hi << 4) ^ A) & 0x80) && !((A ^ value) & 0x80);
  if (hi > 9) hi = static_cast<uint8_t>(hi + 6);
  C = hi > 0x0F;
  A = static_cast<uint8_t>((hi << 4) | (lo & 0x0F));
}

void Mos6510Core::Sbc(uint8_t value) {
  uint16_t d = static_cast<uint16_t>(A - value - (C ? 0 : 1));
  C = d <= 0xFF;
  V = ((A ^ value) & (A ^ d) & 0x80) != 0;
  A = static_cast<uint8_t>(d);
  SetNZ(*this, A);
}

void Mos6510Core::SbcDecimal(uint8_t value) {
  uint8_t borrow = C ? 0 : 1;
  uint16_t d = static_cast<uint16_t>(A - value - borrow);
  uint8_t lo = static_cast<uint8_t>((A & 0x0F) - borrow - (value & 0x0F));
  uint8_t hi = static_cast<uint8_t>((A >> 4) - (value >> 4));
  if (lo & 0x10) {
    lo = static_cast<uint8_t>(lo - 6);
    hi--;
  }
  if (hi & 0x10) hi = static_cast<uint8_t>(hi - 6);
  C = d <= 0xFF;
  V = ((A ^ value) & (A ^ d) & 0x80) != 0;
  SetNZ(*this, static_cast<uint8_t>(d));
  A = static_cast<uint8_t>((hi << 4) | (lo & 0x0F));
}
