#include "platform/registry_store.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/sqlite_calls.h"

namespace plat {

namespace {

// Called only with a store open, so the module is loaded.
const SqliteCalls& Sql() { return *Sqlite(); }

// Names compare without ASCII case, as Windows compares key and value names;
// a row is a key (is_value 0) or a value of its parent key; roots have parent 0.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS registry ("
    " id INTEGER PRIMARY KEY,"
    " parent INTEGER NOT NULL,"
    " is_value INTEGER NOT NULL,"
    " name TEXT NOT NULL COLLATE NOCASE,"
    " type INTEGER NOT NULL DEFAULT 0,"
    " data BLOB,"
    " UNIQUE (parent, is_value, name))";

constexpr int kBusyTimeoutMs = 2000;
constexpr size_t kMaxKeyName = 255;
constexpr size_t kMaxValueName = 16383;

struct RootName {
  RegistryRoot root;
  const char* name;
};

constexpr RootName kRoots[] = {
    {RegistryRoot::ClassesRoot, "HKEY_CLASSES_ROOT"},
    {RegistryRoot::CurrentUser, "HKEY_CURRENT_USER"},
    {RegistryRoot::LocalMachine, "HKEY_LOCAL_MACHINE"},
    {RegistryRoot::Users, "HKEY_USERS"},
};

std::mutex g_lock;
std::string g_store_file;  // empty: the default place
sqlite3* g_db = nullptr;
uint64_t g_generation = 1;

// One prepared statement; every outside text goes in as a bound parameter.
class Statement {
 public:
  explicit Statement(const char* sql) {
    if (Sql().prepare_v2(g_db, sql, -1, &statement_, nullptr) != SQLITE_OK) statement_ = nullptr;
  }
  ~Statement() { Sql().finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return statement_ != nullptr; }
  void BindInt(int index, int64_t value) { Sql().bind_int64(statement_, index, value); }
  void BindText(int index, const std::string& text) {
    Sql().bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  void BindBlob(int index, const void* data, uint32_t size) {
    if (size == 0) {
      Sql().bind_zeroblob(statement_, index, 0);
      return;
    }
    Sql().bind_blob(statement_, index, data, static_cast<int>(size), SQLITE_TRANSIENT);
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step() { return statement_ ? Sql().step(statement_) : SQLITE_ERROR; }
  int64_t ColumnInt(int column) { return Sql().column_int64(statement_, column); }
  const void* ColumnBlob(int column) { return Sql().column_blob(statement_, column); }
  uint32_t ColumnBytes(int column) { return static_cast<uint32_t>(Sql().column_bytes(statement_, column)); }

 private:
  sqlite3_stmt* statement_ = nullptr;
};

bool Execute(const char* sql) { return Sql().exec(g_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// Writes that touch several rows run as one transaction, so a crash or a
// failure leaves the store as it was before the call.
class Transaction {
 public:
  Transaction() : open_(Execute("BEGIN IMMEDIATE")) {}
  ~Transaction() {
    if (open_) Execute("ROLLBACK");
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  bool ok() const { return open_; }
  bool Commit() {
    if (!open_ || !Execute("COMMIT")) return false;
    open_ = false;
    return true;
  }

 private:
  bool open_;
};

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return "";
}

std::string DefaultStoreFile() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  if (config && config[0] == '/') {
    base = config;
  } else {
    std::string home = HomeFolder();
    if (home.empty()) return "";
    base = home + "/.config";
  }
  return base + "/kolven/registry.db";
}

std::string StoreFileLocked() { return g_store_file.empty() ? DefaultStoreFile() : g_store_file; }

// Creates each missing folder of the file's path, private to the user.
bool MakeParentFolders(const std::string& file) {
  for (size_t slash = file.find('/', 1); slash != std::string::npos; slash = file.find('/', slash + 1)) {
    std::string folder = file.substr(0, slash);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

void CloseStoreLocked() {
  if (g_db) Sql().close(g_db);
  g_db = nullptr;
  ++g_generation;
}

bool CreateRoots() {
  Transaction transaction;
  if (!transaction.ok()) return false;
  for (const RootName& root : kRoots) {
    Statement insert("INSERT OR IGNORE INTO registry (parent, is_value, name) VALUES (0, 0, ?1)");
    insert.BindText(1, root.name);
    if (insert.Step() != SQLITE_DONE) return false;
  }
  return transaction.Commit();
}

bool OpenStoreLocked() {
  if (g_db) return true;
  std::string file = StoreFileLocked();
  if (file.empty() || !MakeParentFolders(file)) return false;
  // Without the library the store cannot open, as when its file cannot.
  if (!Sqlite()) return false;
  if (Sql().open_v2(file.c_str(), &g_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    Sql().close(g_db);
    g_db = nullptr;
    return false;
  }
  Sql().busy_timeout(g_db, kBusyTimeoutMs);
  if (!Execute(kSchema) || !CreateRoots()) {
    CloseStoreLocked();
    return false;
  }
  return true;
}

// The store is open and the handle belongs to it.
int32_t CheckKey(RegistryKey key) {
  if (!OpenStoreLocked()) return kRegCantOpen;
  if (!key || key.store != g_generation) return kRegInvalidHandle;
  Statement find("SELECT 1 FROM registry WHERE id = ?1 AND is_value = 0");
  find.BindInt(1, key.id);
  int result = find.Step();
  if (result == SQLITE_ROW) return kRegSuccess;
  return result == SQLITE_DONE ? kRegInvalidHandle : kRegCantRead;
}

// Splits a subkey name on '\' (several levels at once); empty levels are skipped.
bool SplitLevels(const char* name, std::vector<std::string>* levels) {
  if (!name) return true;
  const char* start = name;
  for (const char* at = name;; ++at) {
    if (*at != '\\' && *at != 0) continue;
    size_t length = static_cast<size_t>(at - start);
    if (length > kMaxKeyName) return false;
    if (length > 0) levels->emplace_back(start, length);
    if (*at == 0) return true;
    start = at + 1;
  }
}

int32_t FindChild(int64_t parent, const std::string& name, int64_t* id) {
  Statement find("SELECT id FROM registry WHERE parent = ?1 AND is_value = 0 AND name = ?2");
  find.BindInt(1, parent);
  find.BindText(2, name);
  int result = find.Step();
  if (result == SQLITE_ROW) {
    *id = find.ColumnInt(0);
    return kRegSuccess;
  }
  return result == SQLITE_DONE ? kRegFileNotFound : kRegCantRead;
}

int32_t InsertChild(int64_t parent, const std::string& name, int64_t* id) {
  Statement insert("INSERT OR IGNORE INTO registry (parent, is_value, name) VALUES (?1, 0, ?2)");
  insert.BindInt(1, parent);
  insert.BindText(2, name);
  if (insert.Step() != SQLITE_DONE) return kRegCantWrite;
  return FindChild(parent, name, id) == kRegSuccess ? kRegSuccess : kRegCantWrite;
}

std::string ValueName(const char* name) { return name ? std::string(name) : std::string(); }

}  // namespace

void RegistrySetStoreFile(const char* path) {
  std::lock_guard<std::mutex> hold(g_lock);
  CloseStoreLocked();
  g_store_file = path ? path : "";
}

std::string RegistryStoreFile() {
  std::lock_guard<std::mutex> hold(g_lock);
  return StoreFileLocked();
}

void RegistryCloseStore() {
  std::lock_guard<std::mutex> hold(g_lock);
  CloseStoreLocked();
}

int32_t RegistryOpenRoot(RegistryRoot root, RegistryKey* key) {
  if (!key) return kRegInvalidParameter;
  *key = RegistryKey{};
  std::lock_guard<std::mutex> hold(g_lock);
  if (!OpenStoreLocked()) return kRegCantOpen;
  for (const RootName& entry : kRoots) {
    if (entry.root != root) continue;
    int64_t id = 0;
    int32_t result = FindChild(0, entry.name, &id);
    if (result == kRegSuccess) *key = RegistryKey{g_generation, id};
    return result;
  }
  return kRegInvalidHandle;
}

int32_t RegistryOpenKey(RegistryKey parent, const char* name, RegistryKey* key) {
  if (!key) return kRegInvalidParameter;
  *key = RegistryKey{};
  std::vector<std::string> levels;
  if (!SplitLevels(name, &levels)) return kRegInvalidParameter;
  std::lock_guard<std::mutex> hold(g_lock);
  if (int32_t result = CheckKey(parent); result != kRegSuccess) return result;
  int64_t id = parent.id;
  for (const std::string& level : levels)
    if (int32_t result = FindChild(id, level, &id); result != kRegSuccess) return result;
  *key = RegistryKey{g_generation, id};
  return kRegSuccess;
}

int32_t RegistryCreateKey(RegistryKey parent, const char* name, RegistryKey* key) {
  if (!key) return kRegInvalidParameter;
  *key = RegistryKey{};
  std::vector<std::string> levels;
  if (!SplitLevels(name, &levels)) return kRegInvalidParameter;
  std::lock_guard<std::mutex> hold(g_lock);
  if (int32_t result = CheckKey(parent); result != kRegSuccess) return result;
  Transaction transaction;
  if (!transaction.ok()) return kRegCantWrite;
  int64_t id = parent.id;
  for (const std::string& level : levels)
    if (int32_t result = InsertChild(id, level, &id); result != kRegSuccess) return result;
  if (!transaction.Commit()) return kRegCantWrite;
  *key = RegistryKey{g_generation, id};
  return kRegSuccess;
}

int32_t RegistryWriteValue(RegistryKey key, const char* name, uint32_t type, const void* data,
                           uint32_t size) {
  if ((size > 0 && !data) || size > 0x7FFFFFFFu) return kRegInvalidParameter;
  if (type == kRegDword && size != 4) return kRegInvalidParameter;
  std::string value_name = ValueName(name);
  if (value_name.size() > kMaxValueName) return kRegInvalidParameter;
  std::lock_guard<std::mutex> hold(g_lock);
  if (int32_t result = CheckKey(key); result != kRegSuccess) return result;
  Statement upsert(
      "INSERT INTO registry (parent, is_value, name, type, data) VALUES (?1, 1, ?2, ?3, ?4)"
      " ON CONFLICT (parent, is_value, name) DO UPDATE SET type = excluded.type, data = excluded.data");
  upsert.BindInt(1, key.id);
  upsert.BindText(2, value_name);
  upsert.BindInt(3, type);
  upsert.BindBlob(4, data, size);
  return upsert.Step() == SQLITE_DONE ? kRegSuccess : kRegCantWrite;
}

int32_t RegistryReadValue(RegistryKey key, const char* name, uint32_t* type, void* buffer,
                          uint32_t* size) {
  if (buffer && !size) return kRegInvalidParameter;
  std::lock_guard<std::mutex> hold(g_lock);
  if (int32_t result = CheckKey(key); result != kRegSuccess) return result;
  Statement find("SELECT type, data FROM registry WHERE parent = ?1 AND is_value = 1 AND name = ?2");
  find.BindInt(1, key.id);
  find.BindText(2, ValueName(name));
  int step = find.Step();
  if (step != SQLITE_ROW) return step == SQLITE_DONE ? kRegFileNotFound : kRegCantRead;
  const void* stored_data = find.ColumnBlob(1);
  uint32_t stored = find.ColumnBytes(1);
  if (type) *type = static_cast<uint32_t>(find.ColumnInt(0));
  uint32_t room = size ? *size : 0;
  if (size) *size = stored;
  if (!buffer) return kRegSuccess;
  if (room < stored) return kRegMoreData;
  if (stored > 0) std::memcpy(buffer, stored_data, stored);
  return kRegSuccess;
}

int32_t RegistryRemoveValue(RegistryKey key, const char* name) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (int32_t result = CheckKey(key); result != kRegSuccess) return result;
  Statement remove("DELETE FROM registry WHERE parent = ?1 AND is_value = 1 AND name = ?2");
  remove.BindInt(1, key.id);
  remove.BindText(2, ValueName(name));
  if (remove.Step() != SQLITE_DONE) return kRegCantWrite;
  return Sql().changes(g_db) > 0 ? kRegSuccess : kRegFileNotFound;
}

int32_t RegistryReleaseKey(RegistryKey key) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (!key || key.store != g_generation) return kRegInvalidHandle;
  return kRegSuccess;
}

}  // namespace plat
