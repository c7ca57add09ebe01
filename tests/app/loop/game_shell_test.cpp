// The game shell on the test clock: system start and end, the frame
// scheduler's FTIME and update cadence, pause, quit and exceptions in a pass,
// the service tree, timers and signals from worker threads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/core/game.h"
#include "app/config/game_params.h"
#include "app/config/system_params.h"
#include "app/loop/game_frame_clock.h"
#include "app/loop/game_signals.h"
#include "app/services/game_timers.h"
#include "foundation/core/handle_table.h"
#include "platform/clock.h"
#include "render/render.h"
#include "scene3d/qen_mesh.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_host.h"
#include "tests/scene3d/model_file_writer.h"
#include "tests/support/test_support.h"

namespace {

constexpr uint64_t kMs = 1000000ull;

class ShellGame : public Game {
 public:
  void ReportException(const char* what) override {
    exceptions.push_back(what);
    Game::ReportException(what);
  }
  std::vector<std::string> exceptions;
};

// A service that records what the loop does with it.
class Probe : public GameService {
 public:
  Probe(Game* g, std::vector<std::string>* log, const char* tag)
      : GameService(&g->ServiceTree(), nullptr), game(g), log_(log), tag_(tag) {
    name = QEN_String(tag);
  }
  void Move() override {
    GameService::Move();
    ftimes.push_back(game->Config().ftime);
    configs.push_back(&game->Config());
    if (log_) log_->push_back(std::string("move ") + tag_);
    if (quit_in_move) game->Exit();
    if (throw_in_move) throw std::runtime_error("broken move");
  }
  void Draw() override {
    GameService::Draw();
    ++draws;
  }
  void Resume() override {
    GameService::Resume();
    if (log_) log_->push_back(std::string("resume ") + tag_);
  }
  void Final() override {
    GameService::Final();
    ++finals;
  }
  bool CallFunctionByName(const QEN_String& n) override {
    called.push_back(n.CStr());
    return true;
  }
  Game* game;
  std::vector<float> ftimes;
  std::vector<GameConfig*> configs;
  std::vector<std::string> called;
  int draws = 0, finals = 0;
  bool quit_in_move = false, throw_in_move = false;

 private:
  std::vector<std::string>* log_;
  const char* tag_;
};

// The test clock for as long as it lives, from a fixed date.
class TestClock {
 public:
  TestClock() {
    setenv("KOLVEN_TEST_CLOCK", "2024-05-17 12:30:00", 1);
    plat::ReloadTestClock();
  }
  ~TestClock() {
    unsetenv("KOLVEN_TEST_CLOCK");
    plat::ReloadTestClock();
  }
  TestClock(const TestClock&) = delete;
  TestClock& operator=(const TestClock&) = delete;
};

// A game without a window, its renderer at the given size once started.
void MakeHeadless(Game& game, int width, int height) {
  game.headless = true;
  game.OwnConfig().width = width;
  game.OwnConfig().height = height;
}

class GameShellTest : public testing::Test {
 protected:
  void SetUp() override {
    MakeHeadless(game_, 320, 240);
    ASSERT_TRUE(game_.InitSystem());
  }
  void TearDown() override { game_.Shutdown(); }
  // A service started and listed at the top level.
  Probe* Start(const char* tag, uint8_t priority = 0) {
    auto* p = new Probe(&game_, &log_, tag);
    p->priority = priority;
    game_.StartService(p);
    return p;
  }
  void Step(uint64_t nanos) { plat::AdvanceTestClock(nanos); }
  TestClock clock_;
  ShellGame game_;
  std::vector<std::string> log_;
};

}  // namespace

