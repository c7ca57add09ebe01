// EventManager: argument texts, dispatch order and stops, changes made by
// handlers during a dispatch, the manager list, game-service routing and the
// FTP client's events reaching a script handler.
#include "events/event_manager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "events/ftp_service.h"
#include "tests/script/runtime/script_sentence_builders.h"
#include "tests/support/test_support.h"

namespace {

using namespace st;

// Type code and value of each item; a nested list in brackets.
std::string Describe(const QEN_ScriptValue* value);

std::string DescribeList(const QEN_ScriptList& list) {
  std::string out;
  for (uint32_t i = 0; i < list.GetCount(); ++i) out += (i ? " " : "") + Describe(list.GetValue(i));
  return out;
}

std::string Describe(const QEN_ScriptValue* value) {
  if (!value) return "null";
  std::string body;
  switch (value->GetType()) {
    case TYPE_BOOL:
      body = value->GetBool() ? "true" : "false";
      break;
    case TYPE_STRING:
      body = Text(*value);
      break;
    case TYPE_LONG:
      body = std::to_string(value->GetLong());
      break;
    case TYPE_FLOAT: {
      char text[32];
      std::snprintf(text, sizeof text, "%g", value->GetFloat());
      body = text;
      break;
    }
    case TYPE_POINTER:
      body = std::to_string(value->GetPointerHandle());
      break;
    case TYPE_LIST_VALUES:
      body = "[" + DescribeList(*value->GetList()) + "]";
      break;
    default:
      body = std::to_string(value->GetInt());
      break;
  }
  return std::to_string(value->GetType()) + ":" + body;
}

// What Record(...) received, one text per call.
std::vector<std::string>& Records() {
  static std::vector<std::string> records;
  return records;
}
QEN_ScriptValue* RecordNative(QEN_Array* arguments, QEN_ScriptContext*) {
  std::string line;
  for (uint32_t i = 0; arguments && i < arguments->GetCount(); ++i)
    line += (i ? " " : "") + Describe(static_cast<QEN_ScriptValue*>(arguments->Get(static_cast<int32_t>(i))));
  Records().push_back(line);
  return nullptr;
}

class EventManagerTest : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    Records().clear();
    TraceFunction("Stop", 1, TYPE_BOOL, false);
    TraceFunction("Go", 2, TYPE_BOOL, true);
    TraceFunction("Nothing", 3, TYPE_VOID, false);
    TraceFunction("Other", 4, TYPE_BOOL, true);
    // OnFtp(client, command, failed): records its three arguments.
    QEN_ScriptObjectFunction* on_ftp = Function("OnFtp", 3, TYPE_BOOL);
    on_ftp->sentences.Push(NativeCall("Record", RecordNative,
                                      {Var(ArgumentLocal(on_ftp, 0)), Var(ArgumentLocal(on_ftp, 1)),
                                       Var(ArgumentLocal(on_ftp, 2))}));
    on_ftp->sentences.Push(Return(Leaf(Bool(true))));
    Publish(on_ftp);
  }
  void TearDown() override {
    EventManager::SetServiceCaller(nullptr);
    managers_.clear();
    contexts_.clear();
    EXPECT_EQ(EventManager::GetManagerCount(), 0u);
    RunTest::TearDown();
  }

  // A function without parameters that traces n, then returns the given bool
  // (nothing for a void function).
  void TraceFunction(const char* name, int n, uint8_t return_type, bool result) {
    QEN_ScriptObjectFunction* function = Function(name, 0, return_type);
    function->max_args = SCRIPT_ANY_ARGUMENTS;
    function->sentences.Push(Trace(n));
    function->sentences.Push(return_type == TYPE_VOID ? Return() : Return(Leaf(Bool(result))));
    Publish(function);
  }
  QEN_ScriptContext* NewContext() {
    contexts_.push_back(std::make_unique<RecordingContext>());
    contexts_.back()->Init(class_.get(), nullptr, nullptr);
    return contexts_.back().get();
  }
  EventManager& NewManager(uint32_t events) {
    managers_.push_back(std::make_unique<EventManager>());
    EXPECT_TRUE(managers_.back()->Init(events));
    return *managers_.back();
  }
  std::vector<int> Fired(EventManager& manager, int32_t event, const char* text = "") {
    TraceLog().clear();
    manager.Fire(event, QEN_String(text), false, 1);
    return TraceLog();
  }

  std::vector<std::unique_ptr<RecordingContext>> contexts_;
  std::vector<std::unique_ptr<EventManager>> managers_;
};

// ---- Argument texts ----

