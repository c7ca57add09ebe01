// Runs our core and libz80ex (an independent Z80 emulator, test-only) from
// one state and compares them after every instruction: registers with F's
// bits 5 and 3, memory writes, port accesses and the cost, where ours is
// libz80ex's T-states plus one T per M1.
//
// The differences our core owes to its own rules are listed once, in
// CheckAllowed, each with the rule that our result must then follow.
#pragma once
#include <z80ex/z80ex.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/machines/chips/z80_test_machine.h"

namespace z80test {

struct MemWrite {
  uint16_t address;
  uint8_t value;
  bool operator==(const MemWrite&) const = default;
};

class Oracle {
 public:
  Oracle() {
    cpu = z80ex_create(&MemRead, this, &MemWriteCb, this, &PortRead, this, &PortWrite, this, &IntRead,
                       this);
  }
  ~Oracle() { z80ex_destroy(cpu); }
  Oracle(const Oracle&) = delete;
  Oracle& operator=(const Oracle&) = delete;

  // One whole instruction, prefixes included; returns T-states.
  int Step() {
    int t = 0;
    do t += z80ex_step(cpu);
    while (z80ex_last_op_type(cpu) != 0);
    return t;
  }

  Z80EX_CONTEXT* cpu;
  std::vector<uint8_t> ram = std::vector<uint8_t>(0x10000, 0);
  uint8_t portValues[256] = {};
  std::vector<PortAccess> ports;
  std::vector<MemWrite> writes;
  int m1 = 0;

 private:
  static Z80EX_BYTE MemRead(Z80EX_CONTEXT*, Z80EX_WORD a, int m1State, void* d) {
    auto* o = static_cast<Oracle*>(d);
    if (m1State) o->m1++;
    return o->ram[a];
  }
  static void MemWriteCb(Z80EX_CONTEXT*, Z80EX_WORD a, Z80EX_BYTE v, void* d) {
    auto* o = static_cast<Oracle*>(d);
    o->ram[a] = v;
    o->writes.push_back({a, v});
  }
  static Z80EX_BYTE PortRead(Z80EX_CONTEXT*, Z80EX_WORD p, void* d) {
    auto* o = static_cast<Oracle*>(d);
    uint8_t v = o->portValues[p & 0xFF];
    o->ports.push_back({p, v, false});
    return v;
  }
  static void PortWrite(Z80EX_CONTEXT*, Z80EX_WORD p, Z80EX_BYTE v, void* d) {
    static_cast<Oracle*>(d)->ports.push_back({p, v, true});
  }
  static Z80EX_BYTE IntRead(Z80EX_CONTEXT*, void*) { return 0xFF; }
};

// Our machine with a write log, so that memory is compared write by write.
class LoggedMachine : public TestMachine {
 public:
  LoggedMachine() {
    // Route writes through the callback so that each one is seen.
    for (auto& p : core.writePages) p = nullptr;
    core.memWrite = [](void* d, uint16_t a, uint8_t v) {
      auto* m = static_cast<LoggedMachine*>(d);
      m->ram[a] = v;
      m->writes.push_back({a, v});
    };
  }
  std::vector<MemWrite> writes;
};

class Lockstep {
 public:
  // Same memory, port answers and registers on both sides.
  void Load(uint16_t address, const std::vector<uint8_t>& bytes) {
    // In runs up to the end of the 64 KB space, where the address wraps.
    for (size_t done = 0; done < bytes.size();) {
      const size_t run = std::min(bytes.size() - done, size_t(0x10000 - address));
      std::memcpy(&ours.ram[address], &bytes[done], run);
      std::memcpy(&oracle.ram[address], &bytes[done], run);
      done += run;
      address = uint16_t(address + run);
    }
  }
  void SetPortValue(uint8_t port, uint8_t v) { ours.portValues[port] = oracle.portValues[port] = v; }
  void SetState(const chips::Z80Registers& r) {
    ours.core.regs = r;
    Z80EX_CONTEXT* c = oracle.cpu;
    z80ex_set_reg(c, regAF, r.af.w());
    z80ex_set_reg(c, regBC, r.bc.w());
    z80ex_set_reg(c, regDE, r.de.w());
    z80ex_set_reg(c, regHL, r.hl.w());
    z80ex_set_reg(c, regIX, r.ix.w());
    z80ex_set_reg(c, regIY, r.iy.w());
    z80ex_set_reg(c, regPC, r.pc);
    z80ex_set_reg(c, regSP, r.sp);
    z80ex_set_reg(c, regAF_, r.af2);
    z80ex_set_reg(c, regBC_, r.bc2);
    z80ex_set_reg(c, regDE_, r.de2);
    z80ex_set_reg(c, regHL_, r.hl2);
    z80ex_set_reg(c, regI, r.i);
    z80ex_set_reg(c, regR, r.r);
    z80ex_set_reg(c, regR7, r.r & 0x80);
    z80ex_set_reg(c, regIM, r.im);
    z80ex_set_reg(c, regIFF1, r.iff1);
    z80ex_set_reg(c, regIFF2, r.iff2);
    ours.core.regs.r2 = r.r;
    latchDiverged = true;  // the oracle's latch cannot be set from outside
  }

