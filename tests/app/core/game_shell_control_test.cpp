// The application class around its services and its screen: the console
// window driven by keys and characters, the draw steps after the services,
// the host-driven service, pausing and destroying services with what they
// hold, watches and trace counters, the copy-data message, plug-in constants,
// class aliases, the textured-quad back ends, the render reset event and the
// message box drawn over the game.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/core/engine.h"
#include "app/core/game_app.h"
#include "app/render/render_backends.h"
#include "app/loop/game_cursor.h"
#include "app/loop/game_message_box.h"
#include "app/loop/message_box_dialog.h"
#include "app/input/input.h"
#include "app/services/game_plugins.h"
#include "app/services/game_timers.h"
#include "foundation/containers/buffer.h"
#include "foundation/core/handle_table.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/window_messages.h"
#include "render/render.h"
#include "render/render_op.h"
#include "script/runtime/native_library.h"
#include "script/runtime/plugin_records.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_value.h"
#include "tests/app/headless_folder.h"
#include "tests/support/test_support.h"

namespace {

const char* const kShellMain = R"(class Main {
  properties:
    n : int = 0;
    ticks : int = 0;
    resets : int = 0;
  state "Initial" {
    n = n + 1;
  }
  function Tick(t) { ticks = ticks + 1; }
  function IsTwo() { return n == 2; }
  function _system_reset() { resets = resets + 1; }
  function Draw() { Render_DrawBox(0.0, 0.0, 2000.0, 2000.0, 0xFFFFFFFF); }
}
)";

const char* const kOtherService = R"(class Other {
  properties:
    m : int = 0;
  state "Initial" {
    m = m + 1;
  }
  function Tick(t) { m = m + 100; }
  function Always() { return 1; }
}
)";

int g_host_moves = 0, g_host_draws = 0;

// Records the source places the console hands to the text editor.
class GotoGame : public GameApp {
 public:
  void GotoFile(const std::string& file, int32_t line, int32_t) override {
    places.push_back(file + ":" + std::to_string(line));
  }
  std::vector<std::string> places;
};
Game* MakeGotoGame() { return new GotoGame(); }
void CountHostMove() { ++g_host_moves; }
void CountHostDraw() { ++g_host_draws; }

class ShellControlTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = kt::EnterHeadlessFolder(dir_);
    kt::WriteFileText(dir_.File("main.pi"), kShellMain);
    kt::WriteFileText(dir_.File("other.pi"), kOtherService);
    g_host_moves = g_host_draws = 0;
  }
  void TearDown() override {
    if (Engine_GetGame()) Engine_End();
    Engine_SetGameFactory(nullptr);
    log_.reset();
    kt::LeaveHeadlessFolder(saved_);
  }
  // A host-driven run; before() runs between the engine's initialisation and its start.
  GameApp* Start(std::vector<const char*> options, void (*before)() = nullptr) {
    VUDOduzoz_Init();
    if (before) before();
    std::vector<const char*> args = {"kolven", "-run", "main.pi", "-noSound", "-extUpdate", "-res", "160", "120"};
    args.insert(args.end(), options.begin(), options.end());
    log_ = std::make_unique<kt::LogCapture>();
    Engine_Start(nullptr, static_cast<int>(args.size()), args.data());
    return dynamic_cast<GameApp*>(Engine_GetGame());
  }
  static int Property(QEN_ScriptContext* c, const char* name) {
    QEN_ScriptObjectProperty* p = c ? c->FindProperty(QEN_String(name)) : nullptr;
    return p ? p->GetInt() : -1000;
  }
  // A second scripted service, top-level, made the way the main one is.
  static ScriptGameService* AddOther(GameApp* game) {
    QEN_ScriptObject* cls = game->CompileScript(QEN_String(), QEN_String("other.pi"), nullptr, nullptr);
    if (!cls) return nullptr;
    auto* s = new ScriptGameService(&game->ServiceTree(), nullptr);
    s->name = QEN_String("other");
    game->AddService(s);
    auto* c = new MainScriptContext();
    c->SetScript(game->GetScript());
    c->Init(cls, cls->FindState(QEN_String("Initial")), s);
    s->context = c;
    s->Init();
    game->StartService(s);
    return s;
  }
  size_t CountLines(const std::string& prefix) const {
    size_t n = 0;
    for (const std::string& l : log_->lines())
      if (l.rfind(prefix, 0) == 0) ++n;
    return n;
  }
  static void Char(uint32_t code) { Engine_WindowProc(WM_CHAR, code, 0); }
  static void Text(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, text, sizeof e.text.text - 1);
    SDL_PushEvent(&e);
  }
  static void Key(SDL_Scancode code, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = code;
    SDL_PushEvent(&e);
  }
  static std::string InputText(GameApp* game) {
    QEN_String text;
    if (game->Console().input) game->Console().input->GetText(text, 0, -1);
    return text.CStr();
  }
  std::vector<uint32_t> Pixels(Render* r) {
    std::vector<uint32_t> argb;
    EXPECT_EQ(r->Device()->ReadBack(r->Platform().backBuffer.get(), &argb), gfx::Result::Ok);
    return argb;
  }
  kt::TempDir dir_;
  std::string saved_;
  std::unique_ptr<kt::LogCapture> log_;
};