TEST_F(EventManagerTest, ArgumentTextsBecomeTypedValues) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"@I12|abc|@Ztrue", "7:12 13:abc 1:true"},
      {"a||b", "13:a 13:|b"},
      {"@Aa|@I1|@I2|@Ab|@I3", "16:[7:1 7:2] 7:3"},
      {"", ""},
      {"a|", "13:a"},
      {"@ZTRUE|@Zyes", "1:true 1:false"},
      {"@B300|@S70000|@L-5000000000|@F1.5", "3:44 5:4464 9:-5000000000 10:1.5"},
      {"@P4294967295|@I-7", "12:4294967295 7:-7"},
      {"@@x|@Qy", "13:x 13:y"},
      {"abc@", ""},
      {"@I1|x@I2", "7:1 7:0"},
      {"@Ax|@Ay|@I5", "16:[] 7:5"},
      {"@Ax|@I1", "16:[7:1]"},
      {"@A|@I1", "7:0"},  // the "|" after a prefix belongs to the field: one int field "|1"
  };
  for (const auto& one : cases) {
    QEN_ScriptList list;
    EventManager::BuildArguments(QEN_String(one.text), &list);
    EXPECT_EQ(DescribeList(list), one.expected) << one.text;
    for (uint32_t i = 0; i < list.GetCount(); ++i) ReleaseScriptValue(list.GetValue(i));
  }
}

TEST_F(EventManagerTest, ScriptHandlerReceivesTheTextsValues) {
  EventManager& manager = NewManager(2);
  QEN_ScriptContext* context = NewContext();
  ASSERT_TRUE(manager.AddEvent(1, context, QEN_String("OnFtp")));
  manager.Fire(1, QEN_String("@P77|@I3|@Zfalse"), false, 1);
  ASSERT_EQ(Records().size(), 1u);
  EXPECT_EQ(Records()[0], "12:77 7:3 1:false");
}

// ---- Dispatch ----

TEST_F(EventManagerTest, HandlersRunInOrderUntilOneReturnsFalse) {
  EventManager& manager = NewManager(3);
  QEN_ScriptContext* a = NewContext();
  QEN_ScriptContext* b = NewContext();
  QEN_ScriptContext* c = NewContext();
  ASSERT_TRUE(manager.AddEvent(2, a, QEN_String("Nothing")));
  ASSERT_TRUE(manager.AddEvent(2, b, QEN_String("Go")));
  ASSERT_TRUE(manager.AddEvent(2, c, QEN_String("Other")));
  EXPECT_EQ(Fired(manager, 2), (std::vector<int>{3, 2, 4}));

  // b now stops the dispatch; c is not called.
  ASSERT_TRUE(manager.AddEvent(2, b, QEN_String("Stop")));
  EXPECT_EQ(manager.GetHandlerCount(2), 3);
  EXPECT_EQ(Fired(manager, 2), (std::vector<int>{3, 1}));

  manager.RemoveEvent(2, b);
  EXPECT_FALSE(manager.HasScriptHandler(2, b));
  EXPECT_EQ(Fired(manager, 2), (std::vector<int>{3, 4}));
  // Other events and events out of range call nothing.
  EXPECT_TRUE(Fired(manager, 0).empty());
  EXPECT_TRUE(Fired(manager, 3).empty());
  EXPECT_TRUE(Fired(manager, -1).empty());
}

TEST_F(EventManagerTest, MissingFunctionIsRefusedWithItsLogLines) {
  EventManager& manager = NewManager(1);
  QEN_ScriptContext* context = NewContext();
  kt::LogCapture log;
  EXPECT_FALSE(manager.AddEvent(0, context, QEN_String("Absent")));
  EXPECT_TRUE(log.Contains("Thing"));
  EXPECT_TRUE(log.Contains("EventManager::AddEvent -> Warning! Any function <Absent> found in context"));
  EXPECT_FALSE(manager.HasHandlers(0));

  // A present handler keeps its function when the new name is missing.
  ASSERT_TRUE(manager.AddEvent(0, context, QEN_String("Go")));
  EXPECT_FALSE(manager.AddEvent(0, context, QEN_String("Absent")));
  EXPECT_EQ(Fired(manager, 0), std::vector<int>{2});
  EXPECT_FALSE(manager.AddEvent(1, context, QEN_String("Go")));
  EventManager no_table;
  EXPECT_FALSE(no_table.AddEvent(0, context, QEN_String("Go")));
}

struct NativeProbe {
  EventManager* manager = nullptr;
  int calls = 0;
  int count_seen = -1;
  bool fire_nested = false;
  bool no_reentry = true;
};

