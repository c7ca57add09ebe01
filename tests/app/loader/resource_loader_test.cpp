// The background loader with real natives registered in the script engine:
// a pack's states as the script polls them, what an item stores, the switches
// off while an item runs, a held object deleted mid-pack, a script object
// ending while its pack runs, and a stopped loader.
#include "app/loader/resource_loader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "api/core/resource_loader_host.h"
#include "app/core/engine.h"
#include "app/core/game_app.h"
#include "foundation/core/handle_table.h"
#include "foundation/core/memory.h"
#include "render/render_resources.h"
#include "scene3d/qen_actor.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_value.h"
#include "tests/app/headless_folder.h"
#include "tests/app/headless_game.h"
#include "tests/support/test_support.h"

namespace {

// What the natives saw, written on the loader's thread.
std::atomic<int> g_probe_calls{0};
std::atomic<bool> g_switches_seen_on{false};
std::atomic<int> g_unsafe_calls{0};
// The gate holds an item until the test opens it.
std::mutex g_gate_lock;
std::condition_variable g_gate_changed;
bool g_gate_entered = false, g_gate_open = false;

QEN_ScriptValue* TestProbe(QEN_Array* arguments, QEN_ScriptContext* context) {
  // The loader's thread has its own switches off; the game's stay as they were.
  if (!Game::ThreadReportsOff()) g_switches_seen_on = true;
  ++g_probe_calls;
  QEN_ScriptValue* v = NewScriptValueFor(context);
  const int32_t n = arguments->GetCount() ? static_cast<QEN_ScriptValue*>(arguments->Get(0))->GetInt() : -1;
  v->SetInt(n);
  return v;
}

QEN_ScriptValue* TestUnsafe(QEN_Array*, QEN_ScriptContext* context) {
  ++g_unsafe_calls;
  return NewScriptValueFor(context);
}

QEN_ScriptValue* TestGate(QEN_Array*, QEN_ScriptContext* context) {
  std::unique_lock<std::mutex> hold(g_gate_lock);
  g_gate_entered = true;
  g_gate_changed.notify_all();
  g_gate_changed.wait(hold, [] { return g_gate_open; });
  QEN_ScriptValue* v = NewScriptValueFor(context);
  v->SetInt(1);
  return v;
}

class ResourceLoaderTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = kt::EnterHeadlessFolder(dir_);
    game_ = kt::StartHeadlessGame(dir_);
    ASSERT_NE(game_, nullptr);
    context_ = game_->MainContext();
    ASSERT_NE(context_, nullptr);
    NativeLibrary* api = game_->GetScript()->GetLibrary(0);
    api->RegisterFunction(QEN_String("Test_Probe"), TestProbe, 0, 1, QEN_ScriptType(7, QEN_String()), 0);
    api->RegisterFunction(QEN_String("Test_Gate"), TestGate, 0, 0, QEN_ScriptType(7, QEN_String()), 0);
    api->RegisterFunction(QEN_String("Test_Unsafe"), TestUnsafe, 0, 0, QEN_ScriptType(7, QEN_String()), 0);
    AddLoaderSafeNative("Test_Probe");
    AddLoaderSafeNative("Test_Gate");
    g_unsafe_calls = 0;
    g_probe_calls = 0;
    g_switches_seen_on = false;
    g_gate_entered = g_gate_open = false;
  }
  void TearDown() override {
    OpenGate();
    if (Engine_GetGame()) Engine_End();
    kt::LeaveHeadlessFolder(saved_);
  }
  // An item calling name with int arguments.
  int32_t Add(ResourcePack* pack, const char* name, std::initializer_list<int32_t> ints) {
    QEN_ScriptList list;
    for (int32_t n : ints) context_->AddIntArgument(&list, n, false);
    int32_t index = game_->AddToResourcePack(pack, QEN_String(name), &list);
    for (uint32_t i = 0; i < list.GetCount(); ++i) ReleaseScriptValue(list.GetValue(i));
    return index;
  }
  // The worker runs on its own; bounded so that a stuck worker fails the test.
  static bool WaitFor(const std::function<bool()>& done,
                      std::chrono::steady_clock::duration bound = std::chrono::seconds(20)) {
    const auto give_up = std::chrono::steady_clock::now() + bound;
    while (!done()) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  static void WaitGateEntered() {
    std::unique_lock<std::mutex> hold(g_gate_lock);
    g_gate_changed.wait(hold, [] { return g_gate_entered; });
  }
  static void OpenGate() {
    std::lock_guard<std::mutex> hold(g_gate_lock);
    g_gate_open = true;
    g_gate_changed.notify_all();
  }

  kt::TempDir dir_;
  std::string saved_;
  GameApp* game_ = nullptr;
  QEN_ScriptContext* context_ = nullptr;
};

}  // namespace

