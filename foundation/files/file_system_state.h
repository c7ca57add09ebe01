// The file system's global state, shared by its source files; not for other code.
#pragma once
#include <string>
#include <vector>

#include "foundation/files/file_system.h"
#include "foundation/core/qen_string.h"

namespace file_system_detail {

struct AliasPair {
  QEN_String requested;
  QEN_String replacement;
};

struct State {
  bool initialized = false;
  QEN_String base_folder;  // set only by changing to a web folder
  QEN_String root_prefix;  // stays empty: nothing sets it
  std::vector<AliasPair> aliases;
  std::vector<QEN_String> search_folders;
  MountedPacks packs;
  QEN_String exclusion_tag;
  bool aliases_on = true;
  bool base_step_on = true;
  int last_pack = -1;
  FileSystemWebFetch web_fetch = nullptr;
};

State& GetState();

inline bool IsSeparator(char c) { return c == '/' || c == '\\'; }

inline std::string Text(const char* text) { return text ? std::string(text) : std::string(); }
inline std::string Text(const QEN_String& text) {
  QEN_String narrow(text);
  narrow.ToNarrow();
  return narrow.CStr();
}

// A folder or path of the disk as the file system reads it: relative ones below
// the root prefix and the base folder, absolute ones below the root prefix alone.
std::string DiskPath(const std::string& path);

// A pack is searched only while its tag, when it has one, equals the exclusion tag.
bool PackTagAllows(const PackMount& mount);

// The UTC calendar fields of a time in nanoseconds since 1970.
bool DateFromUtcNanos(DateRecord* date, int64_t nanos);

}  // namespace file_system_detail
