// Machine timing: the timer list's order, refusals and wrap, the grid
// function, frames that end on a fixed grid of master ticks, idle frames,
// and Draw's frames, pause and mixer update.
#include <gtest/gtest.h>

#include <vector>

#include "machines/framework/zk_machine.h"
#include "script/runtime/qen_script_value.h"
#include "tests/machines/framework/framework_test_machine.h"

namespace {

using fwtest::TestMachine;

constexpr uint32_t kFrame50 = ZK_Machine::kDefaultMasterClock / 50;  // 429545

struct Fired {
  std::vector<int>* order;
  int id;
};
void RecordFiring(void* owner, uint32_t) {
  auto* fired = static_cast<Fired*>(owner);
  fired->order->push_back(fired->id);
}

TEST(MachineTimers, EqualDueTimesFireNewestFirst) {
  TestMachine m;
  std::vector<int> order;
  Fired a{&order, 1}, b{&order, 2}, c{&order, 3}, later{&order, 4};
  ZK_Timer ta(&a, RecordFiring), tb(&b, RecordFiring), tc(&c, RecordFiring), tl(&later, RecordFiring);
  ASSERT_TRUE(m.SetTimer(&tl, 600));
  for (ZK_Timer* t : {&ta, &tb, &tc}) ASSERT_TRUE(m.SetTimer(t, 500));
  EXPECT_EQ(m.cpu().GetCore().deadline, 500u);
  m.cpu().SetTime(550);
  m.RunTimers();
  EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(m.cpu().GetCore().deadline, 600u) << "the next pending timer";
  EXPECT_TRUE(tl.IsScheduled());
}

TEST(MachineTimers, PastTimesAndTheFarLimitAreRefused) {
  TestMachine m;
  ZK_Timer timer;
  m.cpu().SetTime(1000);
  ASSERT_TRUE(m.SetTimer(&timer, 2000));
  EXPECT_FALSE(m.SetTimer(&timer, 999)) << "now - 1";
  EXPECT_FALSE(timer.IsScheduled()) << "taken out although it was scheduled";
  EXPECT_TRUE(m.SetTimer(&timer, 1000)) << "now itself";

  const uint32_t base = m.timer_base();
  m.cpu().SetTime(base);
  EXPECT_TRUE(m.SetTimer(&timer, base + 0x7ffffffe));
  EXPECT_FALSE(m.SetTimer(&timer, base + 0x7fffffff));
}

TEST(MachineTimers, OrderSurvivesTheWrapOfTheCpuTime) {
  TestMachine m;
  m.cpu().SetTime(0xFFFFFF00u);
  m.ClearMachine();  // the base time follows the CPU
  std::vector<int> order;
  Fired before{&order, 1}, after{&order, 2};
  ZK_Timer t_before(&before, RecordFiring), t_after(&after, RecordFiring);
  ASSERT_TRUE(m.SetTimer(&t_after, 0x10));
  ASSERT_TRUE(m.SetTimer(&t_before, 0xFFFFFFF0u));
  EXPECT_EQ(m.cpu().GetCore().deadline, 0xFFFFFFF0u);
  m.cpu().SetTime(0x20);
  m.RunTimers();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(MachineTimers, ATimerForNowFiresAtTheNextDeadline) {
  TestMachine m;
  m.MapRam();
  m.Load(0, {0x18, 0xFE});  // JR $
  std::vector<int> order;
  Fired fired{&order, 7};
  ZK_Timer timer(&fired, RecordFiring);
  ASSERT_TRUE(m.SetTimer(&timer, m.cpu().GetTime()));
  m.cpu().Run(1);
  EXPECT_EQ(order, std::vector<int>{7});
}

TEST(MachineTimers, GridTicksAreAbout1735MasterTicksApart) {
  TestMachine m;
  for (uint32_t now : {0u, 1000000u, 123456789u}) {
    m.cpu().SetTime(now);
    uint32_t start = m.GetGridTime(0), next = m.GetGridTime(1);
    EXPECT_LE(start, now);
    EXPECT_GT(next, now);
    EXPECT_GE(next - start, 1734u);
    EXPECT_LE(next - start, 1735u);
    // One second of grid ticks, short of the floored tick length's remainders.
    EXPECT_NEAR(double(m.GetGridTime(12380) - start), double(ZK_Machine::kDefaultMasterClock), 1.0);
  }
}

TEST(MachineTimers, InterruptSourcesTakeTheLowestFreeBit) {
  TestMachine m;
  ZK_IrqSource a, b, c;
  a.Acquire(&m);
  b.Acquire(&m);
  EXPECT_EQ(a.GetBit(), 2u);
  EXPECT_EQ(b.GetBit(), 4u);
  a.Release();
  c.Acquire(&m);
  EXPECT_EQ(c.GetBit(), 2u);
  EXPECT_EQ(m.irq_source_mask_, 7u);
}

// ---- Frames ----

// A device timer every 7000 ticks, re-armed from its own due time.
struct Ticker {
  ZK_Machine* machine;
  ZK_Timer timer{this, &Ticker::Fire};
  static void Fire(void* owner, uint32_t due) {
    auto* self = static_cast<Ticker*>(owner);
    self->machine->SetTimer(&self->timer, due + 7000);
  }
};

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m.CreateMachine(QEN_String("test")));
    m.MapRam();
    m.Load(0, {0x18, 0xFE});  // JR $
    m.cpu().SetReg(Z80CPU_REG_PC_W, 0);
  }
  TestMachine m;
};

