// Packs mounted by name, a game run from a pack, and the file queries and
// packed files of the System natives. It reaches the game only through its
// links.
#pragma once
#include <cstdint>
#include <functional>
#include <utility>

#include "foundation/core/qen_string.h"

struct FileLinks {
  // Ends the pass so that the next one starts the game found in a pack.
  std::function<void()> restart;
};

class GameFiles {
 public:
  explicit GameFiles(FileLinks links) : links_(std::move(links)) {}

  // ".pak" mounts the scrambled form, any other name a plain pack.
  bool AddPackage(const QEN_String& path, const QEN_String& mount, const QEN_String& inner, const QEN_String& tag,
                  int32_t position);
  // Unmounts every pack but a first "data.pak", mounts this one and ends the
  // pass so the next one starts the game found in it.
  bool RunPackage(const QEN_String& path, const QEN_String& mount, const QEN_String& inner, const QEN_String& tag,
                  int32_t position);
  bool FileExists(const QEN_String& path);
  bool FileIsOpened(const QEN_String& path);
  uint32_t FileGetAttributes(const QEN_String& path);
  bool FileSetAttributes(const QEN_String& path, uint32_t flags);
  // Method 0 only; a failure leaves the file as it was.
  int32_t CompressFile(const QEN_String& path, uint32_t method);
  int32_t UnCompressFile(const QEN_String& path, uint32_t method);

 private:
  FileLinks links_;
};
