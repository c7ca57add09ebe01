// The shell with compiled scripts in services: a timer firing a script
// function, Final once, a master's record current while its scripts run
// (moves and event handlers alike), dropped files reaching a script handler,
// and the renderer's events and lines reaching the game.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/core/game.h"
#include "app/services/game_plugins.h"
#include "app/services/game_timers.h"
#include "foundation/files/file_system.h"
#include "foundation/maths/line_sink.h"
#include "platform/clock.h"
#include "platform/window_messages.h"
#include "render/render.h"
#include "render/render_op.h"
#include "script/runtime/plugin_records.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_value.h"
#include "tests/support/test_support.h"

namespace {

std::vector<std::string> g_notes;

// Probe_Note(text): what a script reached, in order.
void ProbeNote(ScriptExternValue* arguments, int32_t count, ScriptExternValue*) {
  if (count == 1 && arguments[0].kind == SCRIPT_EXTERN_TEXT && arguments[0].data)
    g_notes.push_back(static_cast<const char*>(arguments[0].data));
}

// Probe_Width(): the width of the configuration record current at the call.
void ProbeWidth(ScriptExternValue*, int32_t, ScriptExternValue* result) {
  result->kind = SCRIPT_EXTERN_INT;
  result->value.i64 = Game::Current()->Config().width;
}

// Script errors become notes too, so a test shows what went wrong.
class NotingContext : public QEN_ScriptContext {
 public:
  void MessageHook(const char* text, const char* prefix, bool, bool, QEN_String*) override {
    g_notes.push_back(std::string(prefix ? prefix : "") + (text ? text : ""));
  }
};

void AddHostNative(Game& game, const char* name, int32_t min_args, int32_t max_args, uint8_t type,
                   ScriptPluginFunction f) {
  PluginFunctionRecord record{};
  strcpy(record.name, name);
  record.min_args = min_args;
  record.max_args = max_args;
  record.return_type = type;
  record.function = f;
  game.Plugins().RegisterFunction(record);
}

class GameScriptsTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("KOLVEN_TEST_CLOCK", "2024-05-17 12:30:00", 1);
    plat::ReloadTestClock();
    FileSystemInit();
    game_ = &own_game_;
    game_->headless = true;
    game_->no_sound = true;
    game_->OwnConfig().width = 320;
    game_->OwnConfig().height = 240;
    ASSERT_TRUE(game_->SetupScriptEngine(nullptr));
    ASSERT_TRUE(game_->InitSystem());
    folder_ = QEN_String((dir_.path() + "/").c_str());
    AddHostNative(*game_, "Probe_Note", 1, 1, 0, ProbeNote);
    AddHostNative(*game_, "Probe_Width", 0, 0, 7, ProbeWidth);
    g_notes.clear();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  void TearDown() override {
    if (!shut_down_) game_->Shutdown();
    FileSystemExit();
    unsetenv("KOLVEN_TEST_CLOCK");
    plat::ReloadTestClock();
  }
  void Pass() { game_->Frame(FRAME_ALL); }
  ScriptGameService* Service(const char* name, const std::string& source, GameService* parent = nullptr) {
    kt::WriteFileText(dir_.File(std::string(name) + ".pi"), source);
    QEN_ScriptObject* script_class = game_->CompileScript(folder_, QEN_String(name), nullptr, nullptr);
    EXPECT_NE(script_class, nullptr) << name;
    if (!script_class) return nullptr;
    auto* s = new ScriptGameService(&game_->ServiceTree(), parent);
    s->name = QEN_String(name);
    s->context = new NotingContext();
    s->context->Init(script_class, nullptr, s);
    if (parent) parent->AddChild(s);
    game_->StartService(s);
    s->Init();
    return s;
  }
  // One more instance of an existing service's class.
  ScriptGameService* Another(ScriptGameService* of) {
    auto* s = new ScriptGameService(&game_->ServiceTree(), nullptr);
    s->name = of->name;
    s->context = new NotingContext();
    s->context->Init(of->GetContext()->GetClass(), nullptr, s);
    game_->StartService(s);
    s->Init();
    return s;
  }
  static int32_t IntProperty(GameService* s, const char* name) {
    QEN_ScriptObjectProperty* p = s->GetContext()->FindProperty(QEN_String(name));
    return p ? p->GetInt() : -999;
  }

  kt::TempDir dir_;
  Game own_game_;
  Game* game_ = nullptr;
  bool shut_down_ = false;
  QEN_String folder_;
};

}  // namespace

