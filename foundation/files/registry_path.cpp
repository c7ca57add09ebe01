#include "foundation/files/registry_path.h"

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/core/memory.h"

namespace {

std::atomic<bool> g_enabled{false};

struct RootName {
  const char* name;
  plat::RegistryRoot root;
};

// Compared exactly: "hkey_current_user" is not a root.
constexpr RootName kRootNames[] = {
    {"HKEY_CURRENT_USER", plat::RegistryRoot::CurrentUser},
    {"HKEY_CLASSES_ROOT", plat::RegistryRoot::ClassesRoot},
    {"HKEY_LOCAL_MACHINE", plat::RegistryRoot::LocalMachine},
    {"HKEY_USERS", plat::RegistryRoot::Users},
};

// Tokens between "/"; leading, trailing and doubled separators give none.
std::vector<std::string> SplitPath(const char* path) {
  std::vector<std::string> tokens;
  if (!path) return tokens;
  const char* start = path;
  for (const char* at = path;; ++at) {
    if (*at != '/' && *at != 0) continue;
    if (at > start) tokens.emplace_back(start, static_cast<size_t>(at - start));
    if (*at == 0) return tokens;
    start = at + 1;
  }
}

bool OpenRootByName(const std::string& token, RegistryKeyHandle* key) {
  for (const RootName& entry : kRootNames)
    if (token == entry.name) return plat::RegistryOpenRoot(entry.root, key) == plat::kRegSuccess;
  return false;
}

bool IsTextType(uint32_t type) {
  return type == plat::kRegSz || type == plat::kRegExpandSz || type == plat::kRegMultiSz;
}

bool TypeMatches(int32_t wanted, uint32_t stored) {
  if (wanted == REGISTRY_VALUE_DWORD) return stored == plat::kRegDword;
  return wanted == REGISTRY_VALUE_TEXT && IsTextType(stored);
}

// Opens the path, stores into the key the path opens; returns the result code.
int32_t WritePathValue(const char* path, uint32_t type, const void* bytes, uint32_t size) {
  QEN_String name;
  RegistryKeyHandle key = RegistryOpenPath(path, name, true);
  if (!key) return plat::kRegFileNotFound;
  int32_t result = plat::RegistryWriteValue(key, name.CStr(), type, bytes, size);
  RegistryCloseKey(key);
  return result;
}

}  // namespace

void RegistryEnable() { g_enabled = true; }
void RegistryDisable() { g_enabled = false; }

RegistryKeyHandle RegistryOpenPath(const char* path, QEN_String& value_name, bool write_mode) {
  RegistryKeyHandle key;
  if (!g_enabled) return key;
  for (const std::string& token : SplitPath(path)) {
    if (!key) {
      OpenRootByName(token, &key);  // text before the root is ignored
      continue;
    }
    RegistryKeyHandle child;
    if (plat::RegistryOpenKey(key, token.c_str(), &child) == plat::kRegSuccess) {
      key = child;
    } else if (!write_mode) {
      value_name = token.c_str();
      break;
    } else if (plat::RegistryCreateKey(key, token.c_str(), &child) == plat::kRegSuccess) {
      key = child;
    }
  }
  return key;
}

void RegistryCloseKey(RegistryKeyHandle key) {
  if (g_enabled && key) plat::RegistryReleaseKey(key);
}

bool RegistrySetValue(const char* path, int32_t type, const void* bytes, uint32_t size) {
  if (type != REGISTRY_VALUE_DWORD && type != REGISTRY_VALUE_TEXT) return false;
  uint32_t stored_type = type == REGISTRY_VALUE_DWORD ? plat::kRegDword : plat::kRegSz;
  return WritePathValue(path, stored_type, bytes, size) == plat::kRegSuccess;
}

bool RegistryQueryValue(const char* path, int32_t type, void* buffer, uint32_t& size) {
  QEN_String name;
  RegistryKeyHandle key = RegistryOpenPath(path, name, false);
  if (!key) return false;
  uint32_t stored_type = plat::kRegNone;
  int32_t result = plat::RegistryReadValue(key, name.CStr(), &stored_type, buffer, &size);
  RegistryCloseKey(key);
  return result == plat::kRegSuccess && TypeMatches(type, stored_type);
}

void RegistryDeleteValue(const char* path) {
  QEN_String name;
  RegistryKeyHandle key = RegistryOpenPath(path, name, false);
  if (!key) return;
  // The value a read of the same path finds: the key's default value when every
  // token is a key, else the value named by the first token that is not (never
  // the default value of a parent key).
  plat::RegistryRemoveValue(key, name.CStr());
  RegistryCloseKey(key);
}

bool RegistryWriteInt(const char* path, int32_t value) {
  uint32_t bits = static_cast<uint32_t>(value);
  // REG_DWORD is little-endian.
  uint8_t bytes[4] = {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits >> 16),
                      static_cast<uint8_t>(bits >> 24)};
  return RegistrySetValue(path, REGISTRY_VALUE_DWORD, bytes, sizeof(bytes));
}

int32_t RegistryReadInt(const char* path, int32_t default_value) {
  uint8_t area[8] = {};
  uint32_t size = sizeof(area);
  if (!RegistryQueryValue(path, REGISTRY_VALUE_DWORD, area, size)) return default_value;
  uint32_t bits = area[0] | (area[1] << 8) | (area[2] << 16) | (static_cast<uint32_t>(area[3]) << 24);
  return static_cast<int32_t>(bits);
}

bool RegistryWriteString(const char* path, const QEN_String& text) {
  // A wide string is stored as UTF-8, the encoding the script readers decode.
  QEN_String narrow = text.IsWide() ? text.ToUTF8() : text;
  uint32_t size = static_cast<uint32_t>(narrow.GetLength()) + 1;
  return RegistrySetValue(path, REGISTRY_VALUE_TEXT, narrow.CStr(), size);
}

QEN_String RegistryReadString(const char* path, const QEN_String& default_value) {
  QEN_String name;
  RegistryKeyHandle key = RegistryOpenPath(path, name, false);
  if (!key) return default_value;
  // One byte past the room the query may fill keeps room for a terminator.
  char* buffer = static_cast<char*>(MemAlloc(kRegistryTextSize + 1));
  if (!buffer) {
    RegistryCloseKey(key);
    return default_value;
  }
  buffer[0] = 0;
  uint32_t type = plat::kRegNone;
  uint32_t size = kRegistryTextSize;
  int32_t result = plat::RegistryReadValue(key, name.CStr(), &type, buffer, &size);
  RegistryCloseKey(key);
  QEN_String text = default_value;
  if (result == plat::kRegSuccess && IsTextType(type)) {
    buffer[size] = 0;  // the text goes no further than the stored size
    text = buffer;
  }
  MemFree(buffer);
  return text;
}
