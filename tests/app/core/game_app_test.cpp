// The application class in process: the main script's service, error and
// message lines with SYSTEM_EVENT_SCRIPT_ERROR, console lines and commands,
// the reset pass, the leak trace, the profile table, the exception report and
// screen fitting checked by the reference renderer's pixels.
#include "app/core/game_app.h"
#include "app/config/game_params.h"
#include "app/render/render_backends.h"
#include "app/config/system_params.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/core/engine.h"
#include "foundation/core/handle_table.h"
#include "foundation/files/file.h"
#include "foundation/files/file_system.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "render/render.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_sentence.h"
#include "tests/app/headless_folder.h"
#include "tests/support/test_support.h"

namespace {

const char* const kMain = R"(class Main {
  properties:
    n : int = 0;
    m : int = 0;
    k : int = 0;
  state "Initial" {
    n = n + 1;
  }
  function Twice(a) { return a * 2; }
}
)";

struct EventSeen {
  int count = 0;
  uint32_t fields = 0;
  std::string text;
  bool error = false;
};

void RecordEvent(QEN_ScriptList* arguments, void* user) {
  auto* seen = static_cast<EventSeen*>(user);
  ++seen->count;
  seen->fields = arguments ? arguments->GetCount() : 0;
  if (seen->fields > 0) {
    QEN_String text;
    arguments->GetString(text, 0);
    seen->text = text.CStr();
  }
  if (seen->fields > 1) seen->error = arguments->GetBool(1);
}

// Headless runs under the test clock, in a fresh folder holding the scripts.
class AppTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = kt::EnterHeadlessFolder(dir_);
    kt::WriteFileText(dir_.File("main.pi"), kMain);
  }
  void TearDown() override {
    if (Engine_GetGame()) Engine_End();
    log_.reset();
    Engine_SetGameFactory(nullptr);
    kt::LeaveHeadlessFolder(saved_);
  }
  // Starts a host-driven run with these options after "-run main.pi".
  GameApp* Start(std::vector<const char*> options) {
    VUDOduzoz_Init();
    std::vector<const char*> args = {"kolven", "-run", "main.pi", "-noSound", "-extUpdate"};
    args.insert(args.end(), options.begin(), options.end());
    // The log's start drops any callback: the capture begins after it.
    log_ = std::make_unique<kt::LogCapture>();
    Engine_Start(nullptr, static_cast<int>(args.size()), args.data());
    return dynamic_cast<GameApp*>(Engine_GetGame());
  }
  static int Property(GameApp* game, const char* name) {
    QEN_ScriptObjectProperty* p = game->MainContext()->FindProperty(QEN_String(name));
    return p ? p->GetInt() : -1000;
  }
  kt::TempDir dir_;
  std::string saved_;
  std::unique_ptr<kt::LogCapture> log_;
};

bool HasLine(const kt::LogCapture& log, const std::string& line) {
  for (const std::string& l : log.lines())
    if (l == line) return true;
  return false;
}

}  // namespace

TEST_F(AppTest, MainStateRunsOncePerUpdate) {
  GameApp* game = Start({"-debug"});
  ASSERT_NE(game, nullptr);
  ASSERT_NE(game->MainService(), nullptr);
  EXPECT_EQ(Engine_FindService("main"), game->MainService());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Engine_Frame(), 0);
  EXPECT_EQ(Property(game, "n"), 3);
}

TEST_F(AppTest, MainScriptThatDoesNotCompileLeavesTheGameRunningWithoutMain) {
  kt::WriteFileText(dir_.File("main.pi"), "class Main {\n  state \"Initial\" { x = ; }\n}\n");
  GameApp* game = Start({"-debug"});
  const kt::LogCapture& log = *log_;
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->MainService(), nullptr);
  EXPECT_EQ(Engine_FindService("main"), nullptr);
  // One line, printed once, with the position and the compiler's message.
  int reports = 0;
  for (const std::string& l : log.lines())
    if (l.find("Error in main.pi") != std::string::npos) {
      ++reports;
      EXPECT_EQ(l.rfind("Error in main.pi(2, ", 0), 0u) << l;
      EXPECT_NE(l.find(":: Compiler Error :: "), std::string::npos) << l;
    }
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(game->debug_level, 2);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Engine_Frame(), 0);
}