const RenderOp* LastOp(Render* r, uint32_t from) {
  const RenderOpBuffer& b = r->OpBuffer(RENDER_BUFFER_2D);
  const RenderOp* last = nullptr;
  for (uint32_t at = from; at < b.used;) {
    last = reinterpret_cast<const RenderOp*>(b.data + at);
    if (last->size == 0) break;
    at += last->size;
  }
  return last;
}

}  // namespace

// Characters typed as text (SDL) and control characters from the window
// procedure reach the input line one per update; Enter runs the command.
TEST_F(ShellControlTest, ConsoleLineTakesTypedCharactersAndRunsTheCommandOnEnter) {
  GameApp* game = Start({"-debug"});
  ASSERT_NE(game, nullptr);
  game->OpenConsole();
  ASSERT_TRUE(game->console_open);
  ASSERT_NE(game->Console().input, nullptr);
  Text("h");
  Text("x");
  Text("e");
  Text("l");
  Text("p");
  // One frame polls them in, then each update takes one.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Engine_Frame(), 0);
  EXPECT_EQ(InputText(game), "hxelp");
  // Left, Left, Left, Backspace removes the "x"; End goes back to the end.
  for (uint32_t code : {14u, 14u, 14u, 8u, 6u}) {
    Char(code);
    EXPECT_EQ(Engine_Frame(), 0);
  }
  EXPECT_EQ(InputText(game), "help");
  EXPECT_EQ(game->Console().input->cursorPos, 4);
  Char(13);
  EXPECT_EQ(Engine_Frame(), 0);
  EXPECT_TRUE(log_->Contains("bpadd bpdel break cls ctx do exit props print reset report run services timers ver"));
  EXPECT_EQ(InputText(game), "");
  EXPECT_EQ(game->Console().history[0], "help");
  EXPECT_EQ(game->Console().history_index, 1);
  // Up shows the stored command with the cursor at its end.
  Char(16);
  EXPECT_EQ(Engine_Frame(), 0);
  EXPECT_EQ(InputText(game), "help");
  EXPECT_EQ(game->Console().history_index, 0);
  EXPECT_EQ(game->Console().input->cursorPos, 4);
  // "exit" typed and entered closes the console and empties the history.
  Char(1);  // a control code without an action
  for (const char* c : {"\x08", "\x08", "\x08", "\x08"}) Char(static_cast<uint8_t>(c[0]));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Engine_Frame(), 0);
  EXPECT_EQ(InputText(game), "");
  Text("e");
  Text("x");
  Text("i");
  Text("t");
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Engine_Frame(), 0);
  Char(13);
  EXPECT_EQ(Engine_Frame(), 0);
  EXPECT_FALSE(game->console_open);
  EXPECT_EQ(game->Console().input, nullptr);
  EXPECT_EQ(game->Console().history[0], "");
}

TEST_F(ShellControlTest, HistoryIsARingOfEightCommands) {
  GameApp* game = Start({"-debug"});
  ASSERT_NE(game, nullptr);
  game->OpenConsole();
  for (int i = 0; i < 9; ++i) {
    Char(static_cast<uint32_t>('a' + i));
    Char(13);
    EXPECT_EQ(Engine_Frame(), 0);
    EXPECT_EQ(Engine_Frame(), 0);
  }
  // The ninth command went to slot 0 again.
  EXPECT_EQ(game->Console().history[0], "i");
  EXPECT_EQ(game->Console().history[7], "h");
  EXPECT_EQ(game->Console().history_index, 1);
  // Down stops at the last slot.
  for (int i = 0; i < 9; ++i) {
    Char(17);
    EXPECT_EQ(Engine_Frame(), 0);
  }
  EXPECT_EQ(game->Console().history_index, 7);
  EXPECT_EQ(InputText(game), "h");
}

// With the left Ctrl and Shift held, Up, Down, Home and End and the wheel scroll.
TEST_F(ShellControlTest, CtrlShiftAndTheWheelScrollTheLines) {
  GameApp* game = Start({"-debug"});
  ASSERT_NE(game, nullptr);
  game->OpenConsole();
  game->ConsoleCommands().Run("cls");
  for (int i = 0; i < 5; ++i) game->AddConsoleLine("line");
  Key(SDL_SCANCODE_LCTRL, true);
  Key(SDL_SCANCODE_LSHIFT, true);
  EXPECT_EQ(Engine_Frame(), 0);
  struct Step {
    uint32_t code;
    int scroll;
  };
  const Step steps[] = {{16, 1}, {16, 2}, {17, 1}, {5, 4}, {16, 4}, {6, 0}, {17, 0}};
  for (const Step& s : steps) {
    Char(s.code);
    EXPECT_EQ(Engine_Frame(), 0);
    EXPECT_EQ(game->Console().scroll, s.scroll) << s.code;
  }
  EXPECT_EQ(InputText(game), "");  // no history was shown
  Key(SDL_SCANCODE_LCTRL, false);
  Key(SDL_SCANCODE_LSHIFT, false);
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.y = 1;
  SDL_PushEvent(&wheel);
  EXPECT_EQ(Engine_Frame(), 0);  // polled
  EXPECT_EQ(Engine_Frame(), 0);
  EXPECT_EQ(game->Console().scroll, 1);
}

