#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "foundation/files/file_system.h"
#include "foundation/core/log.h"
#include "foundation/core/memory.h"

namespace kt {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kolven-test-XXXXXX").string();
  char* made = mkdtemp(pattern.data());
  if (!made) throw std::runtime_error("mkdtemp failed");
  path_ = made;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

namespace {
std::mutex g_capture_lock;
std::vector<std::string> g_captured;
LogCallback g_previous = nullptr;

int CaptureCallback(const char* text) {
  std::lock_guard<std::mutex> hold(g_capture_lock);
  g_captured.emplace_back(text);
  return 0;
}
}  // namespace

LogCapture::LogCapture() {
  Clear();
  g_previous = LogGetCallback();
  LogSetCallback(CaptureCallback);
}

LogCapture::~LogCapture() { LogSetCallback(g_previous); }

const std::vector<std::string>& LogCapture::lines() const { return g_captured; }

bool LogCapture::Contains(const std::string& text) const {
  std::lock_guard<std::mutex> hold(g_capture_lock);
  for (const auto& line : g_captured)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

void LogCapture::Clear() {
  std::lock_guard<std::mutex> hold(g_capture_lock);
  g_captured.clear();
}

std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFileText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

int RunCommand(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace kt

// Every test binary starts the foundation as the engine does, with the log quiet
// (mode 0 and no file): tests read log lines through LogCapture.
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  MemInit();
  FileSystemInit();
  LogSetMode(LOG_MODE_FILE);
  int result = RUN_ALL_TESTS();
  FileSystemExit();
  MemEnd();
  return result;
}

// Tests probe allocation failure, so an oversized request must return null
// rather than abort; leaks still fail the run.
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1:detect_leaks=1";
}
