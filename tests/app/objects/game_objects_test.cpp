// The application class's object lists and back ends on a headless running
// game: filing with handles and leak-trace labels, deferred deletion by the
// garbage-collection id, release by type mask, packs made by zip and the
// scrambling tool, packed files, and textures and fonts from real files.
#include "app/config/game_folders.h"
#include "app/objects/game_objects.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/core/engine.h"
#include "app/core/game_app.h"
#include "app/input/input.h"
#include "app/services/game_timers.h"
#include "events/event_manager.h"
#include "foundation/codecs/cbb.h"
#include "foundation/containers/buffer.h"
#include "foundation/core/handle_table.h"
#include "foundation/files/file.h"
#include "foundation/files/file_system.h"
#include "foundation/files/pack_mount.h"
#include "foundation/maths/matrix.h"
#include "foundation/maths/vector.h"
#include "foundation/net/internet.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "render/drawables.h"
#include "render/font/render_font.h"
#include "render/render.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_value.h"
#include "tests/app/headless_folder.h"
#include "tests/support/test_support.h"
#include "textdoc/text_doc.h"

namespace {

class ObjectsTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = kt::EnterHeadlessFolder(dir_);
    kt::WriteFileText(dir_.File("main.pi"), "class Main {\n  state \"Initial\" { }\n  function Tick(t) { }\n}\n");
  }
  void TearDown() override {
    if (Engine_GetGame()) Engine_End();
    log_.reset();
    kt::LeaveHeadlessFolder(saved_);
  }
  GameApp* Start(std::vector<const char*> options = {}) {
    VUDOduzoz_Init();
    std::vector<const char*> args = {"kolven", "-run", "main.pi", "-noSound", "-extUpdate"};
    args.insert(args.end(), options.begin(), options.end());
    log_ = std::make_unique<kt::LogCapture>();
    Engine_Start(nullptr, static_cast<int>(args.size()), args.data());
    auto* game = dynamic_cast<GameApp*>(Engine_GetGame());
    if (game && game->GetRender()) game->GetRender()->Options().pow2Textures = false;
    return game;
  }
  std::string Path(const std::string& name) const { return dir_.File(name); }
  bool Logged(const std::string& line) const {
    for (const std::string& l : log_->lines())
      if (l == line) return true;
    return false;
  }
  bool LoggedPart(const std::string& part) const {
    for (const std::string& l : log_->lines())
      if (l.find(part) != std::string::npos) return true;
    return false;
  }

  kt::TempDir dir_;
  std::string saved_;
  std::unique_ptr<kt::LogCapture> log_;
};

// An object that counts its destruction.
class Ended : public GameEndedObject {
 public:
  Ended(int* deaths, int32_t stamp) : deaths_(deaths) { gc_stamp = stamp; }
  ~Ended() override { ++*deaths_; }

 private:
  int* deaths_;
};

Buffer* MakeBuffer(GameApp* game, const std::vector<uint8_t>& bytes) {
  Buffer* b = game->Objects().NewBuffer(static_cast<uint32_t>(bytes.size()), nullptr);
  if (b && !bytes.empty()) std::memcpy(b->GetData(), bytes.data(), bytes.size());
  return b;
}

void PutLe32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t PixelAt(QEN_Texture* t, int x, int y) {
  if (!t->Lock(TEXTURE_LOCK_READ)) return 0xDEADBEEF;
  uint32_t v = t->GetPixel(x, y);
  t->Unlock();
  return v;
}

}  // namespace

// ---------------------------------------------------------------------------
// Lists, handles and leak trace

TEST_F(ObjectsTest, SimpleKindsAreFiledWithHandlesAndLabelsAndDeletedAtOnce) {
  GameApp* game = Start({"-leaks"});
  ASSERT_NE(game, nullptr);
  QEN_ScriptContext* main = game->MainContext();
  ASSERT_NE(main, nullptr);
  const size_t leaks_before = game->LeakCount();

  Pad* pad = game->Objects().NewPad(QEN_String("one"), main);
  TextDoc* doc = game->Objects().NewTextDoc(main);
  Internet* net = game->Objects().NewInternet(main);
  EventManager* events = game->Objects().NewEventManager(4, main);
  ASSERT_TRUE(pad && doc && net && events);
  EXPECT_EQ(HandleLookup(HandleOf(pad), Pad::kTypeMask), pad);
  EXPECT_EQ(HandleLookup(HandleOf(events), EventManager::kTypeMask), events);
  EXPECT_EQ(game->LeakCount(), leaks_before + 4);
  EXPECT_EQ(game->Objects().CountPads(), 1u);

  // The report names each object by its label.
  game->ReportLeaks();
  for (const char* label : {"with ref:Pad::one", "with ref:TextDoc", "with ref:Internet", "with ref:EventManager"})
    EXPECT_TRUE(LoggedPart(label)) << label;
  game->StartLeakTrace();

  Pad* two = game->Objects().NewPad(QEN_String("two"), main);
  const EngineHandle pad_handle = HandleOf(two);
  game->Objects().DeletePad(two);
  EXPECT_EQ(HandleLookup(pad_handle, 0), nullptr);
  EXPECT_EQ(game->LeakCount(), 0u);
  game->Objects().DeleteTextDoc(doc);
  game->Objects().DeleteInternet(net);
  EXPECT_EQ(game->Objects().CountTextDocs(), 0u);
  EXPECT_EQ(game->Objects().CountInternets(), 0u);

  // Only an unlisted Internet handle is reported.
  log_->Clear();
  game->Objects().DeleteInternet(net);
  EXPECT_TRUE(Logged("Internet_Delete :: handle it was deleted!"));
  game->Objects().DeletePad(two);
  EXPECT_EQ(game->Objects().CountPads(), 1u);
}