// Ctrl+Shift+Backspace opens the selected line's source place: the line at
// the scroll position, carrying the error location logged before it.
TEST_F(ShellControlTest, CtrlShiftBackspaceOpensTheSelectedLinesPlace) {
  Engine_SetGameFactory(MakeGotoGame);
  auto* game = dynamic_cast<GotoGame*>(Start({"-debug"}));
  ASSERT_NE(game, nullptr);
  game->OpenConsole();
  game->ConsoleCommands().Run("cls");
  game->SetLastError("scripts/a.pi", 12);
  game->AddConsoleLine("older");
  game->AddConsoleLine("newest");
  Key(SDL_SCANCODE_LCTRL, true);
  Key(SDL_SCANCODE_LSHIFT, true);
  EXPECT_EQ(Engine_Frame(), 0);
  Char(8);
  EXPECT_EQ(Engine_Frame(), 0);  // the newest line has no place
  Char(16);
  Char(8);
  EXPECT_EQ(Engine_Frame(), 0);
  EXPECT_EQ(Engine_Frame(), 0);
  const std::vector<std::string> expected = {":0", "scripts/a.pi:12"};
  EXPECT_EQ(game->places, expected);
  Key(SDL_SCANCODE_LCTRL, false);
  Key(SDL_SCANCODE_LSHIFT, false);
}

// The console's boxes darken the screen; the selected line gets its red box.
TEST_F(ShellControlTest, ConsoleDrawsItsBoxesOverTheGame) {
  GameApp* game = Start({"-debug", "-inResx", "160", "-inResy", "120"});
  ASSERT_NE(game, nullptr);
  Render* r = game->GetRender();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(Engine_Frame(), 0);
  const int W = r->Screen().width, H = r->Screen().height;
  std::vector<uint32_t> before = Pixels(r);
  ASSERT_EQ(before.size(), static_cast<size_t>(W * H));
  EXPECT_EQ(before[static_cast<size_t>((H - 5) * W + W - 2)] & 0xffffffu, 0xffffffu);

  game->OpenConsole();
  game->AddConsoleLine("x");
  EXPECT_EQ(Engine_Frame(), 0);
  std::vector<uint32_t> after = Pixels(r);
  auto rgb = [&](int x, int y) { return after[static_cast<size_t>(y * W + x)] & 0xffffffu; };
  // The input line: 0xC8 of 0x0A over white.
  const uint32_t input = rgb(W - 2, H - 5);
  EXPECT_LT(input & 0xff, 0x50u);
  EXPECT_EQ((input >> 16) & 0xff, input & 0xff);
  // Just above it, the newest line's red box.
  const uint32_t selected = rgb(W - 2, H - 22);
  EXPECT_GT((selected >> 16) & 0xff, 0x80u);
  EXPECT_LT(selected & 0xff, 0x40u);
  // Higher up, only the dark box.
  const uint32_t above = rgb(W - 2, 10);
  EXPECT_LT((above >> 16) & 0xff, 0x50u);
}

TEST_F(ShellControlTest, ExternalServiceCallsTheHostFunctions) {
  GameApp* game = Start({}, [] {
    Engine_SetMoveCallback(CountHostMove);
    Engine_SetDrawCallback(CountHostDraw);
  });
  ASSERT_NE(game, nullptr);
  ASSERT_NE(game->GetExternalService(), nullptr);
  EXPECT_EQ(game->external_service, game->GetExternalService());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Engine_Frame(), 0);
  EXPECT_EQ(g_host_moves, 3);
  EXPECT_EQ(g_host_draws, 3);
}

TEST_F(ShellControlTest, ExternalServiceWithOnlyADrawFunctionMovesNothing) {
  GameApp* game = Start({}, [] { Engine_SetDrawCallback(CountHostDraw); });
  ASSERT_NE(game, nullptr);
  ASSERT_NE(game->GetExternalService(), nullptr);
  EXPECT_EQ(Engine_Frame(), 0);
  EXPECT_EQ(g_host_moves, 0);
  EXPECT_EQ(g_host_draws, 1);
}

TEST_F(ShellControlTest, NoHostFunctionsNoExternalService) {
  GameApp* game = Start({});
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->GetExternalService(), nullptr);
  EXPECT_EQ(game->external_service, nullptr);
}

