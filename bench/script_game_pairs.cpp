#include "bench/script_game_pairs.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// What one child process cost.
struct Usage {
  double seconds = -1;  // user + system
  double peak_mb = 0;   // maximum resident size
  bool ok = false;
};

// Runs argv in `folder` with the headless test environment, output dropped.
// It runs under /usr/bin/time, whose own small process is what the child is
// forked from, so the peak it reports is the child's own.
Usage Spawn(const std::vector<std::string>& command, const std::string& folder) {
  Usage usage;
  std::string usage_file = folder + "/usage.txt";
  std::remove(usage_file.c_str());
  std::vector<std::string> args = {"/usr/bin/time", "-f", "%U %S %M", "-o", usage_file};
  args.insert(args.end(), command.begin(), command.end());
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) {
    const char* keep = *e;
    bool ours = false;
    for (const char* name : {"KOLVEN_TEST_CLOCK=", "SDL_VIDEODRIVER=", "SDL_AUDIODRIVER=", "XDG_CONFIG_HOME=",
                             "XDG_RUNTIME_DIR=", "DISPLAY="})
      ours = ours || std::strncmp(keep, name, std::strlen(name)) == 0;
    if (!ours) env_text.push_back(keep);
  }
  // The test clock steps the headless vertical blank instead of sleeping.
  for (const std::string& e : {std::string("KOLVEN_TEST_CLOCK=2026-01-01T00:00:00Z"),
                               std::string("SDL_VIDEODRIVER=dummy"), std::string("SDL_AUDIODRIVER=dummy"),
                               "XDG_CONFIG_HOME=" + folder, "XDG_RUNTIME_DIR=" + folder})
    env_text.push_back(e);
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed) return usage;
  int status = 0;
  rusage r{};
  if (wait4(pid, &status, 0, &r) != pid) return usage;
  // The processor time of time's process counts the child it waited for, in
  // microseconds; its file holds the child's peak (the last line: user and
  // system seconds, peak in KB).
  std::string text;
  if (FILE* f = std::fopen(usage_file.c_str(), "rb")) {
    char line[256];
    while (std::fgets(line, sizeof line, f)) text = line;
    std::fclose(f);
  }
  double user = 0, system = 0, peak_kb = 0;
  if (std::sscanf(text.c_str(), "%lf %lf %lf", &user, &system, &peak_kb) != 3) return usage;
  usage.seconds = static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
                  static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) * 1e-6;
  usage.peak_mb = peak_kb / 1024.0;
  usage.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return usage;
}

// The best of `runs` runs (the least time; the peak of the same run).
Usage Best(const std::vector<std::string>& args, const std::string& folder, int runs) {
  Usage best;
  for (int i = 0; i < runs; ++i) {
    Usage u = Spawn(args, folder);
    if (!u.ok) return u;
    if (!best.ok || u.seconds < best.seconds) best = u;
    if (u.seconds > 5) break;  // one run is enough for a slow case
  }
  return best;
}

void WriteFile(const std::string& path, const std::string& text) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
}

std::string ReadFile(const std::string& path) {
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[256];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
  }
  while (!text.empty() && std::strchr(" \r\n\t", text.back())) text.pop_back();
  return text;
}

// Replaces every @KEY@ by its number.
std::string Fill(std::string text, const std::map<std::string, int>& values) {
  for (const auto& [key, value] : values) {
    std::string mark = "@" + key + "@";
    for (size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, mark.size(), std::to_string(value));
  }
  return text;
}

// The main script's frame: the work of one frame in "Frame", called from the
// state each frame; after @F@ frames the answer goes to answer.txt.
const char* kMainHead = R"(class Main {
  properties:
    f : int = 0;
    d = 0;
    keys = 0;
    objs = 0;
    total : double = 0;
  function Answer(r) {
    h = File_Open("answer.txt", FILE_MODE_WRITETEXT);
    File_WriteText(h, string(r));
    File_Close(h);
    System_Exit();
  }
  function Cmp(a, b) { return a - b; }
)";

const char* kEntitySource = R"(class Entity {
  properties:
    x : double = 0;
    v : double = 1;
  function Update(dt) {
    x = x + v * dt;
    if (x > 100 || x < 0) { v = -v; }
  }
}
)";

