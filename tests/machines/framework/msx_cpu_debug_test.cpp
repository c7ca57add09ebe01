// CPU debugging with real Z80 code and a real script instance as the
// callback: PC breakpoints that stop before their instruction and re-arm,
// memory watches, port watches, the trap, trace lines and a missing function.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machines/framework/z80/msx_cpu.h"
#include "tests/machines/framework/framework_test_machine.h"
#include "tests/script/runtime/script_sentence_builders.h"
#include "tests/support/test_support.h"

namespace {

using namespace st;
using fwtest::ProbeDevice;
using fwtest::TestMachine;

std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}
// Records its integer arguments as "a,b,c,d".
QEN_ScriptValue* RecordArguments(QEN_Array* arguments, QEN_ScriptContext*) {
  std::string line;
  for (uint32_t i = 0; arguments && i < arguments->GetCount(); ++i)
    line += (i ? "," : "") + std::to_string(static_cast<QEN_ScriptValue*>(arguments->Get(int32_t(i)))->GetInt());
  Calls().push_back(line);
  return nullptr;
}

class CpuDebugTest : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    Calls().clear();
    Callback("OnBreak", 4);
    Callback("OnTrap", 1);
    context_ = std::make_unique<RecordingContext>();
    context_->Init(class_.get(), nullptr, nullptr);
    m.MapRam();
    m.cpu().SetBreakpointCallback(context_.get(), QEN_String("OnBreak"));
    m.cpu().SetTrapCallback(context_.get(), QEN_String("OnTrap"));
  }
  void Callback(const char* name, int n) {
    QEN_ScriptObjectFunction* f = Function(name, n, TYPE_VOID);
    switch (n) {
      case 1: f->sentences.Push(NativeCall("Record", RecordArguments, {Var(ArgumentLocal(f, 0))})); break;
      default:
        f->sentences.Push(NativeCall("Record", RecordArguments,
                                     {Var(ArgumentLocal(f, 0)), Var(ArgumentLocal(f, 1)), Var(ArgumentLocal(f, 2)),
                                      Var(ArgumentLocal(f, 3))}));
    }
    f->sentences.Push(Return());
    Publish(f);
  }
  void Program(std::initializer_list<uint8_t> bytes) {
    m.Load(0, bytes);
    m.cpu().GetCore().regs.pc = 0;
  }
  uint32_t PC() { return m.cpu().GetReg(Z80CPU_REG_PC_W); }

  TestMachine m;
};

TEST_F(CpuDebugTest, PcBreakpointStopsBeforeItsInstructionOnceAndReArms) {
  Program({0x00, 0x00, 0x18, 0xFD});  // NOP; loop: NOP; JR loop
  m.cpu().SetDebugMode(2);
  m.cpu().AddBreakpoint(0, 1, 0, 0);
  m.cpu().RunFrame();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"0,1,0,0"}));
  EXPECT_EQ(PC(), 1u) << "stopped before the instruction";
  m.cpu().Run(1);
  EXPECT_EQ(PC(), 2u) << "the resuming pass runs it without a call";
  m.cpu().Run(1);
  EXPECT_EQ(PC(), 1u);
  EXPECT_EQ(Calls().size(), 1u);
  m.cpu().Run(1);
  EXPECT_EQ(Calls().size(), 2u) << "back at the address: a second hit";
  EXPECT_EQ(PC(), 1u);
  m.cpu().RemoveBreakpoint(0, 1);
  m.cpu().Run(3);
  EXPECT_EQ(Calls().size(), 2u);
}

TEST_F(CpuDebugTest, ByteChangesKeepsTheBytesInsideTheAddressSpace) {
  m.cpu().SetDebugMode(2);
  m.cpu().AddBreakpoint(2, 0xFFF0, 32, 0);
  ASSERT_EQ(m.cpu().GetBreakpointCount(), 1u);
  EXPECT_EQ(m.cpu().GetBreakpoint(0).snapshot.size(), 16u);
  Program({0x3E, 0x05, 0x32, 0xF3, 0xFF, 0x32, 0xF3, 0xFF, 0x3E, 0x00, 0x32, 0xFF, 0xFF});
  // LD A,5; LD (FFF3),A twice; LD A,0; LD (FFFF),A (already 0)
  m.cpu().Run(2);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"2,65523,32,0"}));
  EXPECT_EQ(m.cpu().GetBreakpoint(0).address, 0xFFF0) << "restored after the call";
  EXPECT_EQ(m.cpu().GetBreakpoint(0).snapshot[3], 5);
  m.cpu().Run(3);
  EXPECT_EQ(Calls().size(), 1u) << "the same byte again, and an unchanged one, do not fire";
}