void RemoveSelfAndRefire(QEN_ScriptList*, void* user_data);
void CountCall(QEN_ScriptList*, void* user_data) { ++static_cast<NativeProbe*>(user_data)->calls; }

void RemoveSelfAndRefire(QEN_ScriptList*, void* user_data) {
  auto* probe = static_cast<NativeProbe*>(user_data);
  ++probe->calls;
  probe->manager->RemoveNativeEvent(0, RemoveSelfAndRefire);
  probe->count_seen = probe->manager->GetHandlerCount(0);
  probe->manager->Fire(0, QEN_String(), false, 1);
}

TEST_F(EventManagerTest, HandlerRemovingItselfIsNotCalledAgainInTheDispatch) {
  EventManager& manager = NewManager(1);
  NativeProbe self{&manager};
  NativeProbe other{&manager};
  manager.AddNativeEvent(0, RemoveSelfAndRefire, &self);
  manager.AddNativeEvent(0, CountCall, &other);
  manager.Fire(0, QEN_String(), false, 1);

  EXPECT_EQ(self.calls, 1);
  EXPECT_EQ(self.count_seen, 1);  // the count drops at once
  EXPECT_EQ(other.calls, 2);      // the nested fire and the outer one
  EXPECT_EQ(manager.FindNativeHandler(0, RemoveSelfAndRefire), nullptr);
  EXPECT_EQ(manager.GetDepth(), 0);
}

void RefireSameEvent(QEN_ScriptList*, void* user_data) {
  auto* probe = static_cast<NativeProbe*>(user_data);
  if (++probe->calls > 1) return;
  if (!probe->no_reentry) probe->manager->Fire(0, QEN_String(), false, 1);
  // Also after a nested dispatch has ended, the outer one still counts as firing.
  probe->manager->Fire(0, QEN_String(), true, 1);
}

TEST_F(EventManagerTest, NoReentryFlagBlocksAnEventAlreadyFiring) {
  EventManager& manager = NewManager(1);
  for (bool no_reentry : {true, false}) {
    NativeProbe probe{&manager};
    probe.no_reentry = no_reentry;
    manager.AddNativeEvent(0, RefireSameEvent, &probe);
    manager.Fire(0, QEN_String(), false, 1);
    EXPECT_EQ(probe.calls, no_reentry ? 1 : 2) << no_reentry;
    EXPECT_FALSE(manager.IsFiring(0));
    manager.RemoveNativeEvent(0, RefireSameEvent);
  }
}

struct ContextKiller {
  QEN_ScriptContext* victim = nullptr;
};
void RemoveVictim(QEN_ScriptList*, void* user_data) {
  EventManager::RemoveContextFromAll(static_cast<ContextKiller*>(user_data)->victim);
}

TEST_F(EventManagerTest, ContextRemovedDuringDispatchIsPassedOverAndFreedAfter) {
  EventManager& first = NewManager(2);
  EventManager& second = NewManager(1);
  QEN_ScriptContext* victim = NewContext();
  QEN_ScriptContext* keeper = NewContext();
  ContextKiller killer{victim};
  first.AddNativeEvent(0, RemoveVictim, &killer);
  ASSERT_TRUE(first.AddEvent(0, victim, QEN_String("Go")));
  ASSERT_TRUE(first.AddEvent(0, keeper, QEN_String("Other")));
  ASSERT_TRUE(first.AddEvent(1, victim, QEN_String("Go")));
  ASSERT_TRUE(second.AddEvent(0, victim, QEN_String("Go")));

  EXPECT_EQ(Fired(first, 0), std::vector<int>{4});
  EXPECT_FALSE(first.HasContextHandlers(victim));
  EXPECT_FALSE(second.HasContextHandlers(victim));
  EXPECT_TRUE(first.HasContextHandlers(keeper));
  EXPECT_EQ(first.GetHandlerCount(0), 2);
  EXPECT_TRUE(Fired(first, 1).empty());
}

TEST_F(EventManagerTest, DisableAllSilencesEveryManager) {
  EventManager& first = NewManager(1);
  EventManager& second = NewManager(1);
  NativeProbe a, b;
  first.AddNativeEvent(0, CountCall, &a);
  second.AddNativeEvent(0, CountCall, &b);
  QEN_ScriptList empty;

  EventManager::DisableAll();
  first.Fire(0, QEN_String("@I1"), false, 1);
  second.FireList(0, &empty, false, 1);
  EXPECT_EQ(a.calls + b.calls, 0);

  EventManager::EnableAll();
  first.Fire(0, QEN_String("@I1"), false, 1);
  second.FireList(0, &empty, false, 1);
  EXPECT_EQ(a.calls, 1);
  EXPECT_EQ(b.calls, 1);
}

