#include "platform/sqlite_calls.h"

#include "platform/shared_library.h"

#ifndef KOLVEN_SQLITE_MODULE
#define KOLVEN_SQLITE_MODULE nullptr
#endif

namespace plat {

// Loaded once and kept: open databases hold its code.
const SqliteCalls* Sqlite() {
  static const SqliteCalls* calls = [] {
    auto entry = reinterpret_cast<const SqliteCalls* (*)()>(
        OpenEngineModuleEntry("kolven_sqlite.so", KOLVEN_SQLITE_MODULE,
                              "KOLVEN_TEST_SQLITE_MODULE", "kolven_sqlite_calls"));
    return entry ? entry() : nullptr;
  }();
  return calls;
}

}  // namespace plat
