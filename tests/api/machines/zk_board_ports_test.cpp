// The interface board's joystick-port devices in the MSX, the ZX and the
// CPC, which reach the board through the link the machine natives set up.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "machines/cpc/cpc.h"
#include "machines/framework/zk_cpu.h"
#include "machines/msx/board/msx_zki.h"
#include "machines/msx/msx.h"
#include "machines/zx/zx.h"
#include "tests/machines/msx/msx_zki_board.h"

namespace {

using zkitest::BoardHost;
using zkitest::BoardSim;

class ZkiMachines : public ::testing::Test {
 protected:
  ZkiMachines() : host(&sim) { MSX_ZKI::ForgetSettings(); }
  ~ZkiMachines() override { EXPECT_EQ(MSX_ZKI::GetOpenCount(), 0); }

  BoardSim sim;
  BoardHost host;
};

TEST_F(ZkiMachines, PortDevicesOfTheThreeMachinesReadTheBoardsJoystickPort) {
  MSX_ZKI_LinkMachines();
  sim.registers[{0, 18}] = 0xEA;
  sim.registers[{0, 19}] = 0x15;
  // The CPC has one joystick port; its lines read with bit 6 set.
  struct Case {
    const char* what;
    std::function<ZK_Machine*()> make;
    int32_t port0, port1;
  };
  const Case cases[] = {
      {"MSX", [] { return static_cast<ZK_Machine*>(new MSX()); }, 0x2A, 0x15},
      {"ZX", [] { return static_cast<ZK_Machine*>(new ZX()); }, 0x2A, 0x15},
      {"CPC", [] { return static_cast<ZK_Machine*>(new CPC()); }, 0x6A, -1},
  };
  for (const Case& c : cases) {
    std::unique_ptr<ZK_Machine> machine(c.make());
    ZK_PortDevice* first = machine->PlugPortDevice(0, "zki");
    ZK_PortDevice* second = machine->PlugPortDevice(1, "zki");
    ASSERT_NE(first, nullptr) << c.what;
    EXPECT_EQ(second != nullptr, c.port1 >= 0) << c.what;
    machine->GetCPU()->AddTime(30000);  // past the reset's read interval
    EXPECT_EQ(first->Read(), c.port0) << c.what;
    if (second) {
      EXPECT_EQ(second->Read(), c.port1) << c.what;
    }
    // One board device serves both ports.
    EXPECT_EQ(MSX_ZKI::GetOpenCount(), 1) << c.what;
    sim.ForgetTraffic();
    first->Write(0x10);
    EXPECT_EQ(sim.i2c_writes.empty(), std::string(c.what) == "ZX") << c.what;
    machine->UnplugPortDevice(0);
    machine->UnplugPortDevice(1);
    EXPECT_EQ(MSX_ZKI::GetOpenCount(), 0) << c.what;
  }
}

}  // namespace
