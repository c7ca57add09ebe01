#include "platform/sqlite_calls.h"

#include <cstdlib>
#include <string>

#include "platform/shared_library.h"

namespace plat {

namespace {

std::string FindSqliteModule() {
  // Tests point this elsewhere to see a run without the module.
  if (const char* path = std::getenv("KOLVEN_TEST_SQLITE_MODULE"); path && *path) return path;
#ifdef KOLVEN_SQLITE_MODULE
  return FindEngineModule("kolven_sqlite.so", KOLVEN_SQLITE_MODULE);
#else
  return FindEngineModule("kolven_sqlite.so", nullptr);
#endif
}

}  // namespace

// Loaded once and kept: open databases hold its code.
const SqliteCalls* Sqlite() {
  static const SqliteCalls* calls = [] {
    const std::string path = FindSqliteModule();
    void* module = path.empty() ? nullptr : OpenSharedLibrary(path.c_str(), nullptr);
    auto table = module ? reinterpret_cast<const SqliteCalls* (*)()>(SharedLibrarySymbol(module, "kolven_sqlite_calls"))
                        : nullptr;
    return table ? table() : nullptr;
  }();
  return calls;
}

}  // namespace plat
