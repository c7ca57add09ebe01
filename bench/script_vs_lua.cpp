// The script interpreter against Lua 5.4 on the same small programs, side by
// side in one run: each pair does the same work in a .pi class and in a Lua
// chunk run by the lua5.4 program, and the time ratio engine/Lua is printed.
// Sizes are chosen so Lua needs about a second; a scale argument shrinks them
// for quick runs (script_vs_lua 0.1), a second argument picks one case, and
// for the load cases a third picks one form (script_vs_lua 1 Load pic).
//
// The append cases also run at half the count, to show whether doubling the
// count at most doubles the time. Each pair shows its peak resident size:
// Lua's child reads its own, the engine's side is this process's peak with
// the mark reset before the case.
//
// After them come the game-shaped pairs (script_game_pairs.h), which run the
// kolven program itself; "Game" as the case runs only those, and "-debug"
// anywhere among the arguments runs them with -debug.
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "bench/script_game_pairs.h"
#include "foundation/core/memory.h"
#include "foundation/files/file.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/script_host.h"

namespace {

// Processor time of this process, as Lua's os.clock measures its own.
struct Clock {
  using time_point = double;
  static double now() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  }
};

double Seconds(Clock::time_point from) { return Clock::now() - from; }

// Pages this process has touched for the first time so far: a first compile
// pays one fault per fresh heap page, later ones reuse freed memory.
long PageFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

// The engine's side of a case: a class whose state "Run" does the work for
// the count in the property n and leaves its answer in the property r.
const char* kCounterSource = R"(class Counter {
  properties:
    total : long = 0;
  function Add(x : int) : int { total += x; return x; }
}
)";

const char* kEngineSource = R"(class Bench {
  properties:
    n : int = 0;
    r : double = 0;
    zero : long = 0;
    o : pointer(Counter);
  function Fib(k : int) : int {
    if (k < 2) { return k; }
    return Fib(k - 1) + Fib(k - 2);
  }
  state "Fib" { r = Fib(n); }
  state "Loop" {
    s = zero;
    for (i = 0; i < n; i++) { s += i; }
    r = s;
  }
  state "Mandel" {
    count = 0;
    for (y = 0; y < n; y++) {
      ci = 2.0L * y / n - 1.0L;
      for (x = 0; x < n; x++) {
        cr = 3.0L * x / n - 2.0L;
        zr = 0.0L; zi = 0.0L; k = 0;
        while (k < 50 && zr * zr + zi * zi < 4.0L) {
          t = zr * zr - zi * zi + cr;
          zi = 2.0L * zr * zi + ci;
          zr = t;
          k++;
        }
        if (k == 50) { count++; }
      }
    }
    r = count;
  }
  state "Method" {
    for (i = 0; i < n; i++) { o.Add(i); }
    r = o.total;
  }
  state "ListAppend" {
    l = [];
    for (i = 0; i < n; i++) { l += [i]; }
    s = zero;
    for (i = 0; i < n; i++) { s += l[i]; }
    r = s;
  }
  state "TextAppend" {
    t = "";
    for (i = 0; i < n; i++) { t += "ab"; }
    r = _sizeof(t);
  }
  state "TextConcat" {
    t = "";
    for (i = 0; i < n; i++) { t = t + "ab"; }
    r = _sizeof(t);
  }
}
)";

const char* kLuaSource = R"lua(local case, n = arg[1], tonumber(arg[2])
local r
local started = os.clock()
if case == "Fib" then
  local function fib(k) if k < 2 then return k end return fib(k - 1) + fib(k - 2) end
  r = fib(n)
elseif case == "Loop" then
  local s = 0
  for i = 0, n - 1 do s = s + i end
  r = s
elseif case == "Mandel" then
  local count = 0
  for y = 0, n - 1 do
    local ci = 2.0 * y / n - 1.0
    for x = 0, n - 1 do
      local cr = 3.0 * x / n - 2.0
      local zr, zi, k = 0.0, 0.0, 0
      while k < 50 and zr * zr + zi * zi < 4.0 do
        local t = zr * zr - zi * zi + cr
        zi = 2.0 * zr * zi + ci
        zr = t
        k = k + 1
      end
      if k == 50 then count = count + 1 end
    end
  end
  r = count
elseif case == "Method" then
  local Counter = {}
  Counter.__index = Counter
  function Counter:Add(x) self.total = self.total + x return x end
  local o = setmetatable({total = 0}, Counter)
  for i = 0, n - 1 do o:Add(i) end
  r = o.total