// Pausing a service stops its running timers (not another's); resuming starts them again.
TEST_F(ShellControlTest, PausedServiceStopsItsTimersUntilResumed) {
  GameApp* game = Start({});
  ASSERT_NE(game, nullptr);
  ScriptGameService* other = AddOther(game);
  ASSERT_NE(other, nullptr);
  GameService* main = game->MainService();
  GameTimer* mine = game->Timers().NewScript(QEN_String("mine"), QEN_String("Tick"), 1.0, false, game->MainContext());
  GameTimer* idle = game->Timers().NewScript(QEN_String("idle"), QEN_String("Tick"), 1.0, false, game->MainContext());
  GameTimer* theirs = game->Timers().NewScript(QEN_String("theirs"), QEN_String("Tick"), 1.0, false, other->context);
  ASSERT_TRUE(mine && idle && theirs);
  game->Timers().Start(mine);
  game->Timers().Start(theirs);
  game->PauseService(main, 0.0f);
  EXPECT_TRUE(mine->stopped);
  EXPECT_TRUE(idle->stopped);
  EXPECT_FALSE(theirs->stopped);
  ASSERT_EQ(main->StoppedTimers().size(), 1u);  // only the one that ran
  game->ResumeService(main);
  EXPECT_FALSE(mine->stopped);
  EXPECT_TRUE(idle->stopped);
  EXPECT_TRUE(main->StoppedTimers().empty());
  const int ticks = Property(game->MainContext(), "ticks");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Engine_Frame(), 0);
  EXPECT_GT(Property(game->MainContext(), "ticks"), ticks);
}

// A destroyed service takes its timers, watches and trace with it: nothing
// left behind reads its context again.
TEST_F(ShellControlTest, DestroyedServiceLeavesNothingThatReadsItsContext) {
  GameApp* game = Start({"-debug"});
  ASSERT_NE(game, nullptr);
  ScriptGameService* other = AddOther(game);
  ASSERT_NE(other, nullptr);
  GameTimer* t = game->Timers().NewScript(QEN_String("theirs"), QEN_String("Tick"), 1.0, false, other->context);
  ASSERT_NE(t, nullptr);
  game->Timers().Start(t);
  ASSERT_NE(game->Watches().Add(other->context, QEN_String("Always"), QEN_String("watching"), false), nullptr);
  game->Watches().SetTrace(other->context, -1);
  game->PauseService(other, 0.0f);
  EXPECT_EQ(other->StoppedTimers().size(), 1u);
  game->DestroyService(other);
  EXPECT_EQ(game->Timers().Find(QEN_String("theirs")), nullptr);
  EXPECT_EQ(game->Watches().Count(), 0u);
  EXPECT_EQ(game->FindService(QEN_String("other")), nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Engine_Frame(), 0);
  EXPECT_EQ(Property(game->MainContext(), "n"), 3);
}

TEST_F(ShellControlTest, WatchesLogTheirTextWhileTheConditionHolds) {
  GameApp* game = Start({"-debug"});
  ASSERT_NE(game, nullptr);
  QEN_ScriptContext* c = game->MainContext();
  EXPECT_EQ(game->Watches().Add(c, QEN_String("NoSuchFunction"), QEN_String("never"), false), nullptr);
  EXPECT_EQ(game->Watches().Count(), 0u);
  WatchRecord* every = game->Watches().Add(c, QEN_String("IsTwo"), QEN_String("n is two"), false);
  ASSERT_NE(game->Watches().Add(c, QEN_String("IsTwo"), QEN_String("once two"), true), nullptr);
  ASSERT_NE(every, nullptr);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Engine_Frame(), 0);
  // n is 2 from the end of the second update until the third one's sentence.
  EXPECT_GE(CountLines("n is two"), 1u);
  EXPECT_EQ(CountLines("once two"), 1u);
  EXPECT_EQ(game->Watches().Count(), 1u);
  // Each text is followed by the place of the sentence.
  const std::vector<std::string>& lines = log_->lines();
  for (size_t i = 0; i + 1 < lines.size(); ++i)
    if (lines[i] == "once two") {
      EXPECT_EQ(lines[i + 1].rfind("\tmain.pi(", 0), 0u) << lines[i + 1];
    }
  EXPECT_TRUE(game->Watches().Remove(every));
  EXPECT_FALSE(game->Watches().Remove(every));
  EXPECT_EQ(game->Watches().Count(), 0u);
}

