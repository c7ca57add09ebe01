// Micro-step building blocks of the 6510: one function per cycle shape,
// chained through template arguments so each opcode's chain is fixed when the
// step table is built and nothing is decoded per cycle. Read cycles return
// with no effect while RDY is low and so run again next cycle.
#pragma once
#include <cstdint>

#include "machines/chips/mos6510_core.h"

namespace mos6510 {

using Core = Mos6510Core;
using Step = Core::MicroStep;
using Op = void (*)(Core&);
using Value = uint8_t (*)(Core&);
using Reg = uint8_t Core::*;

inline void SetNZ(Core& c, uint8_t r) {
  c.N = r & 0x80;
  c.Z = r == 0;
}
inline void Done(Core& c) { c.step = &Core::FetchStep; }

// ---- Operand fetches and address arithmetic, each naming its successor.

// EA = zero-page or low address byte from the instruction stream.
template <Step NEXT>
void FetchAddressLow(Core& c) {
  if (!c.RDY) return;
  c.EA = c.Read(c.PC++);
  c.step = NEXT;
}

template <Step NEXT>
void FetchAddressHigh(Core& c) {
  if (!c.RDY) return;
  c.SetEAH(c.Read(c.PC++));
  c.step = NEXT;
}

// High byte, then the index goes into the low byte only; PX remembers the carry.
template <Step NEXT, Reg IDX>
void FetchAddressHighIndexed(Core& c) {
  if (!c.RDY) return;
  c.SetEAH(c.Read(c.PC++));
  unsigned sum = c.EAL() + c.*IDX;
  c.PX = sum > 0xFF;
  c.SetEAL(static_cast<uint8_t>(sum));
  c.step = NEXT;
}

// Zero-page indexing: the base is read and dropped, the sum wraps in page 0.
template <Step NEXT, Reg IDX>
void ZeroPageIndex(Core& c) {
  if (!c.RDY) return;
  c.Read(c.EA);
  c.EA = static_cast<uint8_t>(c.EA + c.*IDX);
  c.step = NEXT;
}

template <Step NEXT>
void FetchPointer(Core& c) {
  if (!c.RDY) return;
  c.PTR = c.Read(c.PC++);
  c.step = NEXT;
}

template <Step NEXT>
void PointerAddX(Core& c) {
  if (!c.RDY) return;
  c.Read(c.PTR);
  c.PTR = static_cast<uint8_t>(c.PTR + c.X);
  c.step = NEXT;
}

template <Step NEXT>
void PointerLow(Core& c) {
  if (!c.RDY) return;
  c.EA = c.Read(c.PTR);
  c.PTR++;
  c.step = NEXT;
}

template <Step NEXT>
void PointerHigh(Core& c) {
  if (!c.RDY) return;
  c.SetEAH(c.Read(c.PTR));
  c.PTR++;
  c.step = NEXT;
}

template <Step NEXT>
void PointerHighIndexY(Core& c) {
  if (!c.RDY) return;
  c.SetEAH(c.Read(c.PTR));
  c.PTR++;
  unsigned sum = c.EAL() + c.Y;
  c.PX = sum > 0xFF;
  c.SetEAL(static_cast<uint8_t>(sum));
  c.step = NEXT;
}

// The read at the uncorrected address that stores and read-modify-writes
// always make; the high byte is fixed afterwards.
template <Step NEXT>
void DummyReadFixHigh(Core& c) {
  if (!c.RDY) return;
  c.Read(c.EA);
  if (c.PX) c.EA = static_cast<uint16_t>(c.EA + 0x100);
  c.step = NEXT;
}

// ---- Read instructions.

template <Op OP>
void ReadImmediate(Core& c) {
  if (!c.RDY) return;
  c.DATA = c.Read(c.PC++);
  OP(c);
  Done(c);
}

template <Op OP>
void ReadOperand(Core& c) {
  if (!c.RDY) return;
  c.DATA = c.Read(c.EA);
  OP(c);
  Done(c);
}

// Indexed read: without a page crossing this read is the real one.
template <Op OP>
void ReadOperandIndexed(Core& c) {
  if (!c.RDY) return;
  c.DATA = c.Read(c.EA);
  if (c.PX) {
    c.EA = static_cast<uint16_t>(c.EA + 0x100);
    c.step = &ReadOperand<OP>;
    return;
  }
  OP(c);
  Done(c);
}

template <Op OP> constexpr Step kReadZeroPage = &FetchAddressLow<&ReadOperand<OP>>;
template <Op OP, Reg IDX>
constexpr Step kReadZeroPageIndexed = &FetchAddressLow<&ZeroPageIndex<&ReadOperand<OP>, IDX>>;
template <Op OP>
constexpr Step kReadAbsolute = &FetchAddressLow<&FetchAddressHigh<&ReadOperand<OP>>>;
template <Op OP, Reg IDX>
constexpr Step kReadAbsoluteIndexed =
    &FetchAddressLow<&FetchAddressHighIndexed<&ReadOperandIndexed<OP>, IDX>>;
template <Op OP>
constexpr Step kReadIndirectX =
    &FetchPointer<&PointerAddX<&PointerLow<&PointerHigh<&ReadOperand<OP>>>>>;
template <Op OP>
constexpr Step kReadIndirectY =
    &FetchPointer<&PointerLow<&PointerHighIndexY<&ReadOperandIndexed<OP>>>>;

// ---- Store instructions: the value goes to DATA and to the bus; writes never wait.

template <Value VAL>
void WriteOperand(Core& c) {
  c.DATA = VAL(c);
  c.Write(c.EA, c.DATA);
  Done(c);
}

template <Value VAL> constexpr Step kStoreZeroPage = &FetchAddressLow<&WriteOperand<VAL>>;
template <Value VAL, Reg IDX>
constexpr Step kStoreZeroPageIndexed = &FetchAddressLow<&ZeroPageIndex<&WriteOperand<VAL>, IDX>>;
template <Value VAL>
constexpr Step kStoreAbsolute = &FetchAddressLow<&FetchAddressHigh<&WriteOperand<VAL>>>;
template <Value VAL, Reg IDX>
constexpr Step kStoreAbsoluteIndexed =
    &FetchAddressLow<&FetchAddressHighIndexed<&DummyReadFixHigh<&WriteOperand<VAL>>, IDX>>;
template <Value VAL>
constexpr Step kStoreIndirectX =
    &FetchPointer<&PointerAddX<&PointerLow<&PointerHigh<&WriteOperand<VAL>>>>>;
template <Value VAL>
constexpr Step kStoreIndirectY =
    &FetchPointer<&PointerLow<&PointerHighIndexY<&DummyReadFixHigh<&WriteOperand<VAL>>>>>;

// ---- Read-modify-write: read, write back unchanged while modifying, write
// the result. MOD changes DATA (and C for shifts); DONE runs after the last write.

template <Op DONE>
void ModifyWriteResult(Core& c) {
  c.Write(c.EA, c.DATA);
  DONE(c);
  Done(c);
}

template <Op MOD, Op DONE>
void ModifyWriteUnchanged(Core& c) {
  c.Write(c.EA, c.DATA);
  MOD(c);
  c.step = &ModifyWriteResult<DONE>;
}

template <Op MOD, Op DONE>
void ModifyRead(Core& c) {
  if (!c.RDY) return;
  c.DATA = c.Read(c.EA);
  c.step = &ModifyWriteUnchanged<MOD, DONE>;
}

template <Op MOD, Op DONE> constexpr Step kModifyTail = &ModifyRead<MOD, DONE>;
template <Op MOD, Op DONE>
constexpr Step kModifyZeroPage = &FetchAddressLow<kModifyTail<MOD, DONE>>;
template <Op MOD, Op DONE>
constexpr Step kModifyZeroPageX =
    &FetchAddressLow<&ZeroPageIndex<kModifyTail<MOD, DONE>, &Core::X>>;
template <Op MOD, Op DONE>
constexpr Step kModifyAbsolute = &FetchAddressLow<&FetchAddressHigh<kModifyTail<MOD, DONE>>>;
template <Op MOD, Op DONE, Reg IDX>
constexpr Step kModifyAbsoluteIndexed =
    &FetchAddressLow<&FetchAddressHighIndexed<&DummyReadFixHigh<kModifyTail<MOD, DONE>>, IDX>>;
template <Op MOD, Op DONE>
constexpr Step kModifyIndirectX =
    &FetchPointer<&PointerAddX<&PointerLow<&PointerHigh<kModifyTail<MOD, DONE>>>>>;
template <Op MOD, Op DONE>
constexpr Step kModifyIndirectY =
    &FetchPointer<&PointerLow<&PointerHighIndexY<&DummyReadFixHigh<kModifyTail<MOD, DONE>>>>>;

// ---- Two-cycle instructions: a dropped read at PC, PC unchanged.

template <Op OP>
void Implied(Core& c) {
  if (!c.RDY) return;
  c.Read(c.PC);
  OP(c);
  Done(c);
}

// ---- Memory operations shared by the documented and undocumented sets.

inline void Asl(Core& c) {
  c.C = c.DATA & 0x80;
  c.DATA = static_cast<uint8_t>(c.DATA << 1);
}
inline void Lsr(Core& c) {
  c.C = c.DATA & 0x01;
  c.DATA >>= 1;
}
inline void Rol(Core& c) {
  uint8_t carry = c.C ? 1 : 0;
  c.C = c.DATA & 0x80;
  c.DATA = static_cast<uint8_t>((c.DATA << 1) | carry);
}
inline void Ror(Core& c) {
  uint8_t carry = c.C ? 0x80 : 0;
  c.C = c.DATA & 0x01;
  c.DATA = static_cast<uint8_t>((c.DATA >> 1) | carry);
}
inline void Inc(Core& c) { c.DATA++; }
inline void Dec(Core& c) { c.DATA--; }
inline void DataNZ(Core& c) { SetNZ(c, c.DATA); }

inline void Compare(Core& c, uint8_t reg) {
  c.C = c.DATA <= reg;
  SetNZ(c, static_cast<uint8_t>(reg - c.DATA));
}

// Opcodes of one operation by addressing mode; -1 where the mode is absent.
struct ModeOpcodes {
  int imm = -1, zp = -1, zpx = -1, zpy = -1, abs = -1, absx = -1, absy = -1, indx = -1,
      indy = -1;
};

inline void Set(Core& c, int opcode, const char* mnemonic, uint32_t mode, Step first) {
  if (opcode < 0) return;
  c.stepTable[opcode] = first;
  c.mnemonicTable[opcode] = mnemonic;
  c.modeTable[opcode] = mode;
}

template <Op OP>
void AddRead(Core& c, const char* mnemonic, ModeOpcodes m) {
  Set(c, m.imm, mnemonic, Core::kImmediate, &ReadImmediate<OP>);
  Set(c, m.zp, mnemonic, Core::kZeroPage, kReadZeroPage<OP>);
  Set(c, m.zpx, mnemonic, Core::kZeroPageX, kReadZeroPageIndexed<OP, &Core::X>);
  Set(c, m.zpy, mnemonic, Core::kZeroPageY, kReadZeroPageIndexed<OP, &Core::Y>);
  Set(c, m.abs, mnemonic, Core::kAbsolute, kReadAbsolute<OP>);
  Set(c, m.absx, mnemonic, Core::kAbsoluteX, kReadAbsoluteIndexed<OP, &Core::X>);
  Set(c, m.absy, mnemonic, Core::kAbsoluteY, kReadAbsoluteIndexed<OP, &Core::Y>);
  Set(c, m.indx, mnemonic, Core::kIndirectX, kReadIndirectX<OP>);
  Set(c, m.indy, mnemonic, Core::kIndirectY, kReadIndirectY<OP>);
}

template <Value VAL>
void AddStore(Core& c, const char* mnemonic, ModeOpcodes m) {
  Set(c, m.zp, mnemonic, Core::kZeroPage, kStoreZeroPage<VAL>);
  Set(c, m.zpx, mnemonic, Core::kZeroPageX, kStoreZeroPageIndexed<VAL, &Core::X>);
  Set(c, m.zpy, mnemonic, Core::kZeroPageY, kStoreZeroPageIndexed<VAL, &Core::Y>);
  Set(c, m.abs, mnemonic, Core::kAbsolute, kStoreAbsolute<VAL>);
  Set(c, m.absx, mnemonic, Core::kAbsoluteX, kStoreAbsoluteIndexed<VAL, &Core::X>);
  Set(c, m.absy, mnemonic, Core::kAbsoluteY, kStoreAbsoluteIndexed<VAL, &Core::Y>);
  Set(c, m.indx, mnemonic, Core::kIndirectX, kStoreIndirectX<VAL>);
  Set(c, m.indy, mnemonic, Core::kIndirectY, kStoreIndirectY<VAL>);
}

template <Op MOD, Op DONE>
void AddModify(Core& c, const char* mnemonic, ModeOpcodes m) {
  Set(c, m.zp, mnemonic, Core::kZeroPage, kModifyZeroPage<MOD, DONE>);
  Set(c, m.zpx, mnemonic, Core::kZeroPageX, kModifyZeroPageX<MOD, DONE>);
  Set(c, m.abs, mnemonic, Core::kAbsolute, kModifyAbsolute<MOD, DONE>);
  Set(c, m.absx, mnemonic, Core::kAbsoluteX, kModifyAbsoluteIndexed<MOD, DONE, &Core::X>);
  Set(c, m.absy, mnemonic, Core::kAbsoluteY, kModifyAbsoluteIndexed<MOD, DONE, &Core::Y>);
  Set(c, m.indx, mnemonic, Core::kIndirectX, kModifyIndirectX<MOD, DONE>);
  Set(c, m.indy, mnemonic, Core::kIndirectY, kModifyIndirectY<MOD, DONE>);
}

}  // namespace mos6510
