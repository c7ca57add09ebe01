// The compile state's line map and argument-array pool, and the compiler's
// accessors of the state.
#include "script/compiler/script_compiler.h"

#include <new>

#include "foundation/core/log.h"
#include "script/runtime/qen_script.h"

// ---- Line map ----

static LineMapEntry* EntryAt(const QEN_Array* map, int32_t index) {
  return static_cast<LineMapEntry*>(map->Get(index));
}

void ScriptCompileState::DeleteLineMapEntry(LineMapEntry* entry) {
  for (auto block = line_map_blocks.begin(); block != line_map_blocks.end(); ++block) {
    if (entry < block->entries || entry >= block->entries + block->count) continue;
    entry->path.Clear();
    if (--block->live == 0) {
      delete[] block->entries;
      line_map_blocks.erase(block);
    }
    return;
  }
  delete entry;
}

void ScriptCompileState::AddLineMapLines(int32_t first_line, int32_t count, const QEN_String& path) {
  QEN_Array* map = lexer.line_map;
  if (!map) return;
  LineMapPath shared(path);
  // A whole source's lines come at once: one block holds their entries.
  LineMapEntry* block = count > 1 ? new (std::nothrow) LineMapEntry[count] : nullptr;
  if (block) line_map_blocks.push_back(ScriptLineMapBlock{block, count, count});
  for (int32_t i = 0; i < count; ++i) {
    LineMapEntry* entry = block ? &block[i] : new (std::nothrow) LineMapEntry;
    if (!entry) return;
    entry->file_line = first_line + i;
    entry->path = shared;
    int32_t index = first_line + i - 1;
    int32_t added = index >= 0 && static_cast<uint32_t>(index) < map->GetCount() ? map->Insert(entry, index)
                                                                                  : map->Push(entry);
    if (added < 0) DeleteLineMapEntry(entry);
  }
}

void ScriptCompileState::InsertLineMapLines(int32_t line, int32_t count, const QEN_String& path) {
  QEN_Array* map = lexer.line_map;
  if (!map || line < 1) return;
  int32_t index = line - 1;
  bool exists = static_cast<uint32_t>(index) < map->GetCount();
  int32_t file_line = exists ? EntryAt(map, index)->file_line - 1 : line;
  LineMapPath shared(path);
  for (int32_t i = 0; i < count; ++i) {
    auto* entry = new (std::nothrow) LineMapEntry{file_line, shared};
    if (!entry) return;
    int32_t at = index + i;
    int32_t added = static_cast<uint32_t>(at) < map->GetCount() ? map->Insert(entry, at) : map->Push(entry);
    if (added < 0) delete entry;
  }
}

void ScriptCompileState::RemoveLineMapLines(int32_t line, int32_t count) {
  QEN_Array* map = lexer.line_map;
  if (!map || line < 1 || static_cast<uint32_t>(line) > map->GetCount()) return;
  for (int32_t i = line + count - 2; i >= line - 1; --i) {
    if (static_cast<uint32_t>(i) >= map->GetCount()) continue;
    DeleteLineMapEntry(EntryAt(map, i));
    map->RemoveAt(i);
  }
}

// Lines are counted from 1 up to the entry count, the last line included.
const int32_t* ScriptCompileState::MapLine(int32_t line, QEN_String& path) const {
  const QEN_Array* map = lexer.line_map;
  if (!map || line < 1 || static_cast<uint32_t>(line) > map->GetCount()) {
    path.Clear();
    return nullptr;
  }
  path.Clear();
  for (int32_t i = line - 1; i >= 0; --i) {
    if (!EntryAt(map, i)->path.IsEmpty()) {
      path = EntryAt(map, i)->path.Text();
      break;
    }
  }
  return &EntryAt(map, line - 1)->file_line;
}

int32_t ScriptCompileState::FindLineMapEntry(int32_t line, const QEN_String& path) const {
  const QEN_Array* map = lexer.line_map;
  if (!map || line < 1 || static_cast<uint32_t>(line) > map->GetCount()) return -1;
  for (int32_t i = line - 1; i >= 0; --i)
    if (EntryAt(map, i)->path.Text().CompareExact(path) == 0) return i;
  return -1;
}

