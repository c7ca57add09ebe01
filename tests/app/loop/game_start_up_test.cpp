// The engine's life cycle and the run routine in process, with a test game
// that records what the later parts of the shell would be asked to do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/engine.h"
#include "app/core/game.h"
#include "app/config/system_params.h"
#include "platform/fs.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script_object_property.h"
#include "tests/support/test_support.h"

namespace {

int g_all_finals = 0;

class TestGame : public Game {
 public:
  bool Init() override {
    ++inits;
    reset_ = false;
    if (!host_frames) Exit();  // nothing to run: the loop ends after the start
    return init_result;
  }
  void Final() override {
    ++finals;
    ++g_all_finals;
    if (finals < resets_wanted + 1) reset_ = true;
  }
  int32_t OnChar(int32_t character, int32_t data) override {
    events.push_back("char " + std::to_string(character));
    return Game::OnChar(character, data);
  }
  int inits = 0, finals = 0, resets_wanted = 0;
  bool init_result = true;
  std::vector<std::string> events;
};

TestGame* g_made = nullptr;
Game* MakeTestGame() { return g_made = new TestGame(); }
std::vector<std::string>* g_events = nullptr;

void HostKey(int32_t key, int32_t, int32_t pressed) {
  g_events->push_back("key " + std::to_string(key) + (pressed ? " down" : " up"));
}

class EngineTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = plat::CurrentDir();
    plat::ChangeDir(dir_.path());
    Engine_SetGameFactory(MakeTestGame);
    VUDOduzoz_Init();
    game_ = g_made;
  }
  void TearDown() override {
    Engine_End();
    Engine_SetGameFactory(nullptr);
    plat::ChangeDir(saved_);
  }
  int Start(std::vector<const char*> args) {
    args.insert(args.begin(), "kolven");
    return Engine_Start(nullptr, static_cast<int>(args.size()), args.data());
  }
  kt::TempDir dir_;
  std::string saved_;
  TestGame* game_ = nullptr;
};

}  // namespace

TEST_F(EngineTest, SecondStartIsRefused) {
  game_->host_frames = false;
  kt::LogCapture log;
  ASSERT_EQ(Start({"-extUpdate"}), 1);  // the host drives frames: still started
  EXPECT_EQ(Start({}), 0);
  EXPECT_TRUE(log.Contains("Engine_Start :: VUDOduzoz_Init not called!"));
  EXPECT_EQ(game_->inits, 1);
}

TEST_F(EngineTest, StopTwiceRunsFinalOnce) {
  ASSERT_EQ(Start({"-extUpdate"}), 1);
  EXPECT_EQ(game_->finals, 0);
  Engine_Stop();
  Engine_Stop();
  EXPECT_EQ(game_->finals, 1);
  EXPECT_EQ(Engine_Frame(), 0);  // not started: nothing runs
}

TEST_F(EngineTest, EndWithoutStartRunsNoFinal) {
  g_all_finals = 0;
  Engine_End();
  EXPECT_EQ(g_all_finals, 0);
  EXPECT_EQ(Engine_GetGame(), nullptr);
  VUDOduzoz_Init();  // TearDown ends again
}

TEST_F(EngineTest, LeftArrowReachesCharThenHostKey) {
  g_events = &game_->events;
  Engine_SetKeyCallback(HostKey);
  game_->OnKey(37, 0, true);
  game_->OnKey(37, 0, false);
  game_->OnKey(65, 0, true);  // no control character for A
  EXPECT_EQ(game_->events, (std::vector<std::string>{"char 14", "key 37 down", "key 37 up", "key 65 down"}));
}

TEST_F(EngineTest, ResetStartsAPassWithoutReadingOptionsAgain) {
  game_->resets_wanted = 1;
  kt::LogCapture log;
  ASSERT_EQ(Start({"-res", "800", "600", "-ipkg", "nothing.pkg"}), 1);
  EXPECT_EQ(game_->inits, 2);
  EXPECT_EQ(game_->finals, 2);
  EXPECT_TRUE(log.Contains("RESETING..."));
  int imported = 0;
  for (const std::string& line : log.lines()) imported += line.find("PACKAGE_IMPORTED nothing.pkg") != std::string::npos;
  EXPECT_EQ(imported, 1);
  EXPECT_EQ(game_->Config().width, 800);
}

TEST_F(EngineTest, FailedInitLogsAndReturnsZero) {
  game_->init_result = false;
  kt::LogCapture log;
  EXPECT_EQ(Start({}), 0);
  EXPECT_TRUE(log.Contains("Engine can't be initialized!"));
}