TEST_F(ObjectsTest, WithoutTracingTheBackEndsWorkAndRecordNothing) {
  GameApp* game = Start();
  ASSERT_NE(game, nullptr);
  Pad* pad = game->Objects().NewPad(QEN_String("p"), game->MainContext());
  ASSERT_NE(pad, nullptr);
  EXPECT_EQ(game->LeakCount(), 0u);
  game->Objects().DeletePad(pad);
  EXPECT_EQ(game->Objects().CountPads(), 0u);
}

TEST_F(ObjectsTest, EventManagersWaitForTheirGarbageCollectionId) {
  GameApp* game = Start();
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->Objects().NewEventManager(0, nullptr), nullptr);
  EXPECT_EQ(game->Objects().NewEventManager(65537, nullptr), nullptr);
  EXPECT_EQ(game->Objects().CountEventManagers(), 0u);

  game->PushGarbageCollection();  // id 1
  EventManager* stamped = game->Objects().NewEventManager(2, nullptr);
  ASSERT_NE(stamped, nullptr);
  const EngineHandle handle = HandleOf(stamped);
  game->PopGarbageCollection();  // id 0
  game->Objects().DeleteEventManager(stamped);
  game->Objects().DeleteEventManager(stamped);
  EXPECT_EQ(game->Objects().CountPendingEventManagers(), 1u);
  EXPECT_TRUE(stamped->IsDisabled());

  // Deleted managers fire nothing while they wait.
  int fired = 0;
  stamped->AddNativeEvent(
      1, [](QEN_ScriptList*, void* n) { ++*static_cast<int*>(n); }, &fired);
  stamped->Fire(1, QEN_String(), false, 0);
  EXPECT_EQ(fired, 0);

  game->ReleasePendingObjects();
  EXPECT_EQ(game->Objects().CountPendingEventManagers(), 1u);
  EXPECT_NE(HandleLookup(handle, 0), nullptr);
  game->PushGarbageCollection();
  game->ReleasePendingObjects();
  EXPECT_EQ(game->Objects().CountPendingEventManagers(), 0u);
  EXPECT_EQ(HandleLookup(handle, 0), nullptr);
  game->PopGarbageCollection();
}

TEST_F(ObjectsTest, EndedObjectsAreRebuiltKeepingThoseOfAnotherId) {
  GameApp* game = Start();
  ASSERT_NE(game, nullptr);
  int deaths = 0;
  game->Objects().AddEndedObject(new Ended(&deaths, 0));
  game->Objects().AddEndedObject(new Ended(&deaths, 1));
  game->Objects().AddEndedObject(new Ended(&deaths, 0));
  game->ReleasePendingObjects();
  EXPECT_EQ(deaths, 2);
  EXPECT_EQ(game->Objects().CountEndedObjects(), 1u);
  // The final step frees what still waits.
  game->FreeObjectLists();
  EXPECT_EQ(deaths, 3);
}

TEST_F(ObjectsTest, EndedObjectsOfOtherIdsKeepTheirOrder) {
  GameApp* game = Start();
  ASSERT_NE(game, nullptr);
  class Tagged : public GameEndedObject {
   public:
    Tagged(std::string* freed, char tag, int32_t stamp) : freed_(freed), tag_(tag) { gc_stamp = stamp; }
    ~Tagged() override { freed_->push_back(tag_); }

   private:
    std::string* freed_;
    char tag_;
  };
  std::string freed;
  const std::pair<char, int32_t> entries[] = {{'a', 1}, {'b', 0}, {'c', 2}, {'d', 0}, {'e', 1}};
  for (const auto& [tag, stamp] : entries) game->Objects().AddEndedObject(new Tagged(&freed, tag, stamp));
  game->ReleasePendingObjects();
  EXPECT_EQ(freed, "bd");
  EXPECT_EQ(game->Objects().CountEndedObjects(), 3u);
  // Nothing due: the list stays as it is.
  game->ReleasePendingObjects();
  EXPECT_EQ(freed, "bd");
  EXPECT_EQ(game->Objects().CountEndedObjects(), 3u);
  // The final step takes them last to first.
  game->FreeObjectLists();
  EXPECT_EQ(freed, "bdeca");
}

TEST_F(ObjectsTest, ReleaseByTypeFollowsTheLowestSetBitOnly) {
  GameApp* game = Start();
  ASSERT_NE(game, nullptr);
  GameTimer* timer = game->Timers().New(QEN_String("t"), nullptr, 1.0, false);
  ASSERT_NE(timer, nullptr);
  const EngineHandle timer_handle = HandleOf(timer);
  game->ReleaseObjectByType(timer);
  game->Timers().ReleaseDeleted();
  EXPECT_EQ(game->Timers().Find(QEN_String("t")), nullptr);
  EXPECT_EQ(HandleLookup(timer_handle, 0), nullptr);

  // An actor's bit (low 0x1) comes first: the texture bit above it is not acted on.
  struct Fake {
    uint64_t mask = 0x1 | 0x8000;
  } fake;
  const EngineHandle fake_handle = HandleRegister(&fake, fake.mask);
  game->ReleaseObjectByType(&fake);
  EXPECT_EQ(HandleLookup(fake_handle, 0), &fake);
  HandleUnregister(fake_handle);

  // A service is known by its place in the tree and ends alone; the release
  // pass then takes it out.
  auto* ended = new GameService(&game->ServiceTree(), nullptr);
  game->AddService(ended);
  game->ReleaseObjectByType(ended);
  EXPECT_NE(ended->flags & SERVICE_ENDED, 0u);
  game->ReleasePendingObjects();
  for (GameService* s : game->Services()) EXPECT_NE(s, ended);

  // A texture linked to a service goes with the service.
  QEN_Texture* texture = game->Objects().NewTexture(4, 4, 1, nullptr);
  ASSERT_NE(texture, nullptr);
  const EngineHandle texture_handle = HandleOf(texture);
  EXPECT_TRUE(game->Objects().IsLiveRenderObject(texture, 0x8000, 0));
  auto* service = new GameService(&game->ServiceTree(), nullptr);
  game->AddService(service);
  service->AddLinkedObject(texture);
  game->DestroyService(service);
  EXPECT_EQ(HandleLookup(texture_handle, 0), nullptr);
  // Only render-resource masks are checked against the renderer's list.
  EXPECT_FALSE(game->Objects().IsLiveRenderObject(texture, 0x8000, 0));
  EXPECT_FALSE(game->Objects().IsLiveRenderObject(texture, 0, 0x1000));
  EXPECT_TRUE(game->Objects().IsLiveRenderObject(texture, 0x10, 0));
}