TEST_F(CpuDebugTest, WordEqualFiresOnTheWriteThatCompletesTheWord) {
  m.cpu().SetDebugMode(2);
  m.cpu().AddBreakpoint(3, 0x4000, 2, 0x1234);
  // LD A,12h; LD (4001h),A; LD A,34h; LD (4000h),A
  Program({0x3E, 0x12, 0x32, 0x01, 0x40, 0x3E, 0x34, 0x32, 0x00, 0x40});
  m.cpu().Run(2);
  EXPECT_TRUE(Calls().empty());
  m.cpu().Run(2);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"3,16384,2,4660"}));
  EXPECT_EQ(m.ram.bytes[0x4000], 0x34) << "the write happened before the call";
}

TEST_F(CpuDebugTest, PortWriteWatchesEveryByteOrOneValue) {
  struct Case {
    int32_t value;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {-1, {"5,152,1,16", "5,152,1,17"}},
      {0x10, {"5,152,1,16"}},
  };
  ProbeDevice probe(&m, "p");
  m.cpu().SetPortDevice(0x98, &probe);
  for (const Case& c : cases) {
    Calls().clear();
    probe.writes.clear();
    m.cpu().SetDebugMode(2);
    m.cpu().AddBreakpoint(5, 0x98, 1, uint32_t(c.value));
    // LD BC,0098h; LD A,10h; OUT (C),A; INC A; OUT (C),A
    Program({0x01, 0x98, 0x00, 0x3E, 0x10, 0xED, 0x79, 0x3C, 0xED, 0x79});
    for (int i = 0; i < 5; ++i) m.cpu().Run(1);
    EXPECT_EQ(Calls(), c.calls) << c.value;
    EXPECT_EQ(m.cpu().GetBreakpoint(0).value, c.value) << "restored after the call";
    EXPECT_EQ(probe.writes.size(), 2u) << "the OUT still reaches the device";
    m.cpu().RemoveBreakpoint(5, 0x98);
  }
}

TEST_F(CpuDebugTest, ModeTwoWatchesInWithoutPortDevices) {
  m.cpu().SetDebugMode(2);
  m.cpu().AddBreakpoint(6, 0x98, 1, 0);
  Program({0x01, 0x98, 0x00, 0xED, 0x78});  // LD BC,0098h; IN A,(C)
  m.cpu().Run(2);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"6,152,1,255"}));
  EXPECT_EQ(m.cpu().GetReg(Z80CPU_REG_AF_H), 0xFFu);
  EXPECT_EQ(m.cpu().GetBreakpoint(0).value, 0xFF) << "keeps the last byte read";
}

TEST_F(CpuDebugTest, TrapCallsTheScriptOnlyWhileDebugging) {
  Program({0xED, 0xFD, 0x34, 0x12, 0xED, 0xFD, 0x78, 0x56});
  m.cpu().Run(1);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(PC(), 4u) << "the operand is consumed";
  m.cpu().SetDebugMode(1);
  m.cpu().Run(1);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"22136"}));
  EXPECT_EQ(PC(), 8u);
}

TEST_F(CpuDebugTest, TraceModeEndsTheFrameAndLogsOneLinePerFrameRun) {
  Program({0x3E, 0x12, 0x06, 0x34});  // LD A,12h; LD B,34h
  kt::LogCapture log;
  m.cpu().SetDebugMode(1);
  EXPECT_FALSE(m.cpu().IsRunning()) << "the running frame ends";
  m.cpu().RunFrame();
  m.cpu().RunFrame();
  ASSERT_EQ(log.lines().size(), 2u);
  QEN_String text;
  m.cpu().Disassemble(0, &text, nullptr, nullptr);
  EXPECT_NE(log.lines()[0].find(std::string("0000 : ") + text.CStr() + " AF="), std::string::npos) << log.lines()[0];
  EXPECT_NE(log.lines()[1].find("0002 : "), std::string::npos) << log.lines()[1];
  EXPECT_NE(log.lines()[1].find(" PC=0002"), std::string::npos) << log.lines()[1];
  EXPECT_EQ(m.cpu().GetReg(Z80CPU_REG_BC_H), 0x34u);
  EXPECT_EQ(PC(), 4u);
}

TEST_F(CpuDebugTest, AMissingFunctionIsLoggedAndDisablesTheCallback) {
  kt::LogCapture log;
  m.cpu().SetBreakpointCallback(context_.get(), QEN_String("Absent"));
  EXPECT_TRUE(log.Contains("Error MSX_CPU function not found <Absent>"));
  m.cpu().SetDebugMode(2);
  m.cpu().AddBreakpoint(0, 0, 0, 0);
  Program({0x00});
  m.cpu().Run(1);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(PC(), 1u) << "a hit without a callback does not stop";
}

}  // namespace