TEST_F(AppTest, MessagesPrintWithTheirPositionAndFireScriptErrorAsOneField) {
  GameApp* game = Start({"-debug"});
  ASSERT_NE(game, nullptr);
  QEN_ScriptContext* main = game->MainContext();
  ASSERT_NE(main, nullptr);
  EventSeen seen;
  game->Events().AddNativeEvent(22, RecordEvent, &seen);
  ScriptDebugInfo at(QEN_String(), QEN_String("main.pi"), QEN_String(), 7, 3);
  main->SetSourcePosition(&at);
  kt::LogCapture log;

  QEN_String out;
  main->MessageHook("a|b", "Error in ", false, true, &out);
  EXPECT_EQ(std::string(out.CStr()), "Error in main.pi(7, 3) :: main.pi :: a|b");
  EXPECT_TRUE(HasLine(log, "Error in main.pi(7, 3) :: main.pi :: a|b"));
  EXPECT_EQ(seen.count, 1);
  EXPECT_EQ(seen.fields, 3u);
  EXPECT_EQ(seen.text, "Error in main.pi(7, 3) :: main.pi :: a|b");
  EXPECT_TRUE(seen.error);

  // The prefix of DebugMsg fires nothing, whatever its case.
  main->MessageHook("note", "debugmsg IN ", false, false, nullptr);
  EXPECT_EQ(seen.count, 1);
  EXPECT_TRUE(HasLine(log, "debugmsg IN main.pi(7, 3) :: main.pi :: note"));

  // With -noWarnings a message that is no error prints and fires nothing.
  game->no_warnings = true;
  log.Clear();
  main->MessageHook("quiet", "Warning in ", false, false, nullptr);
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(seen.count, 1);
  main->MessageHook("loud", "Error in ", false, true, nullptr);
  EXPECT_EQ(seen.count, 2);
  main->SetSourcePosition(nullptr);

  // Outside debug mode nothing is logged, yet the event still fires.
  game->debug_mode = false;
  log.Clear();
  main->MessageHook("hidden", "Error in ", false, true, &out);
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(std::string(out.CStr()), "Error in hidden");
  EXPECT_EQ(seen.count, 3);
  game->Events().RemoveNativeEvent(22, RecordEvent);
}

// The contexts keep no pointer to their game: each kind the game makes (its
// main service's, a script object's, one without a class, one never bound)
// must still find it, print through it and fire its event.
TEST_F(AppTest, EveryKindOfGameContextReachesItsGame) {
  kt::WriteFileText(dir_.File("thing.pi"), "class Thing {\n  properties:\n    x : int = 1;\n}\n");
  GameApp* game = Start({});
  ASSERT_NE(game, nullptr);
  ASSERT_NE(game->MainContext(), nullptr);
  game->debug_mode = false;  // the lines are then the prefix and the text alone
  EventSeen seen;
  game->Events().AddNativeEvent(22, RecordEvent, &seen);
  ScriptGameService* object = game->CreateScriptObject(QEN_String("thing"), QEN_String("thing.pi"), nullptr, false,
                                                       game->MainContext(), "Class_New", nullptr);
  ASSERT_NE(object, nullptr);
  MainScriptContext classless;
  classless.SetScript(game->GetScript());
  ASSERT_TRUE(classless.Init(nullptr, nullptr, nullptr));
  MainScriptContext unbound;
  struct Case {
    const char* kind;
    QEN_ScriptContext* context;
  };
  const Case cases[] = {
      {"main", game->MainContext()}, {"object", object->GetContext()}, {"classless", &classless}, {"unbound", &unbound}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    auto* context = dynamic_cast<MainScriptContext*>(c.context);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->App(), game);
    const int before = seen.count;
    QEN_String out;
    context->MessageHook(c.kind, "Error in ", false, true, &out);
    EXPECT_EQ(std::string(out.CStr()), std::string("Error in ") + c.kind);
    EXPECT_EQ(seen.count, before + 1);
    EXPECT_EQ(seen.text, std::string("Error in ") + c.kind);
  }
  game->Events().RemoveNativeEvent(22, RecordEvent);
  game->DestroyService(object);
}

