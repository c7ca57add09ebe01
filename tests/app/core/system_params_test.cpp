// System parameters by id: what a write stores, what a read answers, the
// master rule, the not-found messages, and the folders' slash rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/game.h"
#include "app/config/game_config.h"
#include "app/config/game_folders.h"
#include "app/config/game_params.h"
#include "app/config/system_params.h"
#include "app/loop/game_frame_clock.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_settings.h"
#include "tests/support/test_support.h"

namespace {

class ParamGame : public Game {
 public:
  void ConsoleError(const char* text) override { console.push_back(text); }
  void SetTitle(const QEN_String& title) override { applied.push_back(std::string("title ") + title.CStr()); }
  void SetResolution(int32_t w, int32_t h) override {
    applied.push_back("res " + std::to_string(w) + "x" + std::to_string(h));
  }
  bool HasMasterService() const override { return master; }
  bool master = false;
  std::vector<std::string> console, applied;
};

// Values for one call; they live until the end of the full expression.
struct Int : QEN_ScriptValue {
  explicit Int(int32_t n) { SetInt(n); }
};
struct Text : QEN_ScriptValue {
  explicit Text(const char* t) { SetString(QEN_String(t)); }
};

int32_t ReadInt(Game& g, int32_t id) {
  QEN_ScriptValue r;
  g.Params().GetParam(id, r);
  return r.GetInt();
}
std::string ReadText(Game& g, int32_t id) {
  QEN_ScriptValue r;
  g.Params().GetParam(id, r);
  QEN_String t;
  r.GetString(t);
  return t.CStr();
}

}  // namespace

TEST(SystemParams, WritesAndReadsByType) {
  ParamGame g;
  struct Case {
    int32_t id;
    int32_t write;
    int32_t read;
  };
  const Case cases[] = {
      {SP_SND_BITS, 8, 8},  {SP_SND_BITS, 24, 8},  {SP_SND_BITS, 16, 16}, {SP_SND_STEREO, 5, 2},
      {SP_SND_STEREO, 0, 0}, {SP_FULLSCREEN, 7, 1}, {SP_VSYNC, 0, 0},      {SP_BPP, 24, 24},
      {SP_RESX_MAX, 3000, 3000}, {SP_POOL_MAX2D, 99, 99}, {SP_DEBUG_LEVEL, 3, 3}, {SP_ROUTES_NUM_WAYS, 4, 4},
  };
  for (const Case& c : cases) {
    g.Params().SetParam(c.id, Int(c.write));
    EXPECT_EQ(ReadInt(g, c.id), c.read) << c.id << " <- " << c.write;
  }
  EXPECT_EQ(ReadInt(g, SP_VERSION), 0x50002);
  EXPECT_EQ(ReadInt(g, SP_MACHINE), 1);
  EXPECT_TRUE(g.console.empty());
}

TEST(SystemParams, LanguageAndTexts) {
  ParamGame g;
  EXPECT_EQ(ReadText(g, SP_LANGUAGE), "gb");
  g.Params().SetParam(SP_LANGUAGE, Int(1034));
  EXPECT_EQ(ReadText(g, SP_LANGUAGE), "1034");
  g.Params().SetParam(SP_MAINSCRIPT, Text("game.pi"));
  EXPECT_EQ(ReadText(g, SP_MAINSCRIPT), "game.pi");
  g.Params().SetParam(SP_PASSWORD, Text("pw"));
  EXPECT_EQ(ReadText(g, SP_PASSWORD), "pw");
}

TEST(SystemParams, NotFoundInEitherDirection) {
  ParamGame g;
  g.Params().SetParam(SP_CODE, Text("c"));
  EXPECT_EQ(ReadInt(g, SP_CODE), 0);
  g.Params().SetParam(107, Int(1));
  g.Params().SetParam(SP_HZ, Int(50));
  EXPECT_EQ(ReadInt(g, SP_DEVICE), 0);
  // The licence text has its own row: stored and read back.
  g.Params().SetParam(SP_LICENSE, Text("L-1"));
  EXPECT_EQ(ReadText(g, SP_LICENSE), "L-1");
  EXPECT_EQ(g.console, (std::vector<std::string>{"System_GetParam not found: 8", "System_SetParam not found: 107",
                                                 "System_SetParam not found: 15",
                                                 "System_GetParam not found: 104"}));
  EXPECT_EQ(g.Config().code, QEN_String("c"));
}

