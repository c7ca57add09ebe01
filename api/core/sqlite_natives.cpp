// The SQLite natives: database files (by default in the save folder), one-shot
// queries that answer every row, and statements stepped row by row. Databases
// and statements resolve through the handle table, so a stale or foreign
// handle reports "<Kind> is Bad Pointer" instead of reaching the library.
#include "api/core/sqlite_natives.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "api/core/native_args.h"
#include "api/core/native_registrars.h"
#include "api/core/system_host.h"
#include "foundation/core/handle_table.h"
#include "foundation/files/file_path.h"
#include "foundation/files/file_system.h"
#include "platform/sqlite_calls.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/script_host.h"
#include "script/runtime/script_types.h"

namespace {

// Called only through a database that opened, so the module is loaded.
const plat::SqliteCalls& Sql() { return *plat::Sqlite(); }

constexpr uint64_t kSQLiteDatabaseMask = 1ull << 33;
constexpr uint64_t kSQLiteStatementMask = 1ull << 34;
constexpr int32_t kSQLiteSaveFolder = 14;  // DIRECTORY_SAVE

struct SQLiteDatabase {
  sqlite3* db = nullptr;
  EngineHandle handle = 0;
};
struct SQLiteStatement {
  sqlite3_stmt* stmt = nullptr;
  EngineHandle handle = 0;
};

// Every record still open, so the final step can finalise and close them.
std::vector<SQLiteDatabase*> g_databases;
std::vector<SQLiteStatement*> g_statements;

template <class T>
void SQLiteForget(std::vector<T*>& list, T* record) {
  list.erase(std::remove(list.begin(), list.end(), record), list.end());
  HandleUnregister(record->handle);
  delete record;
}

SQLiteDatabase* DatabaseArg(QEN_Array* a, QEN_ScriptContext* c) {
  return native_args::NullableObject<SQLiteDatabase>(a, 0, c, kSQLiteDatabaseMask, "SQLite");
}
SQLiteStatement* StatementArg(QEN_Array* a, QEN_ScriptContext* c) {
  return native_args::NullableObject<SQLiteStatement>(a, 0, c, kSQLiteStatementMask, "SQLiteQuery");
}

// The library reads UTF-8: wide script texts keep their characters, and
// 8-bit ones are Latin-1.
QEN_String SqlText(QEN_Array* a, int32_t i) { return native_args::Text(a, i).ToUTF8(); }

// A UTF-8 text of the library, 8-bit when every character fits.
QEN_String FromLibraryText(const char* text) {
  QEN_String out;
  if (text && *text) out.FromUTF8(text, static_cast<int>(strlen(text)));
  if (out.IsSingleByte()) out.ToNarrow();
  return out;
}

void SetColumnValue(QEN_ScriptValue* v, sqlite3_stmt* stmt, int column, QEN_ScriptContext* c) {
  switch (Sql().column_type(stmt, column)) {
    case SQLITE_INTEGER: {
      auto n = static_cast<uint64_t>(Sql().column_int64(stmt, column));
      v->SetLong(static_cast<uint32_t>(n), static_cast<uint32_t>(n >> 32));
      break;
    }
    case SQLITE_FLOAT:
      v->SetDouble(Sql().column_double(stmt, column));
      break;
    case SQLITE_TEXT: {
      const void* units = Sql().column_text16(stmt, column);
      int count = Sql().column_bytes16(stmt, column) / 2;
      QEN_String text;
      char16_t* out = text.AllocateWide(count + 1);
      if (out && units) {
        std::copy_n(static_cast<const char16_t*>(units), count, out);
        out[count] = 0;
        text.SetLength(count);
      }
      if (text.IsSingleByte()) text.ToNarrow();
      v->SetString(text);
      break;
    }
    case SQLITE_BLOB:
      v->SetBufferSize(0);
      break;
    case SQLITE_NULL: v->SetNullPointer(); break;
    default:
      ReportScriptWarning(c, "column_type unknown");
      v->SetInt(0);
  }
}

void AddRow(QEN_ScriptList* row, sqlite3_stmt* stmt, QEN_ScriptContext* c) {
  int count = Sql().column_count(stmt);
  for (int i = 0; i < count; ++i) {
    QEN_ScriptValue* cell = NewScriptValueFor(c);
    if (!cell) return;
    SetColumnValue(cell, stmt, i, c);
    ScriptList_AddCopy(*cell, row, c);
    ReleaseScriptValue(cell);
  }
}

QEN_ScriptValue* SQLite_Open(QEN_Array* a, QEN_ScriptContext* c) {
  SystemHost* host = GetSystemHost();
  QEN_String folder = host ? host->GetDirectory(kSQLiteSaveFolder) : QEN_String();
  QEN_String name = native_args::Text(a, 0);
  GetFolderName(folder, name);
  if (folder.IsEmpty() || (folder[0] != '/' && folder[0] != '\\')) {
    QEN_String current;
    if (FileSystemGetCurrentDir(current)) folder = current + folder;
  }
  QEN_String path = (folder + name).ToUTF8();
  std::string file(path.CStr());
  std::replace(file.begin(), file.end(), '\\', '/');
  sqlite3* db = nullptr;
  // Without the library the open fails as one the file refuses.
  if (!plat::Sqlite()) {
    ReportScriptError(c, "SQLite_Open error:unable to open database file");
    return native_args::ReturnHandle(c, 0);
  }
  // No URI forms: the name is a file name, whatever it holds.
  if (Sql().open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    QEN_String error = QEN_String("SQLite_Open error:") + QEN_String(db ? Sql().errmsg(db) : "out of memory");
    ReportScriptError(c, error.CStr());
    Sql().close(db);
    return native_args::ReturnHandle(c, 0);
  }
  auto* record = new SQLiteDatabase{db, 0};
  record->handle = HandleRegister(record, kSQLiteDatabaseMask);
  if (!record->handle) {
    Sql().close(db);
    delete record;
    return native_args::ReturnHandle(c, 0);
  }
  g_databases.push_back(record);
  return native_args::ReturnHandle(c, record->handle);
}

QEN_ScriptValue* SQLite_Query(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptList* rows;
  QEN_ScriptValue* result = native_args::ReturnList(c, &rows);
  SQLiteDatabase* d = DatabaseArg(a, c);
  if (!d) return result;
  QEN_String sql = SqlText(a, 1);
  sqlite3_stmt* stmt = nullptr;
  if (Sql().prepare_v2(d->db, sql.CStr(), -1, &stmt, nullptr) != SQLITE_OK) {
    QEN_String error = QEN_String("SQLite_Query:") + sql + QEN_String(" error:") + QEN_String(Sql().errmsg(d->db));
    ReportScriptError(c, error.CStr());
    return result;
  }
  if (!stmt) return result;
  while (Sql().step(stmt) == SQLITE_ROW) AddRow(ScriptList_AddList(rows, c), stmt, c);
  Sql().finalize(stmt);
  return result;
}

QEN_ScriptValue* SQLite_StartQuery(QEN_Array* a, QEN_ScriptContext* c) {
  SQLiteDatabase* d = DatabaseArg(a, c);
  if (!d) return native_args::ReturnHandle(c, 0);
  QEN_String sql = SqlText(a, 1);
  sqlite3_stmt* stmt = nullptr;
  if (Sql().prepare_v2(d->db, sql.CStr(), -1, &stmt, nullptr) != SQLITE_OK) {
    QEN_String error = QEN_String("SQLite_StartQuery error:") + QEN_String(Sql().errmsg(d->db));
    ReportScriptError(c, error.CStr());
    return native_args::ReturnHandle(c, 0);
  }
  // A text with no statement in it prepares to nothing: nothing to step.
  if (!stmt) return native_args::ReturnHandle(c, 0);
  auto* record = new SQLiteStatement{stmt, 0};
  record->handle = HandleRegister(record, kSQLiteStatementMask);
  if (!record->handle) {
    Sql().finalize(stmt);
    delete record;
    return native_args::ReturnHandle(c, 0);
  }
  g_statements.push_back(record);
  return native_args::ReturnHandle(c, record->handle);
}

QEN_ScriptValue* SQLite_NextQuery(QEN_Array* a, QEN_ScriptContext* c) {
  SQLiteStatement* s = StatementArg(a, c);
  return native_args::ReturnBool(c, s && Sql().step(s->stmt) == SQLITE_ROW);
}

QEN_ScriptValue* SQLite_EndQuery(QEN_Array* a, QEN_ScriptContext* c) {
  if (SQLiteStatement* s = StatementArg(a, c)) {
    Sql().finalize(s->stmt);
    SQLiteForget(g_statements, s);
  }
  return nullptr;
}

QEN_ScriptValue* SQLite_ResetQuery(QEN_Array* a, QEN_ScriptContext* c) {
  if (SQLiteStatement* s = StatementArg(a, c)) Sql().reset(s->stmt);
  return nullptr;
}

QEN_ScriptValue* SQLite_GetNumCols(QEN_Array* a, QEN_ScriptContext* c) {
  SQLiteStatement* s = StatementArg(a, c);
  return native_args::ReturnInt(c, s ? Sql().column_count(s->stmt) : 0);
}

QEN_ScriptValue* SQLite_GetColName(QEN_Array* a, QEN_ScriptContext* c) {
  SQLiteStatement* s = StatementArg(a, c);
  const char* name = s ? Sql().column_name(s->stmt, native_args::Int(a, 1)) : nullptr;
  return native_args::ReturnText(c, FromLibraryText(name));
}

QEN_ScriptValue* SQLite_GetColValue(QEN_Array* a, QEN_ScriptContext* c) {
  SQLiteStatement* s = StatementArg(a, c);
  QEN_ScriptValue* v = NewScriptValueFor(c);
  if (!v) return v;
  int column = native_args::Int(a, 1);
  // Out of the row, the library answers NULL; so does a statement not on a row.
  if (s && column >= 0 && column < Sql().data_count(s->stmt))
    SetColumnValue(v, s->stmt, column, c);
  else
    v->SetNullPointer();
  return v;
}

QEN_ScriptValue* SQLite_GetRow(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptList* row;
  QEN_ScriptValue* result = native_args::ReturnList(c, &row);
  SQLiteStatement* s = StatementArg(a, c);
  if (s && row && Sql().data_count(s->stmt) > 0) AddRow(row, s->stmt, c);
  return result;
}

QEN_ScriptValue* SQLite_Close(QEN_Array* a, QEN_ScriptContext* c) {
  SQLiteDatabase* d = DatabaseArg(a, c);
  // With statements still open the library keeps the connection, and so does
  // the handle.
  if (d && Sql().close(d->db) == SQLITE_OK) SQLiteForget(g_databases, d);
  return nullptr;
}

QEN_ScriptValue* SQLite_GetLastError(QEN_Array* a, QEN_ScriptContext* c) {
  SQLiteDatabase* d = DatabaseArg(a, c);
  if (!d) return NewScriptValueFor(c);
  bool failed = Sql().errcode(d->db) != SQLITE_OK;
  return native_args::ReturnText(c, failed ? FromLibraryText(Sql().errmsg(d->db)) : QEN_String());
}

}  // namespace