TEST_F(AppTest, ConsoleKeepsAHundredLinesAndTheErrorLocation) {
  GameApp* game = Start({"-debug"});
  ASSERT_NE(game, nullptr);
  for (int i = 0; i < 101; ++i) game->AddConsoleLine(("line " + std::to_string(i)).c_str());
  std::vector<ConsoleLine> lines = game->ConsoleLines();
  ASSERT_EQ(lines.size(), 100u);
  EXPECT_EQ(lines.front().text, "line 1");
  EXPECT_EQ(lines.back().text, "line 100");

  ScriptDebugInfo at(QEN_String(), QEN_String("main.pi"), QEN_String(), 4);
  game->MainContext()->SetSourcePosition(&at);
  {
    kt::LogCapture quiet;
    game->MainContext()->MessageHook("bad", "Error in ", false, true, nullptr);
  }
  game->MainContext()->SetSourcePosition(nullptr);
  game->AddConsoleLine("after the error");
  game->AddConsoleLine("and the next");
  lines = game->ConsoleLines();
  EXPECT_EQ(lines[98].text, "after the error");
  EXPECT_EQ(lines[98].file, "main.pi");
  EXPECT_EQ(lines[98].line, 4);
  EXPECT_EQ(lines[99].file, "");
  EXPECT_EQ(lines[99].line, 0);

  EXPECT_TRUE(game->ConsoleCommands().Run("CLS"));
  EXPECT_TRUE(game->ConsoleLines().empty());
}

TEST_F(AppTest, LogLinesFromOtherThreadsFireTheirEventOnTheGameThread) {
  GameApp* game = Start({"-debug"});
  ASSERT_NE(game, nullptr);
  EventSeen seen;
  game->Events().AddNativeEvent(18, RecordEvent, &seen);
  ConsoleLogHook("here|x");
  EXPECT_EQ(seen.count, 1);
  EXPECT_EQ(seen.fields, 1u);
  EXPECT_EQ(seen.text, "here|x");

  std::thread worker([] { ConsoleLogHook("from a worker"); });
  worker.join();
  EXPECT_EQ(seen.count, 1);  // not on the worker's thread
  EXPECT_EQ(game->ConsoleLines().back().text, "from a worker");
  Engine_Frame();
  EXPECT_EQ(seen.count, 2);
  EXPECT_EQ(seen.text, "from a worker");
  game->Events().RemoveNativeEvent(18, RecordEvent);
}

TEST_F(AppTest, ConsoleCommands) {
  GameApp* game = Start({"-debug"});
  ASSERT_NE(game, nullptr);
  kt::LogCapture log;
  struct Case {
    const char* line;
    bool known;
    std::vector<std::string> lines;  // each must be logged
  };
  const std::vector<Case> cases = {
      {"help", true, {"bpadd bpdel break cls ctx do exit props print reset report run services timers ver"}},
      {"print", false, {}},
      {"do", false, {}},
      {"xyzzy 1 2", false, {}},
      {"bpadd main.pi", true, {"breakpoint add in <file> <line>"}},
      {"do n = 41 + 1", true, {"Ok!"}},
      {"print n * 2", true, {"n*2 = 84"}},
      {"ctx nothing", true, {"service <nothing> not found!", "context <nothing> not found!"}},
      {"ctx main.nope", true, {"property <nope> not found!", "context <main.nope> not found!"}},
      {"ctx main.n", true, {"property <n> has not context!", "context <main.n> not found!"}},
      // Words past the sixteenth are ignored.
      {"do m = 1 ; k = 2 ; m = 3 ; k = 4 ; m = 5 ; m = 99 ;", true, {"Ok!"}},
  };
  for (const Case& c : cases) {
    log.Clear();
    EXPECT_EQ(game->ConsoleCommands().Run(c.line), c.known) << c.line;
    for (const std::string& l : c.lines) EXPECT_TRUE(HasLine(log, l)) << c.line << ": " << l;
    if (c.lines.empty()) {
      EXPECT_TRUE(log.lines().empty()) << c.line;
    }
  }
  EXPECT_EQ(Property(game, "n"), 42);
  EXPECT_EQ(Property(game, "m"), 3);
  EXPECT_EQ(Property(game, "k"), 4);
}