elseif case == "ListAppend" then
  local l = {}
  for i = 0, n - 1 do l[#l + 1] = i end
  local s = 0
  for i = 1, n do s = s + l[i] end
  r = s
elseif case == "TextAppend" then
  -- Lua's texts are immutable: its linear append is a table of pieces.
  local parts = {}
  for i = 0, n - 1 do parts[#parts + 1] = "ab" end
  local t = table.concat(parts)
  r = #t
elseif case == "TextConcat" then
  -- Copying concatenation in both languages: each step makes a new text.
  local t = ""
  for i = 0, n - 1 do t = t .. "ab" end
  r = #t
elseif case == "Load" then
  -- Only the compile: the best of five loads of the chunk's text.
  local f = io.open(arg[3], "rb")
  local text = f:read("a")
  f:close()
  local best = math.huge
  for _ = 1, 5 do
    local t0 = os.clock()
    local chunk = load(text)
    local spent = os.clock() - t0
    if spent < best then best = spent end
    r = chunk()
  end
  print(string.format("%.0f %.6f", r, best))
  return
elseif case == "Startup" then
  local f = io.open(arg[3], "rb")
  local text = f:read("a")
  f:close()
  local chunk = load(text)
  r = chunk()
end
local spent = os.clock() - started
local peak = 0
local status = io.open("/proc/self/status", "r")
if status then
  for line in status:lines() do
    local kb = line:match("^VmHWM:%s*(%d+)")
    if kb then peak = tonumber(kb) end
  end
  status:close()
end
print(string.format("%.0f %.6f %d", r, spent, peak))
)lua";

class BenchScript : public QEN_Script {};

// Runtime errors go to standard error: a case that fails must not look fast.
class BenchContext : public QEN_ScriptContext {
 public:
  void MessageHook(const char* text, const char*, bool, bool, QEN_String*) override {
    std::fprintf(stderr, "%s\n", text);
  }
};

struct Case {
  const char* name;
  int count;  // at scale 1
};

// Lua's time and answer for one case, the program started as a child; it
// times itself in processor time, so its start-up is left out.
double RunLua(const std::string& lua_file, const char* name, int n, const std::string& extra, std::string& answer,
              double* peak_mb = nullptr) {
  std::string command = "lua5.4 " + lua_file + " " + name + " " + std::to_string(n) + " " + extra;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  char line[128] = {};
  if (!std::fgets(line, sizeof line, pipe)) line[0] = 0;
  int status = pclose(pipe);
  char text[64] = {};
  double seconds = -1;
  long peak_kb = 0;
  if (std::sscanf(line, "%63s %lf %ld", text, &seconds, &peak_kb) < 2) return -1;
  if (peak_mb) *peak_mb = static_cast<double>(peak_kb) / 1024.0;
  answer = text;
  return status == 0 ? seconds : -1;
}

// This process's peak resident size since the last ResetPeak, in MB.
void ResetPeak() {
  if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

double PeakMb() {
  double mb = 0;
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
      long kb = 0;
      if (std::sscanf(line, "VmHWM: %ld", &kb) == 1) mb = static_cast<double>(kb) / 1024.0;
    }
    std::fclose(f);
  }
  return mb;
}

std::string Number(double x) {
  char text[64];
  std::snprintf(text, sizeof text, "%.0f", x);
  return text;
}

// Lines of plain functions and statements, the same program in both languages.
void WriteStartupSources(int lines, std::string& pi, std::string& lua) {
  pi = "class Big {\n  properties:\n    r : int = 0;\n";
  lua = "local r = 0\nlocal M = {}\n";
  int functions = lines / 10;
  for (int f = 0; f < functions; ++f) {
    pi += "  function F" + std::to_string(f) + "(a : int) : int {\n    b = a * 2 + " + std::to_string(f) +
          ";\n    if (b > 100) { b = b - 100; }\n    c = b * b;\n    c += a;\n    c -= 3;\n    r = r + c;\n"
          "    return c;\n  }\n\n";
    lua += "function M.F" + std::to_string(f) + "(a)\n  local b = a * 2 + " + std::to_string(f) +
           "\n  if b > 100 then b = b - 100 end\n  local c = b * b\n  c = c + a\n  c = c - 3\n  r = r + c\n"
           "  return c\nend\n\n";
  }
  pi += "  state \"Run\" { r = F0(1); }\n}\n";
  lua += "return M.F0(1)\n";
}

// The answer of the big unit's "Run" state, or "none".
std::string RunBig(QEN_ScriptObject* big) {
  if (!big) return "none";
  BenchContext context;
  if (!context.Init(big, big->GetStateByName(QEN_String("Run")), nullptr)) return "none";
  context.Run();
  return Number(context.FindProperty(QEN_String("r"))->GetDouble());
}