TEST(GameSystem, InitAndShutdownWriteTheirLinesInOrder) {
  kt::LogCapture log;
  {
    TestClock clock;
    ShellGame game;
    MakeHeadless(game, 400, 300);
    ASSERT_TRUE(game.InitSystem());
    EXPECT_TRUE(game.HasRenderer());
    EXPECT_FALSE(game.quit_);
    EXPECT_EQ(game.Events().GetEventCount(), 25u);
    EXPECT_TRUE(game.Shutdown());
    EXPECT_FALSE(game.HasRenderer());
  }
  const std::vector<std::string> order = {
      "KOLVEN's Engine 6.0", "Initializing...", "Render Unit Initialization ...", "Ok RES:(400, 300)!",
      "Input Unit Initialization ...", "Music Unit Initialization ...", "Registry Exit...",
      "EventManager Exit...", "Timer_DeleteAll Exit...", "VERBOSE GAME EXIT TIME:"};
  size_t at = 0;
  for (const std::string& line : log.lines()) {
    if (at < order.size() && line.rfind(order[at], 0) == 0) ++at;
  }
  EXPECT_EQ(at, order.size()) << "missing from: " << order[at < order.size() ? at : 0];
  // The credits name no person.
  EXPECT_TRUE(log.Contains(std::string(73, '-')));
}

// The three render pools are the renderer's starting buffer sizes: a
// negative size reads as none, one past any frame's need is cut to 64 MB.
TEST(GameSystem, RenderPoolsAreTheRenderersStartingBuffers) {
  TestClock clock;
  struct Case {
    int32_t pool_2d, pool_3d, pool_3d_alpha;
    uint32_t want_2d, want_3d, want_3d_alpha;
  };
  const Case cases[] = {
      {0x20000, 0x20000, 0x20000, 0x20000, 0x20000, 0x20000},
      {4096, 8192, 12288, 4096, 8192, 12288},
      {0, -5, 0x7fffffff, 0, 0, 64u << 20},
  };
  for (const Case& c : cases) {
    ShellGame game;
    MakeHeadless(game, 320, 240);
    game.pool_2d = c.pool_2d;
    game.pool_3d = c.pool_3d;
    game.pool_3d_alpha = c.pool_3d_alpha;
    ASSERT_TRUE(game.InitSystem());
    Render* r = game.GetRender();
    EXPECT_EQ(r->OpBuffer(RENDER_BUFFER_2D).capacity, c.want_2d) << c.pool_2d;
    EXPECT_EQ(r->OpBuffer(RENDER_BUFFER_OPAQUE).capacity, c.want_3d) << c.pool_3d;
    EXPECT_EQ(r->OpBuffer(RENDER_BUFFER_TRANSPARENT).capacity, c.want_3d_alpha) << c.pool_3d_alpha;
    game.Shutdown();
  }
}

// A renderer that cannot start (full screen at 8 bits a pixel has no
// back-buffer format to try) says why on the line of two tabs under the
// failed line.
TEST(GameSystem, FailedRendererLogsItsErrorText) {
  kt::LogCapture log;
  {
    TestClock clock;
    ShellGame game;
    MakeHeadless(game, 320, 240);
    game.OwnConfig().bpp = 8;
    game.OwnConfig().full_screen = 1;
    EXPECT_FALSE(game.InitSystem());
    EXPECT_FALSE(game.HasRenderer());
    game.Shutdown();
  }
  const std::vector<std::string>& lines = log.lines();
  size_t failed = 0;
  while (failed < lines.size() && lines[failed] != "Failed with (320, 240)!") ++failed;
  ASSERT_LT(failed + 1, lines.size()) << "no failed line in: " << testing::PrintToString(lines);
  EXPECT_EQ(lines[failed + 1], "\t\t[Render::Init]-> CreateDevice Fail!");
}

TEST_F(GameShellTest, FtimeFollowsTheElapsedTimeUpToItsCap) {
  game_.OwnConfig().vsync = 0;
  Probe* p = Start("a");
  struct Case {
    uint64_t step;
    float ftime;
  };
  const Case cases[] = {{50 * kMs, 3.0f}, {200 * kMs, 5.0f}, {20 * kMs, 1.2f}};
  for (const Case& c : cases) {
    Step(c.step);
    game_.Frame(FRAME_ALL);
    ASSERT_FALSE(p->ftimes.empty());
    EXPECT_NEAR(p->ftimes.back(), c.ftime, 1e-4) << c.step;
    EXPECT_NEAR(game_.Config().ftime, c.ftime, 1e-4) << "draw FTIME after " << c.step;
  }
  EXPECT_EQ(p->draws, 3);
}

