// The 93 undocumented 6510 opcodes the core executes. They reuse the
// documented cycle shapes; the SH* stores and TAS* have sequences of their own.
// Their mnemonics end in '*' so a listing tells them apart.
#include <initializer_list>

#include "machines/chips/mos6510_chains.h"

namespace mos6510 {
namespace {

// ---- Read-modify-write combinations, run after the result is written.

void SloDone(Core& c) { SetNZ(c, c.A |= c.DATA); }
void RlaDone(Core& c) { SetNZ(c, c.A &= c.DATA); }
void SreDone(Core& c) { SetNZ(c, c.A ^= c.DATA); }
void RraDone(Core& c) { c.AddWithCarry(c.DATA); }
void DcpDone(Core& c) { Compare(c, c.A); }
void IscDone(Core& c) { c.SubtractWithBorrow(c.DATA); }

// ---- Reads.

void Lax(Core& c) { SetNZ(c, c.A = c.X = c.DATA); }
void Las(Core& c) { SetNZ(c, c.A = c.X = c.S = static_cast<uint8_t>(c.S & c.DATA)); }
void Anc(Core& c) {
  SetNZ(c, c.A &= c.DATA);
  c.C = c.N;
}
void Alr(Core& c) {
  uint8_t t = c.A & c.DATA;
  c.C = t & 0x01;
  SetNZ(c, c.A = static_cast<uint8_t>(t >> 1));
}
void Axs(Core& c) {
  uint8_t t = c.A & c.X;
  c.C = c.DATA <= t;
  SetNZ(c, c.X = static_cast<uint8_t>(t - c.DATA));
}
void Ane(Core& c) { SetNZ(c, c.A = static_cast<uint8_t>((c.A | 0xEE) & c.X & c.DATA)); }
void Lxa(Core& c) { SetNZ(c, c.A = c.X = static_cast<uint8_t>((c.A | 0xEE) & c.DATA)); }
void NopRead(Core&) {}

void Arr(Core& c) {
  uint8_t t = c.A & c.DATA;
  uint8_t oldCarry = c.C ? 1 : 0;
  c.A = static_cast<uint8_t>((t >> 1) | (oldCarry << 7));
  if (!c.D) {
    SetNZ(c, c.A);
    c.C = c.A & 0x40;
    c.V = ((c.A >> 6) ^ (c.A >> 5)) & 1;
    return;
  }
  c.N = oldCarry;
  c.Z = c.A == 0;
  c.V = (c.A ^ t) & 0x40;
  if ((t & 0x0F) + (t & 0x01) > 5)
    c.A = static_cast<uint8_t>((c.A & 0xF0) | ((c.A + 6) & 0x0F));
  if ((t & 0xF0) + (t & 0x10) > 0x50) {
    c.A = static_cast<uint8_t>(c.A + 0x60);
    c.C = 1;
  } else {
    c.C = 0;
  }
}

// ---- Stores. The SH* values use the high byte after its page correction.

uint8_t ValueAX(Core& c) { return c.A & c.X; }
uint8_t HighPlusOne(const Core& c) { return static_cast<uint8_t>(c.EAH() + 1); }
uint8_t ValueSha(Core& c) { return HighPlusOne(c) & c.X & c.A; }
uint8_t ValueShx(Core& c) { return HighPlusOne(c) & c.X; }
uint8_t ValueShy(Core& c) { return HighPlusOne(c) & c.Y; }

// TAS*: the last cycle reads and then writes, and waits for RDY like a read.
void TasFinal(Core& c) {
  if (!c.RDY) return;
  c.Read(c.EA);
  c.S = c.A & c.X;
  c.DATA &= c.S;
  c.Write(c.EA, c.DATA);
  Done(c);
}

// TAS* takes its high byte from the base address, read ahead at PC + 1; the
// read-ahead repeats while RDY holds the operand fetch back.
void TasReadAhead(Core& c) {
  c.DATA = static_cast<uint8_t>(c.Read(static_cast<uint16_t>(c.PC + 1)) + 1);
  if (!c.RDY) return;
  c.EA = c.Read(c.PC++);
  c.step = &FetchAddressHighIndexed<&DummyReadFixHigh<&TasFinal>, &Core::Y>;
}

}  // namespace
}  // namespace mos6510

