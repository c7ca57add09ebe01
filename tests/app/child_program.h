// A program run as a child process in a folder of its own, with a few more
// environment settings, that a test can signal and wait for (never longer
// than a bound, after which the child is killed).
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace kt {

class ChildProgram {
 public:
  // Starts `program` with `args` in `folder`; its standard output and error go
  // to "stdout.txt" there.
  ChildProgram(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
               const std::vector<std::string>& env = {}) {
    std::vector<std::string> all_env;
    for (char** e = environ; *e; ++e) all_env.emplace_back(*e);
    for (const std::string& e : env) all_env.push_back(e);
    std::vector<std::string> argv_text = {program};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : all_env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string out = folder + "/stdout.txt";
    pid_ = fork();
    if (pid_ == 0) {
      // Only async-signal-safe calls from here on.
      if (chdir(folder.c_str()) != 0) _exit(126);
      int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
        close(fd);
      }
      execve(program.c_str(), argv.data(), envp.data());
      _exit(127);
    }
  }
  ~ChildProgram() {
    if (pid_ > 0 && !done_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status_, 0);
    }
  }
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  bool Started() const { return pid_ > 0; }
  void Signal(int number) const {
    if (pid_ > 0 && !done_) kill(pid_, number);
  }
  // Waits up to `seconds` for the end; false when it had not ended (it is then killed).
  bool Wait(int seconds) {
    for (int i = 0; i < seconds * 20 && !done_; ++i) {
      if (waitpid(pid_, &status_, WNOHANG) == pid_) done_ = true;
      else usleep(50000);
    }
    if (done_) return true;
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
    done_ = true;
    return false;
  }
  // Whether the program is still running (reaps it when it has ended).
  bool Running() {
    if (!done_ && waitpid(pid_, &status_, WNOHANG) == pid_) done_ = true;
    return !done_;
  }
  int ExitStatus() const { return status_; }

 private:
  pid_t pid_ = -1;
  int status_ = 0;
  bool done_ = false;
};

// Waits up to `seconds` for a file to appear while the child runs.
inline bool WaitForFile(ChildProgram& child, const std::string& path, int seconds) {
  struct stat st {};
  for (int i = 0; i < seconds * 20; ++i) {
    if (stat(path.c_str(), &st) == 0) return true;
    if (!child.Running()) return false;
    usleep(50000);
  }
  return false;
}

}  // namespace kt