TEST_F(GameScriptsTest, TimerCallsItsScriptFunctionOncePerUpdate) {
  ScriptGameService* s = Service("Clock",
                                 "class Clock {\n"
                                 "  properties: ticks : int = 0;\n"
                                 "  function Tick(t) { ticks = ticks + 1; }\n"
                                 "}\n");
  ASSERT_NE(s, nullptr);
  GameTimer* every = game_->Timers().NewScript(QEN_String("every"), QEN_String("Tick"), 0.0, false, s->GetContext());
  GameTimer* slow = game_->Timers().NewScript(QEN_String("slow"), QEN_String("Tick"), 100.0, false, s->GetContext());
  ASSERT_NE(every, nullptr);
  ASSERT_NE(slow, nullptr);
  game_->Timers().Start(every);
  game_->Timers().Start(slow);
  // Every pass is one update and 1/60 s of test clock: the timer due at every
  // update fires once per pass, the 100 ms one at passes 6 and 12.
  for (int i = 0; i < 3; ++i) Pass();
  EXPECT_EQ(IntProperty(s, "ticks"), 3);
  for (int i = 0; i < 12; ++i) Pass();
  EXPECT_EQ(IntProperty(s, "ticks"), 17);
  EXPECT_TRUE(g_notes.empty()) << g_notes[0];
}

// The record of a context's rare fields stays unmade for ordinary objects:
// ones that run a state every update, call their own and each other's
// methods, and have properties initialised from expressions.
TEST_F(GameScriptsTest, ObjectsThatRunStatesAndCallMethodsMakeNoRecordOfRareFields) {
  ScriptGameService* first = Service("Entity",
                                     "class Entity {\n"
                                     "  properties:\n"
                                     "    x : double = 0;\n"
                                     "    v : double = x + 1;\n"
                                     "    runs : int = 0;\n"
                                     "  function Update(dt) {\n"
                                     "    x = x + v * dt;\n"
                                     "    if (x > 100 || x < 0) { v = -v; }\n"
                                     "  }\n"
                                     "  function Poke(other) { other.Update(1.0); }\n"
                                     "  state \"Initial\" {\n"
                                     "    runs = runs + 1;\n"
                                     "    Update(0.5);\n"
                                     "  }\n"
                                     "}\n");
  ASSERT_NE(first, nullptr);
  std::vector<ScriptGameService*> all = {first, Another(first), Another(first)};
  for (ScriptGameService* s : all) {
    QEN_ScriptContext* c = s->GetContext();
    ASSERT_TRUE(c->ChangeState(c->GetFrames(), QEN_String("Initial")));
  }
  for (int i = 0; i < 4; ++i) Pass();
  // One object's method handed another object: a call across contexts.
  QEN_ScriptObjectFunction* poke = first->GetContext()->GetClass()->FindFunction(QEN_String("Poke"));
  ASSERT_NE(poke, nullptr);
  QEN_ScriptValue target;
  target.SetPointer(all[1]->GetContext(), 0, QEN_String());
  QEN_ScriptList arguments;
  arguments.Push(&target);
  first->GetContext()->CallFunction(poke, &arguments, nullptr, nullptr);
  arguments.Forget();
  for (ScriptGameService* s : all) {
    EXPECT_EQ(IntProperty(s, "runs"), 4);
    EXPECT_FALSE(s->GetContext()->HasExtras()) << "a record was made for " << s->name.CStr();
  }
  QEN_ScriptObjectProperty* x = all[1]->GetContext()->FindProperty(QEN_String("x"));
  ASSERT_NE(x, nullptr);
  EXPECT_DOUBLE_EQ(x->GetDouble(), 4 * 0.5 + 1.0);
  EXPECT_TRUE(g_notes.empty()) << g_notes[0];
}

TEST_F(GameScriptsTest, FinalRunsOnceWhateverAsksForIt) {
  ScriptGameService* s = Service("Ender", "class Ender { function Final() { Probe_Note(\"final\"); } }\n");
  ASSERT_NE(s, nullptr);
  s->Final();
  s->Final();
  game_->DetachService(s);
  game_->DestroyService(s);
  EXPECT_EQ(g_notes, (std::vector<std::string>{"final"}));
}

TEST_F(GameScriptsTest, EachInstanceOfAClassRunsItsOwnFinalOnce) {
  ScriptGameService* first = Service("Twin", "class Twin { function Final() { Probe_Note(\"final\"); } }\n");
  ASSERT_NE(first, nullptr);
  ScriptGameService* second = Another(first);
  first->Final();
  first->Final();
  EXPECT_EQ(g_notes, (std::vector<std::string>{"final"}));
  second->Final();
  second->Final();
  EXPECT_EQ(g_notes, (std::vector<std::string>{"final", "final"}));
}