TEST_F(ResourceLoaderTest, PackStatesFromMadeToDestroyed) {
  ResourceLoader& loader = game_->Loader();
  EXPECT_EQ(game_->CheckResourcePack(nullptr), 0);
  const int32_t base = MemGetMultithreadingCount();
  // Making a pack starts the loader.
  ResourcePack* pack = game_->CreateResourcePack(context_, nullptr);
  ASSERT_NE(pack, nullptr);
  EXPECT_TRUE(loader.IsStarted());
  EXPECT_EQ(MemGetMultithreadingCount(), base + 1);
  EXPECT_EQ(game_->CheckResourcePack(pack), 2);  // not started

  EXPECT_EQ(Add(pack, "Test_Gate", {}), 0);
  EXPECT_EQ(Add(pack, "Test_Probe", {41}), 1);
  EXPECT_EQ(Add(pack, "No_Such_Native", {5}), 2);
  EXPECT_EQ(game_->AddToResourcePack(pack, QEN_String("Test_Probe"), nullptr), 3);
  ASSERT_TRUE(game_->StartResourcePack(pack));
  EXPECT_FALSE(game_->StartResourcePack(pack));  // listed once only

  WaitGateEntered();
  EXPECT_EQ(game_->CheckResourcePack(pack), 0);
  // While an item runs, the game thread still reports and logs.
  EXPECT_FALSE(Game::ThreadReportsOff());
  {
    std::lock_guard<std::mutex> hold(game_->error_switch_lock);
    EXPECT_TRUE(game_->report_errors && game_->report_warnings && game_->log_events);
  }
  // An item added while the pack runs still runs.
  EXPECT_EQ(Add(pack, "Test_Probe", {43}), 4);
  OpenGate();
  ASSERT_TRUE(WaitFor([&] { return game_->CheckResourcePack(pack) == 1; }));
  EXPECT_EQ(loader.GetProgress(pack), 5u);
  // An unknown native stores 0 and the pack still completes.
  const uint32_t expected[] = {1, 41, 0, static_cast<uint32_t>(-1), 43};
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(loader.GetItemResult(pack, i), expected[i]) << i;
  EXPECT_EQ(g_probe_calls, 3);
  // The loader's own reports were off while each item ran.
  EXPECT_FALSE(g_switches_seen_on);
  EXPECT_TRUE(game_->report_errors && game_->report_warnings && game_->log_events);

  game_->DestroyResourcePack(pack);
  ASSERT_TRUE(WaitFor([&] { return game_->CheckResourcePack(pack) == 2; }));
  EXPECT_EQ(game_->AddToResourcePack(pack, QEN_String("Test_Probe"), nullptr), -1);
  EXPECT_FALSE(game_->StartResourcePack(pack));
}

TEST_F(ResourceLoaderTest, DeletedHeldObjectStopsThePackAfterTheCurrentItem) {
  QEN_Actor actor;
  ResourcePack* pack = game_->CreateResourcePack(context_, &actor);
  ASSERT_NE(pack, nullptr);
  EXPECT_TRUE(actor.IsBusyLoading());
  Add(pack, "Test_Gate", {});
  Add(pack, "Test_Probe", {1});
  ASSERT_TRUE(game_->StartResourcePack(pack));
  WaitGateEntered();
  actor.SetDeleted(true);
  OpenGate();
  // Cancelled and freed on the same pass; the hold bit is cleared.
  ASSERT_TRUE(WaitFor([&] { return game_->CheckResourcePack(pack) == 2; }));
  EXPECT_EQ(g_probe_calls, 0);
  EXPECT_FALSE(actor.IsBusyLoading());

  // A deleted object cannot be held.
  EXPECT_EQ(game_->CreateResourcePack(context_, &actor), nullptr);
  // A pack destroyed before it started lets its object go at once.
  QEN_Actor other;
  ResourcePack* unstarted = game_->CreateResourcePack(context_, &other);
  ASSERT_NE(unstarted, nullptr);
  EXPECT_TRUE(other.IsBusyLoading());
  game_->DestroyResourcePack(unstarted);
  EXPECT_FALSE(other.IsBusyLoading());
  EXPECT_EQ(game_->CheckResourcePack(unstarted), 2);
}

