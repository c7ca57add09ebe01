// The machine natives over a stand-in machine family: names ignoring case,
// the model argument dispatched on its type, actions through a list, results
// left empty for unknown codes, refused handles, deletion, and event handlers
// of a script instance.
#include "api/machines/zk_natives.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/core/native_registrars.h"
#include "events/event_manager.h"
#include "machines/framework/z80/msx_cpu.h"
#include "machines/framework/zk_audio_mixer.h"
#include "machines/framework/zk_machine.h"
#include "machines/framework/zk_machine_actions.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_host.h"
#include "script/runtime/script_list_helpers.h"
#include "tests/script/runtime/script_sentence_builders.h"

namespace {

namespace zk = zk_natives;

// Records which form of CreateMachine ran and with what.
class StandIn : public ZK_Machine {
 public:
  StandIn() : ZK_Machine(nullptr, new ZK_AudioMixer(nullptr), 2) { cpu_ = new MSX_CPU(this); }
  ~StandIn() override { ++deaths; }
  bool CreateMachine(const QEN_String& model) override {
    built = std::string("text ") + model.CStr();
    return true;
  }
  bool CreateMachine(QEN_ScriptContext* configuration) override {
    built = configuration ? "configuration" : "no configuration";
    return false;
  }
  bool CreateMachine(int32_t model) override {
    built = "number " + std::to_string(model);
    return model == 2;
  }
  std::string built;
  static int deaths;
};
int StandIn::deaths = 0;

ZK_Machine* MakeStandIn() { return new StandIn(); }

std::vector<std::string> g_errors;
void CollectErrors(QEN_ScriptContext*, const char* text, bool warning) {
  if (!warning) g_errors.push_back(text);
}

class Call {
 public:
  Call& Text(const char* text) {
    New()->SetString(QEN_String(text));
    return *this;
  }
  Call& Int(int32_t n) {
    New()->SetInt(n);
    return *this;
  }
  Call& Float(float x) {
    New()->SetFloat(x);
    return *this;
  }
  Call& Handle(EngineHandle h) {
    New()->SetPointer(nullptr, h, QEN_String());
    return *this;
  }
  // A pointer value that designates a script instance.
  Call& Instance(QEN_ScriptContext* context) {
    New()->SetPointer(context, 0, QEN_String());
    return *this;
  }
  Call& Ints(std::vector<int32_t> items) {
    QEN_ScriptList* list = ScriptList_MakeValue(New());
    for (int32_t n : items) ScriptList_AddInt(n, list, nullptr);
    return *this;
  }
  QEN_ScriptValue* Run(NativeCallback native) {
    result_ = native(&arguments_, nullptr);
    return result_;
  }
  ~Call() {
    for (uint32_t i = 0; i < arguments_.GetCount(); ++i)
      ReleaseScriptValue(static_cast<QEN_ScriptValue*>(arguments_.Get(int32_t(i))));
    if (result_) ReleaseScriptValue(result_);
  }

