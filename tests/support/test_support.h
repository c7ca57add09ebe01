// Helpers shared by the test binaries.
#pragma once
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace kt {

// Sets (or with null removes) an environment variable for a scope and puts
// the old value back.
class EnvSetting {
 public:
  EnvSetting(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvSetting() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A fresh folder under the system's temporary folder, removed with everything
// in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Collects every text the log hands to its host callback while alive.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  const std::vector<std::string>& lines() const;
  bool Contains(const std::string& text) const;
  void Clear();
};

// Hands a pointer to code the optimiser cannot see into, so an allocation a test
// counts is not elided with its matching delete (which -O2 may do).
inline void KeepAllocation(const void* block) { asm volatile("" : : "r"(block) : "memory"); }

std::string ReadFileText(const std::string& path);

// n bytes of the pattern the loopback test servers also send: byte i is i * 7 + 3.
inline std::string BytePattern(size_t n) {
  std::string bytes(n, '\0');
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 7 + 3) & 0xFF);
  return bytes;
}
void WriteFileText(const std::string& path, const std::string& text);
// Runs a shell command line (for real tools such as zip); returns its exit status.
int RunCommand(const std::string& command);

}  // namespace kt