TEST_F(ResourceLoaderTest, AFinishedPackLetsItsObjectGoAtOnce) {
  // A first pack keeps the worker busy while the held object's pack is made
  // and started, so every wake-up is used up before that pack runs: once it
  // is done, nothing wakes the worker again.
  ResourcePack* busy = game_->CreateResourcePack(context_, nullptr);
  ASSERT_NE(busy, nullptr);
  Add(busy, "Test_Gate", {});
  ASSERT_TRUE(game_->StartResourcePack(busy));
  WaitGateEntered();
  QEN_Actor actor;
  ResourcePack* pack = game_->CreateResourcePack(context_, &actor);
  ASSERT_NE(pack, nullptr);
  Add(pack, "Test_Probe", {1});
  ASSERT_TRUE(game_->StartResourcePack(pack));
  OpenGate();
  ASSERT_TRUE(WaitFor([&] { return game_->CheckResourcePack(pack) == 1; }));
  // The object is free: a delete that waits for the bit goes through.
  ASSERT_FALSE(actor.IsBusyLoading());
  actor.WaitWhileBusyLoading();
  EXPECT_EQ(g_probe_calls, 1);
  game_->DestroyResourcePack(pack);
  game_->DestroyResourcePack(busy);
}

TEST_F(ResourceLoaderTest, StoppedLoaderFailsEveryOperation) {
  const int32_t base = MemGetMultithreadingCount();
  game_->StartResourceLoader();
  game_->StartResourceLoader();  // once only
  EXPECT_EQ(MemGetMultithreadingCount(), base + 1);
  QEN_Actor held;
  ResourcePack* pack = game_->CreateResourcePack(context_, &held);
  ASSERT_NE(pack, nullptr);
  Add(pack, "Test_Probe", {1});
  game_->StopResourceLoader();
  EXPECT_FALSE(game_->Loader().IsStarted());
  EXPECT_EQ(MemGetMultithreadingCount(), base);
  // Its packs went with it, and their objects are let go.
  EXPECT_FALSE(held.IsBusyLoading());
  EXPECT_FALSE(game_->StartResourcePack(pack));
  EXPECT_EQ(Add(pack, "Test_Probe", {1}), -1);
  EXPECT_EQ(game_->CheckResourcePack(pack), 0);
  game_->DestroyResourcePack(pack);
  EXPECT_EQ(g_probe_calls, 0);

  // Until it is started again; the old pack is unknown to the new run.
  game_->StartResourceLoader();
  EXPECT_EQ(game_->CheckResourcePack(pack), 2);
  EXPECT_EQ(Add(pack, "Test_Probe", {1}), -1);
  EXPECT_FALSE(game_->StartResourcePack(pack));
}

TEST_F(ResourceLoaderTest, OnlyLoaderSafeNativesRunOnTheLoaderThread) {
  ResourcePack* pack = game_->CreateResourcePack(context_, nullptr);
  ASSERT_NE(pack, nullptr);
  Add(pack, "Test_Probe", {7});
  Add(pack, "Test_Unsafe", {});
  Add(pack, "Test_Probe", {8});
  // A sort calls script comparisons, which run on the game thread only.
  Add(pack, "qsort", {});
  kt::LogCapture log;
  ASSERT_TRUE(game_->StartResourcePack(pack));
  ASSERT_TRUE(WaitFor([&] { return game_->CheckResourcePack(pack) == 1; }));
  EXPECT_EQ(g_unsafe_calls, 0);
  EXPECT_EQ(g_probe_calls, 2);
  QEN_String name;
  uint32_t result = 99;
  ASSERT_TRUE(game_->Loader().GetItem(pack, 1, &name, &result));
  EXPECT_STREQ(name.CStr(), "Test_Unsafe");
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(game_->Loader().GetItemResult(pack, 2), 8u);
  ASSERT_TRUE(game_->Loader().GetItem(pack, 3, &name, &result));
  EXPECT_STREQ(name.CStr(), "qsort");
  EXPECT_EQ(result, 0u);
  EXPECT_TRUE(log.Contains("ResourceLoader :: qsort can't run in the loader"));
  EXPECT_FALSE(game_->Loader().GetItem(pack, 4, &name, &result));
  EXPECT_FALSE(game_->Loader().GetItem(pack, -1, &name, &result));
  EXPECT_TRUE(log.Contains("ResourceLoader :: Test_Unsafe can't run in the loader"));
  // The pack is a handle of the engine table until the loader frees it.
  const EngineHandle handle = pack->handle;
  EXPECT_EQ(HandleLookup(handle, kResourcePackTypeMask), pack);
  game_->DestroyResourcePack(pack);
  ASSERT_TRUE(WaitFor([&] { return HandleLookup(handle, kResourcePackTypeMask) == nullptr; }));
}