TEST_F(GameScriptsTest, AFunctionAddedToAClassReachesTheInstancesMadeAfter) {
  ScriptGameService* before = Service("Grower", "class Grower { }\n");
  ASSERT_NE(before, nullptr);
  EXPECT_FALSE(before->HasMove());
  ASSERT_TRUE(before->GetContext()->AddCode(QEN_String("function Move() { Probe_Note(\"moved\"); }")));
  ScriptGameService* after = Another(before);
  EXPECT_TRUE(after->HasMove());
  EXPECT_FALSE(before->HasMove());  // bound when it was made
  Pass();
  EXPECT_EQ(g_notes, (std::vector<std::string>{"moved"}));
}

TEST_F(GameScriptsTest, MastersRecordIsCurrentInItsScriptsMovesAndEventHandlers) {
  ScriptGameService* master = Service("Boss", "class Boss { }\n");
  ASSERT_NE(master, nullptr);
  game_->MakeMaster(master);
  master->ConfigCopy()->width = 111;
  ScriptGameService* child = Service("Minion",
                                     "class Minion {\n"
                                     "  properties: moved : int = 0; handled : int = 0;\n"
                                     "  function Move() { moved = Probe_Width(); }\n"
                                     "  function OnEnter() { handled = Probe_Width(); }\n"
                                     "}\n",
                                     master);
  ASSERT_NE(child, nullptr);
  ASSERT_EQ(child->master, master);
  ASSERT_TRUE(game_->AddSystemEvent(SYSTEM_EVENT_APP_ENTER, child->GetContext(), QEN_String("OnEnter")));
  Pass();
  game_->FireSystemEventByName(QEN_String("app_enter"), QEN_String());
  EXPECT_EQ(IntProperty(child, "moved"), 111);
  EXPECT_EQ(IntProperty(child, "handled"), 111);
  EXPECT_EQ(game_->Config().width, 320);  // the game's own record again outside
}

TEST_F(GameScriptsTest, DroppedFilesReachAScriptHandlerAsAListAndThePoint) {
  ScriptGameService* s = Service("Drop",
                                 "class Drop {\n"
                                 "  properties: x : int = 0; y : int = 0;\n"
                                 "  function OnDrop(files : list, px : float, py : float) {\n"
                                 "    x = px; y = py;\n"
                                 "    Probe_Note(files[0]); Probe_Note(files[1]); Probe_Note(files[2]);\n"
                                 "  }\n"
                                 "}\n");
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(game_->AddSystemEvent(SYSTEM_EVENT_DRAGFILES, s->GetContext(), QEN_String("OnDrop")));
  SDL_Event e{};
  e.type = SDL_DROPBEGIN;
  SDL_PushEvent(&e);
  for (const char* name : {"a.txt", "b|c.txt", "@Id.txt"}) {
    e = SDL_Event{};
    e.type = SDL_DROPFILE;
    e.drop.file = SDL_strdup(name);
    SDL_PushEvent(&e);
  }
  e = SDL_Event{};
  e.type = SDL_DROPCOMPLETE;
  SDL_PushEvent(&e);
  for (int i = 0; i < 16 && !game_->PumpMessage(); ++i) {
  }
  // Names pass through as they are, separators and prefixes included.
  EXPECT_EQ(g_notes, (std::vector<std::string>{"a.txt", "b|c.txt", "@Id.txt"}));
}

TEST_F(GameScriptsTest, RendererEventsAndLinesReachTheGame) {
  EXPECT_EQ(game_->RenderEvents().GetEventCount(), static_cast<uint32_t>(RENDER_EVENT_COUNT));
  int resized = 0;
  game_->RenderEvents().AddNativeEvent(
      RENDER_EVENT_SCREEN_RESOLUTION, [](QEN_ScriptList*, void* user) { ++*static_cast<int*>(user); }, &resized);
  game_->WindowProc(WM_SIZE, 0, SizeParam(400, 300));
  Pass();
  EXPECT_EQ(resized, 1);

  Render* render = game_->GetRender();
  ASSERT_NE(GetLineSink(), nullptr);
  ASSERT_TRUE(render->ClearViewport());
  ASSERT_TRUE(render->BeginScene());
  uint32_t before = render->OpBuffer(RENDER_BUFFER_2D).used;
  GetLineSink()->DrawLine(0, 0, 10, 10, 0xffffffff);
  EXPECT_GT(render->OpBuffer(RENDER_BUFFER_2D).used, before);
  render->EndScene(true, true, true);
  game_->Shutdown();
  shut_down_ = true;
  EXPECT_EQ(GetLineSink(), nullptr);
}