namespace {

// Asks for a reset by the console in its first pass and remembers what the
// second pass finds of the folders.
class ResettingApp : public GameApp {
 public:
  bool Init() override {
    ++passes;
    return GameApp::Init();
  }
  void Move() override {
    GameApp::Move();
    if (passes == 1) {
      Config().folders[FOLDER_TEXTURE] = QEN_String("textures/");
      ConsoleCommands().Run("reset");
    } else {
      second_pass_texture_folder = Config().folders[FOLDER_TEXTURE].CStr();
      ran_main_again = MainService() != nullptr;
      Game::Exit();
    }
  }
  int passes = 0;
  std::string second_pass_texture_folder = "unset";
  bool ran_main_again = false;
};

ResettingApp* g_resetting = nullptr;
int g_reset_passes = 0;
std::string g_reset_folder;
bool g_reset_main = false;

}  // namespace

TEST_F(AppTest, ResetStartsAPassWithTheFolderTextsEmpty) {
  Engine_SetGameFactory([]() -> Game* { return g_resetting = new ResettingApp(); });
  VUDOduzoz_Init();
  kt::LogCapture log;
  std::vector<const char*> args = {"kolven", "-run", "main.pi", "-noSound", "-debug"};
  EXPECT_EQ(Engine_Start(nullptr, static_cast<int>(args.size()), args.data()), 1);
  g_reset_passes = g_resetting->passes;
  g_reset_folder = g_resetting->second_pass_texture_folder;
  g_reset_main = g_resetting->ran_main_again;
  EXPECT_EQ(g_reset_passes, 2);
  EXPECT_EQ(g_reset_folder, "");
  EXPECT_TRUE(g_reset_main);
  EXPECT_TRUE(HasLine(log, "RESETING..."));
  int mallocs = 0;
  for (const std::string& l : log.lines()) mallocs += l.rfind("MALLOCS:", 0) == 0 ? 1 : 0;
  EXPECT_EQ(mallocs, 2);
}

TEST_F(AppTest, LeakTraceReportsWhatIsStillRecorded) {
  GameApp* game = Start({"-debug"});
  ASSERT_NE(game, nullptr);
  QEN_ScriptContext context;
  ScriptDebugInfo at(QEN_String("scripts/"), QEN_String("level.pi"), QEN_String(), 12);
  context.SetSourcePosition(&at);
  int object = 0, other = 0;
  EngineHandle handle = HandleRegister(&object, 1);

  kt::LogCapture log;
  // Off: nothing is recorded and the report prints nothing.
  EXPECT_FALSE(game->AddLeakTrace(&context, QEN_String("Buffer::16"), &object));
  game->ReportLeaks();
  EXPECT_TRUE(log.lines().empty());

  game->StartLeakTrace();
  EXPECT_TRUE(game->AddLeakTrace(&context, QEN_String("Buffer::16"), &object));
  EXPECT_TRUE(game->AddLeakTrace(&context, QEN_String("Timer::t"), &other));
  EXPECT_FALSE(game->AddLeakTrace(nullptr, QEN_String("x"), &other));
  EXPECT_TRUE(game->RemoveLeakTrace(&other));
  EXPECT_FALSE(game->RemoveLeakTrace(&other));
  // Starting again prints the first trace.
  game->StartLeakTrace();
  const std::string rule(113, '-');
  char ref[64];
  snprintf(ref, sizeof ref, "level.pi(12, 0) with ref:Buffer::16 (%x)", handle);
  char total[128];
  snprintf(total, sizeof total, "%-75s\t%10s\t\t%d", "TOTAL:", "", 1);
  std::vector<std::string> expected = {rule, "LEAKS INFO", rule, ref, "", total, rule};
  EXPECT_EQ(log.lines(), expected);
  EXPECT_EQ(game->LeakCount(), 0u);
  game->ReportLeaks();
  snprintf(total, sizeof total, "%-75s\t%10s\t\t%d", "TOTAL:", "", 0);
  expected.insert(expected.end(), {rule, "LEAKS INFO", rule, total, rule});
  EXPECT_EQ(log.lines(), expected);
  HandleUnregister(handle);
}