TEST_F(ShellControlTest, TraceCounterTracesThatManySentences) {
  GameApp* game = Start({"-debug"});
  ASSERT_NE(game, nullptr);
  QEN_ScriptContext* c = game->MainContext();
  struct Case {
    int32_t counter;
    size_t lines;  // over three updates
  };
  // Two sentences an update: the state's and Draw's.
  for (const Case& k : {Case{2, 2}, Case{0, 0}, Case{-1, 6}, Case{5, 5}}) {
    game->Watches().SetTrace(c, k.counter);
    log_->Clear();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Engine_Frame(), 0);
    EXPECT_EQ(CountLines("main.pi("), k.lines) << k.counter;
  }
  EXPECT_EQ(c->GetTraceCounter(), 0);
  // Trace-all with a zero counter traces every sentence.
  game->Watches().SetTraceAll(-1);
  game->Watches().SetTrace(c, 0);
  game->trace = true;
  log_->Clear();
  EXPECT_EQ(Engine_Frame(), 0);
  EXPECT_EQ(CountLines("main.pi("), 2u);
  game->trace = false;
  // A positive counter traces only while the traced list holds its context
  // (or is empty): another context listed keeps this one quiet.
  ScriptGameService* other = AddOther(game);
  ASSERT_NE(other, nullptr);
  game->Watches().SetTrace(other->context, -1);
  c->SetTraceCounter(4);
  log_->Clear();
  EXPECT_EQ(Engine_Frame(), 0);
  EXPECT_EQ(CountLines("main.pi("), 0u);
  EXPECT_EQ(c->GetTraceCounter(), 2);
  EXPECT_EQ(CountLines("other.pi("), 1u);
}

// The copy-data event gets three fields: the sender, the word and a buffer
// holding a copy of the bytes ("|" in them adds no field).
TEST_F(ShellControlTest, CopyDataFiresWithSenderWordAndBuffer) {
  GameApp* game = Start({});
  ASSERT_NE(game, nullptr);
  struct Seen {
    int count = 0;
    uint32_t fields = 0, sender = 0;
    int32_t word = 0;
    std::string bytes;
  } seen;
  game->Events().AddNativeEvent(
      SYSTEM_EVENT_COPYDATA,
      [](QEN_ScriptList* a, void* user) {
        auto* s = static_cast<Seen*>(user);
        ++s->count;
        s->fields = a->GetCount();
        if (s->fields < 3) return;
        s->sender = a->GetPointer(0);
        s->word = a->GetInt(1);
        auto* b = static_cast<Buffer*>(HandleLookup(a->GetPointer(2), Buffer::kTypeMask));
        if (b) s->bytes.assign(reinterpret_cast<const char*>(b->GetData()), b->GetSize());
      },
      &seen);
  const char data[] = {'a', '|', 'b', 0, 'c'};
  game->OnCopyData(0x1234, 77, sizeof data, data);
  EXPECT_EQ(seen.count, 1);
  EXPECT_EQ(seen.fields, 3u);
  EXPECT_EQ(seen.sender, 0x1234u);
  EXPECT_EQ(seen.word, 77);
  EXPECT_EQ(seen.bytes, std::string(data, sizeof data));
}

TEST_F(ShellControlTest, PluginConstantsRegisterByTheirType) {
  GameApp* game = Start({});
  ASSERT_NE(game, nullptr);
  NativeLibrary* library = game->GetScript()->GetLibrary(0);
  ASSERT_NE(library, nullptr);
  char text[] = "hello";
  struct Case {
    const char* name;
    int32_t type;
    bool registered;
  };
  const Case cases[] = {{"PC_INT", 6, true}, {"PC_FLOAT", 11, true}, {"PC_TEXT", 13, true}, {"PC_UINT", 7, false}};
  for (const Case& k : cases) {
    ScriptExternValue v{};
    if (k.type == 6 || k.type == 7) v.value.i32 = 42;
    if (k.type == 11) v.value.f32 = 2.5f;
    if (k.type == 13) v.data = text;
    game->Plugins().RegisterConstant(QEN_String(k.name), k.type, v);
    QEN_ScriptObjectProperty* p = library->FindConstant(QEN_String(k.name));
    EXPECT_EQ(p != nullptr, k.registered) << k.name;
    if (!p) continue;
    QEN_String s;
    p->GetString(s);
    if (k.type == 6) {
      EXPECT_EQ(p->GetInt(), 42);
    } else if (k.type == 11) {
      EXPECT_FLOAT_EQ(p->GetFloat(), 2.5f);
    } else {
      EXPECT_STREQ(s.CStr(), "hello");
    }
  }
}

TEST_F(ShellControlTest, ClassAliasesComeFromTwoWordLines) {
  GameApp* game = Start({});
  ASSERT_NE(game, nullptr);
  kt::WriteFileText(dir_.File("aliases.txt"), "Foo,Sprite\n  Bar ,  Texture  \n\nlonely\na,b,c\n, Empty\nLast,One");
  log_->Clear();
  game->LoadClassAliases(QEN_String("aliases.txt"));
  NativeLibrary* library = game->GetScript()->GetLibrary(0);
  EXPECT_NE(library->FindClass(QEN_String("Foo")), nullptr);
  EXPECT_NE(library->FindClass(QEN_String("Bar")), nullptr);
  EXPECT_NE(library->FindClass(QEN_String("Last")), nullptr);
  EXPECT_EQ(library->FindClass(QEN_String("lonely")), nullptr);
  EXPECT_EQ(library->FindClass(QEN_String("a")), nullptr);
  const std::vector<std::string> expected = {"CLASS_ALIAS [Foo] - [Sprite]", "CLASS_ALIAS [Bar] - [Texture]",
                                             "CLASS_ALIAS [Last] - [One]"};
  EXPECT_EQ(log_->lines(), expected);
  // A missing file changes nothing.
  log_->Clear();
  game->LoadClassAliases(QEN_String("missing.txt"));
  EXPECT_TRUE(log_->lines().empty());
}