TEST_F(GameShellTest, HeadlessVsyncStepsTheTestClockOneFramePerPass) {
  Probe* p = Start("a");
  for (int i = 0; i < 6; ++i) game_.Frame(FRAME_ALL);
  // The first pass measures from the start; every later one exactly 1/60 s.
  ASSERT_EQ(p->ftimes.size(), 6u);
  for (size_t i = 1; i < p->ftimes.size(); ++i) EXPECT_NEAR(p->ftimes[i], 1.0f, 1e-4);
}

TEST_F(GameShellTest, MoveFramesThirtyUpdatesEverySecondPass) {
  Probe* p = Start("a");
  QEN_ScriptValue thirty;
  thirty.SetInt(30);
  game_.Params().SetParam(SP_MOVEFRAMES, thirty);
  game_.Frame(FRAME_ALL);  // settle the start
  size_t before = p->ftimes.size();
  int draws_before = p->draws;
  for (int i = 0; i < 10; ++i) game_.Frame(FRAME_ALL);
  EXPECT_EQ(p->ftimes.size() - before, 5u);
  for (size_t i = before; i < p->ftimes.size(); ++i) EXPECT_FLOAT_EQ(p->ftimes[i], 1.0f);
  EXPECT_EQ(p->draws - draws_before, 10);
}

TEST_F(GameShellTest, ClockPauseDrawsButMovesNothing) {
  Probe* p = Start("a");
  int fired = 0;
  GameTimer* t = game_.Timers().New(QEN_String("t"), nullptr, 10.0, false);
  t->callback = [](GameTimer* timer) { ++*static_cast<int*>(timer->user); };
  t->user = &fired;
  game_.Timers().Start(t);
  game_.Frame(FRAME_ALL);
  size_t moves = p->ftimes.size();
  int draws = p->draws;
  fired = 0;
  game_.Pause(PAUSE_CLOCK);
  for (int i = 0; i < 5; ++i) game_.Frame(FRAME_ALL);
  EXPECT_EQ(p->ftimes.size(), moves);
  EXPECT_EQ(p->draws, draws + 5);
  EXPECT_EQ(fired, 0);
  game_.Resume(PAUSE_CLOCK);
  game_.Frame(FRAME_ALL);
  EXPECT_EQ(p->ftimes.size(), moves + 1);
}

TEST_F(GameShellTest, QuitInsideMoveSkipsTheDraw) {
  Probe* p = Start("a");
  game_.Frame(FRAME_ALL);
  int draws = p->draws;
  int64_t passes = game_.Frames().Stats().passes;
  p->quit_in_move = true;
  game_.Frame(FRAME_ALL);
  EXPECT_TRUE(game_.quit_);
  EXPECT_EQ(p->draws, draws);
  EXPECT_EQ(game_.Frames().Stats().passes, passes);
}

TEST_F(GameShellTest, ExceptionInAPassIsReportedThenQuits) {
  Probe* p = Start("a");
  p->throw_in_move = true;
  game_.Frame(FRAME_ALL);
  ASSERT_EQ(game_.exceptions.size(), 1u);
  EXPECT_EQ(game_.exceptions[0], "broken move");
  EXPECT_TRUE(game_.quit_);
  EXPECT_EQ(p->draws, 0);
}

TEST_F(GameShellTest, MainLoopEndsOnQuit) {
  Probe* p = Start("a");
  p->quit_in_move = false;
  GameTimer* t = game_.Timers().New(QEN_String("stop"), [](GameTimer* timer) {
    static_cast<Game*>(timer->user)->Exit();
  }, 100.0, false);
  t->user = &game_;
  game_.Timers().Start(t);
  game_.RunMainLoop();
  EXPECT_TRUE(game_.quit_);
  // 100 game ms at 1/60 s a pass: the seventh update fires it.
  EXPECT_EQ(p->ftimes.size(), 7u);
}

// ---------------------------------------------------------------------------
// Services