TEST_F(AppTest, ProfileTableCountsScriptCalls) {
  GameApp* game = Start({"-debug"});
  ASSERT_NE(game, nullptr);
  kt::LogCapture log;
  game->ProfileEnd();  // nothing recorded: nothing printed
  EXPECT_TRUE(log.lines().empty());
  game->ProfileStart();
  QEN_ScriptList arguments;
  game->MainContext()->AddIntArgument(&arguments, 3, false);
  for (int i = 0; i < 2; ++i)
    game->MainContext()->CallFunctionByName(QEN_String("Twice"), &arguments, nullptr, nullptr);
  for (uint32_t i = 0; i < arguments.GetCount(); ++i) ReleaseScriptValue(arguments.GetValue(i));
  game->ProfileEnd();
  ASSERT_GE(log.lines().size(), 8u);
  EXPECT_EQ(log.lines()[1], "PROFILE INFO");
  bool counted = false;
  for (const std::string& l : log.lines())
    if (l.rfind("Twice", 0) == 0 && l.find("\t         2\t\t") != std::string::npos) counted = true;
  EXPECT_TRUE(counted);
}

TEST_F(AppTest, ExceptionReportAsksToQuit) {
  GameApp* game = Start({});
  ASSERT_NE(game, nullptr);
  kt::LogCapture log;
  game->ReportException("bad thing");
  ASSERT_GE(log.lines().size(), 5u);
  EXPECT_EQ(log.lines().front(), "============== EXCEPTION ==============");
  EXPECT_EQ(log.lines().back(), "=======================================");
  EXPECT_TRUE(game->quit_);
}

TEST_F(AppTest, ScreenFittingPlacesTheLogicalAreaOnTheBackBuffer) {
  GameApp* game = Start({"-res", "192", "108", "-inResx", "64", "-inResy", "48"});
  ASSERT_NE(game, nullptr);
  Render* r = game->GetRender();
  ASSERT_NE(r, nullptr);
  struct Case {
    int mode;
    int offset_x;
    float scale_x, scale_y;
    int logical_width;
    int first_lit, first_dark;  // along row 50 for a box over the whole logical area
  };
  const std::vector<Case> cases = {
      {0, 0, 3.0f, 2.25f, 64, 0, 192},
      {1, 24, 2.25f, 2.25f, 64, 24, 168},
      {2, 64, 1.0f, 2.25f, 64, 64, 128},
      {3, 0, 2.25f, 2.25f, 85, 0, 144},
  };
  for (const Case& c : cases) {
    game->Config().screen_adjust = c.mode;
    game->SetResolution(192, 108);
    EXPECT_EQ(r->Screen().offset2DX, c.offset_x) << c.mode;
    EXPECT_EQ(r->Screen().offset2DY, 0) << c.mode;
    EXPECT_FLOAT_EQ(r->Screen().screenScaleX, c.scale_x) << c.mode;
    EXPECT_FLOAT_EQ(r->Screen().screenScaleY, c.scale_y) << c.mode;
    EXPECT_EQ(r->Screen().virtualWidth, c.logical_width) << c.mode;

    // Clear the whole back buffer, not only the fitted viewport.
    r->Platform_SetViewport(0, 0, 192, 108);
    ASSERT_TRUE(r->ClearViewport());
    game->DrawBox(0, 0, 64, 48, 0xffffffffu, 0);
    r->FlushOperations(true, true, true, false);
    std::vector<uint32_t> argb;
    ASSERT_EQ(r->Device()->ReadBack(r->Platform().backBuffer.get(), &argb), gfx::Result::Ok);
    ASSERT_EQ(argb.size(), 192u * 108u);
    auto lit = [&](int x) { return (argb[50 * 192 + x] & 0xffffffu) == 0xffffffu; };
    std::string row;
    for (int x = 0; x < 192; ++x) row += lit(x) ? '#' : '.';
    SCOPED_TRACE(row);
    if (c.first_lit > 0) {
      EXPECT_FALSE(lit(c.first_lit - 1)) << c.mode;
    }
    EXPECT_TRUE(lit(c.first_lit)) << c.mode;
    EXPECT_TRUE(lit(c.first_dark - 1)) << c.mode;
    if (c.first_dark < 192) {
      EXPECT_FALSE(lit(c.first_dark)) << c.mode;
    }
    // Restore the logical area for the next mode.
    game->Config().inner_width = 64;
    game->Config().inner_height = 48;
  }
  // Equal sizes leave offset and scale as the renderer sets them.
  game->Config().screen_adjust = 1;
  game->Config().inner_width = 192;
  game->Config().inner_height = 108;
  r->Set2DOffset(7, 7);
  game->SetResolution(192, 108);
  EXPECT_EQ(r->Screen().offset2DX, 7);
  EXPECT_FLOAT_EQ(r->Screen().screenScaleX, 1.0f);
}