TEST(SystemParams, EffectsApplyOnlyWithoutAMasterService) {
  ParamGame g;
  g.Params().SetParam(SP_TITLE, Text("One"));
  g.Params().SetParam(SP_RESX, Int(800));
  g.master = true;
  g.Params().SetParam(SP_TITLE, Text("Two"));
  g.Params().SetParam(SP_RESY, Int(500));
  EXPECT_EQ(g.applied, (std::vector<std::string>{"title One", "res 800x480"}));
  EXPECT_EQ(ReadText(g, SP_TITLE), "Two");
  EXPECT_EQ(ReadInt(g, SP_RESY), 500);
}

TEST(SystemParams, FramePeriodsAndScriptSwitches) {
  ParamGame g;
  g.Params().SetParam(SP_PLAYFRAMES, Int(0));
  EXPECT_EQ(g.Frames().DrawPeriod(), 0.0);
  g.Params().SetParam(SP_MOVEFRAMES, Int(50));
  EXPECT_DOUBLE_EQ(g.Frames().UpdatePeriod(), 0.02);
  g.Params().SetParam(SP_SCRIPT_TRUE_VALUE, Int(-1));
  EXPECT_EQ(GetScriptTrueValue(), -1);
  g.Params().SetParam(SP_SCRIPT_ERRORS_AS_WARNINGS, Int(1));
  EXPECT_TRUE(GetScriptErrorsAsWarnings());
  SetScriptTrueValue(1);
  SetScriptErrorsAsWarnings(false);
  g.Params().SetParam(SP_DEBUG, Int(1));
  EXPECT_TRUE(g.debug_mode && g.script_debug);
}

TEST(SystemParams, DirectoriesTakeSlashes) {
  kt::TempDir dir;
  ParamGame g;
  struct Case {
    int32_t number;
    const char* text;
    const char* stored;
  };
  const Case cases[] = {
      {DIRECTORY_TEXTURE, "data\\textures", "data/textures/"},
      {DIRECTORY_SOUND, "snd/", "snd/"},
      {DIRECTORY_MESH, "C:", "C:"},
      {DIRECTORY_FONT, "", ""},
  };
  for (const Case& c : cases) {
    g.Folders().SetDirectory(c.number, QEN_String(c.text));
    QEN_String out;
    EXPECT_EQ(std::string(g.Folders().GetDirectory(out, c.number).CStr()), c.stored) << c.text;
  }
  QEN_String out;
  EXPECT_TRUE(g.Folders().GetDirectory(out, 15).IsEmpty());
  std::string save = dir.File("saves");
  g.Folders().SetDirectory(DIRECTORY_SAVE, QEN_String(save.c_str()));
  EXPECT_EQ(kt::RunCommand("test -d '" + save + "'"), 0);
}

// The folders reach the rest of the game only through their links: the script
// engine hears of the script folder alone, every write asks the running system
// to take the folders up, and the home folder is the game's answer.
TEST(SystemParams, FoldersTellTheGameThroughTheirLinks) {
  GameConfig config;
  std::vector<std::string> script_folders;
  int applied = 0;
  GameFolders folders(FolderLinks{[&]() -> GameConfig& { return config; },
                                  [&](const QEN_String& folder) { script_folders.push_back(folder.CStr()); },
                                  [] { return QEN_String("/home/player/"); }, [&] { ++applied; }});
  folders.SetDirectory(DIRECTORY_GAME, QEN_String("game"));
  folders.SetDirectory(DIRECTORY_SCRIPT, QEN_String("scripts\\main"));
  folders.SetDirectory(DIRECTORY_MUSIC, QEN_String("music"));
  folders.SetDirectory(DIRECTORY_HOME, QEN_String("ignored"));
  folders.SetDirectory(DIRECTORY_SAVE + 1, QEN_String("past the last"));
  EXPECT_EQ(script_folders, std::vector<std::string>{"scripts/main/"});
  EXPECT_EQ(applied, 4);  // the number past the last changes nothing and applies nothing
  EXPECT_STREQ(config.folders[FOLDER_SCRIPT].CStr(), "scripts/main/");
  EXPECT_STREQ(folders.GetScriptPath().CStr(), "game/scripts/main/");
  EXPECT_STREQ(folders.GetMusicPath().CStr(), "game/music/");
  EXPECT_STREQ(folders.GetMusicFolder().CStr(), "music/");
  QEN_String out;
  EXPECT_STREQ(folders.GetDirectory(out, DIRECTORY_HOME).CStr(), "/home/player/");
}
