// The registry as a file-backed store: one SQLite table of keys and typed values
// under four roots, answering with the Windows result codes the engine expects.
// Key and value names are data only; they never reach a file path or SQL text.
#pragma once
#include <cstdint>
#include <string>

namespace plat {

// Windows result codes.
constexpr int32_t kRegSuccess = 0;            // ERROR_SUCCESS
constexpr int32_t kRegFileNotFound = 2;       // ERROR_FILE_NOT_FOUND
constexpr int32_t kRegInvalidHandle = 6;      // ERROR_INVALID_HANDLE
constexpr int32_t kRegInvalidParameter = 87;  // ERROR_INVALID_PARAMETER
constexpr int32_t kRegMoreData = 234;         // ERROR_MORE_DATA
constexpr int32_t kRegCantOpen = 1011;        // ERROR_CANTOPEN
constexpr int32_t kRegCantRead = 1012;        // ERROR_CANTREAD
constexpr int32_t kRegCantWrite = 1013;       // ERROR_CANTWRITE

// Value types.
constexpr uint32_t kRegNone = 0;
constexpr uint32_t kRegSz = 1;
constexpr uint32_t kRegExpandSz = 2;
constexpr uint32_t kRegBinary = 3;
constexpr uint32_t kRegDword = 4;
constexpr uint32_t kRegMultiSz = 7;

enum class RegistryRoot : uint32_t {
  ClassesRoot = 0x80000000u,
  CurrentUser = 0x80000001u,
  LocalMachine = 0x80000002u,
  Users = 0x80000003u,
};

// An open key: the key's row in the store it came from. Handles of a store
// that has since been closed or replaced resolve to nothing.
struct RegistryKey {
  uint64_t store = 0;
  int64_t id = 0;
  explicit operator bool() const { return id != 0; }
};

// The store file; null or empty selects the default place,
// $XDG_CONFIG_HOME/kolven/registry.db (else ~/.config/kolven/registry.db).
// Closes the store in use; the next call opens the new one.
void RegistrySetStoreFile(const char* path);
std::string RegistryStoreFile();
void RegistryCloseStore();

int32_t RegistryOpenRoot(RegistryRoot root, RegistryKey* key);
// Subkey names may hold several levels separated by '\', as Windows allows.
int32_t RegistryOpenKey(RegistryKey parent, const char* name, RegistryKey* key);
int32_t RegistryCreateKey(RegistryKey parent, const char* name, RegistryKey* key);
// A null or empty value name is the key's default value.
int32_t RegistryWriteValue(RegistryKey key, const char* name, uint32_t type, const void* data,
                           uint32_t size);
// With a buffer, size holds its capacity on entry; on return (also with
// kRegMoreData) it holds the stored size. Without a buffer only type and size.
int32_t RegistryReadValue(RegistryKey key, const char* name, uint32_t* type, void* buffer,
                          uint32_t* size);
int32_t RegistryRemoveValue(RegistryKey key, const char* name);
int32_t RegistryReleaseKey(RegistryKey key);

}  // namespace plat