TEST_F(GameShellTest, LowerPriorityMovesFirstFromTheNextPass) {
  Start("five", 5);
  Start("two", 2);
  game_.Frame(FRAME_ALL);
  game_.Frame(FRAME_ALL);
  EXPECT_EQ(log_, (std::vector<std::string>{"move five", "move two", "move two", "move five"}));
}

TEST_F(GameShellTest, SleepWithResumeOnWakeResumesAfterItsTime) {
  Probe* top = Start("top");
  auto* child = new Probe(&game_, &log_, "child");
  top->AddChild(child);
  game_.Frame(FRAME_ALL);
  log_.clear();
  game_.PauseService(top, 30.0f);
  top->flags |= SERVICE_RESUME_ON_WAKE;
  game_.PauseService(child, 30.0f);
  child->flags |= SERVICE_RESUME_ON_WAKE;
  for (int i = 0; i < 29; ++i) game_.Frame(FRAME_ALL);
  EXPECT_TRUE(log_.empty());
  game_.Frame(FRAME_ALL);  // 30 units: woken, not moved in this update
  // The top's Resume callback runs its children's first.
  EXPECT_EQ(log_, (std::vector<std::string>{"resume child", "resume top"}));
  EXPECT_FALSE(top->flags & SERVICE_SLEEPING);
  game_.Frame(FRAME_ALL);
  // The child was put to sleep itself: it stays asleep until resumed.
  EXPECT_EQ(log_.back(), "move top");
  EXPECT_TRUE(child->flags & SERVICE_SLEEPING);
  game_.ResumeService(child);
  log_.clear();
  game_.Frame(FRAME_ALL);
  EXPECT_EQ(log_, (std::vector<std::string>{"move child", "move top"}));
}

TEST_F(GameShellTest, AddedServiceSleepsUntilResumed) {
  auto* p = new Probe(&game_, &log_, "added");
  game_.AddService(p);
  game_.Frame(FRAME_ALL);
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(game_.Services().size(), 1u);
  game_.ResumeService(p);
  game_.Frame(FRAME_ALL);
  EXPECT_EQ(log_, (std::vector<std::string>{"move added"}));
}

TEST_F(GameShellTest, MasterCarriesItsOwnRecordAndDecidesOnExit) {
  Probe* m = Start("master");
  game_.MakeMaster(m);
  ASSERT_NE(m->ConfigCopy(), nullptr);
  EXPECT_NE(m->ConfigCopy(), &game_.OwnConfig());
  game_.SetCurrentService(m);
  EXPECT_EQ(&game_.Config(), m->ConfigCopy());
  game_.Exit();
  EXPECT_FALSE(game_.quit_);
  EXPECT_EQ(m->called, (std::vector<std::string>{"OnSystemExit"}));
  game_.SetCurrentService(nullptr);
  EXPECT_EQ(&game_.Config(), &game_.OwnConfig());
  game_.Exit();
  EXPECT_TRUE(game_.quit_);
}

// The lists a service's release empties share a record with its machine and
// its master record: emptying them keeps both.
TEST_F(GameShellTest, EmptyingTheListsKeepsTheMachineAndTheMasterRecord) {
  Probe* m = Start("master");
  Probe* machine = Start("machine");
  game_.MakeMaster(m);
  GameConfig* copy = m->ConfigCopy();
  ASSERT_NE(copy, nullptr);
  m->SetAttached(machine);
  int object = 0;
  m->AddLinkedObject(&object);
  m->AddStoppedTimer(&object);
  m->ClearSideLists();
  EXPECT_TRUE(m->LinkedObjects().empty());
  EXPECT_TRUE(m->StoppedTimers().empty());
  EXPECT_EQ(m->ConfigCopy(), copy);
  EXPECT_EQ(m->Attached(), machine);
  m->SetAttached(nullptr);
  EXPECT_EQ(m->Attached(), nullptr);
  EXPECT_EQ(m->ConfigCopy(), copy);
  // A plain service keeps nothing of the kind.
  EXPECT_EQ(machine->ConfigCopy(), nullptr);
  EXPECT_EQ(machine->Attached(), nullptr);
}

