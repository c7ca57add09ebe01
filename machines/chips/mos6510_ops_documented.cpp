// The 151 documented 6510 opcodes: operations, the stack, jump, return,
// BRK and branch sequences, and the table that gives every opcode its chain.
#include "machines/chips/mos6510_chains.h"

namespace mos6510 {
namespace {

// ---- Operations on DATA.

void Lda(Core& c) { SetNZ(c, c.A = c.DATA); }
void Ldx(Core& c) { SetNZ(c, c.X = c.DATA); }
void Ldy(Core& c) { SetNZ(c, c.Y = c.DATA); }
void And(Core& c) { SetNZ(c, c.A &= c.DATA); }
void Ora(Core& c) { SetNZ(c, c.A |= c.DATA); }
void Eor(Core& c) { SetNZ(c, c.A ^= c.DATA); }
void AdcOp(Core& c) { c.AddWithCarry(c.DATA); }
void SbcOp(Core& c) { c.SubtractWithBorrow(c.DATA); }
void Cmp(Core& c) { Compare(c, c.A); }
void Cpx(Core& c) { Compare(c, c.X); }
void Cpy(Core& c) { Compare(c, c.Y); }
void Bit(Core& c) {
  c.N = c.DATA & 0x80;
  c.V = c.DATA & 0x40;
  c.Z = (c.A & c.DATA) == 0;
}

uint8_t ValueA(Core& c) { return c.A; }
uint8_t ValueX(Core& c) { return c.X; }
uint8_t ValueY(Core& c) { return c.Y; }

// Accumulator shifts reuse the memory operations through DATA.
template <Op MOD>
void OnAccumulator(Core& c) {
  c.DATA = c.A;
  MOD(c);
  SetNZ(c, c.A = c.DATA);
}

void Clc(Core& c) { c.C = 0; }
void Sec(Core& c) { c.C = 1; }
void Cld(Core& c) { c.D = 0; }
void Sed(Core& c) { c.D = 1; }
void Clv(Core& c) { c.V = 0; }
void Cli(Core& c) {
  c.previousI = c.I;
  c.I = 0;
}
void Sei(Core& c) {
  c.previousI = c.I;
  c.I = 1;
}
void Tax(Core& c) { SetNZ(c, c.X = c.A); }
void Tay(Core& c) { SetNZ(c, c.Y = c.A); }
void Txa(Core& c) { SetNZ(c, c.A = c.X); }
void Tya(Core& c) { SetNZ(c, c.A = c.Y); }
void Tsx(Core& c) { SetNZ(c, c.X = c.S); }
void Txs(Core& c) { c.S = c.X; }
void Inx(Core& c) { SetNZ(c, ++c.X); }
void Iny(Core& c) { SetNZ(c, ++c.Y); }
void Dex(Core& c) { SetNZ(c, --c.X); }
void Dey(Core& c) { SetNZ(c, --c.Y); }
void Nop(Core&) {}

inline uint16_t StackAddress(const Core& c) { return static_cast<uint16_t>(0x100 | c.S); }

// ---- Stack.

template <Value VAL>
void Push(Core& c) {
  c.Write(StackAddress(c), VAL(c));
  c.S--;
  Done(c);
}
uint8_t ValueStatus(Core& c) { return c.PackStatus(); }

template <Value VAL>
void PushDummyRead(Core& c) {
  if (!c.RDY) return;
  c.Read(c.PC);
  c.step = &Push<VAL>;
}

void PullA(Core& c) {
  if (!c.RDY) return;
  SetNZ(c, c.A = c.Read(StackAddress(c)));
  Done(c);
}
void PullStatus(Core& c) {
  if (!c.RDY) return;
  c.UnpackStatus(c.Read(StackAddress(c)));
  Done(c);
}

// No bus access in this cycle, so no wait either.
template <Step NEXT>
void StackIncrement(Core& c) {
  c.S++;
  c.step = NEXT;
}

template <Step NEXT>
void PullDummyRead(Core& c) {
  if (!c.RDY) return;
  c.Read(c.PC);
  c.step = NEXT;
}

// ---- Jumps and subroutines.

void JumpAbsoluteHigh(Core& c) {
  if (!c.RDY) return;
  c.SetEAH(c.Read(c.PC++));
  c.PC = c.EA;
  Done(c);
}

// The pointer's high byte comes from the next byte of the same page: the NMOS
// chip does not carry into the high byte, so (xxFF) reads xx00. No RDY wait.
void JumpIndirectHigh(Core& c) {
  const uint16_t high = static_cast<uint16_t>((c.EA & 0xFF00) | ((c.EA + 1) & 0x00FF));
  c.PC = static_cast<uint16_t>((c.Read(high) << 8) | c.DATA);
  Done(c);
}
void JumpIndirectLow(Core& c) {
  if (!c.RDY) return;
  c.DATA = c.Read(c.EA);
  c.step = &JumpIndirectHigh;
}

void JsrHigh(Core& c) {
  if (!c.RDY) return;
  c.SetEAH(c.Read(c.PC++));
  c.PC = c.EA;
  Done(c);
}
void JsrPushPCL(Core& c) {
  c.Write(StackAddress(c), c.PCL());
  c.S--;
  c.step = &JsrHigh;
}
void JsrPushPCH(Core& c) {
  c.Write(StackAddress(c), c.PCH());
  c.S--;
  c.step = &JsrPushPCL;
}
void JsrInternal(Core& c) { c.step = &JsrPushPCH; }

void RtsSkip(Core& c) {
  if (!c.RDY) return;
  c.Read(c.PC++);
  Done(c);
}
void RtsPullPCH(Core& c) {
  if (!c.RDY) return;
  c.SetPCH(c.Read(StackAddress(c)));
  c.step = &RtsSkip;
}
void RtsPullPCL(Core& c) {
  if (!c.RDY) return;
  c.SetPCL(c.Read(StackAddress(c)));
  c.S++;
  c.step = &RtsPullPCH;
}
void RtsStackRead(Core& c) {
  if (!c.RDY) return;
  c.Read(StackAddress(c));
  c.S++;
  c.step = &RtsPullPCL;
}
void RtsDummyRead(Core& c) {
  if (!c.RDY) return;
  c.Read(c.PC++);
  c.step = &RtsStackRead;
}

void RtiPullPCH(Core& c) {
  if (!c.RDY) return;
  c.SetPCH(c.Read(StackAddress(c)));
  Done(c);
}
void RtiPullPCL(Core& c) {
  if (!c.RDY) return;
  c.SetPCL(c.Read(StackAddress(c)));
  c.S++;
  c.step = &RtiPullPCH;
}
void RtiPullStatus(Core& c) {
  if (!c.RDY) return;
  c.UnpackStatus(c.Read(StackAddress(c)));
  c.S++;
  c.step = &RtiPullPCL;
}
void RtiDummyRead(Core& c) {
  if (!c.RDY) return;
  c.Read(c.PC++);
  c.step = &StackIncrement<&RtiPullStatus>;
}

// ---- BRK. The NMI takeover is decided after PCL is pushed; the vector
// reads ignore RDY.

template <uint16_t VECTOR>
void BrkVectorHigh(Core& c) {
  c.PC = static_cast<uint16_t>((c.Read(VECTOR + 1) << 8) | c.DATA);
  c.I = 1;
  // An NMI armed too late for the takeover waits for one handler instruction.
  if (VECTOR == 0xFFFE && c.nmiEarliestCycle < c.cycleCounter + 2)
    c.nmiEarliestCycle = c.cycleCounter + 2;
  Done(c);
}
template <uint16_t VECTOR>
void BrkVectorLow(Core& c) {
  c.DATA = c.Read(VECTOR);
  c.step = &BrkVectorHigh<VECTOR>;
}
template <uint16_t VECTOR>
void BrkPushStatus(Core& c) {
  c.Write(StackAddress(c), c.PackStatus());
  c.S--;
  c.step = &BrkVectorLow<VECTOR>;
}
void BrkPushPCL(Core& c) {
  c.Write(StackAddress(c), c.PCL());
  c.S--;
  if (c.nmiPending) {
    c.nmiPending = 0;
    c.step = &BrkPushStatus<0xFFFA>;
  } else {
    c.step = &BrkPushStatus<0xFFFE>;
  }
}
void BrkPushPCH(Core& c) {
  c.Write(StackAddress(c), c.PCH());
  c.S--;
  c.step = &BrkPushPCL;
}
void BrkDummyRead(Core& c) {
  if (!c.RDY) return;
  c.Read(c.PC++);
  c.step = &BrkPushPCH;
}

// ---- Branches.

void BranchFixHigh(Core& c) {
  if (!c.RDY) return;
  c.Read(c.EA);
  Done(c);
}

// A taken branch that stays in its page delays interrupts by one cycle, so
// one due at the next fetch is taken an instruction later.
void BranchTaken(Core& c) {
  if (!c.RDY) return;
  c.Read(c.PC);
  uint16_t target = static_cast<uint16_t>(c.PC + static_cast<int8_t>(c.DATA));
  if (((target ^ c.PC) & 0xFF00) == 0) {
    c.PC = target;
    c.irqEarliestCycle++;
    c.nmiEarliestCycle++;
    Done(c);
    return;
  }
  c.EA = static_cast<uint16_t>((c.PC & 0xFF00) | (target & 0x00FF));
  c.PC = target;
  c.step = &BranchFixHigh;
}

template <uint8_t Core::*FLAG, bool SET>
void Branch(Core& c) {
  if (!c.RDY) return;
  c.DATA = c.Read(c.PC++);
  if ((c.*FLAG != 0) == SET)
    c.step = &BranchTaken;
  else
    Done(c);
}

struct Fixed {
  int opcode;
  const char* mnemonic;
  uint32_t mode;
  Step first;
};

}  // namespace
}  // namespace mos6510