TEST_F(FrameTest, AnOverrunningFrameKeepsTheNextOnTheGrid) {
  Ticker ticker{&m};
  ASSERT_TRUE(m.SetTimer(&ticker.timer, 7000));
  m.cpu().RunFrame();
  // The first deadline at or after the boundary ends the frame.
  EXPECT_EQ(m.cpu().GetFrameStart(), kFrame50);
  EXPECT_GE(m.cpu().GetTime(), 434000u);
  EXPECT_LT(m.cpu().GetTime(), 434200u);
  m.cpu().RunFrame();
  EXPECT_EQ(m.cpu().GetFrameStart(), 2 * kFrame50);
  EXPECT_GE(m.cpu().GetTime(), 861000u);
  EXPECT_LT(m.cpu().GetTime(), 861200u);
}

TEST_F(FrameTest, IdleFramesStepTimeWithoutInstructions) {
  const struct {
    int hz;  // 0 below: no video device at all
    bool video;
    uint32_t ends_at;
  } cases[] = {
      {50, true, 430000}, {60, true, 360000}, {0, true, 430000}, {-5, true, 430000}, {60, false, 430000},
  };
  for (const auto& c : cases) {
    TestMachine machine;
    machine.MapRam();
    if (c.video) {
      ASSERT_TRUE(machine.CreateMachine(QEN_String("test")));
      machine.video->hz_ = c.hz;
    }
    machine.cpu().SetReg(Z80CPU_REG_PC_W, 0x1234);
    machine.cpu().RunIdleFrame();
    EXPECT_EQ(machine.cpu().GetTime(), c.ends_at) << c.hz << " " << c.video;
    EXPECT_EQ(machine.cpu().GetReg(Z80CPU_REG_PC_W), 0x1234u);
    // A frame end does not keep the next idle frame from running.
    machine.cpu().RunIdleFrame();
    EXPECT_GT(machine.cpu().GetTime(), c.ends_at);
  }
}

TEST_F(FrameTest, IdleFrameOnAStoppedCpuReturnsAtOnce) {
  m.cpu().Stop();
  m.cpu().RunIdleFrame();
  EXPECT_EQ(m.cpu().GetTime(), 0u);
  EXPECT_FALSE(m.cpu().IsRunning());
}

TEST_F(FrameTest, DrawRunsItsFramesThenOneMixerUpdate) {
  m.frames_per_draw_ = 3;
  m.Draw();
  EXPECT_EQ(m.cpu().GetFrameStart(), 3 * kFrame50);
  EXPECT_EQ(m.mixer().updates, 1);
  EXPECT_EQ(m.video_draws, 1);

  m.frames_per_draw_ = 0;
  uint32_t before = m.cpu().GetTime();
  m.Draw();
  EXPECT_EQ(m.cpu().GetFrameStart(), 4 * kFrame50) << "one idle frame";
  EXPECT_GT(m.cpu().GetTime(), before);
  EXPECT_EQ(m.cpu().GetReg(Z80CPU_REG_PC_W), 0u) << "no instruction";
  EXPECT_EQ(m.mixer().updates, 2);
}

TEST_F(FrameTest, PausedOrHiddenMachines) {
  m.Pause();
  m.Draw();
  EXPECT_EQ(m.video_draws, 1) << "a paused machine still shows its picture";
  EXPECT_EQ(m.cpu().GetTime(), 0u);
  EXPECT_EQ(m.mixer().updates, 0);
  m.Resume();
  m.Hide();
  EXPECT_FALSE(m.video->visible_);
  m.Draw();
  EXPECT_EQ(m.video_draws, 1) << "hidden: no picture";
  EXPECT_EQ(m.mixer().updates, 1) << "but the frame runs";
  m.Show();
  EXPECT_TRUE(m.video->visible_);
  m.Destroy();
  EXPECT_TRUE(m.IsPaused());
  EXPECT_FALSE(m.IsVisible());
}

}  // namespace