TEST_F(GameShellTest, EndedServiceIsReleasedUnlessItsLevelDiffers) {
  Probe* a = Start("a");
  Probe* b = Start("b");
  b->level_id = 7;
  a->flags |= SERVICE_ENDED;
  b->flags |= SERVICE_ENDED;
  game_.Frame(FRAME_ALL);
  ASSERT_EQ(game_.Services().size(), 1u);
  EXPECT_EQ(game_.Services()[0], b);
  EXPECT_EQ(game_.FindService(QEN_String("b")), nullptr);  // ended: not found
}

// ---------------------------------------------------------------------------
// Timers

namespace {

struct Fired {
  explicit Fired(Game* g) : game(g) {}
  Game* game;
  std::vector<double> at;  // game milliseconds of each firing
  bool delete_self = false;
  size_t listed_during = 0;
};

void Record(GameTimer* t) {
  auto* f = static_cast<Fired*>(t->user);
  f->at.push_back(static_cast<double>(f->game->GetGameMillis()));
  if (f->delete_self) {
    f->game->Timers().Delete(t, false);
    f->listed_during = f->game->Timers().List().size();
  }
}

// A started timer whose firings `f` records.
GameTimer* StartRecorded(Game& game, Fired& f, const char* name, double period, bool high_resolution) {
  GameTimer* t = game.Timers().New(QEN_String(name), Record, period, high_resolution);
  t->user = &f;
  game.Timers().Start(t);
  return t;
}

}  // namespace

TEST_F(GameShellTest, GameClockTimerWaitsOutAPause) {
  Fired f(&game_);
  StartRecorded(game_, f, "t", 1000.0, false);
  Step(500 * kMs);
  game_.Pause(PAUSE_CLOCK);
  Step(500 * kMs);
  game_.Resume(PAUSE_CLOCK);
  Step(499 * kMs);
  game_.Timers().Update();
  EXPECT_TRUE(f.at.empty());
  Step(1 * kMs);  // 1500 real ms, 1000 game ms
  game_.Timers().Update();
  EXPECT_EQ(f.at.size(), 1u);
}

TEST_F(GameShellTest, HiResTimerIgnoresThePause) {
  Fired f(&game_);
  StartRecorded(game_, f, "hi", 0.5, true);
  game_.Pause(PAUSE_CLOCK);
  for (int i = 0; i < 4; ++i) {
    Step(250 * kMs);
    game_.Timers().Update();
  }
  EXPECT_EQ(f.at.size(), 2u);
}

TEST_F(GameShellTest, StoppedTimerKeepsWhatRemains) {
  Fired f(&game_);
  GameTimer* t = StartRecorded(game_, f, "t", 1000.0, false);
  Step(300 * kMs);
  game_.Timers().Stop(t);
  EXPECT_DOUBLE_EQ(t->remaining, 700.0);
  Step(5000 * kMs);
  game_.Timers().Update();
  EXPECT_TRUE(f.at.empty());
  game_.Timers().Start(t);
  Step(699 * kMs);
  game_.Timers().Update();
  EXPECT_TRUE(f.at.empty());
  Step(1 * kMs);
  game_.Timers().Update();
  EXPECT_EQ(f.at.size(), 1u);
}

TEST_F(GameShellTest, TimerFiresOncePerUpdateAndCountsFromTheFiring) {
  Fired f(&game_);
  StartRecorded(game_, f, "t", 10.0, false);
  Step(100 * kMs);
  game_.Timers().Update();
  EXPECT_EQ(f.at.size(), 1u);
  Step(9 * kMs);
  game_.Timers().Update();
  EXPECT_EQ(f.at.size(), 1u);
  Step(1 * kMs);
  game_.Timers().Update();
  EXPECT_EQ(f.at.size(), 2u);
}

