#include "platform/process.h"

#include <dirent.h>
#include <poll.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

extern char** environ;

namespace plat {

namespace {

std::vector<char*> MakeArgv(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

int WaitForChild(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return ExitCodeOf(status);
}

// A child nobody waits for is collected by its own small thread.
void ReapInBackground(pid_t pid) {
  try {
    std::thread([pid] { WaitForChild(pid); }).detach();
  } catch (...) {
    // No thread to spare: the child is collected by the system when we end.
  }
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

SpawnResult SpawnProgram(const std::string& program, const std::vector<std::string>& arguments, bool wait,
                         bool search_path) {
  SpawnResult r;
  if (arguments.size() > kMaxSpawnArguments) {
    r.error = E2BIG;
    return r;
  }
  std::vector<char*> argv = MakeArgv(program, arguments);
  pid_t pid = 0;
  const int error =
      (search_path ? posix_spawnp : posix_spawn)(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (error != 0) {
    r.error = error;
    return r;
  }
  r.started = true;
  r.pid = pid;
  if (wait)
    r.exit_code = WaitForChild(pid);
  else
    ReapInBackground(pid);
  return r;
}

bool RunAndCapture(const std::string& program, const std::vector<std::string>& arguments, std::string* output,
                   int* exit_code, size_t max_bytes) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  std::vector<char*> argv = MakeArgv(program, arguments);
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (error != 0) {
    close(fds[0]);
    return false;
  }
  // Read until the program has ended and its output is drained: a helper it
  // left running (a desktop dialog starts a few) may keep the pipe open.
  std::string text;
  char buffer[4096];
  bool ended = false;
  int status = 0;
  for (;;) {
    pollfd ready{fds[0], POLLIN, 0};
    const int r = poll(&ready, 1, ended ? 0 : 100);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) break;
    if (r == 0) {
      if (ended) break;
      ended = waitpid(pid, &status, WNOHANG) == pid;
      continue;
    }
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    const size_t room = max_bytes - text.size();
    text.append(buffer, static_cast<size_t>(n) < room ? static_cast<size_t>(n) : room);
  }
  close(fds[0]);
  const int code = ended ? ExitCodeOf(status) : WaitForChild(pid);
  if (exit_code) *exit_code = code;
  if (output) *output = std::move(text);
  return true;
}

bool ProgramAvailable(const char* program) {
  if (!program || !*program) return false;
  if (std::strchr(program, '/')) return access(program, X_OK) == 0;
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string folders = path;
  size_t start = 0;
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string candidate = folders.substr(start, end - start);
    if (!candidate.empty()) {
      candidate += '/';
      candidate += program;
      struct stat st;
      if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0) return true;
    }
    start = end + 1;
  }
  return false;
}

bool OpenWithDesktop(const std::string& address) {
  // The address is one argument of the opener: no shell sees it.
  const std::vector<std::string> arguments{address};
  // Held here: argv points into it until the spawn has copied it.
  const std::string opener = "xdg-open";
  std::vector<char*> argv = MakeArgv(opener, arguments);
  pid_t pid = 0;
  if (posix_spawnp(&pid, opener.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
  ReapInBackground(pid);
  return true;
}

std::vector<std::string> RunningExecutableNames() {
  std::vector<std::string> names;
  DIR* proc = opendir("/proc");
  if (!proc) return names;
  while (dirent* entry = readdir(proc)) {
    const char* id = entry->d_name;
    if (*id < '0' || *id > '9') continue;
    const std::string folder = std::string("/proc/") + id;
    char target[4096];
    const ssize_t n = readlink((folder + "/exe").c_str(), target, sizeof target - 1);
    if (n > 0) {
      target[n] = '\0';
      std::string path = target;
      // A replaced executable reads "<path> (deleted)".
      const std::string deleted = " (deleted)";
      if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
        path.resize(path.size() - deleted.size());
      names.push_back(BaseName(path));
      continue;
    }
    // Another user's process: its command line still names the program.
    // A process may rewrite its command line to any length: read a path's worth.
    std::ifstream cmdline(folder + "/cmdline", std::ios::binary);
    std::string first(sizeof target, '\0');
    cmdline.read(first.data(), static_cast<std::streamsize>(first.size()));
    first.resize(strnlen(first.data(), static_cast<size_t>(cmdline.gcount())));
    if (!first.empty()) names.push_back(BaseName(first));
  }
  closedir(proc);
  return names;
}

int CountProcessesNamed(const std::string& name) {
  int count = 0;
  for (const std::string& n : RunningExecutableNames())
    if (strcasecmp(n.c_str(), name.c_str()) == 0) ++count;
  return count;
}

}  // namespace plat