uint32_t SQLiteObjectCount() { return static_cast<uint32_t>(g_databases.size() + g_statements.size()); }

void CloseSQLiteObjects() {
  while (!g_statements.empty()) {
    Sql().finalize(g_statements.back()->stmt);
    SQLiteForget(g_statements, g_statements.back());
  }
  while (!g_databases.empty()) {
    Sql().close(g_databases.back()->db);
    SQLiteForget(g_databases, g_databases.back());
  }
}

void RegisterSQLiteNatives(NativeLibrary* library) {
  struct Row {
    const char* name;
    NativeCallback callback;
    int32_t min_args, max_args, type;
  };
  static const Row kRows[] = {
      {"SQLite_Open", SQLite_Open, 1, 1, TYPE_POINTER},
      {"SQLite_Query", SQLite_Query, 2, 2, TYPE_INT},
      {"SQLite_StartQuery", SQLite_StartQuery, 2, 2, TYPE_INT},
      {"SQLite_NextQuery", SQLite_NextQuery, 1, 1, TYPE_INT},
      {"SQLite_EndQuery", SQLite_EndQuery, 1, 1, TYPE_VOID},
      {"SQLite_ResetQuery", SQLite_ResetQuery, 1, 1, TYPE_VOID},
      {"SQLite_GetNumCols", SQLite_GetNumCols, 1, 1, TYPE_INT},
      {"SQLite_GetColName", SQLite_GetColName, 2, 2, TYPE_STRING},
      {"SQLite_GetColValue", SQLite_GetColValue, 2, 2, TYPE_VALUE},
      {"SQLite_GetRow", SQLite_GetRow, 1, 1, TYPE_LIST_VALUES},
      {"SQLite_Close", SQLite_Close, 1, 1, TYPE_VOID},
      {"SQLite_GetLastError", SQLite_GetLastError, 1, 1, TYPE_STRING},
  };
  for (const Row& row : kRows)
    native_args::Register(library, row.name, row.callback, row.min_args, row.max_args, row.type);
}