void Mos6510Core::AddUndocumentedOpcodes() {
  using namespace mos6510;
  Core& c = *this;
  AddModify<Asl, SloDone>(c, "SLO*", {.zp = 0x07, .zpx = 0x17, .abs = 0x0F, .absx = 0x1F,
                                      .absy = 0x1B, .indx = 0x03, .indy = 0x13});
  AddModify<Rol, RlaDone>(c, "RLA*", {.zp = 0x27, .zpx = 0x37, .abs = 0x2F, .absx = 0x3F,
                                      .absy = 0x3B, .indx = 0x23, .indy = 0x33});
  AddModify<Lsr, SreDone>(c, "SRE*", {.zp = 0x47, .zpx = 0x57, .abs = 0x4F, .absx = 0x5F,
                                      .absy = 0x5B, .indx = 0x43, .indy = 0x53});
  AddModify<Ror, RraDone>(c, "RRA*", {.zp = 0x67, .zpx = 0x77, .abs = 0x6F, .absx = 0x7F,
                                      .absy = 0x7B, .indx = 0x63, .indy = 0x73});
  AddModify<Dec, DcpDone>(c, "DCP*", {.zp = 0xC7, .zpx = 0xD7, .abs = 0xCF, .absx = 0xDF,
                                      .absy = 0xDB, .indx = 0xC3, .indy = 0xD3});
  AddModify<Inc, IscDone>(c, "ISC*", {.zp = 0xE7, .zpx = 0xF7, .abs = 0xEF, .absx = 0xFF,
                                      .absy = 0xFB, .indx = 0xE3, .indy = 0xF3});
  AddStore<ValueAX>(c, "SAX*", {.zp = 0x87, .zpy = 0x97, .abs = 0x8F, .indx = 0x83});
  AddRead<Lax>(c, "LAX*", {.zp = 0xA7, .zpy = 0xB7, .abs = 0xAF, .absy = 0xBF, .indx = 0xA3,
                           .indy = 0xB3});
  AddRead<Las>(c, "LAS*", {.absy = 0xBB});
  AddStore<ValueSha>(c, "SHA*", {.absy = 0x9F, .indy = 0x93});
  AddStore<ValueShx>(c, "SHX*", {.absy = 0x9E});
  AddStore<ValueShy>(c, "SHY*", {.absx = 0x9C});
  AddRead<Anc>(c, "ANC*", {.imm = 0x0B});
  AddRead<Anc>(c, "ANC*", {.imm = 0x2B});
  AddRead<Alr>(c, "ALR*", {.imm = 0x4B});
  AddRead<Arr>(c, "ARR*", {.imm = 0x6B});
  AddRead<Axs>(c, "AXS*", {.imm = 0xCB});
  AddRead<Ane>(c, "ANE*", {.imm = 0x8B});
  AddRead<Lxa>(c, "LXA*", {.imm = 0xAB});
  // The same micro-step as the documented SBC immediate.
  Set(c, 0xEB, "SBC*", kImmediate, stepTable[0xE9]);
  for (int op : {0x80, 0x82, 0x89, 0xC2, 0xE2}) AddRead<NopRead>(c, "NOP*", {.imm = op});
  for (int op : {0x04, 0x44, 0x64}) AddRead<NopRead>(c, "NOP*", {.zp = op});
  for (int op : {0x14, 0x34, 0x54, 0x74, 0xD4, 0xF4}) AddRead<NopRead>(c, "NOP*", {.zpx = op});
  AddRead<NopRead>(c, "NOP*", {.abs = 0x0C});
  for (int op : {0x1C, 0x3C, 0x5C, 0x7C, 0xDC, 0xFC}) AddRead<NopRead>(c, "NOP*", {.absx = op});
  for (int op : {0x1A, 0x3A, 0x5A, 0x7A, 0xDA, 0xFA})
    Set(c, op, "NOP*", kImplied, &Implied<NopRead>);
  Set(c, 0x9B, "TAS*", kAbsoluteY, &TasReadAhead);
}
