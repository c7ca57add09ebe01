// The state of one compile, apart from the program it compiles into: the
// lexer, the preprocessor's conditional chain, the class and function being
// compiled, the calls and externals still waiting for their targets, the token
// blocks, the line map and the argument-array pool. A ScriptCompiler
// (script_compiler.h) holds one for its compile; the program (classes,
// natives, globals, switches, the error record) stays on QEN_Script.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/containers/qen_array.h"
#include "script/runtime/script_lexer_state.h"

class QEN_ScriptObject;
class QEN_ScriptObjectFunction;
class QEN_ScriptObjectProperty;

// Token records read from a cache file are made in one block per list.
// Their texts stay in the file's payload until the tokenizer replays them:
// text_at[i] is where record i's sized text starts, 0 for none.
struct ScriptTokenBlock {
  const QEN_Array* list;
  ScriptToken* records;
  uint32_t count;
  std::unique_ptr<uint8_t[]> payload;
  std::unique_ptr<uint32_t[]> text_at;
};

// The line map entries of a run of lines added at once are made in one
// block; it goes when the last of them is deleted.
struct ScriptLineMapBlock {
  LineMapEntry* entries;
  int32_t count;
  int32_t live;
};

// A unit compiled in the middle of another (a class named by a clause or
// read for one of its constants) runs on the same compiler: the outer unit's
// lexer state and fields are set aside, its line map out of the nested
// compile's reach, and handed back unchanged afterwards.
struct ScriptOuterUnit {
  ScriptLexerState lexer;
  QEN_ScriptObject* top_class = nullptr;
  int32_t section_flags = 0;
  int32_t member_mask = -1;
  int32_t saved_member_mask = -1;
};

// Where an implicit external was first read.
struct ScriptImplicitLocation {
  int32_t line = 0;
  int32_t column = 0;
};

struct ScriptCompileState {
  ScriptCompileState() = default;
  ScriptCompileState(const ScriptCompileState&) = delete;
  ScriptCompileState& operator=(const ScriptCompileState&) = delete;

  // The line map of the text being parsed (lexer.line_map): each line's file
  // line and file path. Lines are counted from 1.
  void AddLineMapLines(int32_t first_line, int32_t count, const QEN_String& path);
  void InsertLineMapLines(int32_t line, int32_t count, const QEN_String& path);
  void RemoveLineMapLines(int32_t line, int32_t count);
  const int32_t* MapLine(int32_t line, QEN_String& path) const;
  int32_t FindLineMapEntry(int32_t line, const QEN_String& path) const;
  void FinishLineMap();
  void DumpLineMap() const;
  void FreeLineMap();
  void DeleteLineMapEntry(LineMapEntry* entry);

  // Argument arrays: the first kArgumentPoolSize nested ones come from the
  // pool, deeper ones from the heap.
  static constexpr int32_t kArgumentPoolSize = 256;
  QEN_Array* PushArgumentArray();
  void PopArgumentArray(QEN_Array* array);

  ScriptLexerState lexer;
  // Set while _eval, _run, added code or debugger text compiles.
  uint8_t runtime_compile = 0;

  // Preprocessor
  int32_t directive_line = 0;
  int32_t directive_column = 0;
  uint8_t repositioned = 0;
  int32_t conditional_depth = 0;
  uint8_t chain_flag = 0;
  uint8_t macro_argument_scan = 0;
  // Members a directive excludes from the class being compiled.
  int32_t member_mask = -1;
  int32_t saved_member_mask = -1;

  // Tokenizer
  uint8_t recording_suspended = 0;
  std::vector<ScriptTokenBlock> token_blocks;
  std::vector<ScriptLineMapBlock> line_map_blocks;

  // Class and function being compiled
  QEN_ScriptObject* top_class = nullptr;
  int32_t partial_recursion = 0;
  uint8_t partial_flag = 0;
  int32_t section_flags = 0;
  uint8_t implements_flag = 0;
  uint8_t has_return = 0;
  uint8_t inside_body = 0;
  QEN_ScriptObjectFunction* current_function = nullptr;
  QEN_ScriptObjectProperty* last_implicit_local = nullptr;
  QEN_ScriptObjectProperty* initialising_property = nullptr;

  // Owned records of calls waiting for a function not declared yet, in the
  // order written.
  QEN_Array pending_calls{0, 8};

  QEN_Array* argument_pool = nullptr;  // kArgumentPoolSize arrays made together
  int32_t argument_index = 0;
};
