// The signals worker threads post for the game thread, on their own object:
// which handlers a signal reaches, removal while a dispatch runs, and the
// event each dispatched signal fires.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/loop/game_signals.h"
#include "events/event_manager.h"
#include "foundation/containers/qen_array.h"
#include "script/runtime/qen_script_list.h"

namespace {

constexpr int32_t kSignalEvent = 20;

struct Heard {
  std::vector<std::string> calls;
  GameSignals* signals = nullptr;
  int key = 0;  // the object the callbacks below take is a Heard
};

void First(void* object, QEN_Array*) { static_cast<Heard*>(object)->calls.push_back("first"); }
void Second(void* object, QEN_Array*) { static_cast<Heard*>(object)->calls.push_back("second"); }

// Removes every handler of its key and object, its own and those after it.
void RemoveAll(void* object, QEN_Array*) {
  auto* heard = static_cast<Heard*>(object);
  heard->calls.push_back("remove");
  heard->signals->RemoveHandler(heard->key, nullptr, object);
}

void CountEvent(QEN_ScriptList*, void* user) { static_cast<Heard*>(user)->calls.push_back("event"); }

class GameSignalsTest : public ::testing::Test {
 protected:
  GameSignalsTest() {
    events_.Init(kSignalEvent + 1);
    events_.AddNativeEvent(kSignalEvent, CountEvent, &events_heard_);
  }
  EventManager events_;
  Heard events_heard_;
  GameSignals signals_{events_, kSignalEvent};
};

TEST_F(GameSignalsTest, SignalReachesTheHandlersOfItsKeyAndObjectOnly) {
  Heard a, b;
  signals_.AddHandler(1, First, &a, nullptr);
  signals_.AddHandler(2, Second, &a, nullptr);  // another key
  signals_.AddHandler(1, Second, &b, nullptr);  // another object
  signals_.Post(1, &a);
  EXPECT_TRUE(signals_.Posted());
  EXPECT_TRUE(a.calls.empty()) << "nothing before the dispatch";
  signals_.Dispatch();
  EXPECT_FALSE(signals_.Posted());
  EXPECT_EQ(a.calls, std::vector<std::string>{"first"});
  EXPECT_TRUE(b.calls.empty());
  EXPECT_EQ(events_heard_.calls, std::vector<std::string>{"event"});
}

TEST_F(GameSignalsTest, RemovalByCallbackKeepsTheOtherCallbacksOfTheObject) {
  Heard a;
  signals_.AddHandler(1, First, &a, nullptr);
  signals_.AddHandler(1, Second, &a, nullptr);
  signals_.RemoveHandler(1, First, &a);
  signals_.Post(1, &a);
  signals_.Dispatch();
  EXPECT_EQ(a.calls, std::vector<std::string>{"second"});
}

TEST_F(GameSignalsTest, HandlersRemovedDuringADispatchAreNotCalledAgain) {
  Heard a;
  a.signals = &signals_;
  a.key = 1;
  signals_.AddHandler(1, RemoveAll, &a, nullptr);
  signals_.AddHandler(1, Second, &a, nullptr);
  signals_.Post(1, &a);
  signals_.Post(1, &a);
  signals_.Dispatch();
  // The second signal of the same dispatch finds them gone too.
  EXPECT_EQ(a.calls, std::vector<std::string>{"remove"});
  EXPECT_EQ(events_heard_.calls, (std::vector<std::string>{"event", "event"}));
  signals_.Post(1, &a);
  signals_.Dispatch();
  EXPECT_EQ(a.calls, std::vector<std::string>{"remove"});
}

TEST_F(GameSignalsTest, ClearDropsHandlersAndWaitingSignals) {
  Heard a;
  signals_.AddHandler(1, First, &a, nullptr);
  signals_.Post(1, &a);
  signals_.Clear();
  EXPECT_FALSE(signals_.Posted());
  signals_.Dispatch();
  signals_.Post(1, &a);
  signals_.Dispatch();
  EXPECT_TRUE(a.calls.empty());
  EXPECT_EQ(events_heard_.calls, std::vector<std::string>{"event"});
}

}  // namespace