TEST_F(GameShellTest, TimerDeletedInItsOwnCallbackIsFreedAfterTheUpdate) {
  Fired f(&game_);
  f.delete_self = true;
  GameTimer* t = game_.Timers().New(QEN_String("t"), Record, 10.0, false);
  t->user = &f;
  game_.Timers().New(QEN_String("other"), nullptr, 10.0, false);
  game_.Timers().Start(t);
  uint32_t handle = HandleOf(t);
  Step(10 * kMs);
  game_.Timers().Update();
  EXPECT_EQ(f.listed_during, 2u);
  EXPECT_EQ(game_.Timers().List().size(), 1u);
  EXPECT_EQ(HandleLookup(handle, kTimerTypeMask), nullptr);
}

TEST_F(GameShellTest, FindTimerTakesTheFirstOfOneName) {
  GameTimer* first = game_.Timers().New(QEN_String("Same"), nullptr, 1.0, false);
  game_.Timers().New(QEN_String("same"), nullptr, 1.0, false);
  EXPECT_EQ(game_.Timers().Find(QEN_String("SAME")), first);
  EXPECT_EQ(game_.Timers().Find(QEN_String("none")), nullptr);
  EXPECT_TRUE(game_.Timers().Delete(first, true));
  EXPECT_FALSE(game_.Timers().Delete(first, true));
}

// ---------------------------------------------------------------------------
// Signals

namespace {

struct SignalLog {
  std::vector<std::string> calls;
};

void OnSignal(void* object, QEN_Array*) { static_cast<SignalLog*>(object)->calls.push_back("handler"); }

void OnSignalEvent(QEN_ScriptList* arguments, void* user) {
  auto* log = static_cast<SignalLog*>(user);
  std::string text = "event";
  for (uint32_t i = 0; i < arguments->GetCount(); ++i) text += " " + std::to_string(arguments->GetValue(i)->GetInt());
  log->calls.push_back(text);
}

}  // namespace

TEST_F(GameShellTest, WorkerSignalReachesHandlersInTheNextUpdate) {
  SignalLog object;
  uint32_t handle = HandleRegister(&object, 1);
  game_.Signals().AddHandler(4, OnSignal, &object, nullptr);
  game_.Signals().AddHandler(5, OnSignal, &object, nullptr);  // another key: not called
  game_.Events().AddNativeEvent(SYSTEM_EVENT_SIGNAL, OnSignalEvent, &object);
  std::thread worker([&] {
    game_.Signals().Post(4, &object);
    game_.Signals().Post(4, &object);
  });
  worker.join();
  EXPECT_TRUE(object.calls.empty());
  game_.Frame(FRAME_ALL);
  const std::string event = "event 4 " + std::to_string(handle);
  EXPECT_EQ(object.calls, (std::vector<std::string>{"handler", event, "handler", event}));
  object.calls.clear();
  game_.Signals().RemoveHandler(4, nullptr, &object);
  game_.Signals().Post(4, &object);
  game_.Frame(FRAME_ALL);
  EXPECT_EQ(object.calls, (std::vector<std::string>{event}));
  HandleUnregister(handle);
}

namespace {

// one.msh, a single triangle, in the folder; returns the folder as the loads take it.
QEN_String WriteOneTriangleMesh(const kt::TempDir& dir) {
  s3files::MshModel m;
  m.materials = {s3files::MshMaterial{}};
  m.vertices.resize(3);
  m.groups = {{1, {0, 1, 2}, {0, 1, 2}}};
  const s3files::Bytes bytes = s3files::WriteMsh(m);
  kt::WriteFileText(dir.File("one.msh"), std::string(bytes.begin(), bytes.end()));
  return QEN_String((dir.path() + "/").c_str());
}

std::vector<void*> meshSignals;
void OnMeshSignal(void* object, QEN_Array*) { meshSignals.push_back(object); }

}  // namespace