// Textured quads carry the 2-D depth and the game's two draw-tex settings.
TEST_F(ShellControlTest, TexturedQuadsTakeTheDrawTexSettings) {
  GameApp* game = Start({});
  ASSERT_NE(game, nullptr);
  Render* r = game->GetRender();
  ASSERT_NE(r, nullptr);
  QEN_Texture* t = r->NewTexture(QEN_String("q"), 4, 4, 14, 0, nullptr, gfx::kFmtA8R8G8B8, 0, 0, nullptr, 0);
  ASSERT_NE(t, nullptr);
  QEN_ScriptValue v;
  v.SetInt(0x10);
  game->Drawing().SetRenderProperty(1, v);  // RP_DRAWTEXEFF
  v.SetInt(1);
  game->Drawing().SetRenderProperty(0, v);  // RP_DRAWTEXAA
  r->Options().depth2D = 0.25f;
  r->Options().rhw2D = 0.5f;

  uint32_t from = r->OpBuffer(RENDER_BUFFER_2D).used;
  game->Drawing().DrawTex(t, 1, 2, 3, 4, 0.5f, 0xff112233u, 7, 8, 0x4);
  auto* op = reinterpret_cast<const RenderOpTexQuad2D*>(LastOp(r, from));
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->type, 13u);
  EXPECT_EQ(op->textures[0], t);
  EXPECT_EQ(op->flags, 0x15u);
  EXPECT_FLOAT_EQ(op->z, 0.25f);
  EXPECT_FLOAT_EQ(op->rhw, 0.5f);
  EXPECT_FLOAT_EQ(op->u, 0.0f);
  EXPECT_FLOAT_EQ(op->du, 1.0f);
  EXPECT_FLOAT_EQ(op->dv, 1.0f);
  EXPECT_FLOAT_EQ(op->angle, 0.5f);
  EXPECT_FLOAT_EQ(op->pivotX, 7.0f);

  from = r->OpBuffer(RENDER_BUFFER_2D).used;
  game->Drawing().DrawTexUV(t, 1, 2, 3, 4, 0.0f, 0xffffffffu, 0.25f, 0.5f, 0.125f, 0.0625f, 0, 0, 0);
  op = reinterpret_cast<const RenderOpTexQuad2D*>(LastOp(r, from));
  ASSERT_NE(op, nullptr);
  EXPECT_FLOAT_EQ(op->u, 0.25f);
  EXPECT_FLOAT_EQ(op->dv, 0.0625f);
  EXPECT_EQ(op->flags, 0x11u);

  from = r->OpBuffer(RENDER_BUFFER_2D).used;
  game->Drawing().DrawMultiTex(nullptr, t, nullptr, 1, 2, 3, 4, 0.0f, 0xffffffffu, 0, 0, 0);
  op = reinterpret_cast<const RenderOpTexQuad2D*>(LastOp(r, from));
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->type, 8u);
  EXPECT_EQ(op->textures[1], t);
  EXPECT_EQ(op->flags, 0x11u);
  EXPECT_FLOAT_EQ(op->z, 0.25f);

  // Polygons take neither the settings nor the 2-D depth.
  from = r->OpBuffer(RENDER_BUFFER_2D).used;
  const float corners[8] = {0, 0, 10, 0, 0, 10, 10, 10};
  const uint32_t colours[4] = {1, 2, 3, 4};
  game->Drawing().DrawPoly(t, corners, colours, 0, 0, 1, 1, 0x2, 0.0f);
  auto* poly = reinterpret_cast<const RenderOpFreeQuad2D*>(LastOp(r, from));
  ASSERT_NE(poly, nullptr);
  EXPECT_EQ(poly->type, 9u);
  EXPECT_EQ(poly->flags, 0x2u);
  EXPECT_FLOAT_EQ(poly->corners[3][0], 10.0f);
  EXPECT_FLOAT_EQ(poly->corners[3][2], 0.0f);
  EXPECT_EQ(poly->colors[2], 3u);
  r->FlushOperations(true, true, true, false);
}

