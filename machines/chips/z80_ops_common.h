// Helpers shared by the handler files: register selection by opcode field and
// the prefix steps' index register choice. Internal to the core.
#pragma once
#include "machines/chips/z80_core.h"

namespace chips::z80ops {

// Which pair stands in for HL: the main table, DD (IX) or FD (IY).
enum class Index { HL, IX, IY };

template <Index X>
inline Z80Pair& IndexPair(Z80Core& c) {
  if constexpr (X == Index::HL) return c.regs.hl;
  else if constexpr (X == Index::IX) return c.regs.ix;
  else return c.regs.iy;
}

// Register code r of an opcode (0 B, 1 C, 2 D, 3 E, 4 H, 5 L, 7 A); under a
// prefix, codes 4 and 5 are the halves of the index register.
template <int R, Index X>
inline uint8_t& Reg8(Z80Core& c) {
  static_assert(R != 6, "code 6 is the memory operand");
  if constexpr (R == 0) return c.regs.bc.h;
  else if constexpr (R == 1) return c.regs.bc.l;
  else if constexpr (R == 2) return c.regs.de.h;
  else if constexpr (R == 3) return c.regs.de.l;
  else if constexpr (R == 4) return IndexPair<X>(c).h;
  else if constexpr (R == 5) return IndexPair<X>(c).l;
  else return c.regs.af.h;
}

inline void Nop(Z80Core&) {}

}  // namespace chips::z80ops