TEST_F(AppTest, FinalOfAGameThatNeverStartedDoesNothing) {
  kt::LogCapture log;
  GameApp game;
  game.Final();
  EXPECT_FALSE(game.Initialised());
  EXPECT_TRUE(log.lines().empty());
}

// The external file-management context: what its functions return are
// handles, and only the right kind of object is taken.
TEST_F(AppTest, FileManagerResultsAreHandlesOfTheirKind) {
  kt::WriteFileText(dir_.File("main.pi"), R"(class Main {
  properties:
    compiles : int = 0;
    opens : int = 0;
    closes : int = 0;
    given : int = 0;
  state "Initial" { }
  function Script_UserCompile(name) { compiles = compiles + 1; return 12345; }
  function Script_GetFileHandle(folder, name) { opens = opens + 1; return given; }
  function Script_CloseFileHandle(file) { closes = closes + 1; return false; }
}
)");
  kt::WriteFileText(dir_.File("other.pi"), "class Other { state \"Initial\" { } }\n");
  kt::WriteFileText(dir_.File("data.txt"), "x");
  GameApp* game = Start({"-debug"});
  ASSERT_NE(game, nullptr);
  game->Config().file_management_context = game->MainContext();

  // 12345 names no compiled class: the engine compiles by itself.
  QEN_ScriptObject* other = game->GetScript()->UserCompile(QEN_String("other.pi"), 0);
  EXPECT_NE(other, nullptr);
  EXPECT_EQ(Property(game, "compiles"), 1);

  // A file handle is taken; closing it asks the script, which leaves it to the engine.
  File* opened = FileSystemOpen("", "data.txt");
  ASSERT_NE(opened, nullptr);
  game->MainContext()->FindProperty(QEN_String("given"))->SetInt(static_cast<int32_t>(HandleOf(opened)));
  File* got = game->GetScript()->OpenFile(QEN_String(""), QEN_String("x.pi"));
  EXPECT_EQ(got, opened);
  game->GetScript()->CloseFile(got);
  EXPECT_EQ(Property(game, "closes"), 1);

  // Any other kind of object falls back to the engine's own open.
  int not_a_file = 0;
  EngineHandle wrong = HandleRegister(&not_a_file, 1);
  game->MainContext()->FindProperty(QEN_String("given"))->SetInt(static_cast<int32_t>(wrong));
  File* fallback = game->GetScript()->OpenFile(QEN_String(""), QEN_String("data.txt"));
  ASSERT_NE(fallback, nullptr);
  EXPECT_NE(static_cast<void*>(fallback), static_cast<void*>(&not_a_file));
  game->GetScript()->CloseFile(fallback);
  EXPECT_EQ(Property(game, "closes"), 1);  // the engine's own file is not the script's to close
  EXPECT_EQ(Property(game, "opens"), 3);   // the compile of other.pi asked too
  HandleUnregister(wrong);
  game->Config().file_management_context = nullptr;
}

// With -trace every sentence prints its position and the memory figures.
TEST_F(AppTest, TraceWritesOneLinePerSentence) {
  GameApp* game = Start({"-trace"});
  ASSERT_NE(game, nullptr);
  log_->Clear();
  for (int i = 0; i < 2; ++i) Engine_Frame();
  int traced = 0;
  for (const std::string& l : log_->lines())
    if (l.rfind("main.pi(7, ", 0) == 0 && l.find(" :: Initial >> main.pi :: SCRIPT: ") != std::string::npos) ++traced;
  EXPECT_EQ(traced, 2);
  EXPECT_EQ(Property(game, "n"), 2);
}