// A handler record is found by its handle's mask and leaves its own manager:
// the other handler of the event still runs, the record's handle is gone.
TEST_F(ObjectsTest, ReleaseByTypeTakesAHandlerRecordOutOfItsManager) {
  GameApp* game = Start();
  ASSERT_NE(game, nullptr);
  static std::string fired;
  fired.clear();
  auto first = [](QEN_ScriptList*, void*) { fired += 'a'; };
  auto second = [](QEN_ScriptList*, void*) { fired += 'b'; };
  EventManager events;
  ASSERT_TRUE(events.Init(2));
  events.AddNativeEvent(1, first, nullptr);
  events.AddNativeEvent(1, second, nullptr);
  EventHandlerRecord* record = events.FindNativeHandler(1, first);
  ASSERT_NE(record, nullptr);
  const EngineHandle handle = HandleOf(record);
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(HandleTypeMask(handle), EventHandlerRecord::kTypeMask);
  game->ReleaseObjectByType(record);
  EXPECT_EQ(events.GetHandlerCount(1), 1);
  EXPECT_EQ(events.FindNativeHandler(1, first), nullptr);
  EXPECT_EQ(HandleLookup(handle, 0), nullptr);
  events.Fire(1, QEN_String(), false, 0);
  EXPECT_EQ(fired, "b");
  events.Release();
}

// ---------------------------------------------------------------------------
// Packs, files and buffers

TEST_F(ObjectsTest, PacksMountByTheirExtension) {
  GameApp* game = Start();
  ASSERT_NE(game, nullptr);
  ASSERT_EQ(plat::MakeDir(Path("src")), true);
  kt::WriteFileText(Path("src/inside.txt"), "packed");
  ASSERT_EQ(kt::RunCommand("cd '" + Path("src") + "' && zip -q ../plain.zip inside.txt"), 0);
  ASSERT_EQ(kt::RunCommand(std::string("cd '") + dir_.path() + "' && '" + KOLVEN_PROGRAM +
                           "' -fileCoding plain.zip scrambled.pak 90 >/dev/null 2>&1"),
            0);

  const QEN_String none;
  EXPECT_FALSE(game->Files().FileExists(QEN_String("inside.txt")));
  EXPECT_TRUE(game->Files().AddPackage(QEN_String(Path("plain.zip").c_str()), none, none, none, -1));
  EXPECT_TRUE(game->Files().FileExists(QEN_String("inside.txt")));
  RemoveAllZIP(1);
  EXPECT_FALSE(game->Files().FileExists(QEN_String("inside.txt")));
  EXPECT_TRUE(game->Files().AddPackage(QEN_String(Path("scrambled.pak").c_str()), none, none, none, -1));
  EXPECT_TRUE(game->Files().FileExists(QEN_String("inside.txt")));
  RemoveAllZIP(1);
}

TEST_F(ObjectsTest, RunPackageKeepsOnlyTheGamesOwnPackAndEndsThePass) {
  GameApp* game = Start();
  ASSERT_NE(game, nullptr);
  kt::WriteFileText(Path("a.txt"), "a");
  ASSERT_EQ(kt::RunCommand("cd '" + dir_.path() + "' && zip -q other.zip a.txt"), 0);
  ASSERT_EQ(plat::MakeDir(Path("games")), true);
  for (const char* pack : {"games/next.pak", "data.pak"})
    ASSERT_EQ(kt::RunCommand(std::string("cd '") + dir_.path() + "' && '" + KOLVEN_PROGRAM +
                             "' -fileCoding other.zip " + pack + " 7 >/dev/null 2>&1"),
              0);
  const QEN_String none;
  ASSERT_TRUE(game->Files().AddPackage(QEN_String("data.pak"), none, none, none, 0));
  ASSERT_TRUE(game->Files().AddPackage(QEN_String("other.zip"), none, none, none, -1));
  ASSERT_EQ(GetZIPCount(), 2);

  EXPECT_FALSE(game->Files().RunPackage(QEN_String("missing.pak"), none, none, none, -1));
  ASSERT_EQ(GetZIPCount(), 1);
  EXPECT_EQ(std::string(GetZIP(0)->packPath.CStr()), "data.pak");
  EXPECT_FALSE(game->quit_);

  EXPECT_TRUE(game->Files().RunPackage(QEN_String(Path("games/next.pak").c_str()), none, none, none, -1));
  EXPECT_TRUE(Logged("-run_pak " + Path("games/next.pak")));
  EXPECT_EQ(GetZIPCount(), 2);
  EXPECT_TRUE(game->quit_);
  EXPECT_TRUE(game->reset_);
  EXPECT_EQ(plat::CurrentDir(), Path("games"));
  game->reset_ = false;
  RemoveAllZIP(1);
}