 private:
  QEN_ScriptValue* New() {
    QEN_ScriptValue* v = NewScriptValueFor(nullptr);
    arguments_.Push(v);
    return v;
  }
  QEN_Array arguments_{8, 8};
  QEN_ScriptValue* result_ = nullptr;
};

class ZKNatives : public testing::Test {
 protected:
  void SetUp() override {
    g_errors.clear();
    SetScriptErrorReporter(CollectErrors);
    zk::SetMachineMaker("MSX", MakeStandIn);
  }
  void TearDown() override {
    zk::SetMachineMaker("msx", nullptr);
    SetScriptErrorReporter(nullptr);
  }
  EngineHandle New(const char* name) { return Call().Text(name).Run(zk::ZK_New)->GetPointer(); }
  StandIn* Machine(EngineHandle h) { return static_cast<StandIn*>(HandleLookup(h, ZK_Machine::kTypeMask)); }
};

TEST_F(ZKNatives, NewComparesFamilyNamesIgnoringCase) {
  for (const char* name : {"MSX", "msx", "mSx"}) {
    EngineHandle h = New(name);
    ASSERT_NE(Machine(h), nullptr) << name;
    Call().Handle(h).Run(zk::ZK_Delete);
  }
  for (const char* name : {"MSX2", "ZX", "cpc", "C64", ""}) EXPECT_EQ(New(name), 0u) << name;
  EXPECT_FALSE(zk::SetMachineMaker("Amiga", MakeStandIn));
}

TEST_F(ZKNatives, CreateMachineDispatchesOnTheModelsType) {
  EngineHandle h = New("msx");
  StandIn* machine = Machine(h);
  EXPECT_TRUE(Call().Handle(h).Text("MSX2").Run(zk::ZK_CreateMachine)->GetBool());
  EXPECT_EQ(machine->built, "text MSX2");
  EXPECT_TRUE(Call().Handle(h).Int(2).Run(zk::ZK_CreateMachine)->GetBool());
  EXPECT_EQ(machine->built, "number 2");
  EXPECT_TRUE(Call().Handle(h).Float(2.9f).Run(zk::ZK_CreateMachine)->GetBool());
  EXPECT_EQ(machine->built, "number 2");
  EXPECT_FALSE(Call().Handle(h).Handle(h).Run(zk::ZK_CreateMachine)->GetBool());
  EXPECT_EQ(machine->built, "no configuration");
  Call().Handle(h).Run(zk::ZK_Delete);
}

TEST_F(ZKNatives, DoActionPassesTheListAndLeavesUnknownCodesEmpty) {
  EngineHandle h = New("MSX");
  Call().Handle(h).Int(ZK_ACTION_LED_SET).Ints({3, 1}).Run(zk::ZK_DoAction);
  EXPECT_TRUE(Call().Handle(h).Int(ZK_ACTION_LED_GET).Ints({3}).Run(zk::ZK_DoAction)->GetBool());
  // Without a list every argument reads as 0: LED 0 is off.
  EXPECT_FALSE(Call().Handle(h).Int(ZK_ACTION_LED_GET).Run(zk::ZK_DoAction)->GetBool());
  // A third argument that is no list counts as none.
  EXPECT_FALSE(Call().Handle(h).Int(ZK_ACTION_LED_GET).Int(3).Run(zk::ZK_DoAction)->GetBool());
  QEN_ScriptValue* fresh = NewScriptValueFor(nullptr);
  for (int32_t code : {81, 139, 5000, -1})
    EXPECT_EQ(Call().Handle(h).Int(code).Ints({1}).Run(zk::ZK_DoAction)->GetType(), fresh->GetType()) << code;
  ReleaseScriptValue(fresh);
  EXPECT_TRUE(g_errors.empty());
  Call().Handle(h).Run(zk::ZK_Delete);
}

TEST_F(ZKNatives, HandlesThatAreNoLiveMachineAreRefused) {
  EngineHandle h = New("MSX");
  const int deaths = StandIn::deaths;
  // A null delete does nothing and reports nothing.
  Call().Handle(0).Run(zk::ZK_Delete);
  EXPECT_TRUE(g_errors.empty());
  Call().Handle(h).Run(zk::ZK_Delete);
  EXPECT_EQ(StandIn::deaths, deaths + 1);
  // Now stale: every native refuses it.
  Call().Handle(h).Run(zk::ZK_Delete);
  EXPECT_FALSE(Call().Handle(h).Text("MSX2").Run(zk::ZK_CreateMachine)->GetBool());
  Call().Handle(h).Int(ZK_ACTION_RESET).Run(zk::ZK_DoAction);
  Call().Handle(h).Int(4).Int(0).Text("f").Run(zk::ZK_AddEvent);
  Call().Handle(h).Int(4).Int(0).Run(zk::ZK_RemoveEvent);
  EXPECT_EQ(StandIn::deaths, deaths + 1);
  EXPECT_EQ(g_errors, std::vector<std::string>(5, "ZK_Machine is Bad Pointer"));
}

TEST_F(ZKNatives, RegistrationGivesSixNativesAndEveryConstant) {
  QEN_Script script;
  script.Init();
  {
    NativeLibrary library(&script);
    RegisterZKNatives(&library);
    EXPECT_EQ(library.GetConstants().GetCount(), 223u);
    const std::pair<const char*, int32_t> natives[] = {{"ZK_New", 1},      {"ZK_CreateMachine", 2},
                                                       {"ZK_Delete", 1},   {"ZK_DoAction", 2},
                                                       {"ZK_DoAction", 3}, {"ZK_AddEvent", 4},
                                                       {"ZK_RemoveEvent", 3}};
    for (const auto& [name, count] : natives)
      EXPECT_NE(library.FindFunction(QEN_String(name), count), nullptr) << name << " " << count;
    EXPECT_EQ(library.FindFunction(QEN_String("ZK_DoAction"), 4), nullptr);
    struct Case {
      const char* name;
      int32_t value;
    };
    // Spot checks at the ends of each table; the script test prints them all.
    const Case cases[] = {{"ZK_EVENT_LED_CHANGE", 4},       {"MSX_EVENT_ZKI_HARD_BUTTON", 9},
                          {"ZK_ACTION_MAPPER_REMOVE", 80},  {"MSX_ACTION_ZKI_PEEK", 138},
                          {"MSX_ACTION_ZKI_READ_IOEXT", 140}, {"Z80CPU_REG_SH_W", 41},
                          {"Z80CPU_REG_IM", 47},            {"ZK_DEVICE_CATEGORY_HID", 4}};
    for (const Case& c : cases) {
      QEN_ScriptObjectProperty* constant = library.FindConstant(QEN_String(c.name));
      ASSERT_NE(constant, nullptr) << c.name;
      EXPECT_EQ(constant->GetInt(), c.value) << c.name;
    }
  }
  script.Release();
}

}  // namespace