TEST_F(AppTest, RenderPropertiesReadBackWhatWasSet) {
  GameApp* game = Start({"-res", "192", "108", "-inResx", "64", "-inResy", "48"});
  ASSERT_NE(game, nullptr);
  Render* r = game->GetRender();
  ASSERT_NE(r, nullptr);
  struct Case {
    int32_t id;
    int32_t set;
    int32_t read;  // what the getter gives back as an integer
  };
  const std::vector<Case> cases = {
      {0, 0, 0},
      {1, 0x30, 0x30},
      {4, 1, 1},
      {12, 0x123456, 0x123456},
      {13, 0x00ff00, 0x00ff00},
      {14, 1, 1},
      {15, 2, 2},
      {16, 512, 512},
      {17, 256, 256},
      {18, 5, 5},
      {19, 6, 6},
      {22, 0, 0},
      {23, 1, 0},
      {25, 1, 1},
      {27, 1, 1},
      {30, 9, 9},
      {31, 0, 0},
      {40, 7, 0},
  };
  for (const Case& c : cases) {
    QEN_ScriptValue in, out;
    in.SetInt(c.set);
    game->Drawing().SetRenderProperty(c.id, in);
    game->Drawing().GetRenderProperty(c.id, out);
    EXPECT_EQ(out.GetInt(), c.read) << c.id;
  }
  // The logical width refits the screen at once.
  QEN_ScriptValue width;
  width.SetInt(96);
  game->Drawing().SetRenderProperty(2, width);
  QEN_ScriptValue got;
  game->Drawing().GetRenderProperty(2, got);
  EXPECT_EQ(got.GetInt(), 96);
  EXPECT_FLOAT_EQ(r->Screen().screenScaleX, 2.0f);
  // Ids 5 to 8 leave the value as it was.
  QEN_ScriptValue untouched;
  untouched.SetInt(77);
  game->Drawing().GetRenderProperty(6, untouched);
  EXPECT_EQ(untouched.GetInt(), 77);
}

TEST_F(AppTest, RenderPropertyWithoutRendererLogsItsLine) {
  kt::LogCapture log;
  GameApp game;
  QEN_ScriptValue v;
  v.SetInt(1);
  game.Drawing().SetRenderProperty(13, v);
  EXPECT_TRUE(HasLine(log, "Render :: render is not available!"));
}

TEST_F(AppTest, CircleOfRadiusZeroDrawsTheCentreEightTimes) {
  GameApp* game = Start({});
  ASSERT_NE(game, nullptr);
  Render* r = game->GetRender();
  ASSERT_NE(r, nullptr);
  r->FlushOperations(true, true, true, false);
  uint32_t before = r->OpBuffer(RENDER_BUFFER_2D).used;
  game->Drawing().DrawPixel(10, 10, 0xffffffffu);
  uint32_t one = r->OpBuffer(RENDER_BUFFER_2D).used - before;
  ASSERT_GT(one, 0u);
  game->Drawing().DrawCircle(10, 10, 0.0f, 0xffffffffu);
  EXPECT_EQ(r->OpBuffer(RENDER_BUFFER_2D).used - before, 9 * one);
  // Radius 2: (0,2), (1,1) and the stop at i = 2 > j = 0: two rounds of eight.
  uint32_t start = r->OpBuffer(RENDER_BUFFER_2D).used;
  game->Drawing().DrawCircle(10, 10, 2.0f, 0xffffffffu);
  EXPECT_EQ(r->OpBuffer(RENDER_BUFFER_2D).used - start, 16 * one);
  r->FlushOperations(true, true, true, false);
}