struct Pair {
  const char* name;
  int frames;  // at scale 1
  int size;    // items per frame (or in all, for the one-frame pairs)
  const char* engine;  // the state "Initial" and anything after it
  const char* lua;     // the chunk; F and N are set, it sets r
};

const Pair kPairs[] = {
    {"Empty", 1, 0,
     R"(  state "Initial" { f = f + 1; if (f >= @F@) { Answer(0); } }
}
)",
     "r = 0\n"},
    {"Dictionary", 4000, 500,
     R"(  state "Initial" {
    f = f + 1;
    if (f == 1) {
      d = Dictionary_New();
      keys = [];
      for (i = 0; i < @N@; i++) { k = "entity" + string(i); keys += [k]; Dictionary_InsertItem(d, k, i); }
    }
    for (i = 0; i < @N@; i++) {
      k = keys[i];
      if (Dictionary_IsKey(d, k)) { Dictionary_SetItem(d, k, Dictionary_GetItem(d, k) + 1); }
    }
    if (f >= @F@) { Answer(Dictionary_GetItem(d, "entity7") + Dictionary_GetItem(d, "entity" + string(@N@ - 1))); }
  }
}
)",
     R"(local t, keys = {}, {}
for i = 0, N - 1 do local k = "entity" .. i; keys[i + 1] = k; t[k] = i end
for f = 1, F do
  for i = 1, N do
    local k = keys[i]
    if t[k] ~= nil then t[k] = t[k] + 1 end
  end
end
r = t["entity7"] + t["entity" .. (N - 1)]
)"},
    {"Objects", 400, 10000,
     R"(  state "Initial" {
    f = f + 1;
    if (f == 1) {
      objs = [];
      for (i = 0; i < @N@; i++) { o = Class_New("entity.pi"); o.x = i % 50; objs += [o]; }
    }
    for (i = 0; i < @N@; i++) { o = objs[i]; o.Update(0.5); }
    if (f >= @F@) {
      s = 0.0;
      for (i = 0; i < @N@; i++) { o = objs[i]; s = s + o.x; }
      Answer(s);
    }
  }
}
)",
     R"(local E = {}
E.__index = E
function E:Update(dt)
  self.x = self.x + self.v * dt
  if self.x > 100 or self.x < 0 then self.v = -self.v end
end
local objs = {}
for i = 0, N - 1 do objs[i + 1] = setmetatable({x = i % 50, v = 1.0}, E) end
for f = 1, F do
  for i = 1, N do objs[i]:Update(0.5) end
end
local s = 0.0
for i = 1, N do s = s + objs[i].x end
r = s
)"},
    {"Records", 400, 200,
     R"(  state "Initial" {
    f = f + 1;
    s = 0;
    for (i = 0; i < @N@; i++) {
      r = String_Format("%d;", i, "%s;", "enemy", "%d;", i * 3, "%d", f);
      p = String_ToList(r, ";");
      s = s + int(p[0]) + int(p[2]) + _sizeof(p[1]) + int(p[3]);
    }
    total = total + s;
    if (f >= @F@) { Answer(total); }
  }
}
)",
     R"(local total = 0
for f = 1, F do
  local s = 0
  for i = 0, N - 1 do
    local rec = string.format("%d;%s;%d;%d", i, "enemy", i * 3, f)
    local p = {}
    for w in rec:gmatch("[^;]+") do p[#p + 1] = w end
    s = s + tonumber(p[1]) + tonumber(p[3]) + #p[2] + tonumber(p[4])
  end
  total = total + s
end
r = total
)"},
    // Calls as a script makes them while it is developed: run twice, the
    // second time with -debug, whose cost is the ratio of the two.
    {"Fib", 1, 35,
     R"(  state "Initial" { Answer(Fib(@N@)); }
  function Fib(k) { if (k < 2) { return k; } return Fib(k - 1) + Fib(k - 2); }
}
)",
     R"(local function fib(k) if k < 2 then return k end return fib(k - 1) + fib(k - 2) end
r = fib(N)
)"},
    {"Sort", 1, 200000,
     R"(  state "Initial" {
    l = [];
    x = 12345;
    for (i = 0; i < @N@; i++) { x = (x * 75 + 74) % 65537; l += [x]; }
    m = qsort(l, this, "Cmp");
    Answer(m[0] + m[@N@ / 2] + m[@N@ - 1]);
  }
}
)",
     R"(local l, x = {}, 12345