  // Bytes of the instruction at PC, up to four, for messages and rules.
  std::vector<uint8_t> Bytes(uint16_t pc) const {
    std::vector<uint8_t> b;
    for (int i = 0; i < 4; i++) b.push_back(ours.ram[uint16_t(pc + i)]);
    return b;
  }

  // One instruction on both sides; returns an empty text when they agree (or
  // differ only as an allowed rule says), else what differs.
  std::string StepAndCompare() {
    uint16_t pc = ours.core.regs.pc;
    std::vector<uint8_t> bytes = Bytes(pc);
    chips::Z80Registers before = ours.core.regs;
    ours.writes.clear();
    ours.ports.clear();
    oracle.writes.clear();
    oracle.ports.clear();
    oracle.m1 = 0;
    uint32_t t0 = ours.core.time;
    ours.core.Step();
    uint32_t ourT = (ours.core.time - t0) / 6;  // Z80 clocks
    int theirT = oracle.Step();
    if (IsTrap(bytes)) z80ex_set_reg(oracle.cpu, regPC, ours.core.regs.pc);
    uint32_t expectT = uint32_t(theirT + oracle.m1);
    return Compare(bytes, before, ourT, expectT);
  }

  // Our interrupt check after an instruction, mirrored on the oracle: a
  // maskable request stays raised until taken; an NMI is an edge. Our
  // acceptance costs are the core's own: 13 T for an NMI, 11 T in IM 0 and
  // IM 1, 19 T in IM 2.
  std::string ServiceInterrupts(bool& irqRaised, bool nmiEdge) {
    chips::Z80Core& c = ours.core;
    if (nmiEdge) c.nmiPending = 1;
    c.irqLine = irqRaised ? chips::Z80Core::kLineAsserted : chips::Z80Core::kLineReleased;
    bool nmi = c.nmiPending, halted = c.regs.halted;
    uint8_t im = c.regs.im;
    c.irqAcknowledged = 0;
    ours.writes.clear();
    oracle.writes.clear();
    uint32_t t0 = c.time;
    c.ServiceInterrupts();
    uint32_t cost = (c.time - t0) / 6;
    bool tookNmi = nmi && !c.nmiPending;
    bool tookIrq = c.irqAcknowledged;
    if (!tookNmi && !tookIrq) {
      // A halted core notices the request at its next HALT M1.
      if (irqRaised && !halted && z80ex_int_possible(oracle.cpu)) return "only the oracle could take the interrupt";
      return "";
    }
    int theirs = tookNmi ? z80ex_nmi(oracle.cpu) : z80ex_int(oracle.cpu);
    if (theirs == 0) return "only ours took the interrupt";
    if (tookIrq) irqRaised = false;
    c.irqLine = chips::Z80Core::kLineReleased;
    uint32_t expected = tookNmi ? 13 : (im == 2 ? 19 : 11);
    std::string out = CompareRegisters();
    if (cost != expected) out += Format("%s ours %u T, expected %u T; ", "acceptance", cost, expected);
    return out;
  }

