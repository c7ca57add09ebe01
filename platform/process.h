// Starting other programs and looking at running ones: spawns without a shell
// (the arguments reach the program exactly as given), the desktop's opener
// for addresses, and the process table for the single-instance test.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// The most arguments a spawn takes after the program.
constexpr size_t kMaxSpawnArguments = 254;

struct SpawnResult {
  bool started = false;
  int error = 0;      // errno of a failed start
  int exit_code = 0;  // when waited for: the program's status (128 + signal when killed)
  int pid = 0;        // the started process
};

// Starts program with argv = {program, arguments...}. With wait the call
// returns after the program has ended; otherwise at once, and the child is
// reaped in the background so that it never lingers as a zombie. More than
// kMaxSpawnArguments arguments is refused with E2BIG. With search_path a
// program without "/" is looked up in PATH.
SpawnResult SpawnProgram(const std::string& program, const std::vector<std::string>& arguments, bool wait,
                         bool search_path = false);

// Runs program (looked up in PATH) and collects its standard output, at most
// max_bytes of it; false when it could not start. exit_code gets its status.
bool RunAndCapture(const std::string& program, const std::vector<std::string>& arguments, std::string* output,
                   int* exit_code, size_t max_bytes = 1 << 20);

// True when program can be found in PATH (or is an executable path).
bool ProgramAvailable(const char* program);

// Hands an address to the desktop's opener (xdg-open), without waiting.
bool OpenWithDesktop(const std::string& address);

// The executable names of the running processes: the file name of
// /proc/<pid>/exe, else of the first command-line word.
std::vector<std::string> RunningExecutableNames();
// How many running processes have that executable file name, ignoring case.
int CountProcessesNamed(const std::string& name);

}  // namespace plat
