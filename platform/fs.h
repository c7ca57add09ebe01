// Files and folders for the engine's file system: path normalisation and
// case-insensitive resolution (game data was written on a case-insensitive
// file system), listings with shell-style patterns, attributes, times,
// temporary files and the few whole-file operations the engine needs.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace plat {

// '\' becomes '/', and a drive prefix "X:" is dropped: drives mean nothing here.
std::string NormalizePath(std::string_view path);

// The host path of an entry. The exact (normalised) path wins when it exists;
// otherwise each element is matched ignoring ASCII case. With for_create the last
// element may be missing and is then kept as given. When nothing matches the
// normalised path comes back, so the caller's own call fails as it would.
std::string ResolvePath(std::string_view path, bool for_create = false);

// Shell wildcard match: '*' any run, '?' one character, ASCII case ignored, a
// list of patterns separated by ';' (leading blanks skipped); "*.*" matches all.
bool MatchSpec(std::string_view name, std::string_view pattern);

struct FileStat {
  bool is_dir = false;
  bool is_link = false;    // the path itself is a symbolic link
  bool read_only = false;  // the owner may not write it
  uint64_t size = 0;
  int64_t write_time_ns = 0;   // since 1970, UTC
  int64_t create_time_ns = 0;  // birth time where the file system keeps it, else the write time
};

// Follows links for the attributes and reports is_link for the path itself.
bool StatPath(std::string_view path, FileStat* out);

// fopen through ResolvePath; write, append and update modes may create the last element.
FILE* OpenFile(std::string_view path, const char* mode);

struct DirEntry {
  std::string name;
  FileStat stat;
};

// One listing of a folder, filtered by a pattern. Entries come sorted by their
// upper-cased names, with "." and ".." first as the Windows listing gives them.
class DirListing {
 public:
  DirListing() = default;
  ~DirListing();
  DirListing(const DirListing&) = delete;
  DirListing& operator=(const DirListing&) = delete;

  // Lists folder (empty for the working folder); false when it cannot be read or
  // nothing matches.
  bool Open(std::string_view folder, std::string_view pattern);
  bool Next(DirEntry* out);

 private:
  struct State;
  State* state_ = nullptr;
};

bool MakeDir(std::string_view path);
bool RemoveDir(std::string_view path);
// Removes a file or a symbolic link (never what the link points to); fails on folders.
bool DeleteFile(std::string_view path);
// Copies a regular file, replacing an existing target.
bool CopyFile(std::string_view from, std::string_view to);
// Moves a file or folder; fails when the target exists.
bool MoveFile(std::string_view from, std::string_view to);
// The C runtime's rename.
bool RenameFile(std::string_view from, std::string_view to);
// Clears or restores the write permission bits.
bool SetReadOnly(std::string_view path, bool read_only);

// $TMPDIR or /tmp, always ending with '/'.
std::string TempFolder();
// Creates a new empty file "<prefix>XXXXXX.tmp" in folder; its path, or "" on failure.
std::string MakeTempFile(std::string_view folder, std::string_view prefix);

// The working folder, without a trailing '/'; "" when it cannot be read.
std::string CurrentDir();
bool ChangeDir(std::string_view path);
// An absolute, lexically cleaned form of the path (no file system access).
std::string AbsolutePath(std::string_view path);

// Whether another open file description holds a lock on the file, or the file
// cannot be opened for reading. Windows share modes do not exist here, so an
// unlocked file that is merely open elsewhere counts as free.
bool IsFileLocked(std::string_view path);

}  // namespace plat