// A filled polygon reaches the back buffer with one colour per corner.
TEST_F(ShellControlTest, PolygonDrawsItsCornerColours) {
  GameApp* game = Start({"-inResx", "160", "-inResy", "120"});
  ASSERT_NE(game, nullptr);
  Render* r = game->GetRender();
  ASSERT_NE(r, nullptr);
  r->Platform_SetViewport(0, 0, r->Screen().width, r->Screen().height);
  ASSERT_TRUE(r->ClearViewport());
  // Bottom left, top left, bottom right, top right.
  const float corners[8] = {0, 40, 0, 0, 40, 40, 40, 0};
  const uint32_t red = 0xffff0000u;
  const uint32_t colours[4] = {red, red, red, red};
  game->Drawing().DrawPoly(nullptr, corners, colours, 0, 0, 1, 1, 0, 0.0f);
  r->FlushOperations(true, true, true, false);
  std::vector<uint32_t> argb = Pixels(r);
  EXPECT_EQ(argb[static_cast<size_t>(8 * r->Screen().width + 8)] & 0xffffffu, 0xff0000u);
  EXPECT_NE(argb[static_cast<size_t>(100 * r->Screen().width + 100)] & 0xffffffu, 0xff0000u);
}

// Cursor mode 1 queues the cursor texture at the mouse, in render pixels.
TEST_F(ShellControlTest, SoftwareCursorIsDrawnAtTheMouse) {
  GameApp* game = Start({});
  ASSERT_NE(game, nullptr);
  Render* r = game->GetRender();
  Input* in = game->GetInput();
  ASSERT_TRUE(r && in);
  QEN_Texture* t = r->NewTexture(QEN_String("c"), 4, 4, 14, 0, nullptr, gfx::kFmtA8R8G8B8, 0, 0, nullptr, 0);
  ASSERT_NE(t, nullptr);
  GameConfig& c = game->Config();
  c.cursor_image = t;
  c.cursor_image_width = 8;
  c.cursor_image_height = 6;
  c.cursor_visible = 1;
  c.cursor_offset_x = 4;
  r->Set2DOffset(20, 0);
  r->Set2DScaleX(2.0f);
  in->mouse_x = 100;
  in->mouse_y = 30;
  struct Case {
    int mode;
    bool drawn;
  };
  for (const Case& k : {Case{0, false}, Case{2, false}, Case{1, true}}) {
    c.cursor_mode = k.mode;
    uint32_t from = r->OpBuffer(RENDER_BUFFER_2D).used;
    game->Cursor().Draw();
    auto* op = reinterpret_cast<const RenderOpTexQuad2D*>(LastOp(r, from));
    EXPECT_EQ(op != nullptr, k.drawn) << k.mode;
    if (!op) continue;
    EXPECT_EQ(op->type, 13u);
    EXPECT_FLOAT_EQ(op->x, 52.0f);  // (100 + 4) / 2: the renderer adds the picture offset
    EXPECT_FLOAT_EQ(op->width, 8.0f);
    EXPECT_EQ(op->color, 0xffffffffu);
  }
  // A draw nested in the services' draw draws the cursor, not the services.
  game->in_draw = true;
  uint32_t from = r->OpBuffer(RENDER_BUFFER_2D).used;
  game->Draw();
  const RenderOp* only = LastOp(r, from);
  ASSERT_NE(only, nullptr);
  EXPECT_EQ(only->type, 13u);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(only), r->OpBuffer(RENDER_BUFFER_2D).data + from);
  EXPECT_TRUE(game->in_draw);
  game->in_draw = false;
  c.cursor_visible = 0;
  from = r->OpBuffer(RENDER_BUFFER_2D).used;
  game->Cursor().Draw();
  EXPECT_EQ(LastOp(r, from), nullptr);
  c.cursor_image = nullptr;
  r->FlushOperations(true, true, true, false);
}

// The notice prints at the bottom left, white over a black shadow, and counts down.
TEST_F(ShellControlTest, NoticePrintsAtTheBottomAndCountsDown) {
  GameApp* game = Start({"-inResx", "160", "-inResy", "120"});
  ASSERT_NE(game, nullptr);
  Render* r = game->GetRender();
  ASSERT_NE(r, nullptr);
  // The default font is made at start, at the screen scale of the renderer's
  // first virtual size; made again now, it is sized for this 160 x 120 one.
  ASSERT_TRUE(game->Objects().ReleaseFont(game->Objects().DefaultFont()));
  game->LoadDefaultFont();
  auto dark_in_band = [&] {
    std::vector<uint32_t> argb = Pixels(r);
    int dark = 0;
    for (int y = r->Screen().height - 25; y < r->Screen().height - 3; ++y)
      for (int x = 4; x < 60; ++x)
        if ((argb[static_cast<size_t>(y * r->Screen().width + x)] & 0xffffffu) == 0) ++dark;
    return dark;
  };
  EXPECT_EQ(Engine_Frame(), 0);
  EXPECT_EQ(dark_in_band(), 0);  // the script's white box everywhere
  game->Hotkeys().ShowNotice(QEN_String("Profile Start"));
  EXPECT_FLOAT_EQ(game->Hotkeys().notice_timer, 100.0f);
  EXPECT_EQ(Engine_Frame(), 0);
  ASSERT_NE(game->Objects().DefaultFont(), nullptr);
  EXPECT_GT(dark_in_band(), 0);
  EXPECT_FLOAT_EQ(game->Hotkeys().notice_timer, 100.0f - game->Config().ftime);
  game->Hotkeys().notice_timer = 0.0f;
  EXPECT_EQ(Engine_Frame(), 0);
  EXPECT_EQ(dark_in_band(), 0);
}