TEST_F(EventManagerTest, PausedHandlersAreSkipped) {
  EventManager& manager = NewManager(1);
  QEN_ScriptContext* paused = NewContext();
  QEN_ScriptContext* running = NewContext();
  ASSERT_TRUE(manager.AddEvent(0, paused, QEN_String("Go")));
  ASSERT_TRUE(manager.AddEvent(0, running, QEN_String("Other")));

  manager.SetPaused(paused, true);
  EXPECT_EQ(Fired(manager, 0), std::vector<int>{4});
  manager.SetPaused(nullptr, true);
  EXPECT_TRUE(Fired(manager, 0).empty());
  manager.SetPaused(nullptr, false);
  EXPECT_EQ(Fired(manager, 0), (std::vector<int>{2, 4}));
}

// A game service that owns one context and answers every call with a result.
class FakeServices : public EventServiceCaller {
 public:
  void* FindService(QEN_ScriptContext* context) override { return context == owned ? this : nullptr; }
  QEN_ScriptValue* CallService(void* service, QEN_ScriptObjectFunction* function, QEN_ScriptList* arguments,
                               int32_t service_argument) override {
    EXPECT_EQ(service, this);
    calls.push_back(Text(function->name) + "/" + DescribeList(*arguments) + "/" + std::to_string(service_argument));
    return &result;
  }
  QEN_ScriptContext* owned = nullptr;
  QEN_ScriptValue result;
  std::vector<std::string> calls;
};

TEST_F(EventManagerTest, ServiceContextsAreCalledThroughTheirService) {
  EventManager& manager = NewManager(1);
  QEN_ScriptContext* service_context = NewContext();
  QEN_ScriptContext* plain = NewContext();
  FakeServices services;
  services.owned = service_context;
  EventManager::SetServiceCaller(&services);
  ASSERT_TRUE(manager.AddEvent(0, service_context, QEN_String("Go")));
  ASSERT_TRUE(manager.AddEvent(0, plain, QEN_String("Other")));

  services.result.SetBool(0);  // the service's call answers false: the dispatch stops
  TraceLog().clear();
  manager.Fire(0, QEN_String("@I5|x"), false, 9);
  EXPECT_TRUE(TraceLog().empty());
  ASSERT_EQ(services.calls.size(), 1u);
  EXPECT_EQ(services.calls[0], "Go/7:5 13:x/9");

  services.result.SetBool(1);
  EXPECT_EQ(Fired(manager, 0), std::vector<int>{4});
}

// ---- Queued events, tables and the manager list ----

struct Queuer {
  EventManager* manager = nullptr;
  std::vector<std::string> seen;
};
void QueueOnce(QEN_ScriptList* arguments, void* user_data) {
  auto* queuer = static_cast<Queuer*>(user_data);
  queuer->seen.push_back(DescribeList(*arguments));
  if (queuer->seen.size() == 1) queuer->manager->QueueEvent(0, QEN_String("@I3"));
}

TEST_F(EventManagerTest, PendingEventsFireInOrderIncludingThoseQueuedMeanwhile) {
  EventManager& manager = NewManager(1);
  Queuer queuer;
  queuer.manager = &manager;
  manager.AddNativeEvent(0, QueueOnce, &queuer);
  manager.QueueEvent(0, QEN_String("@I1"));
  manager.QueueEvent(0, QEN_String("two"));
  manager.FirePending();
  EXPECT_EQ(queuer.seen, (std::vector<std::string>{"7:1", "13:two", "7:3"}));
  EXPECT_EQ(manager.GetPendingCount(), 0u);

  // Records still queued at release are freed with the manager.
  manager.QueueEvent(0, QEN_String("left"));
  manager.Release();
  EXPECT_EQ(manager.GetPendingCount(), 0u);
  EventManager no_table;
  no_table.QueueEvent(0, QEN_String("x"));
  EXPECT_EQ(no_table.GetPendingCount(), 0u);
}

void ReleaseManager(QEN_ScriptList*, void* user_data) { static_cast<EventManager*>(user_data)->Release(); }

TEST_F(EventManagerTest, HandlerReleasingTheManagerEndsTheDispatch) {
  EventManager& manager = NewManager(2);
  QEN_ScriptContext* context = NewContext();
  manager.AddNativeEvent(0, ReleaseManager, &manager);
  ASSERT_TRUE(manager.AddEvent(0, context, QEN_String("Go")));
  EXPECT_TRUE(Fired(manager, 0).empty());
  EXPECT_EQ(manager.GetEventCount(), 0u);
  EXPECT_EQ(manager.GetDepth(), 0);
  EXPECT_EQ(EventManager::GetManagerCount(), 0u);
  EXPECT_FALSE(manager.HasHandlers(0));
}