// Compiling the 10,000-line unit from its text, replaying it from the token
// cache the compiler wrote, and loading its compiled class file, against
// Lua's load of the same program; each the best of five runs.
void RunLoadCases(QEN_Script& script, const std::string& lua_file, const char* only_form) {
  std::string folder = "/tmp/kolven_script_load_" + std::to_string(getpid()) + "/";
  std::string pi, lua_text;
  WriteStartupSources(10000, pi, lua_text);
  std::system(("mkdir -p " + folder).c_str());
  const std::pair<const char*, const std::string*> files[] = {{"big.pi", &pi}, {"big.lua", &lua_text}};
  for (const auto& [name, text] : files) {
    if (FILE* f = std::fopen((folder + name).c_str(), "wb")) {
      std::fputs(text->c_str(), f);
      std::fclose(f);
    }
  }
  QEN_String dir(folder.c_str());
  script.SetTokenCacheWriter(true);
  QEN_ScriptObject* big = script.CompileFile(dir, QEN_String("big.pi"));
  script.SetTokenCacheWriter(false);
  if (!big) {
    std::fprintf(stderr, "big compile failed: %s\n", script.GetErrorText().CStr());
    return;
  }
  {
    File out;
    if (out.Open((folder + "big.pi.obj").c_str(), "wb")) {
      out.WriteInt(static_cast<int32_t>(kScriptClassFileMagic));
      big->Save(out);
    }
  }
  QEN_ScriptObject::ReleaseResource(big);
  script.FlushGarbage();

  std::string lua_answer;
  double lua = RunLua(lua_file, "Load", 0, folder + "big.lua", lua_answer);
  struct Form {
    const char* label;
    const char* file;  // null: compiled from the text in memory
  };
  const Form forms[] = {
      {"Compile text", nullptr}, {"Compile file", "big.pi"}, {"Load .pic", "big.pi.pic"}, {"Load .obj", "big.pi.obj"}};
  double text_seconds = 0;
  for (const Form& form : forms) {
    if (only_form && !std::strstr(form.label, only_form)) continue;
    double best = 1e9;
    std::string answer = "none";
    int32_t blocks = 0;
    for (int run = 0; run < 5; ++run) {
      int32_t blocks_before = MemGetMallocCount();
      Clock::time_point start = Clock::now();
      QEN_ScriptObject* loaded = form.file ? script.CompileFile(dir, QEN_String(form.file))
                                           : script.CompileString(QEN_String(pi.c_str()), QEN_String("big.pi"));
      double spent = Seconds(start);
      blocks = MemGetMallocCount() - blocks_before;
      if (spent < best) best = spent;
      if (!loaded) {
        std::fprintf(stderr, "%s failed: %s\n", form.label, script.GetErrorText().CStr());
        break;
      }
      if (run == 0) answer = RunBig(loaded);
      QEN_ScriptObject::ReleaseResource(loaded);
      // What a released class handed to the release list goes, as a frame's
      // end does in a game, so each run starts from the same heap.
      script.FlushGarbage();
    }
    if (!form.file) text_seconds = best;
    std::printf("%-16s %10d %10.4f %10.4f %8.2f  %s %s %s  (%.2f ms, %.2fx the text's speed, %d blocks)\n", form.label,
                10000, best, lua, lua > 0 ? best / lua : 0, answer.c_str(),
                answer == lua_answer ? "==" : "!=", lua_answer.c_str(), best * 1000,
                best > 0 && text_seconds > 0 ? text_seconds / best : 0, static_cast<int>(blocks));
    std::fflush(stdout);
  }
  for (const char* name : {"big.pi", "big.lua", "big.pi.pic", "big.pi.obj"}) std::remove((folder + name).c_str());
  std::remove(folder.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  bool debug = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-debug") != 0) continue;
    debug = true;
    for (int k = i; k + 1 < argc; ++k) argv[k] = argv[k + 1];
    --argc;
    --i;
  }
  double scale = argc > 1 ? std::atof(argv[1]) : 1.0;
  if (scale <= 0) scale = 1.0;
  const char* only = argc > 2 ? argv[2] : nullptr;

  MemInit();
  ScriptHostTables tables;
  SetScriptHostTables(&tables);
  BenchScript script;
  script.Init();
  auto* library = new NativeLibrary(&script);
  script.AddLibrary(library);

  std::string lua_file = "/tmp/kolven_script_vs_lua_" + std::to_string(getpid()) + ".lua";
  if (FILE* f = std::fopen(lua_file.c_str(), "wb")) {
    std::fputs(kLuaSource, f);
    std::fclose(f);
  }

  QEN_ScriptObject* counter_class = script.CompileString(QEN_String(kCounterSource), QEN_String("counter.pi"));
  if (!counter_class) {
    std::fprintf(stderr, "compile failed: %s\n", script.GetErrorText().CStr());
    return 1;
  }
  Clock::time_point compile_start = Clock::now();
  QEN_ScriptObject* compiled = script.CompileString(QEN_String(kEngineSource), QEN_String("bench.pi"));
  double compile_seconds = Seconds(compile_start);
  if (!compiled) {
    std::fprintf(stderr, "compile failed: %s\n", script.GetErrorText().CStr());
    return 1;
  }
  std::printf("bench classes compiled in %.2f ms\n", compile_seconds * 1000);
  std::printf("%-16s %10s %10s %10s %8s %9s %9s  %s\n", "case", "count", "engine s", "lua s", "ratio", "engine MB",
              "lua MB", "answers");

  const Case cases[] = {
      {"Fib", 35},          {"Loop", 150000000},     {"Mandel", 1000},
      {"Method", 17000000}, {"ListAppend", 4000000}, {"TextAppend", 5000000}, {"TextConcat", 200000},
  };
  for (const Case& c : cases) {
    if (only && std::strcmp(only, c.name) != 0) continue;
    std::vector<int> counts;
    int n = c.name[0] == 'F' ? static_cast<int>(std::lround(c.count + std::log(scale) / std::log(1.618)))
                             : static_cast<int>(c.count * (std::strstr(c.name, "Mandel") ? std::sqrt(scale) : scale));
    if (n < 1) n = 1;
    if (std::strstr(c.name, "Append")) counts.push_back(n / 2);
    counts.push_back(n);
    for (int count : counts) {
      BenchContext context;
      BenchContext counter;
      if (!context.Init(compiled, compiled->GetStateByName(QEN_String(c.name)), nullptr) ||
          !counter.Init(counter_class, nullptr, nullptr)) {
        std::fprintf(stderr, "%s: no context\n", c.name);
        return 1;
      }
      context.FindProperty(QEN_String("n"))->SetInt(count);
      context.FindProperty(QEN_String("o"))->SetPointerContext(&counter);
      ResetPeak();
      Clock::time_point start = Clock::now();
      context.Run();
      double engine = Seconds(start);
      double engine_mb = PeakMb();
      std::string engine_answer = Number(context.FindProperty(QEN_String("r"))->GetDouble());
      std::string lua_answer;
      double lua_mb = 0;
      double lua = RunLua(lua_file, c.name, count, "", lua_answer, &lua_mb);
      std::printf("%-16s %10d %10.3f %10.3f %8.2f %9.1f %9.1f  %s %s %s\n", c.name, count, engine, lua,
                  lua > 0 ? engine / lua : 0, engine_mb, lua_mb, engine_answer.c_str(),
                  engine_answer == lua_answer ? "==" : "!=", lua_answer.c_str());
      std::fflush(stdout);
    }
  }

  if (!only || std::strcmp(only, "Startup") == 0) {
    // Start-up: compile a 10,000-line unit and run it once, against Lua's load.
    std::string pi, lua_text;
    WriteStartupSources(10000, pi, lua_text);
    std::string lua_chunk = lua_file + ".big.lua";
    if (FILE* f = std::fopen(lua_chunk.c_str(), "wb")) {
      std::fputs(lua_text.c_str(), f);
      std::fclose(f);
    }
    long faults_before = PageFaults();
    Clock::time_point start = Clock::now();
    QEN_ScriptObject* big = script.CompileString(QEN_String(pi.c_str()), QEN_String("big.pi"));
    double compile = Seconds(start);
    long compile_faults = PageFaults() - faults_before;
    std::string engine_answer = "none";
    if (big) {
      BenchContext context;
      if (context.Init(big, big->GetStateByName(QEN_String("Run")), nullptr)) {
        context.Run();
        engine_answer = Number(context.FindProperty(QEN_String("r"))->GetDouble());
      }
    } else {
      std::fprintf(stderr, "big compile failed: %s\n", script.GetErrorText().CStr());
    }
    double engine = Seconds(start);
    std::string lua_answer;
    double lua = RunLua(lua_file, "Startup", 0, lua_chunk, lua_answer);
    std::printf("%-16s %10d %10.3f %10.3f %8.2f  %s %s %s\n", "Startup", 10000, engine, lua, lua > 0 ? engine / lua : 0,
                engine_answer.c_str(), engine_answer == lua_answer ? "==" : "!=", lua_answer.c_str());
    std::printf("compile of 10,000 lines: %.2f ms, %ld page faults\n", compile * 1000, compile_faults);
    if (big) QEN_ScriptObject::ReleaseResource(big);
    std::remove(lua_chunk.c_str());
  }

  if (!only || std::strcmp(only, "Load") == 0) RunLoadCases(script, lua_file, argc > 3 ? argv[3] : nullptr);

  if (!only || std::strcmp(only, "Game") == 0) RunGamePairs(scale, nullptr, debug);
  else if (std::strcmp(only, "Startup") != 0 && std::strcmp(only, "Load") != 0) RunGamePairs(scale, only, debug);

  QEN_ScriptObject::ReleaseResource(compiled);
  QEN_ScriptObject::ReleaseResource(counter_class);
  std::remove(lua_file.c_str());
  script.Release();
  SetScriptHostTables(nullptr);
  return 0;
}