// The render reset event fires once, after the services' "_system_reset".
TEST_F(ShellControlTest, DeviceResetFiresTheRenderEventAfterTheScripts) {
  GameApp* game = Start({});
  ASSERT_NE(game, nullptr);
  struct Seen {
    int count = 0, resets_then = -1;
    GameApp* game = nullptr;
  } seen;
  seen.game = game;
  EventCallback record = [](QEN_ScriptList*, void* user) {
    auto* s = static_cast<Seen*>(user);
    ++s->count;
    s->resets_then = Property(s->game->MainContext(), "resets");
  };
  game->RenderEvents().AddNativeEvent(RENDER_EVENT_RESET, record, &seen);
  game->OnDeviceReset();
  EXPECT_EQ(seen.count, 1);
  EXPECT_EQ(seen.resets_then, 1);
  game->RenderEvents().RemoveNativeEvent(RENDER_EVENT_RESET, record);
}

// The message box over the game: its frame, client area, buttons with their
// outlines and the red close box, centred on the screen; the game shows again
// once a button closes it.
TEST_F(ShellControlTest, MessageBoxDrawsOverTheGameUntilClosed) {
  GameApp* game = Start({"-res", "640", "480", "-inResx", "640", "-inResy", "480"});
  ASSERT_NE(game, nullptr);
  Render* r = game->GetRender();
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->Screen().width, 640);
  EXPECT_EQ(Engine_Frame(), 0);
  ASSERT_EQ(game->MessageBoxes().Open(QEN_String("Title"), QEN_String("Text"), MB_YESNO, nullptr, QEN_String(), {}), 1);
  ASSERT_EQ(game->MessageBoxes().Boxes().size(), 1u);
  const MessageBoxDialog& box = *game->MessageBoxes().Boxes().back();
  EXPECT_EQ(box.Left(), (640 - box.OuterWidth()) / 2);
  EXPECT_EQ(Engine_Frame(), 0);
  std::vector<uint32_t> argb = Pixels(r);
  auto rgb = [&](int32_t x, int32_t y) { return argb[static_cast<size_t>(y * r->Screen().width + x)] & 0xffffffu; };
  EXPECT_EQ(rgb(box.Left() - 2, box.Top() + 40), 0xffffffu) << "the game's white beside the box";
  EXPECT_EQ(rgb(box.Left() + 1, box.Top() + 40), 0x2b4f7cu) << "the frame";
  EXPECT_EQ(rgb(box.ClientLeft() + 2, box.ClientTop() + MessageBoxDialog::kClientHeight - 3), 0xf0f0f0u);
  const MessageBoxDialog::Button& yes = box.Buttons()[0];
  const int32_t bx = box.ClientLeft() + yes.x, by = box.ClientTop() + yes.y;
  EXPECT_EQ(rgb(bx, by + MessageBoxDialog::kButtonHeight / 2), 0x0078d7u) << "the button's outline";
  EXPECT_EQ(rgb(bx + 3, by + 3), 0xe1e1e1u) << "the button's face";
  int32_t cx, cy, size;
  box.CloseBox(&cx, &cy, &size);
  EXPECT_EQ(rgb(cx + 1, cy + size / 2), 0xc42b1cu) << "the close box";
  EXPECT_EQ(rgb(cx + size / 2, cy + size / 2), 0xffffffu) << "its cross";
  // Black print on the client area's grey: the text, and each button's label.
  auto dark_in = [&](int32_t x0, int32_t y0, int32_t w, int32_t h) {
    int dark = 0;
    for (int32_t y = y0; y < y0 + h; ++y)
      for (int32_t x = x0; x < x0 + w; ++x) dark += (rgb(x, y) & 0xff) < 0x40 ? 1 : 0;
    return dark;
  };
  EXPECT_GT(dark_in(box.ClientLeft() + MessageBoxDialog::kTextX, box.ClientTop() + MessageBoxDialog::kTextY,
                    MessageBoxDialog::kTextWidth, MessageBoxDialog::kTextHeight),
            0);
  for (const MessageBoxDialog::Button& b : box.Buttons())
    EXPECT_GT(dark_in(box.ClientLeft() + b.x + 2, box.ClientTop() + b.y + 2, MessageBoxDialog::kButtonWidth - 4,
                      MessageBoxDialog::kButtonHeight - 4),
              0);

  const int32_t frame_x = box.Left() + 1, frame_y = box.Top() + 40;
  Engine_WindowProc(WM_LBUTTONUP, 0, SizeParam(bx + 5, by + 5));
  EXPECT_TRUE(game->MessageBoxes().Boxes().empty());
  EXPECT_EQ(Engine_Frame(), 0);
  argb = Pixels(r);
  EXPECT_EQ(rgb(frame_x, frame_y), 0xffffffu) << "closed: the game again";
}
