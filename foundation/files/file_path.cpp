#include "foundation/files/file_path.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/core/log.h"
#include "foundation/core/qen_string.h"
#include "platform/fs.h"

namespace {

constexpr size_t kFieldMax = kFilePathFieldSize - 1;
constexpr int kFolderNameLimit = 1289;

bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }

void CopyField(char* out, const char* from, size_t n) {
  if (!out) return;
  n = n < kFieldMax ? n : kFieldMax;
  std::memcpy(out, from, n);
  out[n] = 0;
}

// Every run of separators becomes its first separator.
void CollapseSeparators(char* text) {
  char* out = text;
  for (const char* in = text; *in; ++in) {
    if (IsPathSeparator(*in) && out > text && IsPathSeparator(out[-1]) && in > text && IsPathSeparator(in[-1])) continue;
    *out++ = *in;
  }
  *out = 0;
}

QEN_String Join(const char* a, const char* b) {
  std::string text = std::string(a) + b;
  return QEN_String(text.c_str());
}

}  // namespace

void SplitPath(const char* text, char* drive, char* directory, char* name, char* extension) {
  if (!text) text = "";
  size_t length = std::strlen(text);
  size_t drive_end = 0;
  if (length >= 2 && text[1] == ':') {
    drive_end = 2;
  } else if (const char* colon = std::strchr(text, ':')) {
    drive_end = static_cast<size_t>(colon - text) + 1;
  }
  CopyField(drive, text, drive_end);
  const char* rest = text + drive_end;
  size_t rest_length = length - drive_end;
  size_t file_start = 0;
  const char* last_dot = nullptr;
  for (size_t i = 0; i < rest_length; ++i) {
    if (IsPathSeparator(rest[i])) file_start = i + 1;
    if (rest[i] == '.') last_dot = rest + i;
  }
  CopyField(directory, rest, file_start);
  const char* file = rest + file_start;
  if (last_dot && last_dot >= file) {
    CopyField(name, file, static_cast<size_t>(last_dot - file));
    CopyField(extension, last_dot, std::strlen(last_dot));
  } else {
    CopyField(name, file, std::strlen(file));
    CopyField(extension, "", 0);
  }
}

FilePath::FilePath() { drive[0] = directory[0] = name[0] = extension[0] = 0; }

FilePath::FilePath(const char* text, bool collapse) { Set(text, collapse); }

FilePath::FilePath(const QEN_String& text, bool collapse) {
  QEN_String narrow(text);
  narrow.ToNarrow();
  Set(narrow.CStr(), collapse);
}

void FilePath::Set(const char* text, bool collapse) {
  drive[0] = directory[0] = name[0] = extension[0] = 0;
  if (!text || !*text) return;
  SplitPath(text, drive, directory, name, extension);
  if (collapse) CollapseSeparators(directory);
}

QEN_String FilePath::GetDrive() const { return QEN_String(drive); }
QEN_String FilePath::GetDirectory() const { return QEN_String(directory); }
QEN_String FilePath::GetName() const { return QEN_String(name); }
QEN_String FilePath::GetExtension() const { return QEN_String(extension); }
QEN_String FilePath::GetFileName() const { return Join(name, extension); }
QEN_String FilePath::GetFolder() const { return Join(drive, directory); }

QEN_String FilePath::GetFullPath() const {
  std::string text = std::string(drive) + directory + name + extension;
  return QEN_String(text.c_str());
}

QEN_String FilePath::ToString() const { return GetFullPath(); }

char* FilePath::ToBuffer(char* buffer, int size) const {
  if (!buffer || size <= 0) return buffer;
  std::snprintf(buffer, static_cast<size_t>(size), "%s%s%s%s", drive, directory, name, extension);
  return buffer;
}

bool FilePath::Exists() const {
  std::string full = std::string(drive) + directory + name + extension;
  FILE* stream = plat::OpenFile(full, "rb");
  if (!stream) return false;
  std::fclose(stream);
  return true;
}

QEN_String FilePath::GetLastFolder() const {
  int length = static_cast<int>(std::strlen(directory));
  int end = length - 1;
  while (end >= 0 && IsPathSeparator(directory[end])) --end;
  int start = end;
  while (start >= 0 && !IsPathSeparator(directory[start])) --start;
  int from = start + 1;
  int count = length - from - 1;
  if (count <= 0) return QEN_String();
  return QEN_String(std::string(directory + from, static_cast<size_t>(count)).c_str());
}

QEN_String FilePath::GetFirstFolder() const {
  size_t n = 0;
  while (directory[n] && !IsPathSeparator(directory[n])) ++n;
  return QEN_String(std::string(directory, n).c_str());
}

char* FullPathWithSlash(char* buffer, const char* path, int size) {
  if (!buffer || size <= 0) return nullptr;
  std::string full = plat::AbsolutePath(path ? path : "");
  if (full.size() + 1 > static_cast<size_t>(size)) {
    buffer[0] = 0;
    return nullptr;
  }
  if (full.size() + 1 < static_cast<size_t>(size) && !IsPathSeparator(full.back())) full += '/';
  std::memcpy(buffer, full.c_str(), full.size() + 1);
  return buffer;
}

void GetFolderName(QEN_String& folder, QEN_String& path) {
  if (path.GetLength() >= kFolderNameLimit) {
    Log("GetFolderName string overlapped");
    path = "";
  }
  FilePath parsed(path);
  if (std::strncmp(path.CStr(), "http:", 5) != 0) {
    if (!parsed.directory[0]) return;
    char first = parsed.directory[0];
    if (!parsed.drive[0] && first == '$') {
      folder = QEN_String(parsed.directory + 1);
      path = parsed.GetFileName();
      return;
    }
    if (!parsed.drive[0] && first != '.' && !IsPathSeparator(first)) {
      folder = folder + parsed.GetFolder();
      path = parsed.GetFileName();
      return;
    }
  }
  folder = parsed.GetFolder();
  path = parsed.GetFileName();
}