  std::string CompareRegisters(int pcAhead = 0) {
    const chips::Z80Registers& r = ours.core.regs;
    Z80EX_CONTEXT* c = oracle.cpu;
    struct Reg {
      const char* name;
      unsigned ours, theirs;
    } regs[] = {
        {"AF", r.af.w(), z80ex_get_reg(c, regAF)},
        {"BC", r.bc.w(), z80ex_get_reg(c, regBC)},
        {"DE", r.de.w(), z80ex_get_reg(c, regDE)},
        {"HL", r.hl.w(), z80ex_get_reg(c, regHL)},
        {"IX", r.ix.w(), z80ex_get_reg(c, regIX)},
        {"IY", r.iy.w(), z80ex_get_reg(c, regIY)},
        {"PC", r.pc, unsigned(uint16_t(z80ex_get_reg(c, regPC) + pcAhead))},
        {"SP", r.sp, z80ex_get_reg(c, regSP)},
        {"AF'", r.af2, z80ex_get_reg(c, regAF_)},
        {"BC'", r.bc2, z80ex_get_reg(c, regBC_)},
        {"DE'", r.de2, z80ex_get_reg(c, regDE_)},
        {"HL'", r.hl2, z80ex_get_reg(c, regHL_)},
        {"I", r.i, z80ex_get_reg(c, regI)},
        {"R", r.r, unsigned((z80ex_get_reg(c, regR) & 0x7F) | (z80ex_get_reg(c, regR7) & 0x80))},
        {"IM", r.im, z80ex_get_reg(c, regIM)},
        {"IFF1", r.iff1, z80ex_get_reg(c, regIFF1)},
        {"IFF2", r.iff2, z80ex_get_reg(c, regIFF2)},
    };
    std::string out;
    for (const Reg& g : regs)
      if (g.ours != g.theirs) out += Format("%s ours %04X theirs %04X; ", g.name, g.ours, g.theirs);
    if (ours.writes != oracle.writes) out += "memory writes differ; ";
    return out;
  }

  static std::string Format(const char* f, const char* name, unsigned a, unsigned b) {
    char buf[96];
    snprintf(buf, sizeof buf, f, name, a, b);
    return buf;
  }

  LoggedMachine ours;
  Oracle oracle;
  // Set by an instruction whose internal address latch follows our rule
  // rather than the oracle's; cleared when a later instruction sets the latch.
  bool latchDiverged = false;
  // How often an allowed flag difference actually occurred.
  int allowancesUsed = 0;
  // Off for the R800, whose costs the oracle does not model.
  bool compareCost = true;

 private:
  // Skips index prefixes: the bytes of the instruction proper.
  static size_t Body(const std::vector<uint8_t>& b) {
    size_t i = 0;
    while (i < 3 && (b[i] == 0xDD || b[i] == 0xFD)) i++;
    return i;
  }
  static bool IsTrap(const std::vector<uint8_t>& b) {
    size_t i = Body(b);
    return i + 1 < b.size() && b[i] == 0xED && b[i + 1] == 0xFD;
  }