TEST_F(ObjectsTest, RunScriptFunctionCallsANativeByName) {
  GameApp* game = Start();
  ASSERT_NE(game, nullptr);
  QEN_ScriptContext* main = game->MainContext();
  QEN_Array arguments(0, 8);
  QEN_ScriptValue* a = main->NewValue();
  QEN_ScriptValue* b = main->NewValue();
  a->SetInt(-9);
  b->SetInt(3);
  arguments.Push(a);
  QEN_ScriptValue* most = game->RunScriptFunction(QEN_String("abs"), &arguments, main);
  ASSERT_NE(most, nullptr);
  EXPECT_EQ(most->GetInt(), 9);
  QEN_ScriptValue* unknown = game->RunScriptFunction(QEN_String("NoSuchNative"), &arguments, main);
  ASSERT_NE(unknown, nullptr);
  EXPECT_EQ(unknown->GetInt(), 0);
  for (QEN_ScriptValue* v : {a, b, most, unknown}) ReleaseScriptValue(v);
}

TEST_F(ObjectsTest, BroadcastCallReachesTheServicesAndTheGarbagePassReleases) {
  kt::WriteFileText(dir_.File("main.pi"),
                    "class Main {\n  properties:\n    calls : int = 0;\n  state \"Initial\" { }\n"
                    "  function _ping() { calls = calls + 1; }\n}\n");
  GameApp* game = Start();
  ASSERT_NE(game, nullptr);
  game->BroadcastCall(QEN_String("_ping"));
  game->BroadcastCall(QEN_String("_nobody"));
  QEN_ScriptObjectProperty* calls = game->MainContext()->FindProperty(QEN_String("calls"));
  ASSERT_NE(calls, nullptr);
  EXPECT_EQ(calls->GetInt(), 1);

  EventManager* events = game->Objects().NewEventManager(1, nullptr);
  GameTimer* timer = game->Timers().New(QEN_String("gone"), nullptr, 1.0, false);
  ASSERT_TRUE(events && timer);
  const EngineHandle events_handle = HandleOf(events), timer_handle = HandleOf(timer);
  game->Objects().DeleteEventManager(events);
  game->Timers().Delete(timer, true);
  game->FlushGarbage();
  EXPECT_EQ(HandleLookup(events_handle, 0), nullptr);
  EXPECT_EQ(HandleLookup(timer_handle, 0), nullptr);
}

TEST_F(ObjectsTest, BuffersOfSizeZeroHaveNoDataAndUnlistedDeletesAnswerNegative) {
  GameApp* game = Start();
  ASSERT_NE(game, nullptr);
  Buffer* empty = game->Objects().NewBuffer(0, nullptr);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->GetSize(), 0u);
  EXPECT_EQ(empty->GetData(), nullptr);
  EXPECT_EQ(HandleLookup(HandleOf(empty), Buffer::kTypeMask), empty);
  EXPECT_GE(game->Objects().DeleteBuffer(empty), 0);
  Buffer stranger(4);
  EXPECT_LT(game->Objects().DeleteBuffer(&stranger), 0);
}

TEST_F(ObjectsTest, FileIsOpenedStandsInForShareModes) {
  GameApp* game = Start();
  ASSERT_NE(game, nullptr);
  kt::WriteFileText(Path("free.txt"), "x");
  EXPECT_FALSE(game->Files().FileIsOpened(QEN_String(Path("free.txt").c_str())));
  EXPECT_TRUE(game->Files().FileIsOpened(QEN_String(Path("missing.txt").c_str())));
  EXPECT_FALSE(game->Files().FileIsOpened(QEN_String((dir_.path() + "/").c_str())));
  const int fd = open(Path("free.txt").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  EXPECT_TRUE(game->Files().FileIsOpened(QEN_String(Path("free.txt").c_str())));
  close(fd);
  EXPECT_FALSE(game->Files().FileExists(QEN_String((dir_.path() + "/").c_str())));
}

TEST_F(ObjectsTest, CompressAndUnCompressAFileAndLeaveItWhenTheyFail) {
  GameApp* game = Start();
  ASSERT_NE(game, nullptr);
  std::string text;
  for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i % 7) + "\n";
  kt::WriteFileText(Path("data.txt"), text);
  const QEN_String path(Path("data.txt").c_str());

  EXPECT_EQ(game->Files().CompressFile(path, 1), 0);
  EXPECT_EQ(kt::ReadFileText(Path("data.txt")), text);
  EXPECT_EQ(game->Files().UnCompressFile(path, 0), 0);  // not packed: left alone
  EXPECT_EQ(kt::ReadFileText(Path("data.txt")), text);

  const int32_t packed_size = game->Files().CompressFile(path, 0);
  const std::string packed = kt::ReadFileText(Path("data.txt"));
  EXPECT_EQ(packed_size, static_cast<int32_t>(packed.size()));  // the size on disk
  ASSERT_GE(packed.size(), 8u);
  EXPECT_EQ(packed.substr(0, 4), std::string("\x00\xFF\x00\xFF", 4));
  EXPECT_LT(packed.size(), text.size());
  EXPECT_EQ(game->Files().UnCompressFile(path, 1), 0);
  EXPECT_EQ(game->Files().UnCompressFile(path, 0), 1);
  EXPECT_EQ(kt::ReadFileText(Path("data.txt")), text);

  // Bad packed forms: a length past the memory cap, a cut stream, an empty file.
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::string huge = packed;
  huge[4] = huge[5] = huge[6] = '\xFF';
  huge[7] = '\x7F';
  const std::vector<Case> cases = {{"huge", huge},
                                   {"cut", packed.substr(0, packed.size() / 2)},
                                   {"empty", ""},
                                   {"header only", packed.substr(0, 8)}};
  for (const Case& c : cases) {
    kt::WriteFileText(Path("bad.cbb"), c.bytes);
    EXPECT_EQ(game->Files().UnCompressFile(QEN_String(Path("bad.cbb").c_str()), 0), 0) << c.name;
    EXPECT_EQ(kt::ReadFileText(Path("bad.cbb")), c.bytes) << c.name;
  }
  EXPECT_EQ(game->Files().UnCompressFile(QEN_String(Path("none.cbb").c_str()), 0), 0);
}