// A texture load on the loader's thread takes the game's texture lock for
// the whole load: while the game thread holds it, the loader's item does not
// end and the item behind it does not start; once it is let go, both run.
TEST_F(ResourceLoaderTest, ALoaderTextureLoadWaitsForTheGameThreadsTextureLock) {
  ASSERT_EQ(kt::RunCommand("convert -size 3x2 xc:'#20a0ff' '" + dir_.File("three.png") + "'"), 0);
  ResourcePack* pack = game_->CreateResourcePack(context_, nullptr);
  ASSERT_NE(pack, nullptr);
  QEN_ScriptList file;
  context_->AddStringArgument(&file, QEN_String("three.png"), false);
  EXPECT_EQ(game_->AddToResourcePack(pack, QEN_String("Texture_Load"), &file), 0);
  for (uint32_t i = 0; i < file.GetCount(); ++i) ReleaseScriptValue(file.GetValue(i));
  Add(pack, "Test_Probe", {5});
  {
    std::lock_guard<std::recursive_mutex> hold(game_->Objects().TextureLock());
    ASSERT_TRUE(game_->StartResourcePack(pack));
    // Held: the pack never completes however long the loader is given.
    EXPECT_FALSE(WaitFor([&] { return game_->CheckResourcePack(pack) == 1; }, std::chrono::milliseconds(1500)));
    EXPECT_EQ(g_probe_calls, 0);
  }
  ASSERT_TRUE(WaitFor([&] { return game_->CheckResourcePack(pack) == 1; }));
  EXPECT_EQ(g_probe_calls, 1);
  auto* texture = static_cast<QEN_Texture*>(HandleLookup(game_->Loader().GetItemResult(pack, 0), 0));
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->askedWidth, 3);
  game_->Objects().ReleaseRenderObject(texture);
  game_->DestroyResourcePack(pack);
}

TEST_F(ResourceLoaderTest, AnEndingContextWaitsForItsRunningItemAndCancelsTheRest) {
  ResourcePack* running = game_->CreateResourcePack(context_, nullptr);
  ASSERT_NE(running, nullptr);
  Add(running, "Test_Gate", {});
  Add(running, "Test_Probe", {1});
  ResourcePack* unstarted = game_->CreateResourcePack(context_, nullptr);
  ASSERT_NE(unstarted, nullptr);
  Add(unstarted, "Test_Probe", {2});
  ResourcePack* other = game_->CreateResourcePack(nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  Add(other, "Test_Probe", {3});
  ASSERT_TRUE(game_->StartResourcePack(running));
  WaitGateEntered();

  std::atomic<bool> ended{false};
  std::thread ending([&] {
    game_->ScriptContextEnding(context_);
    ended = true;
  });
  // Once the ending has cancelled the context's packs (the unstarted one is
  // forgotten at once), it still waits for the gated item using the context.
  ASSERT_TRUE(WaitFor([&] { return game_->Loader().CountItems(unstarted) == 0; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(ended);
  OpenGate();
  ending.join();
  EXPECT_TRUE(ended);
  // The pack never started is gone at once; the running one after its item.
  EXPECT_EQ(game_->CheckResourcePack(unstarted), 2);
  ASSERT_TRUE(WaitFor([&] { return game_->CheckResourcePack(running) == 2; }));
  EXPECT_EQ(g_probe_calls, 0);

  // Another context's pack still runs.
  ASSERT_TRUE(game_->StartResourcePack(other));
  ASSERT_TRUE(WaitFor([&] { return game_->CheckResourcePack(other) == 1; }));
  EXPECT_EQ(game_->Loader().GetItemResult(other, 0), 3u);
  game_->DestroyResourcePack(other);
}