// A negative SP_SCREENADJUST fills the back buffer around the fitted area
// with the main script's DrawBackgroundCanvas before the services draw.
TEST_F(AppTest, BackgroundCanvasFillsAroundTheFittedArea) {
  kt::WriteFileText(dir_.File("main.pi"), R"(class Main {
  state "Initial" { }
  function DrawBackgroundCanvas() { Render_DrawBox(0.0, 0.0, 192.0, 108.0, 0xFF0000FF); }
  function Draw() { Render_DrawBox(0.0, 0.0, 64.0, 48.0, 0xFFFFFFFF); }
}
)");
  GameApp* game = Start({"-res", "192", "108", "-inResx", "64", "-inResy", "48"});
  ASSERT_NE(game, nullptr);
  Render* r = game->GetRender();
  ASSERT_NE(r, nullptr);
  game->Config().screen_adjust = static_cast<int32_t>(0x80000001u);
  game->SetResolution(192, 108);
  EXPECT_EQ(r->Screen().offset2DX, 24);
  EXPECT_EQ(Engine_Frame(), 0);
  std::vector<uint32_t> argb;
  ASSERT_EQ(r->Device()->ReadBack(r->Platform().backBuffer.get(), &argb), gfx::Result::Ok);
  ASSERT_EQ(argb.size(), 192u * 108u);
  EXPECT_EQ(argb[50 * 192 + 5] & 0xffffffu, 0x0000ffu);
  EXPECT_EQ(argb[50 * 192 + 100] & 0xffffffu, 0xffffffu);
  EXPECT_EQ(argb[50 * 192 + 180] & 0xffffffu, 0x0000ffu);
  // The fit is back for the next frame.
  EXPECT_EQ(r->Screen().offset2DX, 24);
  EXPECT_FLOAT_EQ(r->Screen().screenScaleX, 2.25f);
}

TEST_F(AppTest, FogEnableSetsLinearRangeFog) {
  GameApp* game = Start({});
  ASSERT_NE(game, nullptr);
  Render* r = game->GetRender();
  ASSERT_NE(r, nullptr);
  game->Drawing().SetFogEnable(true);
  game->Drawing().SetFogStart(10.0f);
  game->Drawing().SetFogEnd(200.0f);
  game->Drawing().SetFogColor(0xff336699u);
  EXPECT_TRUE(r->Fog().request);
  EXPECT_EQ(r->CachedRenderState(gfx::kRsFogEnable), 1u);
  EXPECT_EQ(r->CachedRenderState(gfx::kRsFogTableMode), 0u);
  EXPECT_EQ(r->CachedRenderState(gfx::kRsFogVertexMode), 3u);
  EXPECT_EQ(r->CachedRenderState(gfx::kRsRangeFogEnable), 1u);
  EXPECT_FLOAT_EQ(r->Fog().start, 10.0f);
  EXPECT_FLOAT_EQ(r->Fog().end, 200.0f);
  EXPECT_EQ(r->Fog().color, 0xff336699u);
  game->Drawing().SetFogEnable(false);
  EXPECT_EQ(r->CachedRenderState(gfx::kRsFogEnable), 0u);
}

TEST_F(AppTest, OpenConsoleHoldsScriptEventsUntilClosed) {
  GameApp* game = Start({"-debug"});
  ASSERT_NE(game, nullptr);
  EventSeen seen;
  game->Events().AddNativeEvent(2, RecordEvent, &seen);
  game->OpenConsole();
  EXPECT_TRUE(game->console_open);
  game->FireSystemEvent(2, QEN_String());
  EXPECT_EQ(seen.count, 0);
  EXPECT_TRUE(game->ConsoleCommands().Run("exit"));
  EXPECT_FALSE(game->console_open);
  game->FireSystemEvent(2, QEN_String());
  EXPECT_EQ(seen.count, 1);
  game->Events().RemoveNativeEvent(2, RecordEvent);
}

// The fit follows SP_SCREENADJUST and comes back after a device reset, which
// also calls "_system_reset" in the services.
TEST_F(AppTest, FitFollowsTheParameterAndSurvivesADeviceReset) {
  kt::WriteFileText(dir_.File("main.pi"), R"(class Main {
  properties:
    resets : int = 0;
  state "Initial" { }
  function _system_reset() { resets = resets + 1; }
}
)");
  GameApp* game = Start({"-res", "192", "108", "-inResx", "64", "-inResy", "48"});
  ASSERT_NE(game, nullptr);
  Render* r = game->GetRender();
  ASSERT_NE(r, nullptr);
  QEN_ScriptValue mode;
  mode.SetInt(1);
  game->Params().SetParam(SP_SCREENADJUST, mode);
  EXPECT_EQ(r->Screen().offset2DX, 24);
  r->Set2DOffset(0, 0);
  r->Set2DScaleX(1.0f);
  game->OnDeviceReset();
  EXPECT_EQ(r->Screen().offset2DX, 24);
  EXPECT_FLOAT_EQ(r->Screen().screenScaleX, 2.25f);
  EXPECT_EQ(Property(game, "resets"), 1);
}