TEST_F(ObjectsTest, RayFromScreenNeedsACamera) {
  GameApp* game = Start();
  ASSERT_NE(game, nullptr);
  Vec3 origin(1, 2, 3), direction(4, 5, 6);
  game->GetRayFromScreen(10, 10, &origin, &direction);
  EXPECT_TRUE(Logged("GetRayFromScreen::No Render Camera!"));
  EXPECT_EQ(origin.x, 1.0f);
  EXPECT_EQ(direction.z, 6.0f);

  // A camera at (1, 2, 3) looking down its axes, with P11 = 2 and P22 = 4.
  Render* r = game->GetRender();
  CameraView camera;
  camera.view.m[3][0] = -1.0f;
  camera.view.m[3][1] = -2.0f;
  camera.view.m[3][2] = -3.0f;
  Matrix projection = Matrix::Identity();
  projection.m[0][0] = 2.0f;
  projection.m[1][1] = 4.0f;
  const Matrix saved = r->GetProjectionMatrix();
  r->SetProjectionMatrix(projection, false, false);
  r->SetCamera(&camera);
  const float w = static_cast<float>(r->Screen().width), h = static_cast<float>(r->Screen().height);
  game->GetRayFromScreen(w / 2, h / 2, &origin, &direction);
  EXPECT_FLOAT_EQ(origin.x, 1.0f);
  EXPECT_FLOAT_EQ(origin.y, 2.0f);
  EXPECT_FLOAT_EQ(origin.z, 3.0f);
  EXPECT_FLOAT_EQ(direction.x, 0.0f);
  EXPECT_FLOAT_EQ(direction.y, 0.0f);
  EXPECT_FLOAT_EQ(direction.z, -1.0f);
  // The right edge and the top: u = 1 / P11, v = 1 / P22.
  game->GetRayFromScreen(w, 0, &origin, &direction);
  EXPECT_FLOAT_EQ(direction.x, 0.5f);
  EXPECT_FLOAT_EQ(direction.y, 0.25f);
  r->SetCamera(nullptr);
  r->SetProjectionMatrix(saved, false, false);
}

TEST_F(ObjectsTest, ServicePauseStopsItsRunningTimersAndResumeStartsOnlyThose) {
  GameApp* game = Start();
  ASSERT_NE(game, nullptr);
  GameService* main = game->MainService();
  ASSERT_NE(main, nullptr);
  QEN_ScriptContext* context = main->GetContext();
  GameTimer* running = game->Timers().NewScript(QEN_String("run"), QEN_String("Tick"), 1.0, false, context);
  GameTimer* idle = game->Timers().NewScript(QEN_String("idle"), QEN_String("Tick"), 1.0, false, context);
  ASSERT_TRUE(running && idle);
  game->Timers().Start(running);
  game->Timers().Stop(idle);
  game->PauseService(main, 0.0f);
  EXPECT_TRUE(running->stopped);
  ASSERT_EQ(main->StoppedTimers().size(), 1u);
  game->ResumeService(main);
  EXPECT_FALSE(running->stopped);
  EXPECT_TRUE(idle->stopped);

  // With every timer stopped the list stays empty and resuming starts nothing.
  game->Timers().Stop(running);
  game->PauseService(main, 0.0f);
  EXPECT_TRUE(main->StoppedTimers().empty());
  game->ResumeService(main);
  EXPECT_TRUE(running->stopped);
}