void ScriptCompileState::FinishLineMap() {
  QEN_Array* map = lexer.line_map;
  if (!map) return;
  QEN_String running;
  for (uint32_t i = 0; i < map->GetCount(); ++i) {
    LineMapEntry* entry = EntryAt(map, static_cast<int32_t>(i));
    if (entry->path.Text().CompareExact(running) != 0)
      running = entry->path.Text();
    else
      entry->path.Clear();
  }
}

void ScriptCompileState::FreeLineMap() {
  QEN_Array* map = lexer.line_map;
  if (!map) return;
  for (uint32_t i = 0; i < map->GetCount(); ++i) DeleteLineMapEntry(EntryAt(map, static_cast<int32_t>(i)));
  delete map;
  lexer.line_map = nullptr;
}

void ScriptCompileState::DumpLineMap() const {
  Log("=============================");
  Log("DEBUGINFOLINE_LOG");
  Log("=============================");
  const QEN_Array* map = lexer.line_map;
  if (!map) return;
  for (uint32_t i = 0; i < map->GetCount(); ++i) {
    const LineMapEntry* entry = EntryAt(map, static_cast<int32_t>(i));
    Log("%5d - LINE:%d - PATH:%s", static_cast<int>(i), entry->file_line, entry->path.Text().CStr());
  }
}

// ---- Argument arrays ----

QEN_Array* ScriptCompileState::PushArgumentArray() {
  QEN_Array* array = nullptr;
  // The pool is made with the first list a compile reads.
  if (!argument_pool && argument_index == 0) argument_pool = new (std::nothrow) QEN_Array[kArgumentPoolSize];
  if (argument_pool && argument_index >= 0 && argument_index < kArgumentPoolSize) {
    array = &argument_pool[argument_index];
    array->Clear();
  } else {
    array = new (std::nothrow) QEN_Array(0, 8);
  }
  ++argument_index;
  return array;
}

void ScriptCompileState::PopArgumentArray(QEN_Array* array) {
  if (argument_index > 0) --argument_index;
  // Decided by the pointer, not the depth: a pool array is never deleted and
  // a heap array never kept, even when pushes and pops do not pair up.
  bool pooled = argument_pool && array >= argument_pool &&
                array < argument_pool + kArgumentPoolSize;
  if (array && !pooled) delete array;
}

// ---- The compiler's accessors ----

void ScriptCompiler::SuspendTokenRecording(bool on) { state_.recording_suspended = on ? 1 : 0; }
QEN_ScriptObject* ScriptCompiler::GetTopClass() const { return state_.top_class; }
int32_t ScriptCompiler::GetConditionalDepth() const { return state_.conditional_depth; }
bool ScriptCompiler::IsRuntimeCompile() const { return state_.runtime_compile != 0; }
bool ScriptCompiler::IsScanningMacroArguments() const { return state_.macro_argument_scan != 0; }
void ScriptCompiler::SetMacroArgumentScan(bool on) { state_.macro_argument_scan = on ? 1 : 0; }
QEN_ScriptObjectFunction* ScriptCompiler::GetCurrentFunction() const { return state_.current_function; }
void ScriptCompiler::SetCurrentFunction(QEN_ScriptObjectFunction* function) { state_.current_function = function; }
bool ScriptCompiler::GetInsideBody() const { return state_.inside_body != 0; }
void ScriptCompiler::SetInsideBody(bool on) { state_.inside_body = on ? 1 : 0; }
bool ScriptCompiler::GetHasReturn() const { return state_.has_return != 0; }
void ScriptCompiler::SetHasReturn(bool on) { state_.has_return = on ? 1 : 0; }
uint32_t ScriptCompiler::GetImplicitExternalCount() const { return program.implicit_externals_.GetCount(); }
int32_t ScriptCompiler::GetMemberMask() const { return state_.member_mask; }
void ScriptCompiler::SetMemberMask(int32_t mask) { state_.member_mask = mask; }
int32_t ScriptCompiler::GetSectionFlags() const { return state_.section_flags; }
uint32_t ScriptCompiler::GetPendingCallCount() const { return state_.pending_calls.GetCount(); }