  // The allowed differences, each with its rule. Returns true when the cost
  // difference is the listed one.
  struct Allowance {
    bool flagsXY = false;     // bits 5 and 3 of F may differ
    bool flagPV = false;      // bit 2 of F may differ
    int extraT = 0;           // our cost minus the oracle's plus M1s
    bool writeOrder = false;  // the same writes in another order
    int pcAhead = 0;          // our PC minus the oracle's
  };
  Allowance CheckAllowed(const std::vector<uint8_t>& b, const chips::Z80Registers& before,
                         std::string& ruleBroken) {
    Allowance a;
    const chips::Z80Registers& r = ours.core.regs;
    size_t i = Body(b);
    uint8_t op = b[i];
    bool indexed = i > 0;
    // SCF and CCF take Y and X from A OR F.
    if (op == 0x37 || op == 0x3F) {
      a.flagsXY = true;
      if ((r.af.l & 0x28) != ((before.af.h | before.af.l) & 0x28)) ruleBroken = "SCF/CCF Y,X not from A|F";
    }
    // Instructions whose latch rule differs from the oracle's: LD (nn),A;
    // OUT (n),A; LD (BC)/(DE),A and back; CPI/CPD; IND/OUTD; the repeats of
    // LDIR, LDDR, CPIR and CPDR (ours leave the latch as the single step
    // does). The latch is seen only through a later BIT n,(HL).
    bool latchRule = false;
    if (!indexed) {
      latchRule = op == 0x32 || op == 0xD3 || op == 0x02 || op == 0x12 || op == 0x0A || op == 0x1A;
      if (op == 0xED && i + 1 < b.size()) {
        uint8_t e = b[i + 1];
        latchRule = e == 0xA1 || e == 0xA9 || e == 0xB1 || e == 0xB9 || e == 0xAA || e == 0xBA ||
                    e == 0xAB || e == 0xBB || e == 0xB0 || e == 0xB8;
      }
    }
    bool bitHl = !indexed && op == 0xCB && (b[i + 1] & 0xC7) == 0x46;
    if (bitHl && latchDiverged) {
      a.flagsXY = true;
      if ((r.af.l & 0x28) != ((r.sh >> 8) & 0x28)) ruleBroken = "BIT n,(HL) Y,X not from SH";
    }
    if (latchRule) latchDiverged = true;
    else if (r.sh != before.sh) latchDiverged = false;
    // EX (SP),rr writes the high byte first.
    if (op == 0xE3) {
      a.writeOrder = true;
      if (ours.writes.size() == 2 && ours.writes[0].address != uint16_t(before.sp + 1))
        ruleBroken = "EX (SP) did not write SP + 1 first";
    }
    // LD A,I and LD A,R read P/V 0 when an interrupt is taken right after;
    // the oracle clears it when it accepts the interrupt.
    if (!indexed && op == 0xED && (b[i + 1] == 0x57 || b[i + 1] == 0x5F)) {
      const chips::Z80Core& c = ours.core;
      if ((c.irqLine == chips::Z80Core::kLineAsserted && before.iff1) || c.nmiPending) {
        a.flagPV = true;
        if (r.af.l & 0x04) ruleBroken = "LD A,I/R P/V set with an interrupt waiting";
      }
    }
    // A HALT that finds an interrupt waiting steps past itself; the oracle
    // halts and steps past when it accepts.
    if (op == 0x76 && !r.halted && z80ex_doing_halt(oracle.cpu)) {
      a.pcAhead = 1;
      if (r.pc != uint16_t(before.pc + 1 + i)) ruleBroken = "HALT woke elsewhere";
    }
    // Indexed CB forms cost 26 T (read-modify-write) and 23 T (BIT).
    if (indexed && op == 0xCB) a.extraT = 1;
    // ED FD is the host trap: two data reads of its operand.
    if (IsTrap(b)) a.extraT = 6;
    return a;
  }

  std::string Compare(const std::vector<uint8_t>& bytes, const chips::Z80Registers& before, uint32_t ourT,
                      uint32_t expectT) {
    std::string rule;
    Allowance a = CheckAllowed(bytes, before, rule);
    std::string out = rule.empty() ? "" : rule + "; ";
    uint16_t mask = uint16_t((a.flagsXY ? 0x28 : 0) | (a.flagPV ? 0x04 : 0));
    if (mask) {
      uint16_t theirF = z80ex_get_reg(oracle.cpu, regAF);
      if ((theirF ^ ours.core.regs.af.l) & mask) allowancesUsed++;
      z80ex_set_reg(oracle.cpu, regAF, uint16_t((theirF & ~mask) | (ours.core.regs.af.l & mask)));
    }
    if (a.writeOrder) {
      auto byAddress = [](const MemWrite& x, const MemWrite& y) { return x.address < y.address; };
      std::sort(ours.writes.begin(), ours.writes.end(), byAddress);
      std::sort(oracle.writes.begin(), oracle.writes.end(), byAddress);
    }
    out += CompareRegisters(a.pcAhead);
    if (ours.ports != oracle.ports) out += "port accesses differ; ";
    if (compareCost && ourT != expectT + uint32_t(a.extraT))
      out += Format("%s ours %u T, expected %u T; ", "cost", ourT, expectT + a.extraT);
    if (!out.empty()) {
      char head[64];
      snprintf(head, sizeof head, "at %04X [%02X %02X %02X %02X]: ", before.pc, bytes[0], bytes[1], bytes[2],
               bytes[3]);
      out = head + out;
    }
    return out;
  }
};

}  // namespace z80test
