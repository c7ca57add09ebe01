// SQLite lives in the module kolven_sqlite.so, loaded beside the program by
// the first database opened (a script's or the registry store's): a run that
// opens none does not map it. The module hands the functions over as a
// table; the types and constants come from its header here.
#pragma once
#include <sqlite3.h>

namespace plat {

// Every SQLite function the engine calls, by its name without "sqlite3_".
// clang-format off
#define KOLVEN_SQLITE_CALLS(X) X(bind_blob) X(bind_int64) X(bind_text) X(bind_zeroblob) X(busy_timeout) \
  X(changes) X(close) X(column_blob) X(column_bytes) X(column_bytes16) X(column_count) X(column_double) \
  X(column_int64) X(column_name) X(column_text16) X(column_type) X(data_count) X(errcode) X(errmsg) X(exec) \
  X(finalize) X(open_v2) X(prepare_v2) X(reset) X(step)
// clang-format on

struct SqliteCalls {
#define KOLVEN_SQLITE_MEMBER(name) decltype(&::sqlite3_##name) name;
  KOLVEN_SQLITE_CALLS(KOLVEN_SQLITE_MEMBER)
#undef KOLVEN_SQLITE_MEMBER
};

// The table, loading the module on the first call; null when it is missing or
// does not load, which callers take as the database failing to open. Every
// other call goes through a database that opened, so it has the table.
const SqliteCalls* Sqlite();

}  // namespace plat

extern "C" const plat::SqliteCalls* kolven_sqlite_calls();
