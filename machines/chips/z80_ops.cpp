// Handlers of the main, DD, FD and ED tables. One template per table decodes
// its opcode at compile time, so each table entry is straight-line code with
// its costs taken from the wait fields; DD and FD reuse the main template
// with IX or IY standing in for HL.
#include <utility>

#include "machines/chips/z80_ops_common.h"

namespace chips {
using namespace z80ops;
using W = Z80Core::Wait;

namespace {

const Z80Tables& tab = kZ80Tables;

template <int CC>
inline bool Condition(const Z80Core& c) {
  uint8_t f = c.regs.af.l;
  if constexpr (CC == 0) return !(f & kFlagZ);
  else if constexpr (CC == 1) return f & kFlagZ;
  else if constexpr (CC == 2) return !(f & kFlagC);
  else if constexpr (CC == 3) return f & kFlagC;
  else if constexpr (CC == 4) return !(f & kFlagPV);
  else if constexpr (CC == 5) return f & kFlagPV;
  else if constexpr (CC == 6) return !(f & kFlagS);
  else return f & kFlagS;
}

// Register pairs by the p field: rp has SP at 3, rp2 has AF.
template <int P, Index X, bool WithAF = false>
inline uint16_t GetPair(Z80Core& c) {
  if constexpr (P == 0) return c.regs.bc.w();
  else if constexpr (P == 1) return c.regs.de.w();
  else if constexpr (P == 2) return IndexPair<X>(c).w();
  else if constexpr (WithAF) return c.regs.af.w();
  else return c.regs.sp;
}
template <int P, Index X, bool WithAF = false>
inline void SetPair(Z80Core& c, uint16_t v) {
  if constexpr (P == 0) c.regs.bc.set(v);
  else if constexpr (P == 1) c.regs.de.set(v);
  else if constexpr (P == 2) IndexPair<X>(c).set(v);
  else if constexpr (WithAF) c.regs.af.set(v);
  else c.regs.sp = v;
}

inline uint8_t Subtract(Z80Core& c, uint8_t v, int carry) {
  int a = c.regs.af.h;
  int r = a - v - carry;
  uint8_t r8 = uint8_t(r);
  c.regs.af.l = uint8_t(tab.sz53[r8] | ((a ^ v ^ r8) & kFlagH) | (((a ^ v) & (a ^ r8) & 0x80) >> 5) |
                        kFlagN | ((r >> 8) & kFlagC));
  return r8;
}

template <int Y>
inline void Alu(Z80Core& c, uint8_t v) {
  uint8_t& a = c.regs.af.h;
  uint8_t& f = c.regs.af.l;
  if constexpr (Y == 0) c.AddWithCarry(v, 0);
  else if constexpr (Y == 1) c.AddWithCarry(v, f & kFlagC);
  else if constexpr (Y == 2) a = Subtract(c, v, 0);
  else if constexpr (Y == 3) a = Subtract(c, v, f & kFlagC);
  else if constexpr (Y == 4) {
    a &= v;
    f = tab.sz53p[a] | kFlagH;
  } else if constexpr (Y == 5) {
    a ^= v;
    f = tab.sz53p[a];
  } else if constexpr (Y == 6) {
    a |= v;
    f = tab.sz53p[a];
  } else {
    // CP takes Y and X from the operand, not from the difference.
    Subtract(c, v, 0);
    f = uint8_t((f & ~(kFlagY | kFlagX)) | (v & (kFlagY | kFlagX)));
  }
}

inline uint8_t Inc8(Z80Core& c, uint8_t v) {
  uint8_t r = uint8_t(v + 1);
  c.regs.af.l = uint8_t((c.regs.af.l & kFlagC) | tab.sz53[r] | ((r & 0x0F) == 0 ? kFlagH : 0) |
                        (r == 0x80 ? kFlagPV : 0));
  return r;
}

inline uint8_t Dec8(Z80Core& c, uint8_t v) {
  uint8_t r = uint8_t(v - 1);
  c.regs.af.l = uint8_t((c.regs.af.l & kFlagC) | kFlagN | tab.sz53[r] |
                        ((r & 0x0F) == 0x0F ? kFlagH : 0) | (r == 0x7F ? kFlagPV : 0));
  return r;
}

// The memory operand: (HL), or (IX+d)/(IY+d) with its displacement fetch.
template <Index X>
inline uint16_t Operand(Z80Core& c) {
  if constexpr (X == Index::HL) {
    return c.regs.hl.w();
  } else {
    int8_t d = int8_t(c.FetchOperand());
    c.time += c.waits[W::jrWait];
    uint16_t ea = uint16_t(IndexPair<X>(c).w() + d);
    c.regs.sh = ea;
    return ea;
  }
}

inline void RelativeJump(Z80Core& c, int8_t e) {
  c.time += c.waits[W::jrWait];
  c.regs.pc = uint16_t(c.regs.pc + e);
  c.regs.sh = c.regs.pc;
}

inline void Push(Z80Core& c, uint16_t v) {
  c.Write(--c.regs.sp, uint8_t(v >> 8));
  c.Write(--c.regs.sp, uint8_t(v));
}

inline uint16_t Pop(Z80Core& c) {
  uint8_t lo = c.Read(c.regs.sp++);
  return uint16_t(lo | (c.Read(c.regs.sp++) << 8));
}

inline bool InterruptWaiting(const Z80Core& c) {
  return (c.irqLine == Z80Core::kLineAsserted && c.regs.iff1) || c.nmiPending;
}

// Main table; X is HL for the main table, IX or IY for the index tables.
template <int OP, Index X>
void Op(Z80Core& c) {
  constexpr int x = OP >> 6, y = (OP >> 3) & 7, z = OP & 7, p = y >> 1, q = y & 1;
  Z80Registers& r = c.regs;
  uint8_t& a = r.af.h;
  uint8_t& f = r.af.l;
  if constexpr (x == 0) {
    if constexpr (z == 0) {
      if constexpr (y == 1) {
        uint16_t t = r.af.w();
        r.af.set(r.af2);
        r.af2 = t;
      } else if constexpr (y == 2) {
        c.time += c.waits[W::djnzWait];
        r.bc.h--;
        int8_t e = int8_t(c.FetchOperand());
        if (r.bc.h) RelativeJump(c, e);
      } else if constexpr (y == 3) {
        RelativeJump(c, int8_t(c.FetchOperand()));
      } else if constexpr (y >= 4) {
        int8_t e = int8_t(c.FetchOperand());
        if (Condition<y - 4>(c)) RelativeJump(c, e);
      }
    } else if constexpr (z == 1) {
      if constexpr (q == 0) {
        SetPair<p, X>(c, c.FetchWord());
      } else {
        uint16_t hl = IndexPair<X>(c).w(), v = GetPair<p, X>(c);
        r.sh = uint16_t(hl + 1);
        uint32_t res = uint32_t(hl) + v;
        f = uint8_t((f & (kFlagS | kFlagZ | kFlagPV)) | ((res >> 8) & (kFlagY | kFlagX)) |
                    (((hl ^ v ^ res) >> 8) & kFlagH) | (res >> 16));
        IndexPair<X>(c).set(uint16_t(res));
        c.time += c.waits[W::add16Wait];
      }
    } else if constexpr (z == 2) {
      if constexpr (OP == 0x02) c.Write(r.bc.w(), a);
      else if constexpr (OP == 0x12) c.Write(r.de.w(), a);
      else if constexpr (OP == 0x22) {
        uint16_t nn = c.FetchWord();
        c.Write(nn, IndexPair<X>(c).l);
        c.Write(uint16_t(nn + 1), IndexPair<X>(c).h);
        r.sh = uint16_t(nn + 1);
      } else if constexpr (OP == 0x32) {
        uint16_t nn = c.FetchWord();
        c.Write(nn, a);
        r.sh = uint16_t(a << 8);
      } else if constexpr (OP == 0x0A) a = c.Read(r.bc.w());
      else if constexpr (OP == 0x1A) a = c.Read(r.de.w());
      else if constexpr (OP == 0x2A) {
        uint16_t nn = c.FetchWord();
        IndexPair<X>(c).l = c.Read(nn);
        IndexPair<X>(c).h = c.Read(uint16_t(nn + 1));
        r.sh = uint16_t(nn + 1);
      } else {
        uint16_t nn = c.FetchWord();
        a = c.Read(nn);
        r.sh = uint16_t(nn + 1);
      }
    } else if constexpr (z == 3) {
      SetPair<p, X>(c, uint16_t(GetPair<p, X>(c) + (q ? -1 : 1)));
      c.time += c.waits[W::incDec16Wait];
    } else if constexpr (z == 4 || z == 5) {
      if constexpr (y == 6) {
        uint16_t ea = Operand<X>(c);
        uint8_t v = c.Read(ea);
        v = z == 4 ? Inc8(c, v) : Dec8(c, v);
        c.time += c.waits[W::rmwWait];
        c.Write(ea, v);
      } else {
        uint8_t& reg = Reg8<y, X>(c);
        reg = z == 4 ? Inc8(c, reg) : Dec8(c, reg);
      }
    } else if constexpr (z == 6) {
      if constexpr (y != 6) {
        Reg8<y, X>(c) = c.FetchOperand();
      } else if constexpr (X == Index::HL) {
        uint8_t n = c.FetchOperand();
        c.Write(r.hl.w(), n);
      } else {
        int8_t d = int8_t(c.FetchOperand());
        uint8_t n = c.FetchOperand();
        uint16_t ea = uint16_t(IndexPair<X>(c).w() + d);
        r.sh = ea;
        c.time += c.waits[W::ldIndexImmWait];
        c.Write(ea, n);
      }
    } else {
      constexpr uint8_t kKeep = kFlagS | kFlagZ | kFlagPV;
      if constexpr (y == 0) {
        a = uint8_t((a << 1) | (a >> 7));
        f = uint8_t((f & kKeep) | (a & (kFlagY | kFlagX | kFlagC)));
      } else if constexpr (y == 1) {
        uint8_t carry = a & 1;
        a = uint8_t((a >> 1) | (a << 7));
        f = uint8_t((f & kKeep) | (a & (kFlagY | kFlagX)) | carry);
      } else if constexpr (y == 2) {
        uint8_t carry = a >> 7;
        a = uint8_t((a << 1) | (f & kFlagC));
        f = uint8_t((f & kKeep) | (a & (kFlagY | kFlagX)) | carry);
      } else if constexpr (y == 3) {
        uint8_t carry = a & 1;
        a = uint8_t((a >> 1) | (f << 7));
        f = uint8_t((f & kKeep) | (a & (kFlagY | kFlagX)) | carry);
      } else if constexpr (y == 4) {
        r.af.set(tab.daa[a | (f & kFlagC) << 8 | (f & kFlagN) << 8 | (f & kFlagH) << 6]);
      } else if constexpr (y == 5) {
        a = uint8_t(~a);
        f = uint8_t((f & (kKeep | kFlagC)) | kFlagH | kFlagN | (a & (kFlagY | kFlagX)));
      } else if constexpr (y == 6) {
        f = uint8_t((f & kKeep) | ((a | f) & (kFlagY | kFlagX)) | kFlagC);
      } else {
        f = uint8_t((f & kKeep) | ((a | f) & (kFlagY | kFlagX)) | ((f & kFlagC) ? kFlagH : 0) |
                    ((f & kFlagC) ^ kFlagC));
      }
    }
  } else if constexpr (x == 1) {
    if constexpr (OP == 0x76) {
      // HALT repeats itself until an interrupt can be taken; the interrupt
      // then pushes the address of the next instruction.
      if (InterruptWaiting(c)) {
        r.halted = 0;
      } else {
        r.halted = 1;
        r.pc--;
      }
    } else if constexpr (y == 6) {
      uint16_t ea = Operand<X>(c);
      c.Write(ea, Reg8<z, Index::HL>(c));
    } else if constexpr (z == 6) {
      uint16_t ea = Operand<X>(c);
      Reg8<y, Index::HL>(c) = c.Read(ea);
    } else {
      Reg8<y, X>(c) = Reg8<z, X>(c);
    }
  } else if constexpr (x == 2) {
    if constexpr (z == 6) Alu<y>(c, c.Read(Operand<X>(c)));
    else Alu<y>(c, Reg8<z, X>(c));
  } else {
    if constexpr (z == 0) {
      c.time += c.waits[W::retCondWait];
      if (Condition<y>(c)) c.ReturnFrom();
    } else if constexpr (z == 1) {
      if constexpr (q == 0) SetPair<p, X, true>(c, Pop(c));
      else if constexpr (p == 0) c.ReturnFrom();
      else if constexpr (p == 1) {
        uint16_t t = r.bc.w();
        r.bc.set(r.bc2);
        r.bc2 = t;
        t = r.de.w();
        r.de.set(r.de2);
        r.de2 = t;
        t = r.hl.w();
        r.hl.set(r.hl2);
        r.hl2 = t;
      } else if constexpr (p == 2) r.pc = IndexPair<X>(c).w();
      else {
        r.sp = IndexPair<X>(c).w();
        c.time += c.waits[W::ldSpWait];
      }
    } else if constexpr (z == 2) {
      uint16_t nn = c.FetchWord();
      r.sh = nn;
      if (Condition<y>(c)) r.pc = nn;
    } else if constexpr (z == 3) {
      if constexpr (y == 0) {
        uint16_t nn = c.FetchWord();
        r.sh = nn;
        r.pc = nn;
      } else if constexpr (y == 2 || y == 3) {
        uint16_t port = uint16_t(a << 8 | c.FetchOperand());
        r.sh = uint16_t(port + 1);
        c.time += c.waits[W::ioSetupWait];
        if constexpr (y == 2) c.ioWrite(c.ioWriteData, port, a);
        else a = c.ioRead(c.ioReadData, port);
        c.time += c.waits[W::ioWait];
      } else if constexpr (y == 4) {
        c.ExchangeSP(IndexPair<X>(c));
      } else if constexpr (y == 5) {
        uint16_t t = r.de.w();
        r.de.set(r.hl.w());
        r.hl.set(t);
      } else if constexpr (y == 6) {
        r.iff1 = r.iff2 = 0;
      } else if constexpr (y == 7) {
        r.iff1 = r.iff2 = 1;
        r.eiDelay = 1;
      }
    } else if constexpr (z == 4) {
      uint16_t nn = c.FetchWord();
      r.sh = nn;
      if (Condition<y>(c)) c.CallTo(nn);
    } else if constexpr (z == 5) {
      if constexpr (q == 0) {
        c.time += c.waits[W::pushWait];
        Push(c, GetPair<p, X, true>(c));
      } else if constexpr (p == 0) {
        uint16_t nn = c.FetchWord();
        r.sh = nn;
        c.CallTo(nn);
      }
    } else if constexpr (z == 6) {
      Alu<y>(c, c.FetchOperand());
    } else {
      c.Restart(uint16_t(y * 8));
    }
  }
}

// --- ED table ---

template <int Step>  // +1 for the incrementing forms, -1 for the decrementing
inline void BlockLoad(Z80Core& c) {
  Z80Registers& r = c.regs;
  uint8_t v = c.Read(r.hl.w());
  c.Write(r.de.w(), v);
  c.time += c.waits[W::blockLdWait];
  r.hl.set(uint16_t(r.hl.w() + Step));
  r.de.set(uint16_t(r.de.w() + Step));
  r.bc.set(uint16_t(r.bc.w() - 1));
  uint8_t n = uint8_t(r.af.h + v);
  r.af.l = uint8_t((r.af.l & (kFlagS | kFlagZ | kFlagC)) | (n & kFlagX) | ((n & 0x02) << 4) |
                   (r.bc.w() ? kFlagPV : 0));
}

template <int Step>
inline void BlockCompare(Z80Core& c) {
  Z80Registers& r = c.regs;
  uint8_t v = c.Read(r.hl.w());
  c.time += c.waits[W::blockStepWait];
  uint8_t res = uint8_t(r.af.h - v);
  uint8_t half = (r.af.h ^ v ^ res) & kFlagH;
  uint8_t n = uint8_t(res - (half ? 1 : 0));
  r.hl.set(uint16_t(r.hl.w() + Step));
  r.bc.set(uint16_t(r.bc.w() - 1));
  r.af.l = uint8_t((r.af.l & kFlagC) | kFlagN | (tab.sz53[res] & (kFlagS | kFlagZ)) | half |
                   (n & kFlagX) | ((n & 0x02) << 4) | (r.bc.w() ? kFlagPV : 0));
}

inline uint8_t BlockIoFlags(const Z80Core& c, unsigned k, uint8_t value) {
  uint8_t b = c.regs.bc.h;
  return uint8_t(tab.sz53[b] | (k > 255 ? (kFlagH | kFlagC) : 0) | (tab.sz53p[(k & 7) ^ b] & kFlagPV) |
                 ((value >> 6) & kFlagN));
}

template <int Step>
inline void BlockIn(Z80Core& c) {
  Z80Registers& r = c.regs;
  c.time += c.waits[W::blockIoWait];
  r.sh = uint16_t(r.bc.w() + 1);
  c.time += c.waits[W::ioSetupWait];
  uint8_t v = c.ioRead(c.ioReadData, r.bc.w());
  c.time += c.waits[W::ioWait];
  r.bc.h--;
  c.Write(r.hl.w(), v);
  r.hl.set(uint16_t(r.hl.w() + Step));
  r.af.l = BlockIoFlags(c, unsigned(uint8_t(r.bc.l + Step)) + v, v);
}

template <int Step>
inline void BlockOut(Z80Core& c) {
  Z80Registers& r = c.regs;
  c.time += c.waits[W::blockIoWait];
  uint8_t v = c.Read(r.hl.w());
  r.bc.h--;
  r.sh = uint16_t(r.bc.w() + 1);
  c.time += c.waits[W::ioSetupWait];
  c.ioWrite(c.ioWriteData, r.bc.w(), v);
  c.time += c.waits[W::ioWait];
  r.hl.set(uint16_t(r.hl.w() + Step));
  r.af.l = BlockIoFlags(c, unsigned(r.hl.l) + v, v);
}

// R800 multiplications; the Z80 ignores them.
template <int R>
void Mulub(Z80Core& c) {
  if (c.cpuMode != Z80Core::kModeR800) return;
  uint16_t v = uint16_t(c.regs.af.h * Reg8<R, Index::HL>(c));
  c.regs.hl.set(v);
  c.regs.af.l = uint8_t((c.regs.af.l & (kFlagY | kFlagH | kFlagX | kFlagN)) | (v >= 256 ? kFlagC : 0) |
                        (v == 0 ? kFlagZ : 0));
  c.time += c.waits[W::mulubWait];
}

template <int P>
void Muluw(Z80Core& c) {
  if (c.cpuMode != Z80Core::kModeR800) return;
  uint32_t v = uint32_t(c.regs.hl.w()) * GetPair<P, Index::HL>(c);
  c.regs.de.set(uint16_t(v >> 16));
  c.regs.hl.set(uint16_t(v));
  c.regs.af.l = uint8_t((c.regs.af.l & (kFlagY | kFlagH | kFlagX | kFlagN)) | (v >= 65536 ? kFlagC : 0) |
                        (v == 0 ? kFlagZ : 0));
  c.time += c.waits[W::muluwWait];
}

// The host trap: two operand bytes read as data, handed to the owner.
void Trap(Z80Core& c) {
  uint8_t lo = c.Read(c.regs.pc++);
  uint8_t hi = c.Read(c.regs.pc++);
  c.trap(c.trapData, uint16_t(hi << 8 | lo));
}

template <int OP>
void Ed(Z80Core& c) {
  constexpr int x = OP >> 6, y = (OP >> 3) & 7, z = OP & 7, p = y >> 1, q = y & 1;
  Z80Registers& r = c.regs;
  uint8_t& a = r.af.h;
  uint8_t& f = r.af.l;
  if constexpr (x == 1) {
    if constexpr (z == 0) {
      uint16_t port = r.bc.w();
      r.sh = uint16_t(port + 1);
      c.time += c.waits[W::ioSetupWait];
      uint8_t v = c.ioRead(c.ioReadData, port);
      c.time += c.waits[W::ioWait];
      f = uint8_t(tab.sz53p[v] | (f & kFlagC));
      if constexpr (y != 6) Reg8<y, Index::HL>(c) = v;
    } else if constexpr (z == 1) {
      uint16_t port = r.bc.w();
      r.sh = uint16_t(port + 1);
      c.time += c.waits[W::ioSetupWait];
      if constexpr (y == 6) c.ioWrite(c.ioWriteData, port, 0);
      else c.ioWrite(c.ioWriteData, port, Reg8<y, Index::HL>(c));
      c.time += c.waits[W::ioWait];
    } else if constexpr (z == 2) {
      if constexpr (q == 0) c.SbcHL(GetPair<p, Index::HL>(c));
      else c.AdcHL(GetPair<p, Index::HL>(c));
    } else if constexpr (z == 3) {
      uint16_t nn = c.FetchWord();
      if constexpr (q == 0) {
        uint16_t v = GetPair<p, Index::HL>(c);
        c.Write(nn, uint8_t(v));
        c.Write(uint16_t(nn + 1), uint8_t(v >> 8));
      } else {
        uint8_t lo = c.Read(nn);
        SetPair<p, Index::HL>(c, uint16_t(lo | c.Read(uint16_t(nn + 1)) << 8));
      }
      r.sh = uint16_t(nn + 1);
    } else if constexpr (z == 4) {
      uint8_t v = a;
      a = 0;
      a = Subtract(c, v, 0);
    } else if constexpr (z == 5) {
      r.iff1 = r.iff2;
      c.ReturnFrom();
    } else if constexpr (z == 6) {
      constexpr uint8_t kModes[8] = {0, 0, 1, 2, 0, 0, 1, 2};
      r.im = kModes[y];
    } else if constexpr (y <= 3) {
      c.time += c.waits[W::ldIRWait];
      if constexpr (y == 0) r.i = a;
      else if constexpr (y == 1) r.r = r.r2 = a;
      else {
        a = y == 2 ? r.i : uint8_t((r.r2 & 0x80) | (r.r & 0x7F));
        f = uint8_t(tab.sz53[a] | (r.iff2 ? kFlagPV : 0) | (f & kFlagC));
        // On the Z80 an interrupt accepted right after reads P/V as 0.
        if (c.cpuMode == Z80Core::kModeZ80 && InterruptWaiting(c)) f &= uint8_t(~kFlagPV);
      }
    } else if constexpr (y == 4 || y == 5) {
      uint16_t hl = r.hl.w();
      uint8_t v = c.Read(hl);
      c.time += c.waits[W::rxdWait];
      uint8_t mem;
      if constexpr (y == 4) {  // RRD
        mem = uint8_t((a << 4) | (v >> 4));
        a = uint8_t((a & 0xF0) | (v & 0x0F));
      } else {  // RLD
        mem = uint8_t((v << 4) | (a & 0x0F));
        a = uint8_t((a & 0xF0) | (v >> 4));
      }
      c.Write(hl, mem);
      r.sh = uint16_t(hl + 1);
      f = uint8_t(tab.sz53p[a] | (f & kFlagC));
    }
  } else if constexpr (x == 2) {
    constexpr int step = (y & 1) ? -1 : 1;
    constexpr bool repeat = y >= 6;
    if constexpr (z == 0) BlockLoad<step>(c);
    else if constexpr (z == 1) BlockCompare<step>(c);
    else if constexpr (z == 2) BlockIn<step>(c);
    else BlockOut<step>(c);
    if constexpr (repeat) {
      bool again;
      if constexpr (z == 0) again = r.bc.w() != 0;
      else if constexpr (z == 1) again = r.bc.w() != 0 && !(f & kFlagZ);
      else again = r.bc.h != 0;
      if (again) {
        r.pc = uint16_t(r.pc - 2);
        c.time += c.waits[W::blockStepWait];
      }
    }
  } else if constexpr (OP == 0xC3) {
    Muluw<0>(c);
  } else if constexpr (OP == 0xF3) {
    Muluw<3>(c);
  } else if constexpr (OP == 0xFD) {
    Trap(c);
  } else if constexpr (x == 3 && z == 1 && y <= 3) {
    Mulub<y>(c);
  }
}

constexpr bool EdListed(int op) {
  if (op >= 0x40 && op <= 0x7F) return op != 0x77 && op != 0x7F;
  if (op >= 0xA0 && op <= 0xBF) return (op & 7) <= 3 && ((op >> 3) & 7) >= 4;
  return op == 0xC1 || op == 0xC3 || op == 0xC9 || op == 0xD1 || op == 0xD9 || op == 0xF3 ||
         op == 0xFD;
}

// Opcodes whose main form touches HL, H, L or (HL) and so have an index form.
constexpr bool HasIndexForm(int op) {
  if (op == 0xEB || op == 0x76) return false;
  constexpr int kPairOps[] = {0x09, 0x19, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x29, 0x2A, 0x2B, 0x2C,
                              0x2D, 0x2E, 0x34, 0x35, 0x36, 0x39, 0xE1, 0xE3, 0xE5, 0xE9, 0xF9};
  for (int o : kPairOps)
    if (o == op) return true;
  int x = op >> 6, y = (op >> 3) & 7, z = op & 7;
  auto uses = [](int reg) { return reg == 4 || reg == 5 || reg == 6; };
  if (x == 1) return uses(y) || uses(z);
  if (x == 2) return uses(z);
  return false;
}

// --- Prefix steps ---

inline uint8_t PrefixFetch(Z80Core& c) {
  uint8_t op = c.Fetch(c.regs.pc++);
  c.regs.r = tab.rinc[c.regs.r];
  c.time += c.waits[W::m1Wait];
  return op;
}

void PrefixCb(Z80Core& c) { kZ80CbTable[PrefixFetch(c)](c); }
void PrefixEd(Z80Core& c) { kZ80EdTable[PrefixFetch(c)](c); }
void PrefixDd(Z80Core& c) { kZ80DdTable[PrefixFetch(c)](c); }
void PrefixFd(Z80Core& c) { kZ80FdTable[PrefixFetch(c)](c); }

template <Index X>
void PrefixIndexedCb(Z80Core& c) {
  int8_t d = int8_t(c.Fetch(c.regs.pc++));
  uint8_t op = c.Fetch(c.regs.pc++);
  c.time += c.waits[W::m1Wait];
  kZ80IndexedCbTable[op](c, uint16_t(IndexPair<X>(c).w() + d));
}

template <size_t... I>
constexpr std::array<Z80Handler, 256> MakeMain(std::index_sequence<I...>) {
  std::array<Z80Handler, 256> t{{&Op<int(I), Index::HL>...}};
  for (int op : {0x00, 0x40, 0x49, 0x52, 0x5B, 0x64, 0x6D, 0x7F}) t[op] = &Nop;
  t[0xCB] = &PrefixCb;
  t[0xDD] = &PrefixDd;
  t[0xED] = &PrefixEd;
  t[0xFD] = &PrefixFd;
  return t;
}

template <Index X, size_t... I>
constexpr std::array<Z80Handler, 256> MakeIndexed(const std::array<Z80Handler, 256>& main,
                                                  std::index_sequence<I...>) {
  std::array<Z80Handler, 256> t{{(HasIndexForm(int(I)) ? &Op<int(I), X> : main[I])...}};
  t[0x64] = t[0x6D] = &Nop;
  t[0xCB] = &PrefixIndexedCb<X>;
  t[0xDD] = &PrefixDd;
  t[0xED] = &PrefixEd;
  t[0xFD] = &PrefixFd;
  return t;
}

template <size_t... I>
constexpr std::array<Z80Handler, 256> MakeEd(const std::array<Z80Handler, 256>& main,
                                             std::index_sequence<I...>) {
  std::array<Z80Handler, 256> t{{(EdListed(int(I)) ? &Ed<int(I)> : &Nop)...}};
  t[0x63] = main[0x22];
  t[0x6B] = main[0x2A];
  return t;
}

constexpr auto kOpcodes = std::make_index_sequence<256>();

}  // namespace

constinit const std::array<Z80Handler, 256> kZ80MainTable = MakeMain(kOpcodes);
constinit const std::array<Z80Handler, 256> kZ80DdTable = MakeIndexed<Index::IX>(MakeMain(kOpcodes), kOpcodes);
constinit const std::array<Z80Handler, 256> kZ80FdTable = MakeIndexed<Index::IY>(MakeMain(kOpcodes), kOpcodes);
constinit const std::array<Z80Handler, 256> kZ80EdTable = MakeEd(MakeMain(kOpcodes), kOpcodes);

// --- Bodies shared by several tables ---

void Z80Core::CallTo(uint16_t target) {
  time += waits[callWait];
  if (callHook && callHook(callHookData, target)) return;
  Push(*this, regs.pc);
  regs.pc = target;
  regs.sh = target;
}

void Z80Core::ReturnFrom() {
  regs.pc = Pop(*this);
  regs.sh = regs.pc;
  if (retHook) retHook(retHookData, regs.pc);
}

void Z80Core::Restart(uint16_t target) {
  time += waits[pushWait];
  Push(*this, regs.pc);
  regs.pc = regs.sh = target;
}

void Z80Core::ExchangeSP(Z80Pair& pair) {
  uint8_t lo = Read(regs.sp);
  uint8_t hi = Read(uint16_t(regs.sp + 1));
  Write(uint16_t(regs.sp + 1), pair.h);
  Write(regs.sp, pair.l);
  pair.l = lo;
  pair.h = hi;
  regs.sh = pair.w();
  time += waits[exSpWait];
}

void Z80Core::AddWithCarry(uint8_t value, uint8_t carry) {
  int a = regs.af.h;
  int r = a + value + carry;
  uint8_t r8 = uint8_t(r);
  regs.af.l = uint8_t(kZ80Tables.sz53[r8] | ((a ^ value ^ r8) & kFlagH) |
                      (((a ^ ~value) & (a ^ r8) & 0x80) >> 5) | (r >> 8));
  regs.af.h = r8;
}

void Z80Core::AdcHL(uint16_t value) {
  uint32_t hl = regs.hl.w();
  uint32_t res = hl + value + (regs.af.l & kFlagC);
  uint16_t r16 = uint16_t(res);
  regs.sh = uint16_t(hl + 1);
  regs.af.l = uint8_t(((r16 >> 8) & (kFlagS | kFlagY | kFlagX)) | (r16 == 0 ? kFlagZ : 0) |
                      (((hl ^ value ^ res) >> 8) & kFlagH) |
                      (((hl ^ ~uint32_t(value)) & (hl ^ res) & 0x8000) >> 13) | (res >> 16));
  regs.hl.set(r16);
  time += waits[add16Wait];
}

void Z80Core::SbcHL(uint16_t value) {
  uint32_t hl = regs.hl.w();
  uint32_t res = hl - value - (regs.af.l & kFlagC);
  uint16_t r16 = uint16_t(res);
  regs.sh = uint16_t(hl + 1);
  regs.af.l = uint8_t(((r16 >> 8) & (kFlagS | kFlagY | kFlagX)) | (r16 == 0 ? kFlagZ : 0) |
                      (((hl ^ value ^ res) >> 8) & kFlagH) | (((hl ^ value) & (hl ^ res) & 0x8000) >> 13) |
                      kFlagN | ((res >> 16) & kFlagC));
  regs.hl.set(r16);
  time += waits[add16Wait];
}

}  // namespace chips
