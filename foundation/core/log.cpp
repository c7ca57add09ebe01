#include "foundation/core/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/core/critical_section.h"
#include "foundation/core/memory.h"
#include "platform/message_box.h"

namespace {

char* g_buffer = nullptr;
CriticalSection g_lock;
int32_t g_mode = LOG_MODE_FILE;
int32_t g_error_mode = LOG_MODE_FILE;
bool g_newline = true;
LogCallback g_callback = nullptr;
std::string g_file_name;
FILE* g_file = nullptr;

FILE* ModeStream(int32_t mode) {
  if (mode == LOG_MODE_STDOUT) return stdout;
  if (mode == LOG_MODE_STDERR) return stderr;
  return nullptr;
}

void WriteTo(FILE* stream, const char* text, bool newline) {
  std::fputs(text, stream);
  if (newline) std::fputc('\n', stream);
  std::fflush(stream);
}

}  // namespace

void LogInit() {
  if (!g_buffer) g_buffer = static_cast<char*>(MemAlloc(kLogBufferSize));
  g_lock.Create();
}

void LogExit() {
  LogClose();
  g_lock.Destroy();
  MemFree(g_buffer);
  g_buffer = nullptr;
}

void Log(const char* format, ...) {
  if (!format) return;
  // The bound counts the format's own length: a short format with a long
  // argument is cut after about a thousand characters.
  size_t bound = std::strlen(format) + 1024;
  if (bound > kLogBufferSize) bound = kLogBufferSize;
  CriticalSectionLock hold(g_lock);
  char local[kLogBufferSize];
  char* buffer = g_buffer ? g_buffer : local;
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, bound, format, args);
  va_end(args);
  LogText(buffer);
}

int LogText(const char* text) {
  if (!text) return 0;
  g_lock.Enter();
  if (FILE* stream = ModeStream(g_mode)) WriteTo(stream, text, g_newline);
  if (g_file) WriteTo(g_file, text, g_newline);
  if (g_mode == LOG_MODE_MESSAGEBOX) plat::MessageBoxOk(text, "LOG");
  g_lock.Leave();
  return g_callback ? g_callback(text) : 0;
}

void LogWriteLine(const char* text) {
  if (!text) return;
  if (FILE* stream = ModeStream(g_mode)) WriteTo(stream, text, true);
  if (g_file) WriteTo(g_file, text, true);
}

void LogWrite(const char* text) {
  if (!text) return;
  if (FILE* stream = ModeStream(g_mode)) WriteTo(stream, text, false);
  if (g_file) WriteTo(g_file, text, false);
}

bool LogOpen(const char* name, bool read_write) {
  g_file_name = name ? name : "";
  LogClose();
  if (g_file_name.empty()) return true;
  g_file = std::fopen(g_file_name.c_str(), read_write ? "wb+" : "wb");
  return g_file != nullptr;
}

void LogClose() {
  CriticalSectionLock hold(g_lock);
  if (g_file) std::fclose(g_file);
  g_file = nullptr;
}

void LogRestart() {
  LogClose();
  if (!g_file_name.empty()) ::unlink(g_file_name.c_str());
  if (g_mode == LOG_MODE_FILE && !g_file_name.empty()) g_file = std::fopen(g_file_name.c_str(), "wb");
}

uint32_t LogGetSize() {
  CriticalSectionLock hold(g_lock);
  if (!g_file) return 0;
  std::fflush(g_file);
  struct stat st {};
  if (fstat(fileno(g_file), &st) != 0) return 0;
  return static_cast<uint32_t>(st.st_size);
}

QEN_String LogGetFileName() { return QEN_String(g_file_name.c_str()); }

void LogSetMode(int32_t mode) {
  if (mode == g_mode) return;
  g_mode = mode;
  if (mode != LOG_MODE_FILE) LogClose();
}

int32_t LogGetMode() { return g_mode; }
void LogSetErrorMode(int32_t mode) { g_error_mode = mode; }
int32_t LogGetErrorMode() { return g_error_mode; }
void LogSetCallback(LogCallback callback) { g_callback = callback; }
LogCallback LogGetCallback() { return g_callback; }
void LogSetNewLine(bool on) { g_newline = on; }
bool LogGetNewLine() { return g_newline; }

void LogError(const char* text) {
  int32_t saved = g_mode;
  LogSetMode(g_error_mode);
  LogText(text);
  LogSetMode(saved);
}