TEST_F(EventManagerTest, ResizeKeepsTheHandlersOfEventsThatRemain) {
  EventManager& manager = NewManager(2);
  QEN_ScriptContext* context = NewContext();
  ASSERT_TRUE(manager.AddEvent(0, context, QEN_String("Go")));
  ASSERT_TRUE(manager.AddEvent(1, context, QEN_String("Other")));
  EXPECT_FALSE(manager.Resize(2));
  ASSERT_TRUE(manager.Resize(5));
  EXPECT_EQ(Fired(manager, 1), std::vector<int>{4});
  ASSERT_TRUE(manager.Resize(1));  // event 1's handler goes with its event
  EXPECT_EQ(Fired(manager, 0), std::vector<int>{2});
  EXPECT_TRUE(Fired(manager, 1).empty());
  EXPECT_EQ(manager.GetHandlerCount(1), 0);
}

TEST_F(EventManagerTest, ManagerListAndCallbackRemovalFromAll) {
  EventManager& first = NewManager(2);
  EventManager& second = NewManager(1);
  EXPECT_EQ(EventManager::GetManagerCount(), 2u);
  EXPECT_EQ(EventManager::GetManager(1), &second);
  EXPECT_EQ(EventManager::GetManager(2), nullptr);
  EXPECT_TRUE(first.Init(2));  // a second Init does not register twice
  EXPECT_EQ(EventManager::GetManagerCount(), 2u);

  NativeProbe a, b;
  first.AddNativeEvent(1, CountCall, &a);
  first.AddNativeEvent(1, CountCall, &b);  // the same callback only takes the new user data
  second.AddNativeEvent(0, CountCall, &a);
  EXPECT_EQ(first.GetHandlerCount(1), 1);
  first.Fire(1, QEN_String(), false, 1);
  EXPECT_EQ(b.calls, 1);
  EXPECT_EQ(a.calls, 0);

  EventManager::RemoveCallbackFromAll(CountCall);
  EXPECT_FALSE(first.HasHandlers(1));
  EXPECT_FALSE(second.HasHandlers(0));

  first.Release();
  EXPECT_EQ(EventManager::GetManagerCount(), 1u);
  EXPECT_EQ(EventManager::GetManager(0), &second);
}

TEST_F(EventManagerTest, RemoveAllHandlersDuringDispatchWaitsForItsEnd) {
  EventManager& manager = NewManager(1);
  QEN_ScriptContext* a = NewContext();
  QEN_ScriptContext* b = NewContext();
  struct Clearer {
    static void Run(QEN_ScriptList*, void* user_data) { static_cast<EventManager*>(user_data)->RemoveAllHandlers(0); }
  };
  manager.AddNativeEvent(0, Clearer::Run, &manager);
  ASSERT_TRUE(manager.AddEvent(0, a, QEN_String("Go")));
  ASSERT_TRUE(manager.AddEvent(0, b, QEN_String("Other")));
  EXPECT_TRUE(Fired(manager, 0).empty());
  EXPECT_EQ(manager.GetHandlerCount(0), 0);
  EXPECT_FALSE(manager.HasScriptHandler(0, a));
  // New subscriptions work after the purge.
  ASSERT_TRUE(manager.AddEvent(0, a, QEN_String("Go")));
  EXPECT_EQ(Fired(manager, 0), std::vector<int>{2});
}

// ---- The FTP object's event ----

TEST_F(EventManagerTest, FtpCommandEventReachesScriptHandler) {
  FTP ftp(FTP_SYSTEM_FTP);
  QEN_ScriptContext* context = NewContext();
  ASSERT_TRUE(ftp.Events().AddEvent(FTP_EVENT_COMMAND_FINISHED, context, QEN_String("OnFtp")));
  ASSERT_NE(ftp.GetHandle(), 0u);

  ftp.OnCommandFinished(5, 1);
  ftp.OnCommandFinished(2, 0);
  ASSERT_EQ(Records().size(), 2u);
  // The scripts get the FTP object's handle, not the client's.
  std::string handle = std::to_string(ftp.GetHandle());
  EXPECT_EQ(Records()[0], "12:" + handle + " 7:5 7:1");
  EXPECT_EQ(Records()[1], "12:" + handle + " 7:2 7:0");
}

}  // namespace
