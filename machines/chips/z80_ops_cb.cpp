// Handlers of the CB page and of the indexed CB page (DD CB d op, FD CB d op):
// rotates, shifts, BIT, RES and SET. The indexed forms with a register code
// other than 6 also copy the result into that register (the real H and L).
#include <utility>

#include "machines/chips/z80_ops_common.h"

namespace chips {
using namespace z80ops;
using W = Z80Core::Wait;

namespace {

const Z80Tables& cbTab = kZ80Tables;

// Rotate or shift n of v; sets F from the result and the bit shifted out.
template <int N>
inline uint8_t Shift(Z80Core& c, uint8_t v) {
  uint8_t carryIn = c.regs.af.l & kFlagC;
  uint8_t r, out;
  if constexpr (N == 0) r = uint8_t((v << 1) | (v >> 7)), out = v >> 7;
  else if constexpr (N == 1) r = uint8_t((v >> 1) | (v << 7)), out = v & 1;
  else if constexpr (N == 2) r = uint8_t((v << 1) | carryIn), out = v >> 7;
  else if constexpr (N == 3) r = uint8_t((v >> 1) | (carryIn << 7)), out = v & 1;
  else if constexpr (N == 4) r = uint8_t(v << 1), out = v >> 7;
  else if constexpr (N == 5) r = uint8_t((v & 0x80) | (v >> 1)), out = v & 1;
  else if constexpr (N == 6) r = uint8_t((v << 1) | 1), out = v >> 7;
  else r = uint8_t(v >> 1), out = v & 1;
  c.regs.af.l = uint8_t(cbTab.sz53p[r] | out);
  return r;
}

// Groups 0 (shift), 2 (RES) and 3 (SET) as one transform of a byte.
template <int G, int N>
inline uint8_t Transform(Z80Core& c, uint8_t v) {
  if constexpr (G == 0) return Shift<N>(c, v);
  else if constexpr (G == 2) return uint8_t(v & ~(1 << N));
  else return uint8_t(v | (1 << N));
}

template <int N>
inline void Bit(Z80Core& c, uint8_t v, uint8_t xySource) {
  c.regs.af.l = uint8_t((c.regs.af.l & kFlagC) | cbTab.bit[v & (1 << N)] | (xySource & (kFlagY | kFlagX)));
}

template <int OP>
void Cb(Z80Core& c) {
  constexpr int g = OP >> 6, n = (OP >> 3) & 7, r = OP & 7;
  if constexpr (r != 6) {
    uint8_t& reg = Reg8<r, Index::HL>(c);
    if constexpr (g == 1) Bit<n>(c, reg, reg);
    else reg = Transform<g, n>(c, reg);
  } else if constexpr (g == 1) {
    // The extra T-state follows the read, as on the chip's bus.
    uint8_t v = c.Read(c.regs.hl.w());
    c.time += c.waits[W::bitMemWait];
    Bit<n>(c, v, uint8_t(c.regs.sh >> 8));
  } else {
    uint16_t hl = c.regs.hl.w();
    uint8_t v = Transform<g, n>(c, c.Read(hl));
    c.time += c.waits[W::rmwWait];
    c.Write(hl, v);
  }
}

template <int OP>
void IndexedCb(Z80Core& c, uint16_t ea) {
  constexpr int g = OP >> 6, n = (OP >> 3) & 7, r = OP & 7;
  if constexpr (g == 1) {
    c.time += c.waits[W::bitIndexWait];
    c.regs.sh = ea;
    Bit<n>(c, c.Read(ea), uint8_t(ea >> 8));
  } else {
    uint8_t v = c.Read(ea);
    c.regs.sh = ea;
    v = Transform<g, n>(c, v);
    c.time += c.waits[W::bitMemWait] + c.waits[W::rmwWait];
    c.Write(ea, v);
    if constexpr (r != 6) Reg8<r, Index::HL>(c) = v;
  }
}

template <size_t... I>
constexpr std::array<Z80Handler, 256> MakeCb(std::index_sequence<I...>) {
  return {{&Cb<int(I)>...}};
}

template <size_t... I>
constexpr std::array<Z80IndexedHandler, 256> MakeIndexedCb(std::index_sequence<I...>) {
  return {{&IndexedCb<int(I)>...}};
}

}  // namespace

constinit const std::array<Z80Handler, 256> kZ80CbTable = MakeCb(std::make_index_sequence<256>());
constinit const std::array<Z80IndexedHandler, 256> kZ80IndexedCbTable =
    MakeIndexedCb(std::make_index_sequence<256>());

}  // namespace chips