namespace {

class ZKEvents : public st::RunTest {
 protected:
  void SetUp() override {
    st::RunTest::SetUp();
    zk::SetMachineMaker("MSX", MakeStandIn);
    for (auto [name, n] : {std::pair<const char*, int>{"First", 1}, {"Second", 2}}) {
      QEN_ScriptObjectFunction* f = Function(name, 2, TYPE_VOID);
      f->sentences.Push(st::Trace(n));
      f->sentences.Push(st::Return());
      Publish(f);
    }
    context_ = std::make_unique<st::RecordingContext>();
    context_->Init(class_.get(), nullptr, nullptr);
  }
  void TearDown() override {
    zk::SetMachineMaker("MSX", nullptr);
    st::RunTest::TearDown();
  }
};

TEST_F(ZKEvents, ASecondHandlerOfOneInstanceRenamesTheFirst) {
  EngineHandle h = Call().Text("MSX").Run(zk::ZK_New)->GetPointer();
  auto* machine = static_cast<ZK_Machine*>(HandleLookup(h, ZK_Machine::kTypeMask));
  ASSERT_NE(machine, nullptr);
  auto add = [&](const char* function) {
    Call call;
    call.Handle(h).Int(ZK_EVENT_LED_CHANGE).Instance(context_.get()).Text(function).Run(zk::ZK_AddEvent);
  };
  add("First");
  add("Second");
  EXPECT_EQ(machine->GetEvents()->GetHandlerCount(ZK_EVENT_LED_CHANGE), 1);
  st::TraceLog().clear();
  Call().Handle(h).Int(ZK_ACTION_LED_SET).Ints({3, 1}).Run(zk::ZK_DoAction);
  Call().Handle(h).Int(ZK_ACTION_LED_SET).Ints({3, 1}).Run(zk::ZK_DoAction);
  EXPECT_EQ(st::TraceLog(), std::vector<int>{2}) << "one change, the renamed handler";
  {
    Call call;
    call.Handle(h).Int(ZK_EVENT_LED_CHANGE).Instance(context_.get()).Run(zk::ZK_RemoveEvent);
  }
  EXPECT_EQ(machine->GetEvents()->GetHandlerCount(ZK_EVENT_LED_CHANGE), 0);
  Call().Handle(h).Run(zk::ZK_Delete);
}

}  // namespace