// A loaded mesh reaches the game thread as a kind-1 signal in the next update;
// a mesh freed before that update withdraws its listeners and is never heard.
TEST_F(GameShellTest, MeshLoadedReachesTheGameAsASignalUnlessTheMeshIsFreed) {
  kt::TempDir dir;
  const QEN_String folder = WriteOneTriangleMesh(dir);
  for (bool freeFirst : {false, true}) {
    meshSignals.clear();
    QEN_Mesh mesh;
    game_.Signals().AddHandler(kMeshLoadedEvent, OnMeshSignal, &mesh, nullptr);
    ASSERT_TRUE(mesh.LoadMSH(folder, QEN_String("one.msh"), QEN_String(""), game_.GetRender(), true));
    EXPECT_TRUE(meshSignals.empty()) << "nothing before the next update";
    if (freeFirst) mesh.Free();
    game_.Frame(FRAME_ALL);
    if (freeFirst)
      EXPECT_TRUE(meshSignals.empty());
    else
      EXPECT_EQ(meshSignals, std::vector<void*>{&mesh});
    game_.Signals().RemoveHandler(kMeshLoadedEvent, nullptr, &mesh);
  }
}

namespace {

// A mesh's loaded signal whose handler loads another mesh, which listens for
// its own signal: the handler adds a handler while the signals are being
// dispatched.
struct MeshChain {
  Game* game;
  QEN_String folder;
  QEN_Mesh second;
  std::vector<std::string> heard;
};
MeshChain* chain = nullptr;

void OnSecondMesh(void* object, QEN_Array*) {
  chain->heard.push_back(object == &chain->second ? "second" : "other");
}

void OnFirstMesh(void*, QEN_Array*) {
  chain->heard.push_back("first");
  chain->game->Signals().AddHandler(kMeshLoadedEvent, OnSecondMesh, &chain->second, nullptr);
  if (!chain->second.LoadMSH(chain->folder, QEN_String("one.msh"), QEN_String(""), chain->game->GetRender(), true))
    chain->heard.push_back("second not loaded");
}

}  // namespace

TEST_F(GameShellTest, SignalHandlerMayAddAHandlerFromItsCallback) {
  kt::TempDir dir;
  MeshChain c{&game_, WriteOneTriangleMesh(dir), {}, {}};
  chain = &c;
  QEN_Mesh first;
  game_.Signals().AddHandler(kMeshLoadedEvent, OnFirstMesh, &first, nullptr);
  ASSERT_TRUE(first.LoadMSH(c.folder, QEN_String("one.msh"), QEN_String(""), game_.GetRender(), true));
  game_.Frame(FRAME_ALL);
  EXPECT_EQ(c.heard, (std::vector<std::string>{"first"}));
  // The second mesh's signal, posted from the callback, comes in the next update.
  game_.Frame(FRAME_ALL);
  EXPECT_EQ(c.heard, (std::vector<std::string>{"first", "second"}));
  game_.Signals().RemoveHandler(kMeshLoadedEvent, nullptr, &first);
  game_.Signals().RemoveHandler(kMeshLoadedEvent, nullptr, &c.second);
  chain = nullptr;
}

namespace {

// A context that keeps the messages it reports.
class RecordingContext : public QEN_ScriptContext {
 public:
  void MessageHook(const char* text, const char*, bool, bool error, QEN_String*) override {
    messages.push_back(std::string(error ? "error " : "warning ") + text);
  }
  std::vector<std::string> messages;
};

}  // namespace

TEST_F(GameShellTest, ScriptTimerWithoutItsFunctionIsAnErrorAndNotMade) {
  RecordingContext context;
  EXPECT_EQ(game_.Timers().NewScript(QEN_String("t"), QEN_String("OnTick"), 10.0, false, &context), nullptr);
  EXPECT_TRUE(game_.Timers().List().empty());
  ASSERT_EQ(context.messages.size(), 1u);
  EXPECT_NE(context.messages[0].find("error "), std::string::npos);
  EXPECT_NE(context.messages[0].find("Event function: OnTick not found with 1 parameter"), std::string::npos);
  EXPECT_TRUE(context.GetStop());  // the error ended the calling run
}

TEST_F(GameShellTest, IdleFrameRunsAPassForABlockedScript) {
  Probe* p = Start("a");
  // Waiting window messages are taken one a call before a pass runs.
  for (int i = 0; i < 64 && p->ftimes.empty(); ++i) EXPECT_FALSE(RunScriptIdleFrame());
  EXPECT_EQ(p->ftimes.size(), 1u);
  p->quit_in_move = true;
  EXPECT_TRUE(RunScriptIdleFrame());
}