TEST(NextArgument, SplitsLikeTheCommandLine) {
  struct Case {
    const char* text;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      {"a\"b c\"d", {"ab cd"}},
      {"  -res  800\t600\r\n", {"-res", "800", "600"}},
      {"\"unclosed quote", {"unclosed quote"}},
      {"\"\" x", {"x"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    std::string piece;
    const char* rest = c.text;
    while (rest) {
      rest = Game::NextArgument(piece, rest);
      if (!piece.empty()) got.push_back(piece);
    }
    EXPECT_EQ(got, c.pieces) << c.text;
  }
  std::string piece;
  EXPECT_EQ(Game::NextArgument(piece, "end"), nullptr);
  const char* text = "one two";
  EXPECT_EQ(Game::NextArgument(piece, text), text + 4);
}

TEST_F(EngineTest, OptionsByTheTable) {
  ASSERT_EQ(Start({"-RES", "800", "600", "-Debug", "word", "42", "-x", "abc", "-vsync"}), 1);
  EXPECT_EQ(game_->Config().width, 800);
  EXPECT_EQ(game_->Config().height, 600);
  EXPECT_TRUE(game_->debug_mode);
  EXPECT_TRUE(game_->script_debug);
  EXPECT_EQ(game_->Config().offset_x, 0);  // no number reads as 0
  EXPECT_EQ(game_->Config().vsync, 1);
  EXPECT_EQ(game_->Config().full_screen, 0);
  EXPECT_EQ(game_->Config().bpp, 32);
  EXPECT_EQ(game_->Config().sound_frequency, 44000);
  EXPECT_EQ(game_->Config().exe_name, QEN_String("kolven"));
}

TEST_F(EngineTest, TextEditorTakesUpToThreeParametersAndTheClosingAt) {
  ASSERT_EQ(Start({"-txteditor", "ed", "p1", "p2", "p3", "-debug"}), 1);
  EXPECT_EQ(game_->editor_path, QEN_String("ed"));
  EXPECT_EQ(game_->editor_params[2], QEN_String("p3"));
  EXPECT_FALSE(game_->debug_mode);  // consumed as the closing "@"
}

TEST_F(EngineTest, TextEditorWithOneParameter) {
  game_->editor_params[1] = QEN_String("old");
  ASSERT_EQ(Start({"-txteditor", "ed", "p1", "@", "-debug"}), 1);
  EXPECT_EQ(game_->editor_params[0], QEN_String("p1"));
  EXPECT_TRUE(game_->editor_params[1].IsEmpty());
  EXPECT_TRUE(game_->debug_mode);
}

TEST_F(EngineTest, AndroidDefineDropsThePcDefines) {
  ASSERT_EQ(Start({"-D", "__MACHINE_ANDROID__", "-M", "NAME", "value", "-extUpdate"}), 1);
  MainScript* script = game_->GetScript();
  NativeLibrary* defines = nullptr;
  NativeLibrary* api = nullptr;
  for (int32_t i = 0; i < script->GetLibraryCount(); ++i) {
    if (script->GetLibrary(i)->GetName() == QEN_String("DEFINES")) defines = script->GetLibrary(i);
    if (script->GetLibrary(i)->GetName() == QEN_String("API")) api = script->GetLibrary(i);
  }
  ASSERT_NE(defines, nullptr);
  ASSERT_NE(api, nullptr);
  ASSERT_NE(defines->FindConstant(QEN_String("__MACHINE_ANDROID__")), nullptr);
  EXPECT_EQ(defines->FindConstant(QEN_String("__MACHINE_ANDROID__"))->GetInt(), 1);
  QEN_String text;
  defines->FindConstant(QEN_String("NAME"))->GetString(text);
  EXPECT_EQ(text, QEN_String("value"));
  EXPECT_EQ(api->FindConstant(QEN_String("__MACHINE_PC__")), nullptr);
  EXPECT_EQ(api->FindConstant(QEN_String("__OS_WINDOWS__")), nullptr);
  EXPECT_NE(api->FindConstant(QEN_String("OS_LINUX")), nullptr);
}

TEST_F(EngineTest, DebugDefineFollowsTheDebugOptions) {
  ASSERT_EQ(Start({"-debug", "-profile", "-extUpdate"}), 1);
  QEN_ScriptObjectProperty* debug = nullptr;
  for (int32_t i = 0; i < game_->GetScript()->GetLibraryCount(); ++i)
    if (auto* c = game_->GetScript()->GetLibrary(i)->FindConstant(QEN_String("__DEBUG__"))) debug = c;
  ASSERT_NE(debug, nullptr);
  EXPECT_EQ(debug->GetInt(), 5);
  EXPECT_NE(game_->GetScript()->GetLibrary(1)->FindConstant(QEN_String("__MACHINE_PC__")), nullptr);
}

TEST_F(EngineTest, PackageListImportsEveryLineUnderTheListFolder) {
  kt::RunCommand("mkdir -p '" + dir_.File("pk/one") + "' '" + dir_.File("pk/two") + "'");
  kt::WriteFileText(dir_.File("pk/one/Alpha.pi"), "class Alpha {}\n");
  kt::WriteFileText(dir_.File("pk/two/Beta.pi"), "class Beta {}\n");
  kt::WriteFileText(dir_.File("list.txt"), "one/\r\n\r\ntwo/\n");
  const std::string prefix = dir_.File("pk") + "/";
  kt::LogCapture log;
  ASSERT_EQ(Start({"-ipkg_folder", prefix.c_str(), "-ipkg_path", "list.txt"}), 1);
  EXPECT_TRUE(log.Contains(("IPKG FOLDER " + prefix).c_str()));
  EXPECT_TRUE(log.Contains(("PACKAGE_IMPORTED " + prefix + "one/").c_str()));
  EXPECT_TRUE(log.Contains(("PACKAGE_IMPORTED " + prefix + "two/").c_str()));
  int imported = 0;
  for (const std::string& line : log.lines()) imported += line.find("PACKAGE_IMPORTED") != std::string::npos;
  EXPECT_EQ(imported, 2);  // the empty line imports nothing
  const QEN_String* alpha = game_->GetScript()->FindPackageFile(QEN_String("Alpha"));
  const QEN_String* beta = game_->GetScript()->FindPackageFile(QEN_String("Beta"));
  ASSERT_NE(alpha, nullptr);
  ASSERT_NE(beta, nullptr);
  EXPECT_EQ(std::string(alpha->CStr()), prefix + "one/");
  EXPECT_EQ(std::string(beta->CStr()), prefix + "two/");
}
