// The SQLite module: the library linked here, handed to the program as a table.
#include "platform/sqlite_calls.h"

extern "C" __attribute__((visibility("default"))) const plat::SqliteCalls* kolven_sqlite_calls() {
  static const plat::SqliteCalls calls = [] {
    plat::SqliteCalls c{};
#define KOLVEN_SQLITE_TAKE(name) c.name = &::sqlite3_##name;
    KOLVEN_SQLITE_CALLS(KOLVEN_SQLITE_TAKE)
#undef KOLVEN_SQLITE_TAKE
    return c;
  }();
  return &calls;
}