TEST(YjkColour, ConvertsAndClamps) {
  EXPECT_EQ(YjkToArgb(31, 0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(YjkToArgb(0, 0, 0), 0xFF000000u);
  EXPECT_EQ(YjkToArgb(0, 3, -7), 0xFF180000u);
  EXPECT_EQ(YjkToArgb(4, 3, -7), 0xFF390029u);
}

// ---------------------------------------------------------------------------
// Textures from buffers

namespace {

struct PixelCase {
  const char* name;
  int32_t format;
  int32_t width, height;
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> pixels;  // row by row, ARGB
};

// A palette of `entries` ARGB words, black but for the given ones, then the pixels.
std::vector<uint8_t> Paletted(size_t entries, std::initializer_list<std::pair<size_t, uint32_t>> colours,
                              const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> out(entries * 4, 0);
  for (const auto& [index, argb] : colours) PutLe32(out, index * 4, argb);
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

std::vector<uint8_t> Palette16(const std::vector<uint8_t>& pixels) {
  return Paletted(16, {{1, 0xFF112233}, {2, 0x80445566}, {15, 0xFFABCDEF}}, pixels);
}

std::vector<uint8_t> Palette256(const std::vector<uint8_t>& pixels) {
  return Paletted(256, {{5, 0x80112233}, {255, 0xFF010203}}, pixels);
}

std::vector<uint8_t> Palette65536(const std::vector<uint8_t>& pixels) {
  return Paletted(65536, {{0x0102, 0xFF0A0B0C}, {0xFFFF, 0xFFC0FFEE}}, pixels);
}

}  // namespace

TEST_F(ObjectsTest, BufferLayoutsBecomeTheseColours) {
  GameApp* game = Start();
  ASSERT_NE(game, nullptr);
  const std::vector<PixelCase> cases = {
      {"BGRA 8888", TF_BGRA_8888, 1, 1, {0x10, 0x20, 0x30, 0x40}, {0x40302010}},
      {"ARGB 8888", TF_ARGB_8888, 1, 1, {0x40, 0x30, 0x20, 0x10}, {0x40302010}},
      {"RGBA 8888", TF_RGBA_8888, 1, 1, {0x30, 0x20, 0x10, 0x40}, {0x40302010}},
      {"BGRA 4444", TF_BGRA_4444, 1, 1, {0x34, 0x12}, {0x40302010}},
      {"ARGB 4444", TF_ARGB_4444, 1, 1, {0x34, 0x12}, {0x10203040}},
      {"RGBA 4444", TF_RGBA_4444, 1, 1, {0x34, 0x12}, {0x40102030}},
      {"GRB 332", TF_GRB_332, 2, 1, {0xFF, 0x00}, {0xFFE0E0C0, 0xFF000000}},
      {"GRB 332 channels", TF_GRB_332, 3, 1, {0x1C, 0xE0, 0x03}, {0xFFE00000, 0xFF00E000, 0xFF0000C0}},
      {"PAL 44", TF_PAL_44, 2, 2, Palette16({0x12, 0xF1}), {0xFF112233, 0x80445566, 0xFFABCDEF, 0xFF112233}},
      {"PAL 8", TF_PAL_8, 2, 1, Palette256({5, 255}), {0x80112233, 0xFF010203}},
      {"PAL 16", TF_PAL_16, 2, 1, Palette65536({0x02, 0x01, 0xFF, 0xFF}), {0xFF0A0B0C, 0xFFC0FFEE}},
      {"YJK", TF_YJK, 4, 1, {0x01, 0x07, 0x13, 0x20}, {0xFF180000, 0xFF180000, 0xFF290010, 0xFF390029}},
      {"YJK white", TF_YJK, 4, 1, {0xF8, 0xF8, 0xF8, 0xF8}, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}},
      // Bit 3 takes the palette: 0xF8 is palette 15 (its low bits still count in K).
      {"YJE", TF_YJE, 4, 1, Palette16({0xF8, 0x07, 0x13, 0x20}), {0xFFABCDEF, 0xFF180000, 0xFF290018, 0xFF390029}},
  };
  for (const PixelCase& c : cases) {
    Buffer* buffer = MakeBuffer(game, c.bytes);
    QEN_Texture* t =
        game->Objects().CreateTextureFromBuffer(nullptr, QEN_String(c.name), c.width, c.height, c.format, buffer);
    ASSERT_NE(t, nullptr) << c.name;
    for (size_t i = 0; i < c.pixels.size(); ++i) {
      const int x = static_cast<int>(i) % c.width, y = static_cast<int>(i) / c.width;
      uint32_t want = c.pixels[i];
      // Layouts made as opaque textures keep no alpha of their own.
      if (t->formatInfo.alphaBits == 0) want |= 0xFF000000u;
      EXPECT_EQ(PixelAt(t, x, y), want) << c.name << " pixel " << i;
    }
    game->Objects().DeleteTexture(t);
    game->Objects().DeleteBuffer(buffer);
  }
}

TEST_F(ObjectsTest, ScreenTwoReadsTheNextBankAfterTheCounterWraps) {
  GameApp* game = Start();
  ASSERT_NE(game, nullptr);
  // 256 x 72: eight rows of 32 characters fill the counter, row 8 starts bank 1.
  const uint32_t pattern = 0x0000, colour = 0x2000;
  std::vector<uint8_t> dump(70 + 16384, 0);
  dump[0] = pattern & 0xFF;
  dump[1] = pattern >> 8;
  dump[2] = colour & 0xFF;
  dump[3] = colour >> 8;
  for (int i = 0; i < 16; ++i) PutLe32(dump, 6 + i * 4, 0xFF000000u | static_cast<uint32_t>(i) * 0x111111u);
  uint8_t* vram = dump.data() + 70;
  vram[pattern + 2048] = 0xA0;       // row 8, counter 0, line 0
  vram[colour + 2048] = 0xF1;        // set colour 15, clear colour 1
  vram[pattern + 7 * 8 + 3] = 0x01;  // row 0, column 7, line 3: the last pixel set
  vram[colour + 7 * 8 + 3] = 0x20;
  Buffer* buffer = MakeBuffer(game, dump);
  QEN_Texture* t = game->Objects().CreateTextureFromBuffer(nullptr, QEN_String("sc2"), 256, 72, TF_SC2, buffer);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(PixelAt(t, 0, 64), 0xFFFFFFFFu);
  EXPECT_EQ(PixelAt(t, 1, 64), 0xFF111111u);
  EXPECT_EQ(PixelAt(t, 2, 64), 0xFFFFFFFFu);
  EXPECT_EQ(PixelAt(t, 63, 3), 0xFF222222u);
  EXPECT_EQ(PixelAt(t, 62, 3), 0xFF000000u);
  game->Objects().DeleteTexture(t);

  // Tables that would be read past the video-memory image give null.
  for (uint32_t address : {0x3001u, 0xFFFFu}) {
    dump[2] = address & 0xFF;
    dump[3] = static_cast<uint8_t>(address >> 8);
    std::memcpy(buffer->GetData(), dump.data(), dump.size());
    EXPECT_EQ(game->Objects().CreateTextureFromBuffer(nullptr, QEN_String("sc2"), 256, 72, TF_SC2, buffer), nullptr)
        << address;
  }
  game->Objects().DeleteBuffer(buffer);
}

TEST_F(ObjectsTest, SpectrumScreenUsesItsThirdsAndBrightAttributes) {
  GameApp* game = Start();
  ASSERT_NE(game, nullptr);
  std::vector<uint8_t> screen(6912, 0);
  screen[0] = 0x80;              // line 0
  screen[256] = 0x01;            // line 1, last pixel of column 0
  screen[2048 + 32] = 0xFF;      // line 72 = third 1, line 0 of character row 1
  screen[6144] = 0x47;           // bright, white ink, black paper
  screen[6144 + 9 * 32] = 0x0A;  // row 9: red ink on blue paper, not bright
  Buffer* buffer = MakeBuffer(game, screen);
  QEN_Texture* t = game->Objects().CreateTextureFromBuffer(nullptr, QEN_String("zx"), 256, 192, TF_ZX_SCR, buffer);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(PixelAt(t, 0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(PixelAt(t, 1, 0), 0xFF000000u);
  EXPECT_EQ(PixelAt(t, 7, 1), 0xFFFFFFFFu);
  EXPECT_EQ(PixelAt(t, 3, 72), 0xFFD70000u);
  EXPECT_EQ(PixelAt(t, 3, 73), 0xFF0000D7u);
  game->Objects().DeleteTexture(t);
  game->Objects().DeleteBuffer(buffer);
}

TEST_F(ObjectsTest, ShortBuffersAndOtherSizesAreRefused) {
  GameApp* game = Start();
  ASSERT_NE(game, nullptr);
  struct Short {
    int32_t format;
    int32_t width, height;
    uint32_t size;
  };
  const std::vector<Short> cases = {
      {TF_BGRA_8888, 4, 4, 63},    {TF_RGBA_4444, 4, 4, 31},      {TF_PAL_44, 4, 4, 64 + 7}, {TF_GRB_332, 4, 4, 15},
      {TF_PAL_8, 4, 4, 1024 + 15}, {TF_PAL_16, 2, 2, 262144 + 7}, {TF_YJK, 4, 4, 15},        {TF_YJE, 4, 4, 64 + 15},
      {TF_ZX_SCR, 256, 192, 6911}, {TF_SC2, 256, 192, 69},        {TF_PNG, 4, 4, 0},         {23, 4, 4, 4096},
  };
  for (const Short& c : cases) {
    Buffer* buffer = game->Objects().NewBuffer(c.size, nullptr);
    EXPECT_EQ(game->Objects().CreateTextureFromBuffer(nullptr, QEN_String("s"), c.width, c.height, c.format, buffer),
              nullptr)
        << c.format;
    game->Objects().DeleteBuffer(buffer);
  }

  // A screen layout into a texture of another size leaves it as it was.
  QEN_Texture* target = game->Objects().NewTexture(4, 4, 1, nullptr);
  ASSERT_NE(target, nullptr);
  target->Fill(0xFF123456);
  Buffer* buffer = MakeBuffer(game, Palette256({5, 5}));
  EXPECT_EQ(game->Objects().CreateTextureFromBuffer(target, QEN_String("s"), 2, 1, TF_PAL_8, buffer), target);
  EXPECT_EQ(PixelAt(target, 0, 0), 0xFF123456u);
  game->Objects().DeleteTexture(target);
  game->Objects().DeleteBuffer(buffer);
}

TEST_F(ObjectsTest, FileImagesInBuffersAreDecodedByTheirReader) {
  GameApp* game = Start();
  ASSERT_NE(game, nullptr);
  ASSERT_EQ(kt::RunCommand("convert -size 3x2 xc:'#FF0000' '" + Path("red.png") + "'"), 0);
  ASSERT_EQ(kt::RunCommand("convert -size 3x2 xc:'#0000FF' BMP3:'" + Path("blue.bmp") + "'"), 0);
  struct Image {
    const char* file;
    int32_t format;
    uint32_t colour;
  };
  for (const Image& image : {Image{"red.png", TF_PNG, 0xFFFF0000u}, Image{"blue.bmp", TF_BMP, 0xFF0000FFu}}) {
    const std::string bytes = kt::ReadFileText(Path(image.file));
    Buffer* buffer = MakeBuffer(game, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    QEN_Texture* t =
        game->Objects().CreateTextureFromBuffer(nullptr, QEN_String(image.file), 0, 0, image.format, buffer);
    ASSERT_NE(t, nullptr) << image.file;
    EXPECT_EQ(t->width, 3u);
    EXPECT_EQ(PixelAt(t, 2, 1) | 0xFF000000u, image.colour) << image.file;
    game->Objects().DeleteTexture(t);
    // The same bytes as an open file.
    File* file = FileSystemOpenPath(Path(image.file).c_str(), "rb", false, 0);
    ASSERT_NE(file, nullptr);
    QEN_Texture* from_file = game->Objects().LoadTextureFromFile(QEN_String(image.file), image.format, file);
    ASSERT_NE(from_file, nullptr);
    EXPECT_EQ(PixelAt(from_file, 0, 0) | 0xFF000000u, image.colour);
    game->Objects().DeleteTexture(from_file);
    file->SeekTo(0);
    EXPECT_EQ(game->Objects().LoadTextureFromFile(QEN_String("x"), TF_JPG_DHT, file), nullptr);
    FileSystemClose(file);
    // The wrong reader gives null.
    EXPECT_EQ(game->Objects().CreateTextureFromBuffer(nullptr, QEN_String("x"), 0, 0, TF_GIF, buffer), nullptr);
    game->Objects().DeleteBuffer(buffer);
  }
}

TEST_F(ObjectsTest, LoadTextureTracesTheNameGiven) {
  GameApp* game = Start({"-leaks"});
  ASSERT_NE(game, nullptr);
  ASSERT_EQ(plat::MakeDir(Path("art")), true);
  ASSERT_EQ(kt::RunCommand("convert -size 2x2 xc:'#00FF00' '" + Path("art/green.png") + "'"), 0);
  game->GetRender()->SetTexturePath(QEN_String((dir_.path() + "/").c_str()));
  const size_t before = game->LeakCount();
  QEN_Texture* t = game->Objects().LoadTexture(QEN_String("art/green.png"), 0, game->MainContext());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(game->LeakCount(), before + 1);
  EXPECT_EQ(game->Objects().LoadTexture(QEN_String("art/none.png"), 0, game->MainContext()), nullptr);
  EXPECT_EQ(game->LeakCount(), before + 1);
  game->ReportLeaks();
  EXPECT_TRUE(LoggedPart("with ref:Texture::art/green.png"));
  game->Objects().ReleaseRenderObject(t);
}

// ---------------------------------------------------------------------------
// Save folder

TEST_F(ObjectsTest, SaveFolderNameMakesTheSaveDirectoryOnlyWhenNotEmpty) {
  GameApp* game = Start();
  ASSERT_NE(game, nullptr);
  const std::string save = dir_.path() + "/slot/";
  game->Folders().SetDirectory(14, QEN_String(save.c_str()));  // DIRECTORY_SAVE makes it at once
  ASSERT_EQ(std::string(game->Folders().GetSaveDirectory().CStr()), save);
  ASSERT_EQ(kt::RunCommand("rmdir '" + save + "'"), 0);

  game->Folders().SetSaveFolderName(QEN_String());
  EXPECT_TRUE(game->Folders().GetSaveFolderName().IsEmpty());
  EXPECT_NE(access(save.c_str(), F_OK), 0);
  game->Folders().SetSaveFolderName(QEN_String("slot"));
  EXPECT_STREQ(game->Folders().GetSaveFolderName().CStr(), "slot");
  EXPECT_EQ(access(save.c_str(), F_OK), 0);
}

// ---------------------------------------------------------------------------
// Fonts

TEST_F(ObjectsTest, FontsAreSharedAsClonesUnlessAskedAnew) {
  GameApp* game = Start();
  ASSERT_NE(game, nullptr);
  ASSERT_EQ(kt::RunCommand("cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf '" + Path("sans.ttf") + "'"), 0);
  game->Folders().SetDirectory(1, QEN_String((dir_.path() + "/").c_str()));

  // The system's start loaded the default font into the list.
  ASSERT_NE(game->Objects().DefaultFont(), nullptr);
  const uint32_t fonts_before = game->Objects().CountFonts();
  EXPECT_GE(fonts_before, 1u);
  QEN_Font* first = game->Objects().LoadFont(QEN_String("sans"), 16, 16, 0, nullptr);
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(first->HasGlyphTables());
  EXPECT_EQ(first->baseFont, nullptr);
  QEN_Font* second = game->Objects().LoadFont(QEN_String("SANS"), 16, 16, 0, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(second->baseFont, first);
  QEN_Font* any_size = game->Objects().LoadFont(QEN_String("sans"), 0, 16, 0, nullptr);
  EXPECT_EQ(any_size->baseFont, first);
  QEN_Font* other_height = game->Objects().LoadFont(QEN_String("sans"), 16, 20, 0, nullptr);
  EXPECT_EQ(other_height->baseFont, nullptr);
  QEN_Font* fresh = game->Objects().LoadFont(QEN_String("sans"), 16, 16, FONT_NOCACHE, nullptr);
  EXPECT_EQ(fresh->baseFont, nullptr);
  EXPECT_NE(fresh, first);
  EXPECT_EQ(game->Objects().CountFonts(), fonts_before + 5);

  // A missing font is still handed out (a device font at best), and never
  // shared or cloned: only glyph fonts are.
  QEN_Font* missing = game->Objects().LoadFont(QEN_String("nofont"), 12, 12, 0, nullptr);
  ASSERT_NE(missing, nullptr);
  ASSERT_FALSE(missing->HasGlyphTables());
  QEN_Font* missing_again = game->Objects().LoadFont(QEN_String("nofont"), 12, 12, 0, nullptr);
  EXPECT_EQ(missing_again->baseFont, nullptr);
  log_->Clear();
  EXPECT_EQ(game->Objects().CloneFont(missing, nullptr), nullptr);
  EXPECT_TRUE(LoggedPart("Font to clone is not compatible"));

  QEN_Font* clone = game->Objects().CloneFont(second, nullptr);
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->baseFont, first);
  log_->Clear();
  EXPECT_EQ(game->Objects().CloneFont(nullptr, nullptr), nullptr);
  EXPECT_TRUE(LoggedPart("Font to clone is not compatible"));

  // The source goes with its last clone once its own reference is gone.
  const uint32_t count = game->Objects().CountFonts();
  EXPECT_TRUE(game->Objects().ReleaseFont(first));
  EXPECT_EQ(game->Objects().CountFonts(), count);
  EXPECT_TRUE(game->Objects().ReleaseFont(second));
  EXPECT_TRUE(game->Objects().ReleaseFont(any_size));
  EXPECT_EQ(game->Objects().CountFonts(), count - 2);
  EXPECT_TRUE(game->Objects().ReleaseFont(clone));
  EXPECT_EQ(game->Objects().CountFonts(), count - 4);
  EXPECT_FALSE(game->Objects().ReleaseFont(nullptr));

  // Text documents take their fonts from the game's list.
  TextDoc* doc = game->Objects().NewTextDoc(nullptr);
  ASSERT_NE(doc, nullptr);
  const uint32_t with_doc = game->Objects().CountFonts();
  QEN_Font* doc_font = game->Objects().NewFont(QEN_String("sans"), 10, 10, 0);
  EXPECT_EQ(game->Objects().CountFonts(), with_doc + 1);
  game->Objects().DeleteFont(doc_font);
  EXPECT_EQ(game->Objects().CountFonts(), with_doc);
  game->Objects().DeleteTextDoc(doc);
  EXPECT_FALSE(game->Objects().ReleaseFont(clone));  // already gone from the list
}
