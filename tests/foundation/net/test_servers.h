// Real servers for the network client tests: a child process (Python's HTTP
// server or pyftpdlib) on 127.0.0.1 with a free port, stopped by the test.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"

extern char** environ;

namespace kt {

// The Debian interpreter: pyftpdlib and pyOpenSSL are its packages.
inline const char* kSystemPython = "/usr/bin/python3";

// tests/support/<name>, found beside the test data folder (which may not exist).
inline std::string SupportScript(const char* name) {
  std::string data = KOLVEN_TEST_DATA;
  return data.substr(0, data.rfind('/')) + "/support/" + name;
}

class ServerProcess {
 public:
  ServerProcess() = default;
  ~ServerProcess() { Stop(); }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // Runs the command and waits (at most timeout_ms) for its "PORT <n>" line.
  bool Start(const std::vector<std::string>& command, int timeout_ms = 10000) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (const std::string& part : command) argv.push_back(const_cast<char*>(part.c_str()));
    argv.push_back(nullptr);
    int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
      pid_ = -1;
      close(fds[0]);
      return false;
    }
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char chunk[64];
      ssize_t n = read(fds[0], chunk, sizeof chunk);
      if (n <= 0) break;
      line.append(chunk, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (line.rfind("PORT ", 0) == 0) port_ = std::atoi(line.c_str() + 5);
    if (port_ <= 0) Stop();
    return port_ > 0;
  }

  // Terminates the child, and kills it when it does not go within two seconds.
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 200; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// A self-signed certificate for the given subjectAltName (e.g.
// "DNS:localhost"), made by openssl in dir as cert.pem and key.pem.
inline bool MakeTestCertificate(const std::string& dir, const std::string& alt_name) {
  std::string command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
                        "-subj /CN=kolven-test -addext 'subjectAltName=" + alt_name + "' -keyout '" + dir +
                        "/key.pem' -out '" + dir + "/cert.pem' >/dev/null 2>&1";
  return RunCommand(command) == 0;
}

}  // namespace kt