void Mos6510Core::AddDocumentedOpcodes() {
  using namespace mos6510;
  Core& c = *this;
  AddRead<Lda>(c, "LDA", {.imm = 0xA9, .zp = 0xA5, .zpx = 0xB5, .abs = 0xAD, .absx = 0xBD,
                          .absy = 0xB9, .indx = 0xA1, .indy = 0xB1});
  AddRead<Ldx>(c, "LDX", {.imm = 0xA2, .zp = 0xA6, .zpy = 0xB6, .abs = 0xAE, .absy = 0xBE});
  AddRead<Ldy>(c, "LDY", {.imm = 0xA0, .zp = 0xA4, .zpx = 0xB4, .abs = 0xAC, .absx = 0xBC});
  AddRead<And>(c, "AND", {.imm = 0x29, .zp = 0x25, .zpx = 0x35, .abs = 0x2D, .absx = 0x3D,
                          .absy = 0x39, .indx = 0x21, .indy = 0x31});
  AddRead<Ora>(c, "ORA", {.imm = 0x09, .zp = 0x05, .zpx = 0x15, .abs = 0x0D, .absx = 0x1D,
                          .absy = 0x19, .indx = 0x01, .indy = 0x11});
  AddRead<Eor>(c, "EOR", {.imm = 0x49, .zp = 0x45, .zpx = 0x55, .abs = 0x4D, .absx = 0x5D,
                          .absy = 0x59, .indx = 0x41, .indy = 0x51});
  AddRead<AdcOp>(c, "ADC", {.imm = 0x69, .zp = 0x65, .zpx = 0x75, .abs = 0x6D, .absx = 0x7D,
                            .absy = 0x79, .indx = 0x61, .indy = 0x71});
  AddRead<SbcOp>(c, "SBC", {.imm = 0xE9, .zp = 0xE5, .zpx = 0xF5, .abs = 0xED, .absx = 0xFD,
                            .absy = 0xF9, .indx = 0xE1, .indy = 0xF1});
  AddRead<Cmp>(c, "CMP", {.imm = 0xC9, .zp = 0xC5, .zpx = 0xD5, .abs = 0xCD, .absx = 0xDD,
                          .absy = 0xD9, .indx = 0xC1, .indy = 0xD1});
  AddRead<Cpx>(c, "CPX", {.imm = 0xE0, .zp = 0xE4, .abs = 0xEC});
  AddRead<Cpy>(c, "CPY", {.imm = 0xC0, .zp = 0xC4, .abs = 0xCC});
  AddRead<Bit>(c, "BIT", {.zp = 0x24, .abs = 0x2C});

  AddStore<ValueA>(c, "STA", {.zp = 0x85, .zpx = 0x95, .abs = 0x8D, .absx = 0x9D, .absy = 0x99,
                              .indx = 0x81, .indy = 0x91});
  AddStore<ValueX>(c, "STX", {.zp = 0x86, .zpy = 0x96, .abs = 0x8E});
  AddStore<ValueY>(c, "STY", {.zp = 0x84, .zpx = 0x94, .abs = 0x8C});

  AddModify<Asl, DataNZ>(c, "ASL", {.zp = 0x06, .zpx = 0x16, .abs = 0x0E, .absx = 0x1E});
  AddModify<Lsr, DataNZ>(c, "LSR", {.zp = 0x46, .zpx = 0x56, .abs = 0x4E, .absx = 0x5E});
  AddModify<Rol, DataNZ>(c, "ROL", {.zp = 0x26, .zpx = 0x36, .abs = 0x2E, .absx = 0x3E});
  AddModify<Ror, DataNZ>(c, "ROR", {.zp = 0x66, .zpx = 0x76, .abs = 0x6E, .absx = 0x7E});
  AddModify<Inc, DataNZ>(c, "INC", {.zp = 0xE6, .zpx = 0xF6, .abs = 0xEE, .absx = 0xFE});
  AddModify<Dec, DataNZ>(c, "DEC", {.zp = 0xC6, .zpx = 0xD6, .abs = 0xCE, .absx = 0xDE});

  static constexpr Fixed kFixed[] = {
      {0x0A, "ASL", kAccumulator, &Implied<OnAccumulator<Asl>>},
      {0x4A, "LSR", kAccumulator, &Implied<OnAccumulator<Lsr>>},
      {0x2A, "ROL", kAccumulator, &Implied<OnAccumulator<Rol>>},
      {0x6A, "ROR", kAccumulator, &Implied<OnAccumulator<Ror>>},
      {0x18, "CLC", kImplied, &Implied<Clc>},
      {0x38, "SEC", kImplied, &Implied<Sec>},
      {0x58, "CLI", kImplied, &Implied<Cli>},
      {0x78, "SEI", kImplied, &Implied<Sei>},
      {0xB8, "CLV", kImplied, &Implied<Clv>},
      {0xD8, "CLD", kImplied, &Implied<Cld>},
      {0xF8, "SED", kImplied, &Implied<Sed>},
      {0xAA, "TAX", kImplied, &Implied<Tax>},
      {0xA8, "TAY", kImplied, &Implied<Tay>},
      {0x8A, "TXA", kImplied, &Implied<Txa>},
      {0x98, "TYA", kImplied, &Implied<Tya>},
      {0xBA, "TSX", kImplied, &Implied<Tsx>},
      {0x9A, "TXS", kImplied, &Implied<Txs>},
      {0xE8, "INX", kImplied, &Implied<Inx>},
      {0xC8, "INY", kImplied, &Implied<Iny>},
      {0xCA, "DEX", kImplied, &Implied<Dex>},
      {0x88, "DEY", kImplied, &Implied<Dey>},
      {0xEA, "NOP", kImplied, &Implied<Nop>},
      {0x48, "PHA", kImplied, &PushDummyRead<ValueA>},
      {0x08, "PHP", kImplied, &PushDummyRead<ValueStatus>},
      {0x68, "PLA", kImplied, &PullDummyRead<&StackIncrement<&PullA>>},
      {0x28, "PLP", kImplied, &PullDummyRead<&StackIncrement<&PullStatus>>},
      {0x4C, "JMP", kJump, &FetchAddressLow<&JumpAbsoluteHigh>},
      {0x6C, "JMP", kIndirect, &FetchAddressLow<&FetchAddressHigh<&JumpIndirectLow>>},
      {0x20, "JSR", kJump, &FetchAddressLow<&JsrInternal>},
      {0x60, "RTS", kImplied, &RtsDummyRead},
      {0x40, "RTI", kImplied, &RtiDummyRead},
      {0x00, "BRK", kImplied, &BrkDummyRead},
      {0x10, "BPL", kRelative, &Branch<&Core::N, false>},
      {0x30, "BMI", kRelative, &Branch<&Core::N, true>},
      {0x50, "BVC", kRelative, &Branch<&Core::V, false>},
      {0x70, "BVS", kRelative, &Branch<&Core::V, true>},
      {0x90, "BCC", kRelative, &Branch<&Core::C, false>},
      {0xB0, "BCS", kRelative, &Branch<&Core::C, true>},
      {0xD0, "BNE", kRelative, &Branch<&Core::Z, false>},
      {0xF0, "BEQ", kRelative, &Branch<&Core::Z, true>},
  };
  for (const Fixed& f : kFixed) Set(c, f.opcode, f.mnemonic, f.mode, f.first);
}