for i = 1, N do x = (x * 75 + 74) % 65537; l[i] = x end
table.sort(l, function(a, b) return a < b end)
r = l[1] + l[N // 2 + 1] + l[N]
)"},
    {"Concat", 1, 200000,
     R"(  state "Initial" {
    t = "";
    for (i = 0; i < @N@; i++) { t = t + "ab"; }
    Answer(_sizeof(t));
  }
}
)",
     R"(local t = ""
for i = 1, N do t = t .. "ab" end
r = #t
)"},
};

}  // namespace

void RunGamePairs(double scale, const char* only, bool debug) {
  std::string folder = "/tmp/kolven_game_pairs_" + std::to_string(getpid());
  mkdir(folder.c_str(), 0700);
  WriteFile(folder + "/entity.pi", kEntitySource);
  // KOLVEN_BENCH_PROGRAM runs another build of the program (an older one, to compare).
  const char* program = std::getenv("KOLVEN_BENCH_PROGRAM");
  const std::string kolven = program && *program ? program : KOLVEN_PROGRAM;
  std::vector<std::string> engine_args = {kolven, "-run", folder + "/main.pi", "-noSound", "-log", folder + "/log.txt"};
  if (debug) engine_args.push_back("-debug");

  std::printf("\ngame-shaped pairs through the kolven program%s (processor time of the child, start-up taken out)\n",
              debug ? " with -debug" : "");
  // Peaks are whole processes; the +MB columns are what the work added over
  // the empty run (engine: the empty main script over the same frames; Lua:
  // lua5.4 -e ""), which is what the workload's data costs.
  std::printf("%-12s %7s %7s %10s %10s %8s %10s %10s %9s %9s %6s  %s\n", "case", "frames", "size", "engine s", "lua s",
              "ratio", "engine MB", "lua MB", "engine+MB", "lua+MB", "mem", "answers");

  // Start-up: the whole run of an empty main script to its first frame,
  // against the whole run of lua5.4 -e "".
  Usage lua_empty = Best({"lua5.4", "-e", ""}, folder, 5);
  // Without -debug, for the debug cost of each pair when the table runs with it.
  std::vector<std::string> plain_args = engine_args;
  if (debug) plain_args.pop_back();
  std::map<std::pair<int, bool>, Usage> empty_runs;  // the empty main script by frame count and -debug
  auto empty_for = [&](int frames, bool with_debug) -> Usage& {
    auto found = empty_runs.find({frames, with_debug});
    if (found != empty_runs.end()) return found->second;
    WriteFile(folder + "/main.pi", std::string(kMainHead) + Fill(kPairs[0].engine, {{"F", frames}}));
    return empty_runs[{frames, with_debug}] = Best(with_debug ? engine_args : plain_args, folder, 5);
  };
  if (!only || std::strstr("Startup", only)) {
    Usage& e = empty_for(1, debug);
    std::printf("%-12s %7d %7d %10.3f %10.3f %8.2f %10.1f %10.1f\n", "Startup", 1, 0, e.seconds, lua_empty.seconds,
                lua_empty.seconds > 0 ? e.seconds / lua_empty.seconds : 0, e.peak_mb, lua_empty.peak_mb);
    std::fflush(stdout);
  }

  for (const Pair& pair : kPairs) {
    if (pair.name == kPairs[0].name) continue;
    if (only && !std::strstr(pair.name, only)) continue;
    int frames = pair.frames > 1 ? std::max(2, static_cast<int>(pair.frames * scale)) : 1;
    int size = pair.frames > 1 ? pair.size : std::max(2, static_cast<int>(pair.size * scale));
    const bool fib = std::strcmp(pair.name, "Fib") == 0;
    if (fib) size = std::max(2, static_cast<int>(std::lround(pair.size + std::log(scale) / std::log(1.618))));
    std::map<std::string, int> values = {{"F", frames}, {"N", size}};
    std::remove((folder + "/answer.txt").c_str());
    WriteFile(folder + "/main.pi", std::string(kMainHead) + Fill(pair.engine, values));
    Usage engine = Best(engine_args, folder, 2);
    std::string engine_answer = ReadFile(folder + "/answer.txt");
    Usage empty = empty_for(frames, debug);
    double plain_s = 0;  // with -debug: the same pair without it
    if (debug) {
      WriteFile(folder + "/main.pi", std::string(kMainHead) + Fill(pair.engine, values));
      Usage plain = Best(plain_args, folder, 2);
      plain_s = plain.seconds - empty_for(frames, false).seconds;
    }

    std::string lua_chunk = "local F, N = " + std::to_string(frames) + ", " + std::to_string(size) + "\nlocal r\n" +
                            pair.lua + "\nlocal out = io.open(\"answer.txt\", \"wb\")\nout:write(string.format(\"%.6f\", r))\nout:close()\n";
    WriteFile(folder + "/pair.lua", lua_chunk);
    std::remove((folder + "/answer.txt").c_str());
    Usage lua = Best({"lua5.4", folder + "/pair.lua"}, folder, 2);
    std::string lua_answer = ReadFile(folder + "/answer.txt");

    double engine_s = engine.seconds - empty.seconds;
    double lua_s = lua.seconds - lua_empty.seconds;
    bool same = !engine_answer.empty() && !lua_answer.empty() &&
                std::fabs(std::atof(engine_answer.c_str()) - std::atof(lua_answer.c_str())) < 1e-3;
    double engine_grew = std::max(0.0, engine.peak_mb - empty.peak_mb);
    double lua_grew = std::max(0.0, lua.peak_mb - lua_empty.peak_mb);
    char debug_cost[64] = "";
    if (debug && plain_s > 0) std::snprintf(debug_cost, sizeof debug_cost, "  (%.2fx the run without -debug)", engine_s / plain_s);
    std::printf("%-12s %7d %7d %10.3f %10.3f %8.2f %10.1f %10.1f %9.1f %9.1f %6.2f  %s %s %s%s%s\n", pair.name, frames,
                size, engine_s, lua_s, lua_s > 0 ? engine_s / lua_s : 0, engine.peak_mb, lua.peak_mb, engine_grew,
                lua_grew, lua_grew > 0.05 ? engine_grew / lua_grew : 0, engine_answer.empty() ? "none" : engine_answer.c_str(),
                same ? "==" : "!=", lua_answer.empty() ? "none" : lua_answer.c_str(), engine.ok ? "" : " (engine failed)",
                debug_cost);
    if (fib && !debug) {
      // The same with -debug, its own empty run taken out: the ratio to the run above is the debug cost.
      std::vector<std::string> debug_args = engine_args;
      debug_args.push_back("-debug");
      WriteFile(folder + "/main.pi", std::string(kMainHead) + Fill(kPairs[0].engine, {{"F", 1}}));
      Usage debug_empty = Best(debug_args, folder, 5);
      std::remove((folder + "/answer.txt").c_str());
      WriteFile(folder + "/main.pi", std::string(kMainHead) + Fill(pair.engine, values));
      Usage debugged = Best(debug_args, folder, 2);
      std::string debug_answer = ReadFile(folder + "/answer.txt");
      double debug_s = debugged.seconds - debug_empty.seconds;
      std::printf("%-12s %7d %7d %10.3f %10.3f %8.2f %10.1f %10.1f %9.1f %9.1f %6s  %s %s %s  (%.2fx the run without -debug)\n",
                  "Fib -debug", frames, size, debug_s, lua_s, lua_s > 0 ? debug_s / lua_s : 0, debugged.peak_mb,
                  lua.peak_mb, std::max(0.0, debugged.peak_mb - debug_empty.peak_mb), lua_grew, "",
                  debug_answer.empty() ? "none" : debug_answer.c_str(),
                  debug_answer == engine_answer ? "==" : "!=", engine_answer.empty() ? "none" : engine_answer.c_str(),
                  engine_s > 0 ? debug_s / engine_s : 0);
    }
    std::fflush(stdout);
  }
  for (const char* name : {"/main.pi", "/entity.pi", "/pair.lua", "/answer.txt", "/log.txt", "/usage.txt"})
    std::remove((folder + name).c_str());
  std::system(("rm -rf " + folder).c_str());
}
