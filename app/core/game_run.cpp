// The run routine: defaults, the four sources of arguments, the options and
// the start-up loop that starts again when a script asks for a reset.
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "app/loop/file_coding.h"
#include "app/core/game.h"
#include "app/config/system_params.h"
#include "foundation/core/log.h"
#include "foundation/core/memory.h"
#include "foundation/files/file.h"
#include "foundation/files/file_path.h"
#include "foundation/files/file_system.h"
#include "foundation/files/pack_mount.h"
#include "foundation/files/registry_path.h"
#include "platform/fs.h"
#include "script/runtime/native_library.h"

namespace {

bool IsArgumentBreak(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Decimal, as the options read numbers: anything else reads as 0.
int32_t ReadNumber(const std::string& text) {
  if (text.empty()) return 0;
  char* end = nullptr;
  long long n = strtoll(text.c_str(), &end, 10);
  if (end == text.c_str()) return 0;
  return static_cast<int32_t>(n);
}

QEN_String Q(const std::string& text) { return QEN_String(text.c_str()); }

// The working folder becomes the folder part of a path when it has one.
void EnterFolderOf(const std::string& path) {
  FilePath parts(path.c_str());
  QEN_String folder = parts.GetFolder();
  if (!folder.IsEmpty()) plat::ChangeDir(folder.CStr());
}

}  // namespace

const char* Game::NextArgument(std::string& out, const char* text) {
  out.clear();
  if (!text) return nullptr;
  while (*text && IsArgumentBreak(*text)) ++text;
  bool cut = false;
  auto put = [&](char c) {
    if (out.size() < kMaxArgumentLength) out.push_back(c);
    else cut = true;
  };
  while (*text && !IsArgumentBreak(*text)) {
    if (*text == '"') {
      ++text;
      while (*text && *text != '"') put(*text++);
      if (*text == '"') ++text;
      continue;
    }
    put(*text++);
  }
  if (cut) Log("Game::Run -> argument cut to %d characters", static_cast<int>(kMaxArgumentLength));
  if (!*text) return nullptr;
  return text + 1;
}

void Game::TakeArgumentsFromText(const char* text) {
  std::string command(text ? text : "");
  if (command.size() > kMaxCommandText) {
    Log("Game::Run -> command text cut to %d characters", static_cast<int>(kMaxCommandText));
    command.resize(kMaxCommandText);
  }
  auto& args = settings_.arguments;
  args.assign(1, std::string());
  const char* rest = command.c_str();
  std::string piece;
  bool dropped = false;
  while (rest) {
    rest = NextArgument(piece, rest);
    if (piece.empty()) continue;
    if (args.size() >= static_cast<size_t>(kMaxArguments)) {
      dropped = true;
      continue;
    }
    args.push_back(piece);
  }
  if (dropped) Log("Game::Run -> only %d arguments are read", kMaxArguments);
}

void Game::TakeDefaultSources() {
  if (File* ini = FileSystemOpen("", "command.ini")) {
    // One byte more than a command text may hold, so that a cut can be told.
    std::vector<char> line(kMaxCommandText + 3, 0);
    if (!ini->ReadLine(line.data(), static_cast<int>(line.size()))) line[0] = 0;
    FileSystemClose(ini);
    size_t n = strlen(line.data());
    while (n && (line[n - 1] == '\r' || line[n - 1] == '\n')) line[--n] = 0;
    TakeArgumentsFromText(line.data());
    settings_.full_screen = false;
    return;
  }
  settings_.arguments.assign(1, std::string());
  bool mounted = false;
  if (File* pak = FileSystemOpen("", "data.pak")) {
    FileSystemClose(pak);
    mounted = AddEncryptedZIP("data.pak", "", "", "", -1);
  }
  if (!mounted) {
    if (File* zip = FileSystemOpen("", "data.zip")) {
      FileSystemClose(zip);
      AddZIP("data.zip", "", "", "", 0, -1);
    }
  }
  debug_mode = false;
  script_debug = false;
}

bool Game::Run(void* inst, int32_t, const char* title, int32_t icon_id, int argc,
               const char* const* argv) {
  started = 1;
  if (!reset_) {
    // Defaults.
    GameConfig& c = Config();
    c.main_script = QEN_String("main.pi");
    no_sound = no_warnings = debug_mode = script_debug = false;
    debug_level = 0;
    hosted_window = host_frames = stop_on_errors = false;
    start_folder = QEN_String(plat::CurrentDir().c_str());
    c.title = QEN_String(title ? title : "");
    c.user.Clear();
    c.password.Clear();
    c.code.Clear();
    c.width = 1024;
    c.height = 768;
    c.inner_width = 1024;
    c.inner_height = 768;
    c.offset_x = c.offset_y = 0;
    c.folders[FOLDER_SAVE].Clear();
    instance = inst;

    // Arguments.
    settings_.from_vector = false;
    if (argc == 0) {
      TakeArgumentsFromText(argv ? argv[0] : nullptr);
      settings_.full_screen = false;
    } else if (argc == 1) {
      TakeDefaultSources();
    } else {
      settings_.from_vector = true;
      settings_.full_screen = false;
      int n = argc;
      if (n > kMaxArguments) {
        Log("Game::Run -> only %d arguments are read", kMaxArguments);
        n = kMaxArguments;
      }
      settings_.arguments.clear();
      for (int i = 0; i < n; ++i) {
        std::string arg = argv[i] ? argv[i] : "";
        if (arg.size() > kMaxArgumentLength) {
          Log("Game::Run -> argument cut to %d characters", static_cast<int>(kMaxArgumentLength));
          arg.resize(kMaxArgumentLength);
        }
        settings_.arguments.push_back(arg);
      }
    }

    if (!ReadOptions()) return false;

    // After the last option.
    int32_t width = settings_.width - (c.scale_x != 0.0f ? c.offset_x : 0);
    int32_t height = settings_.height - (c.scale_y != 0.0f ? c.offset_y : 0);
    SetResolution(width, height);
    c.bpp = 32;
    c.sound_flags = SOUND_FLAG_STEREO | SOUND_FLAG_16BIT;
    c.sound_frequency = 44000;
    c.full_screen = settings_.full_screen ? 1 : 0;
  }
  icon = icon_id;
  return StartUpLoop();
}

bool Game::StartUpLoop() {
  for (;;) {
    GameConfig& c = Config();
    leaks = settings_.leaks;
    if (settings_.from_vector && !settings_.arguments.empty() && !settings_.arguments[0].empty())
      c.exe_name = FilePath(settings_.arguments[0].c_str()).GetFileName();
    window = settings_.host_window;
    draw_window = settings_.second_host_window ? settings_.second_host_window : settings_.host_window;
    c.run_word = 0;
    c.device = 2;

    SetupScriptEngine(CopyDefines().release());
    MemResetCounts();
    RegistryEnable();
    RunConfigScript();

    if (single_instance && IsAlreadyRunning()) return false;
    if (pool_script_values != 0) script_->SetValuePool(pool_script_values);
    int32_t w = 0, h = 0, bpp = 0;
    if (c.full_screen && FindClosestDisplayMode(c.width, c.height, c.bpp, 60, &w, &h, &bpp)) {
      SetResolution(w, h);
      c.bpp = bpp;
    }
    if (!InitSystem()) {
      Final();
      Shutdown();
      return false;
    }
    if (settings_.window_position_given) MoveWindowTo(settings_.window_x, settings_.window_y);
    ApplyRenderOffset(c.offset_x, c.offset_y);
    ApplyRenderScale(c.scale_x, c.scale_y);
    SetResolution(c.width, c.height);
    SetTitle(c.title);

    bool initialised = true;
    if (host_init) host_init();
    else initialised = Init();
    if (!initialised) {
      Log("Engine can't be initialized!");
      Shutdown();
      plat::ChangeDir(start_folder.CStr());
      return false;
    }
    if (!settings_.open_url.IsEmpty()) FireSystemEvent(19, settings_.open_url);
    if (!host_frames) RunMainLoop();
    if (host_run_end) host_run_end();
    if (host_frames) return true;

    Final();
    Shutdown();
    if (!reset_) return true;
    Log("RESETING...");
    quit_ = false;
  }
}

std::unique_ptr<NativeLibrary> Game::CopyDefines() {
  if (!settings_.defines) return nullptr;
  auto copy = std::make_unique<NativeLibrary>(script_.get());
  copy->Assign(*settings_.defines);
  copy->SetName(settings_.defines->GetName());
  return copy;
}

void Game::AddDefine(const QEN_String& name, const QEN_String* text) {
  if (!settings_.defines) {
    settings_.defines = std::make_unique<NativeLibrary>(script_.get());
    settings_.defines->SetName(QEN_String(text ? "MACROS" : "DEFINES"));
  }
  if (text) settings_.defines->RegisterStringConstant(name, *text);
  else settings_.defines->RegisterIntConstant(name, 1);
}

void Game::ApplyDebugOption(bool level_zero) {
  debug_mode = true;
  script_debug = true;
  if (level_zero) debug_level = 0;
}

// ---------------------------------------------------------------------------
// Options

namespace {

// The values of one option: the slots after it.
struct OptionValues {
  const std::vector<std::string>& args;
  size_t first;
  const std::string& Text(size_t k) const {
    static const std::string empty;
    return first + k < args.size() ? args[first + k] : empty;
  }
  int32_t Int(size_t k) const { return ReadNumber(Text(k)); }
};

enum class After { kGoOn, kStop };

struct Option {
  const char* name;
  int values;
  After (*apply)(Game& g, const OptionValues& v);
};

After Refuse(const char* option) {
  // A raw address from the command line would be called or used as a device.
  Log("Game::Run -> %s refused: a host sets its callbacks and device through the engine's entry points",
      option);
  return After::kGoOn;
}

After DoTest(Game& g, const OptionValues& v) {
  bool batch = g.Settings().test_batch;
  if (!batch) g.SetupScriptEngine(g.CopyDefines().release());
  bool ok = g.TestTool(Q(v.Text(0)));
  if (batch) {
    // A failing file of the batch makes the whole batch a failed tool.
    if (!ok) g.tool = ToolOutcome::kFailed;
    return After::kGoOn;
  }
  g.GetScript()->Release();
  LogSetMode(0);
  g.tool = ok ? ToolOutcome::kCompleted : ToolOutcome::kFailed;
  return After::kStop;
}

After ImportPackageAt(Game& g, const std::string& path) {
  g.GetScript()->ImportPackage(Q(path), QEN_String(), false);
  Log("PACKAGE_IMPORTED %s", path.c_str());
  return After::kGoOn;
}

const Option kOptions[] = {
    {"-zip", 1, [](Game& g, const OptionValues& v) {
       if (AddZIP(v.Text(0).c_str(), "", "", "", 0, -1)) EnterFolderOf(v.Text(0));
       return After::kGoOn;
     }},
    {"-pak", 1, [](Game& g, const OptionValues& v) {
       if (AddEncryptedZIP(v.Text(0).c_str(), "", "", "", -1)) EnterFolderOf(v.Text(0));
       return After::kGoOn;
     }},
    {"-run", 1, [](Game& g, const OptionValues& v) {
       g.Config().main_script = FilePath(v.Text(0).c_str()).GetFileName();
       EnterFolderOf(v.Text(0));
       return After::kGoOn;
     }},
    {"-config", 1, [](Game& g, const OptionValues& v) {
       g.Settings().config_name = Q(v.Text(0));
       return After::kGoOn;
     }},
    {"-namespace", 1, [](Game& g, const OptionValues& v) {
       g.Config().name_space = Q(v.Text(0));
       g.GetScript()->SetPackagePrefix(g.Config().name_space);
       return After::kGoOn;
     }},
    {"-fullScreen", 0, [](Game& g, const OptionValues&) {
       g.Settings().full_screen = true;
       return After::kGoOn;
     }},
    {"-vsync", 0, [](Game& g, const OptionValues&) {
       g.Config().vsync = 1;
       return After::kGoOn;
     }},
    {"-res", 2, [](Game& g, const OptionValues& v) {
       g.Settings().width = v.Int(0);
       g.Settings().height = v.Int(1);
       return After::kGoOn;
     }},
    {"-winPos", 2, [](Game& g, const OptionValues& v) {
       g.Settings().window_position_given = true;
       g.Settings().window_x = v.Int(0);
       g.Settings().window_y = v.Int(1);
       return After::kGoOn;
     }},
    {"-noSound", 0, [](Game& g, const OptionValues&) {
       g.no_sound = true;
       return After::kGoOn;
     }},
    {"-noWarnings", 0, [](Game& g, const OptionValues&) {
       g.no_warnings = true;
       return After::kGoOn;
     }},
    {"-debug", 0, [](Game& g, const OptionValues&) {
       g.debug_mode = g.script_debug = true;
       g.debug_level = 0;
       return After::kGoOn;
     }},
    {"-noDebugScript", 0, [](Game& g, const OptionValues&) {
       g.script_debug = false;
       return After::kGoOn;
     }},
    {"-debugRemote", 1, [](Game& g, const OptionValues& v) {
       g.debug_remote_port = v.Int(0);
       g.debug_mode = g.script_debug = true;
       g.debug_level = 0;
       return After::kGoOn;
     }},
    {"-debugFullPath", 0, [](Game& g, const OptionValues&) {
       g.debug_full_path = true;
       return After::kGoOn;
     }},
    {"-debugLevel", 1, [](Game& g, const OptionValues& v) {
       g.debug_mode = g.script_debug = true;
       g.debug_level = v.Int(0);
       return After::kGoOn;
     }},
    {"-trace", 0, [](Game& g, const OptionValues&) {
       g.debug_mode = g.script_debug = true;
       g.debug_level = 0;
       g.trace = true;
       return After::kGoOn;
     }},
    {"-profile", 0, [](Game& g, const OptionValues&) {
       g.debug_mode = g.script_debug = true;
       g.debug_level = 0;
       g.profiler = true;
       return After::kGoOn;
     }},
    {"-leaks", 0, [](Game& g, const OptionValues&) {
       g.debug_mode = g.script_debug = true;
       g.debug_level = 0;
       g.leaks = true;
       g.Settings().leaks = true;
       return After::kGoOn;
     }},
    {"-stopwhenerrors", 0, [](Game& g, const OptionValues&) {
       g.stop_on_errors = true;
       return After::kGoOn;
     }},
    {"-fileCoding", 3, [](Game& g, const OptionValues& v) {
       bool ok = FileCoding(v.Text(0).c_str(), v.Text(1).c_str(), v.Int(2));
       g.tool = ok ? ToolOutcome::kCompleted : ToolOutcome::kFailed;
       return After::kStop;
     }},
    {"-user", 1, [](Game& g, const OptionValues& v) {
       g.Config().user = Q(v.Text(0));
       return After::kGoOn;
     }},
    {"-password", 1, [](Game& g, const OptionValues& v) {
       g.Config().password = Q(v.Text(0));
       return After::kGoOn;
     }},
    {"-code", 1, [](Game& g, const OptionValues& v) {
       g.Config().code = Q(v.Text(0));
       return After::kGoOn;
     }},
    {"-ipkg", 1, [](Game& g, const OptionValues& v) { return ImportPackageAt(g, v.Text(0)); }},
    {"-ipkg_folder", 1, [](Game& g, const OptionValues& v) {
       g.Settings().package_folder = Q(v.Text(0));
       Log("IPKG FOLDER %s", v.Text(0).c_str());
       return After::kGoOn;
     }},
    {"-ipkg_path", 1, [](Game& g, const OptionValues& v) {
       File* list = FileSystemOpen("", v.Text(0).c_str());
       if (!list) return After::kGoOn;
       char line[257];
       while (list->ReadLine(line, sizeof line)) {
         size_t n = strlen(line);
         while (n && (line[n - 1] == '\r' || line[n - 1] == '\n')) line[--n] = 0;
         if (n == 0) continue;
         ImportPackageAt(g, std::string(g.Settings().package_folder.CStr()) + line);
       }
       FileSystemClose(list);
       return After::kGoOn;
     }},
    {"-iclass_path", 1, [](Game& g, const OptionValues& v) {
       g.Settings().class_alias_file = Q(v.Text(0));
       return After::kGoOn;
     }},
    {"-compile_method", 1, [](Game& g, const OptionValues& v) {
       g.Settings().compile_method = v.Int(0);
       return After::kGoOn;
     }},
    {"-compile", 2, [](Game& g, const OptionValues& v) {
       bool ok = g.CompileTool(Q(v.Text(0)), Q(v.Text(1)), false);
       g.tool = ok ? ToolOutcome::kCompleted : ToolOutcome::kFailed;
       return After::kStop;
     }},
    {"-compile_recursive", 2, [](Game& g, const OptionValues& v) {
       bool ok = g.CompileTool(Q(v.Text(0)), Q(v.Text(1)), true);
       g.tool = ok ? ToolOutcome::kCompleted : ToolOutcome::kFailed;
       return After::kStop;
     }},
    {"-test_begin", 0, [](Game& g, const OptionValues&) {
       g.SetupScriptEngine(g.CopyDefines().release());
       g.Settings().test_batch = true;
       return After::kGoOn;
     }},
    {"-test", 1, DoTest},
    {"-test_end", 0, [](Game& g, const OptionValues&) {
       g.GetScript()->Release();
       LogSetMode(0);
       if (g.tool == ToolOutcome::kNone) g.tool = ToolOutcome::kCompleted;
       return After::kStop;
     }},
    {"-x", 1, [](Game& g, const OptionValues& v) {
       g.Config().offset_x = v.Int(0);
       return After::kGoOn;
     }},
    {"-y", 1, [](Game& g, const OptionValues& v) {
       g.Config().offset_y = v.Int(0);
       return After::kGoOn;
     }},
    {"-resx", 1, [](Game& g, const OptionValues& v) {
       g.Settings().width = v.Int(0);
       return After::kGoOn;
     }},
    {"-resy", 1, [](Game& g, const OptionValues& v) {
       g.Settings().height = v.Int(0);
       return After::kGoOn;
     }},
    {"-inResx", 1, [](Game& g, const OptionValues& v) {
       g.Config().inner_width = v.Int(0);
       return After::kGoOn;
     }},
    {"-inResy", 1, [](Game& g, const OptionValues& v) {
       g.Config().inner_height = v.Int(0);
       return After::kGoOn;
     }},
    {"-hwnd", 1, [](Game& g, const OptionValues& v) {
       g.Settings().host_window = static_cast<uint64_t>(strtoull(v.Text(0).c_str(), nullptr, 10));
       g.hosted_window = true;
       return After::kGoOn;
     }},
    {"-shwnd", 1, [](Game& g, const OptionValues& v) {
       g.Settings().second_host_window = static_cast<uint64_t>(strtoull(v.Text(0).c_str(), nullptr, 10));
       g.hosted_window = true;
       return After::kGoOn;
     }},
    {"-dx", 1, [](Game&, const OptionValues&) { return Refuse("-dx"); }},
    {"-dxdevice", 1, [](Game&, const OptionValues&) { return Refuse("-dxdevice"); }},
    {"-dxcolortarget", 1, [](Game&, const OptionValues&) { return Refuse("-dxcolortarget"); }},
    {"-dxdepthtarget", 1, [](Game&, const OptionValues&) { return Refuse("-dxdepthtarget"); }},
    {"-extMove", 1, [](Game&, const OptionValues&) { return Refuse("-extMove"); }},
    {"-extDraw", 1, [](Game&, const OptionValues&) { return Refuse("-extDraw"); }},
    {"-extUpdate", 0, [](Game& g, const OptionValues&) {
       g.host_frames = true;
       return After::kGoOn;
     }},
    {"-log", 1, [](Game&, const OptionValues& v) {
       LogOpen(v.Text(0).c_str(), false);
       return After::kGoOn;
     }},
    {"-logout", 1, [](Game&, const OptionValues& v) {
       LogSetMode(v.Int(0));
       return After::kGoOn;
     }},
    {"-errorlogout", 1, [](Game&, const OptionValues& v) {
       LogSetErrorMode(v.Int(0));
       return After::kGoOn;
     }},
    {"-openurl", 1, [](Game& g, const OptionValues& v) {
       g.Settings().open_url = Q(v.Text(0));
       return After::kGoOn;
     }},
};

}  // namespace

bool Game::ReadOptions() {
  auto& args = settings_.arguments;
  for (size_t i = 1; i < args.size();) {
    const std::string& option = args[i];
    if (strcasecmp(option.c_str(), "-txteditor") == 0) {
      editor_path = Q(i + 1 < args.size() ? args[i + 1] : std::string());
      size_t k = i + 2;
      int n = 0;
      for (; n < 3 && k < args.size() && args[k] != "@"; ++n, ++k) editor_params[n] = Q(args[k]);
      for (int j = n; j < 3; ++j) editor_params[j].Clear();
      i = k + 1;  // the closing "@", or whatever stands there after three parameters
      continue;
    }
    if (strcasecmp(option.c_str(), "-D") == 0) {
      if (i + 1 < args.size()) AddDefine(Q(args[i + 1]), nullptr);
      i += 2;
      continue;
    }
    if (strcasecmp(option.c_str(), "-M") == 0) {
      QEN_String text = Q(i + 2 < args.size() ? args[i + 2] : std::string());
      if (i + 1 < args.size()) AddDefine(Q(args[i + 1]), &text);
      i += 3;
      continue;
    }
    const Option* found = nullptr;
    for (const Option& o : kOptions)
      if (strcasecmp(option.c_str(), o.name) == 0) found = &o;
    if (!found) {
      ++i;
      continue;
    }
    OptionValues values{args, i + 1};
    if (found->apply(*this, values) == After::kStop) return false;
    i += 1 + static_cast<size_t>(found->values);
  }
  return true;
}
