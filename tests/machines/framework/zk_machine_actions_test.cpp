// The machine-independent actions: video selection that wraps, answers
// without video devices, render settings, device and mapper handles that
// must belong to the machine, base answers of the media slots, LEDs with their
// event, disassembly from caller bytes, and codes no machine handles.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/containers/buffer.h"
#include "machines/framework/machine_host.h"
#include "machines/framework/zk_machine_actions.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_list_helpers.h"
#include "script/runtime/script_types.h"
#include "tests/machines/framework/framework_test_machine.h"

namespace {

using fwtest::TestMachine;
using fwtest::TestVideo;
using fwtest::Action;

TEST(MachineActions, VideoSelectionWrapsAndFallsBackToTheFirstDevice) {
  TestMachine machine;
  TestVideo a(&machine, "A"), b(&machine, "B"), c(&machine, "C");
  struct Case {
    int32_t start;
    uint32_t code;
    std::vector<int32_t> args;
    uint32_t selected;
  };
  const Case cases[] = {
      {2, ZK_ACTION_VIDEO_NEXT_DEVICE, {}, 0}, {1, ZK_ACTION_VIDEO_NEXT_DEVICE, {}, 2},
      {0, ZK_ACTION_VIDEO_PREV_DEVICE, {}, 2}, {2, ZK_ACTION_VIDEO_PREV_DEVICE, {}, 1},
      {2, ZK_ACTION_VIDEO_SET_DEVICE, {3}, 0}, {2, ZK_ACTION_VIDEO_SET_DEVICE, {-1}, 0},
      {0, ZK_ACTION_VIDEO_SET_DEVICE, {1}, 1},
  };
  for (const Case& c : cases) {
    machine.SelectVideoDevice(c.start);
    Action action;
    for (int32_t n : c.args) action.Int(n);
    action.Run(machine, c.code);
    EXPECT_EQ(Action().Run(machine, ZK_ACTION_VIDEO_GET_DEVICE)->GetUInt(), c.selected)
        << c.code << " from " << c.start;
  }
  EXPECT_EQ(Action().Run(machine, ZK_ACTION_VIDEO_DEVICE_COUNT)->GetUInt(), 3u);
}

TEST(MachineActions, VideoAnswersWithoutDevicesAndPastTheList) {
  TestMachine machine;
  EXPECT_EQ(Action().Run(machine, ZK_ACTION_VIDEO_GET_ADJUST)->GetInt(), 3);
  EXPECT_EQ(Action().Run(machine, ZK_ACTION_VIDEO_GET_ALIGN)->GetInt(), 4);
  EXPECT_EQ(Action().Run(machine, ZK_ACTION_VIDEO_GET_FRAMERATE_MODE)->GetInt(), 0);
  EXPECT_EQ(Action().Run(machine, ZK_ACTION_VIDEO_GET_DEVICE)->GetUInt(), 0xFFFFFFFFu);
  for (int32_t index : {-1, 0, 5})
    EXPECT_TRUE(Action::Empty(Action().Int(index).Run(machine, ZK_ACTION_VIDEO_WIDTH))) << index;
  TestVideo a(&machine, "A");
  machine.SelectVideoDevice(0);
  EXPECT_EQ(Action().Int(-1).Run(machine, ZK_ACTION_VIDEO_WIDTH)->GetUInt(), 256u);
  EXPECT_EQ(Action().Int(0).Run(machine, ZK_ACTION_VIDEO_HEIGHT)->GetUInt(), 192u);
  EXPECT_TRUE(Action::Empty(Action().Int(1).Run(machine, ZK_ACTION_VIDEO_HEIGHT)));
  EXPECT_TRUE(Action::Empty(Action().Int(1).Run(machine, ZK_ACTION_VIDEO_IMAGE_TEX)));
  Action().Int(7).Run(machine, ZK_ACTION_VIDEO_SET_ADJUST);
  EXPECT_EQ(Action().Run(machine, ZK_ACTION_VIDEO_GET_ADJUST)->GetInt(), 7);
}

TEST(MachineActions, RenderSettingsWriteAllSixValues) {
  TestMachine machine;
  machine.render_x_ = machine.render_y_ = 9.0f;
  Action().Float(320.0f).Float(200.5f).Run(machine, ZK_ACTION_RENDER_SETTINGS);
  EXPECT_EQ(machine.render_width_, 320.0f);
  EXPECT_EQ(machine.render_height_, 200.5f);
  EXPECT_EQ(machine.render_x_, 0.0f);
  EXPECT_EQ(machine.render_y_, 0.0f);
  EXPECT_EQ(machine.render_scale_x_, 0.0f);
  EXPECT_EQ(machine.render_scale_y_, 0.0f);
}

TEST(MachineActions, DeviceHandlesMustBeThisMachinesLiveDevices) {
  TestMachine machine, other;
  machine.CreateMachine(QEN_String("test"));
  other.CreateMachine(QEN_String("test"));
  ZK_Device_Interface* own = machine.FindDevice("probe");
  ASSERT_NE(own, nullptr);
  ZK_Device_Interface* foreign = other.FindDevice("probe");
  const size_t count = machine.GetDevices().size();

  EXPECT_FALSE(Action().Handle(0).Run(machine, ZK_ACTION_DEVICE_REMOVE)->GetBool());
  EXPECT_FALSE(Action::Empty(Action().Handle(0).Run(machine, ZK_ACTION_DEVICE_REMOVE)));
  // Another machine's device, a wrong kind (the machine itself), a made-up number.
  for (EngineHandle handle : {foreign->GetHandle(), other.GetHandle(), EngineHandle(0x7fff1234)}) {
    EXPECT_TRUE(Action::Empty(Action().Handle(handle).Run(machine, ZK_ACTION_DEVICE_REMOVE))) << handle;
    EXPECT_TRUE(Action::Empty(Action().Handle(handle).Int(0).Run(machine, ZK_ACTION_DEVICE_GET_REG))) << handle;
    EXPECT_TRUE(Action::Empty(Action().Handle(handle).Text("name").Run(machine, ZK_ACTION_DEVICE_GET_PROP)));
  }
  EXPECT_EQ(machine.GetDevices().size(), count);
  EXPECT_EQ(other.GetDevices().size(), count);

  QEN_String name;
  Action().Handle(own->GetHandle()).Text("name").Run(machine, ZK_ACTION_DEVICE_GET_PROP)->GetString(name);
  EXPECT_STREQ(name.CStr(), "probe");
  const EngineHandle handle = own->GetHandle();
  EXPECT_TRUE(Action().Handle(handle).Run(machine, ZK_ACTION_DEVICE_REMOVE)->GetBool());
  EXPECT_EQ(machine.GetDevices().size(), count - 1);
  // Its handle is stale now.
  EXPECT_TRUE(Action::Empty(Action().Handle(handle).Run(machine, ZK_ACTION_DEVICE_REMOVE)));

  Action enumerate;
  QEN_ScriptValue* list = enumerate.Run(machine, ZK_ACTION_DEVICE_ENUM);
  ASSERT_NE(list->GetList(), nullptr);
  EXPECT_EQ(list->GetList()->GetCount(), count - 1);
}

TEST(MachineActions, MapperHandlesMustBeThisMachinesMappers) {
  TestMachine machine, other;
  ZK_Mapper* foreign = other.AddMapper("m", 1, 0, 2, "", 16, "");
  ASSERT_NE(foreign, nullptr);
  Action().Handle(foreign->GetHandle()).Run(machine, ZK_ACTION_MAPPER_REMOVE);
  EXPECT_EQ(other.GetMappers().size(), 1u);
  EngineHandle mine = Action().Text("m").Int(1).Int(0).Int(2).Text("").Int(16).Run(machine, ZK_ACTION_MAPPER_ADD)
                          ->GetPointer();
  ASSERT_NE(mine, 0u);
  EXPECT_EQ(Action().Text("m").Int(1).Int(0).Int(2).Run(machine, ZK_ACTION_MAPPER_FIND)->GetPointer(), mine);
  Action().Handle(mine).Run(machine, ZK_ACTION_MAPPER_REMOVE);
  EXPECT_TRUE(machine.GetMappers().empty());
}

TEST(MachineActions, BaseMediaSlotsAnswerFalseAndUnknownCodesNothing) {
  TestMachine machine;
  for (uint32_t code : {ZK_ACTION_STATE_SAVE, ZK_ACTION_STATE_LOAD, ZK_ACTION_TAPE_PLAY, ZK_ACTION_DISK_REMOVE,
                        ZK_ACTION_CARTRIDGE_INSERT, ZK_ACTION_TAPE_ISPLAYING}) {
    Action action;
    QEN_ScriptValue* result = action.Text("file").Run(machine, code);
    EXPECT_EQ(result->GetType(), TYPE_BOOL) << code;
    EXPECT_FALSE(result->GetBool()) << code;
  }
  for (uint32_t code : {81u, 139u, 152u, 1000u, 0xFFFFFFFFu})
    EXPECT_TRUE(Action::Empty(Action().Int(1).Run(machine, code))) << code;
  // Without a list, arguments read as neutral values.
  EXPECT_FALSE(Action().Run(machine, ZK_ACTION_LED_GET, false)->GetBool());
}

TEST(MachineActions, LedSetFiresOnChangesOnly) {
  TestMachine machine;
  std::vector<std::string> fired;
  machine.AddEvent(
      ZK_EVENT_LED_CHANGE,
      [](QEN_ScriptList* arguments, void* data) {
        auto* out = static_cast<std::vector<std::string>*>(data);
        out->push_back(std::to_string(arguments->GetInt(0)) + "=" + std::to_string(arguments->GetInt(1)));
      },
      &fired);
  Action().Int(3).Int(1).Run(machine, ZK_ACTION_LED_SET);
  Action().Int(3).Int(1).Run(machine, ZK_ACTION_LED_SET);
  EXPECT_TRUE(Action().Int(3).Run(machine, ZK_ACTION_LED_GET)->GetBool());
  Action().Int(3).Int(0).Run(machine, ZK_ACTION_LED_SET);
  EXPECT_EQ(fired, (std::vector<std::string>{"3=1", "3=0"}));
}

TEST(MachineActions, DisassemblyOfCallerBytesReadsInsideThemOnly) {
  TestMachine machine;
  machine.MapRam();
  machine.Load(0x100, {0x01, 0xFF, 0xFF, 0x3E, 0x12});
  auto dasm = [&](Action& action) {
    QEN_ScriptValue* result = action.Run(machine, ZK_ACTION_CPU_DASM);
    QEN_String text;
    result->GetList()->GetString(text, 0);
    return std::string(text.CStr()) + "/" + std::to_string(result->GetList()->GetInt(1));
  };
  Action in_memory, ld_a;
  in_memory.Int(0x100);
  ld_a.Int(0x103);
  const std::string three_bytes = dasm(in_memory);
  // A one-byte buffer: the operand past its end reads as 0xFF.
  Buffer one(1);
  one.GetData()[0] = 0x01;
  Action from_bytes;
  from_bytes.Int(0).Handle(0).Bytes(one);
  EXPECT_EQ(dasm(from_bytes), three_bytes);
  // An offset past the end reads 0xFF only: RST 38h.
  Buffer two(2);
  two.GetData()[0] = 0x3E;
  two.GetData()[1] = 0x12;
  Action ld_bytes, past;
  ld_bytes.Int(0).Handle(0).Bytes(two);
  past.Int(500).Handle(0).Bytes(two);
  EXPECT_EQ(dasm(ld_bytes), dasm(ld_a));
  machine.Load(0x200, {0xFF});
  Action rst;
  rst.Int(0x200);
  EXPECT_EQ(dasm(past), dasm(rst));
}

TEST(MachineActions, BreakpointsWithNegativeAddressesOrLengthsAreRefused) {
  TestMachine machine;
  machine.MapRam();
  Action().Int(2).Int(-1).Int(4).Int(0).Run(machine, ZK_ACTION_CPU_ADD_BREAKPOINT);
  Action().Int(2).Int(0x10).Int(-4).Int(0).Run(machine, ZK_ACTION_CPU_ADD_BREAKPOINT);
  EXPECT_EQ(machine.cpu().GetBreakpointCount(), 0u);
  Action().Int(2).Int(0x10).Int(4).Int(0).Run(machine, ZK_ACTION_CPU_ADD_BREAKPOINT);
  EXPECT_EQ(machine.cpu().GetBreakpointCount(), 1u);
}

}  // namespace

namespace {

// A host that remembers which callbacks were taken off the services.
class DetachRecorder : public HeadlessMachineHost {
 public:
  void DetachFromServices(QEN_GameServiceCallback* callback) override { detached.push_back(callback); }
  std::vector<QEN_GameServiceCallback*> detached;
};

TEST(MachineLifetime, ADeletedMachineLeavesEveryService) {
  DetachRecorder host;
  SetMachineHost(&host);
  auto* machine = new TestMachine();
  QEN_GameServiceCallback* callback = machine;
  delete machine;
  SetMachineHost(nullptr);
  EXPECT_EQ(host.detached, std::vector<QEN_GameServiceCallback*>{callback});
}

}  // namespace
