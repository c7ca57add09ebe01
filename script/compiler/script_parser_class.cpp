// The class unit: namespace, imports and the class declaration with its
// native base, its implements and partial clauses and its body; the section
// openers; the completion of calls written before their function, and the
// resolution of names that nothing declared when the unit ends.
#include <new>

#include "foundation/containers/resource_system.h"
#include "script/runtime/native_library.h"
#include "script/compiler/script_compiler.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_body.h"
#include "script/runtime/qen_script_object_function.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_sentence.h"
#include "script/runtime/qen_script_value.h"

namespace {

// Every member kind but function bodies and states: a partial source's
// declarations, read before the class body.
constexpr int32_t kDeclarationsOnly = 415;

// A partial source kept for the second pass, after the class body.
struct PendingPartial {
  QEN_String folder;
  QEN_String file;
  QEN_String text;
  int32_t first_line = 1;
  QEN_ScriptObject* script_class = nullptr;
};

struct PendingCall {
  QEN_ScriptSentenceCall* call = nullptr;  // owned by the tree it stands in
  QEN_ScriptObject* owner = nullptr;
  int32_t line = 0;
  int32_t column = 0;
  QEN_String file;
  QEN_String folder;
  QEN_String function;
};

PendingCall* CallAt(const QEN_Array& calls, uint32_t i) {
  return static_cast<PendingCall*>(calls.Get(static_cast<int32_t>(i)));
}

void FreePartials(QEN_Array& partials) {
  for (uint32_t i = 0; i < partials.GetCount(); ++i)
    delete static_cast<PendingPartial*>(partials.Get(static_cast<int32_t>(i)));
  partials.Clear();
}

// Whether a function of that name with a body exists for any argument count.
bool HasDefinedFunction(const QEN_ScriptObject* script_class, const QEN_String& name) {
  auto& table = const_cast<QEN_HashTable&>(script_class->GetFunctionTable());
  QEN_Array* bucket = table.GetBucket(name);
  for (uint32_t i = 0; i < bucket->GetCount(); ++i) {
    auto* entry = static_cast<QEN_HashEntry*>(bucket->Get(static_cast<int32_t>(i)));
    if (table.KeyEquals(name, entry) && entry->value) return true;
  }
  for (uint32_t i = 0; i < script_class->GetBaseCount(); ++i)
    if (HasDefinedFunction(script_class->GetBase(i), name)) return true;
  return false;
}

void TakeReference(QEN_ScriptObject* script_class) {
  if (ResourceSystem::IsResource(script_class)) ++script_class->refCount;
}

}  // namespace

// ---- The unit ----

QEN_ScriptObject* ScriptCompiler::ParseUnit(bool nested) {
  QEN_ScriptObject* outer = state_.lexer.current_class;
  bool final_pass = !nested && !state_.lexer.partial_mode && !state_.lexer.reentry;
  auto* script_class = new (std::nothrow) QEN_ScriptObject(&program);
  if (!script_class) {
    ReportCompileError(15);
    return nullptr;
  }
  script_class->SetResourceName(state_.lexer.file_name);
  QEN_ScriptObject::FileResource(script_class);
  state_.lexer.current_class = script_class;
  if (!nested) state_.top_class = script_class;
  ++program.unit_counter_;
  state_.lexer.class_loaded = 1;
  state_.lexer.raw_identifiers = program.switches_.reserved_are_identifiers;
  state_.lexer.expression1 = nullptr;
  state_.lexer.expression2 = nullptr;
  uint32_t externals_start = program.implicit_externals_.GetCount();
  if (!nested) {
    if (program.line_value_) program.line_value_->SetInt(1);
    SetLine(1);
    state_.lexer.column = 1;
    state_.lexer.directive_start = 0;
    state_.lexer.block_depth = 0;
    state_.lexer.directives_as_tokens = 0;
    state_.lexer.reentry = 0;
    state_.lexer.token_start = 0;
    state_.lexer.token_line = 0;
    state_.lexer.hidden_function_counter = 0;
    state_.lexer.unit_stage = 0;
    state_.lexer.position = 0;
    NextToken();
  }
  if (state_.lexer.current_class == script_class) {
    script_class->SetSourceFile(state_.lexer.folder + state_.lexer.file_name);
    if (program.file_value_) program.file_value_->SetString(state_.lexer.file_name);
    script_class->next_property_index =
        state_.lexer.partial_mode ? static_cast<uint16_t>(state_.lexer.saved_property_index) : 0;
    script_class->first_line = 1;
  }
  state_.lexer.current_body = nullptr;
  state_.lexer.function_name.Clear();
  state_.lexer.last_debug_record = nullptr;
  state_.section_flags = 0;

  bool failed = false;
  bool named_package = false;
  if (!program.HasCompileError()) {
    auto* self = new (std::nothrow) QEN_ScriptObjectProperty(QEN_String("this"));
    if (!self) {
      ReportCompileError(15);
    } else {
      self->SetReference(SCRIPT_REF_THIS, QEN_String(), nullptr, nullptr);
      self->SetPropertyIndex(state_.lexer.partial_mode ? 0 : script_class->next_property_index++);
      script_class->AddProperty(self);
    }
    if (!program.HasCompileError() && state_.lexer.token.kind == KEYWORD_NAMESPACE) {
      named_package = true;
      if (!ParseNamespace()) failed = true;
    }
  }
  if (!program.HasCompileError() && !failed && !named_package)
    script_class->SetPackage(nested && outer ? outer->GetPackage() : QEN_String());
  while (!program.HasCompileError() && !failed && state_.lexer.token.kind == KEYWORD_IMPORT)
    if (!ParseImport()) failed = true;
  if (!program.HasCompileError() && !failed) {
    if (state_.lexer.token.kind != KEYWORD_CLASS) {
      ReportCompileError(25, state_.lexer.token.text.CStr());
    } else if (!ParseClassDeclaration()) {
      failed = true;
    } else if (!nested && state_.lexer.token.kind != TOKEN_END) {
      ReportCompileError(100, state_.lexer.token.text.CStr());
    }
  }
  bool ok = state_.lexer.current_class == script_class && !failed && !program.HasCompileError();
  if (ok) {
    script_class->source_end = state_.lexer.position;
    ResolveImplicitExternals(script_class);
    ok = !program.HasCompileError() && state_.lexer.current_class == script_class;
  }
  // Names of this unit left unresolved die with the compile, their place and
  // owner with them: the three lists stay parallel for the next compile.
  for (uint32_t i = program.implicit_externals_.GetCount(); i > externals_start; --i) {
    const auto at = static_cast<int32_t>(i - 1);
    delete GetImplicitExternal(i - 1);
    delete static_cast<ScriptImplicitLocation*>(program.implicit_locations_.Get(at));
    program.implicit_externals_.RemoveAt(at);
    program.implicit_locations_.RemoveAt(at);
    program.implicit_owner_.RemoveAt(at);
  }
  DropPendingCalls(script_class);
  if (!ok) {
    script_class->WithdrawSharedGlobals();
    ResourceSystem::Delete(script_class, true, nullptr);
    if (state_.top_class == script_class) state_.top_class = nullptr;
    state_.lexer.current_class = outer;
    return nullptr;
  }
  if (final_pass) script_class->ResolveCallTargets();
  state_.lexer.current_class = outer;
  return script_class;
}

// A name read as a value that nothing declared: a function of the class
// gives a function pointer, a class reachable by path a class pointer;
// anything else is error 16 (a warning, and an engine global, when unknown
// names are globals). The property the references point at moves into the
// class, which owns it from then on.
void ScriptCompiler::ResolveImplicitExternals(QEN_ScriptObject* script_class) {
  // Only the names made since this unit started: earlier ones belong to an
  // enclosing unit.
  uint32_t count = program.implicit_externals_.GetCount();
  uint32_t start = count;
  for (uint32_t i = 0; i < count; ++i)
    if (program.implicit_owner_.Get(static_cast<int32_t>(i)) == script_class) {
      start = i;
      break;
    }
  for (uint32_t i = start; i < program.implicit_externals_.GetCount();) {
    if (program.implicit_owner_.Get(static_cast<int32_t>(i)) != script_class) {
      ++i;
      continue;
    }
    QEN_ScriptObjectProperty* external = GetImplicitExternal(i);
    const QEN_String& name = external->GetName();
    void* target = nullptr;
    const char* kind = nullptr;
    if (QEN_ScriptObjectFunction* function = script_class->FindFunction(name)) {
      target = function;
      kind = "@function_ptr";
    } else if (QEN_ScriptObject* found = script_class->FindClassByPath(name)) {
      target = found;
      kind = "@class_ptr";
    }
    bool keep_external = false;
    if (!target) {
      ScriptImplicitLocation* where = static_cast<ScriptImplicitLocation*>(program.implicit_locations_.Get(static_cast<int32_t>(i)));
      QEN_Array* map = state_.lexer.line_map;
      state_.lexer.line_map = nullptr;
      int32_t line = state_.lexer.line;
      int32_t column = state_.lexer.column;
      if (where) {
        state_.lexer.line = where->line;
        state_.lexer.column = where->column;
      }
      if (program.switches_.unknown_vars_as_globals) {
        ReportCompileWarning(16, name.CStr());
        keep_external = true;
      } else {
        ReportCompileError(16, name.CStr());
      }
      state_.lexer.line_map = map;
      state_.lexer.line = line;
      state_.lexer.column = column;
      if (!keep_external) return;
    }
    if (keep_external) {
      // Reads reach the engine global bound under the class's package.
      auto* bound = new (std::nothrow) QEN_ScriptObjectProperty(name);
      if (bound) script_class->BindExternal(bound);
      script_class->AddGlobal(external);
    } else {
      external->SetPointer(nullptr, 0, QEN_String(kind));
      if (ScriptHandleRecord* record = external->GetHandleRecord()) record->target = target;
      external->SetFlags(static_cast<uint8_t>(external->GetFlags() & ~SCRIPT_FLAG_EXTERNAL));
      external->SetFlags2(external->GetFlags2() | SCRIPT_FLAG2_CONSTANT);
      script_class->AddConstant(external);
    }
    program.implicit_externals_.RemoveAt(static_cast<int32_t>(i));
    delete static_cast<ScriptImplicitLocation*>(program.implicit_locations_.Get(static_cast<int32_t>(i)));
    program.implicit_locations_.RemoveAt(static_cast<int32_t>(i));
    program.implicit_owner_.RemoveAt(static_cast<int32_t>(i));
  }
}

// ---- The class declaration ----

bool ScriptCompiler::ParseClassDeclaration() {
  QEN_ScriptObject* script_class = state_.lexer.current_class;
  if (!script_class) return false;
  QEN_Array partials{0, 4};

  if (state_.lexer.token.kind == KEYWORD_NAMESPACE) {
    NextToken();
    QEN_String name = state_.lexer.token.text;
    NextToken();
    NextToken();
    if (!script_class->GetPackage().IsEmpty() && script_class->GetPackage().CompareNoCase(name) != 0)
      ReportCompileWarning(105, name.CStr(), script_class->GetPackage().CStr());
  }
  if (state_.lexer.token.kind != KEYWORD_CLASS) {
    ReportCompileError(30);
    return false;
  }
  NextToken();

  // Name and the native class of that name (registered when new).
  NativeClass* own_native = nullptr;
  bool keep_name = state_.lexer.reentry && !script_class->GetName().IsEmpty();
  if (state_.lexer.token.kind != TOKEN_IDENTIFIER) {
    if (!keep_name) script_class->SetName(QEN_String("UNKNOWN"));
    own_native = program.FindNativeClass(QEN_String("UNKNOWN"));
  } else {
    QEN_String name = state_.lexer.token.text;
    NativeClass* found = program.FindNativeClass(name);
    bool existed = found != nullptr;
    if (!found && program.GetLibraryCount() > 0) found = program.GetLibrary(0)->RegisterClass(name, -1, QEN_String());
    if (!keep_name) {
      script_class->SetClassId(found ? found->GetClassId() : -1);
      script_class->SetName(name);
      script_class->SetNativeBase(existed && found->GetClassId() >= 0 ? found : nullptr);
    }
    own_native = found;
    NextToken();
  }
  if (auto* self = static_cast<QEN_ScriptObjectProperty*>(script_class->GetPropertyTable().Find(QEN_String("this"))))
    if (ScriptHandleRecord* record = self->GetHandleRecord()) record->name = script_class->GetName();

  // Native base in angle brackets.
  bool native_from_bases = false;
  NativeClass* named_base = nullptr;
  bool base_named = false;
  if (state_.lexer.token.kind == TOKEN_LESS) {
    NextToken();
    if (state_.lexer.token.kind == TOKEN_GREATER) {
      script_class->SetNativeBase(nullptr);
      native_from_bases = true;
    } else if (state_.lexer.token.kind == TOKEN_IDENTIFIER) {
      named_base = program.FindNativeClass(state_.lexer.token.text);
      script_class->SetNativeBase(named_base);
      base_named = true;
      NextToken();
    } else {
      ReportCompileError(2);
      return false;
    }
    if (state_.lexer.token.kind != TOKEN_GREATER) {
      ReportCompileError(83, state_.lexer.token.text.CStr(), " . Suggest: Use '>'");
      return false;
    }
    NextToken();
  } else if (!script_class->GetNativeBase() && state_.lexer.token.kind == KEYWORD_IMPLEMENTS) {
    native_from_bases = true;
  }
  NativeClass* copied = base_named ? named_base : own_native;
  if (copied && !state_.lexer.reentry) AddNativeClassProperties(script_class, copied);

  int32_t kind = state_.lexer.token.kind;
  if (kind != KEYWORD_IMPLEMENTS && kind != KEYWORD_PARTIAL && kind != TOKEN_LBRACE && kind != TOKEN_SEMICOLON) {
    ReportCompileError(22, state_.lexer.token.text.CStr());
    return false;
  }

  // Clauses. Each clause keeps its own word for all its items.
  bool ended = false;
  while (!ended && !program.HasCompileError() &&
         (state_.lexer.token.kind == KEYWORD_IMPLEMENTS || state_.lexer.token.kind == KEYWORD_PARTIAL)) {
    bool implements = state_.lexer.token.kind == KEYWORD_IMPLEMENTS;
    state_.implements_flag = implements ? 1 : 0;
    NextToken();
    for (;;) {
      int32_t item = ParseClauseItem(partials, implements);
      if (item < 0) {
        FreePartials(partials);
        return false;
      }
      if (item > 0) {
        ended = true;
        break;
      }
      if (state_.lexer.token.kind != TOKEN_COMMA || program.HasCompileError()) break;
      NextToken();
    }
  }
  state_.implements_flag = 0;
  if (program.HasCompileError()) {
    FreePartials(partials);
    return false;
  }
  if (native_from_bases) {
    for (uint32_t i = 0; i < script_class->GetBaseCount(); ++i) {
      if (NativeClass* native = script_class->GetBase(i)->GetNativeBase()) {
        script_class->SetNativeBase(native);
        break;
      }
    }
  }

  if (state_.lexer.token.kind == TOKEN_SEMICOLON) {
    NextToken();
    FreePartials(partials);
    return true;
  }
  if (state_.lexer.token.kind != TOKEN_LBRACE) {
    ReportCompileError(0);
    FreePartials(partials);
    return false;
  }
  NextToken();
  ParseClassMembers();
  if (!program.HasCompileError()) {
    if (state_.lexer.token.kind != TOKEN_RBRACE)
      ReportCompileError(5);
    else
      NextToken();
  }
  RunPartialSecondPass(partials);
  FreePartials(partials);
  script_class = state_.lexer.current_class;
  if (!program.HasCompileError() && script_class && !program.token_cache_writer_ && !state_.lexer.reentry) {
    CompletePendingCalls(script_class);
    if (state_.lexer.current_class) ResolvePropertyAccessors(script_class);
  }
  return !program.HasCompileError();
}

// One item of an implements or partial clause: -1 failed, 0 read, 1 the
// clauses end here ("class" after partial).
int32_t ScriptCompiler::ParseClauseItem(QEN_Array& partials, bool implements) {
  QEN_ScriptObject* script_class = state_.lexer.current_class;
  if (state_.lexer.token.kind == KEYWORD_CLASS) {
    if (!implements) return 1;
    // An inline implemented class.
    uint8_t partial_mode = state_.lexer.partial_mode;
    int32_t saved_index = state_.lexer.saved_property_index;
    state_.lexer.saved_property_index = script_class->next_property_index;
    state_.lexer.partial_mode = 1;
    int32_t mask = state_.member_mask;
    state_.member_mask = state_.saved_member_mask;
    QEN_ScriptObject* inner = ParseUnit(true);
    state_.member_mask = mask;
    state_.lexer.partial_mode = partial_mode;
    state_.lexer.saved_property_index = saved_index;
    state_.lexer.current_class = script_class;
    if (!inner) return program.HasCompileError() ? -1 : 0;
    script_class->AddBaseClass(inner);
    script_class->next_property_index = inner->next_property_index;
    return 0;
  }
  if (state_.lexer.token.kind != TOKEN_STRING && state_.lexer.token.kind != TOKEN_IDENTIFIER) {
    ReportCompileError(11);
    return -1;
  }
  QEN_String item = state_.lexer.token.text;
  if (NativeClass* native = program.FindNativeClass(item))
    if (!native->GetDescription().IsEmpty()) item = native->GetDescription();
  NextToken();
  if (program.HasCompileError()) return -1;
  QEN_String folder;
  QEN_String file;
  bool from_file = false;
  if (state_.lexer.token.kind == TOKEN_STRING) {
    program.GetRelativePackageFolder(folder);
    file = item;
    from_file = true;
  } else {
    while (state_.lexer.token.kind == TOKEN_DOT) {
      NextToken();
      if (state_.lexer.token.kind != TOKEN_IDENTIFIER) {
        ReportCompileError(11);
        return -1;
      }
      item += QEN_String(".") + state_.lexer.token.text;
      NextToken();
    }
    // A directive read after a name may have failed: no class is fetched for
    // a unit that is already lost (a nested compile would clear the error).
    if (program.HasCompileError()) return -1;
    QEN_ScriptObject* found = state_.top_class ? state_.top_class->FindClassByPath(item) : nullptr;
    if (!found) found = script_class->FindClassByPath(item);
    if (found && found != script_class) {
      if (implements) {
        TakeReference(found);
        return AddImplementedClass(found, item, false) ? 0 : -1;
      }
      // A partial over a class in memory: its own text compiled into this one.
      QEN_String text;
      if (state_.lexer.source && found->source_end > found->source_start &&
          found->source_end <= static_cast<int32_t>(state_.lexer.source->GetLength()))
        text = state_.lexer.source->Mid(found->source_start, found->source_end - found->source_start);
      auto* record = new (std::nothrow) PendingPartial();
      if (!record) {
        ReportCompileError(15);
        return -1;
      }
      record->file = state_.lexer.file_name;
      record->text = text;
      record->first_line = found->first_line;
      record->script_class = found;
      ScriptLexerState snapshot;
      SaveLexerState(snapshot);
      TakeReference(script_class);
      int32_t mask = state_.member_mask;
      state_.member_mask = kDeclarationsOnly;
      CompilePartialFile(QEN_String(), item, text, found->first_line);
      state_.member_mask = mask;
      RestoreLexerState(snapshot);
      partials.Push(record);
      return ReleaseHeldClass(script_class) ? 0 : -1;
    }
    file = item;
    ResolveClassFile(folder, file);
  }
  (void)from_file;
  QEN_String full = folder + file;
  if (full.CompareNoCase(script_class->GetSourceFile()) == 0 || item.CompareNoCase(state_.lexer.file_name) == 0 ||
      file.CompareNoCase(state_.lexer.file_name) == 0) {
    ReportCompileError(implements ? 97 : 98, item.CStr());
    return -1;
  }
  ScriptOuterUnit outer;
  SuspendUnit(outer);
  TakeReference(script_class);
  QEN_ScriptObject* got = nullptr;
  if (implements) {
    state_.lexer.saved_property_index = script_class->next_property_index;
    state_.lexer.partial_mode = 1;
    state_.member_mask = state_.saved_member_mask;
    QEN_String path = folder;
    bool drive = folder.GetLength() >= 2 && folder.CStr()[1] == ':';
    if (!drive && !folder.IsEmpty() && folder.CStr()[0] != '.') path = QEN_String("./") + folder;
    path += file;
    got = program.UserCompile(path, 0);
  } else {
    state_.member_mask = kDeclarationsOnly;
    CompilePartialFile(folder, file, QEN_String(), 1);
    auto* record = new (std::nothrow) PendingPartial();
    if (record) {
      record->folder = folder;
      record->file = file;
      partials.Push(record);
    }
  }
  ResumeUnit(outer);
  if (!ReleaseHeldClass(script_class)) {
    if (got) QEN_ScriptObject::ReleaseResource(got);
    return -1;
  }
  if (!implements) return 0;
  if (!got) return -1;
  return AddImplementedClass(got, item, true) ? 0 : -1;
}

void ScriptCompiler::SuspendUnit(ScriptOuterUnit& outer) {
  SaveLexerState(outer.lexer);
  outer.top_class = state_.top_class;
  outer.section_flags = state_.section_flags;
  outer.member_mask = state_.member_mask;
  outer.saved_member_mask = state_.saved_member_mask;
  // The nested compile frees the line map it finds; ours stays with the copy.
  state_.lexer.line_map = nullptr;
}

void ScriptCompiler::ResumeUnit(const ScriptOuterUnit& outer) {
  RestoreLexerState(outer.lexer);
  state_.top_class = outer.top_class;
  state_.section_flags = outer.section_flags;
  state_.member_mask = outer.member_mask;
  state_.saved_member_mask = outer.saved_member_mask;
}

// Gives back the reference held on the class across a nested compile; false
// when that compile recorded an error (the unit then drops the class).
bool ScriptCompiler::ReleaseHeldClass(QEN_ScriptObject* held) {
  if (ResourceSystem::IsResource(held)) --held->refCount;
  return !program.HasCompileError();
}

bool ScriptCompiler::AddImplementedClass(QEN_ScriptObject* implemented, const QEN_String& item, bool check_clash) {
  QEN_ScriptObject* script_class = state_.lexer.current_class;
  if (check_clash) {
    const QEN_HashTable& properties = implemented->GetPropertyTable();
    for (uint32_t p = 0; p < properties.GetCount(); ++p) {
      const QEN_String& name = properties.GetEntryAt(p)->key;
      if (name.CompareNoCase(QEN_String("this")) == 0) continue;
      for (uint32_t b = 0; b < script_class->GetBaseCount(); ++b) {
        if (script_class->GetBase(b)->FindProperty(name)) {
          QEN_String property_name = name;
          QEN_ScriptObject::ReleaseResource(implemented);
          ReportCompileError(93, property_name.CStr(), item.CStr());
          return false;
        }
      }
    }
  }
  if (!script_class->AddBaseClass(implemented)) {
    QEN_ScriptObject::ReleaseResource(implemented);
    ReportCompileError(15);
    return false;
  }
  script_class->next_property_index = implemented->next_property_index;
  return true;
}

// Function bodies and states of the partial sources, read after the class
// body so that they see every declaration.
void ScriptCompiler::RunPartialSecondPass(QEN_Array& partials) {
  if (state_.partial_recursion != 0) return;
  state_.partial_recursion = 1;
  int32_t mask = state_.member_mask;
  for (uint32_t i = 0; i < partials.GetCount() && !program.HasCompileError(); ++i) {
    auto* record = static_cast<PendingPartial*>(partials.Get(static_cast<int32_t>(i)));
    state_.member_mask = state_.saved_member_mask & ~kDeclarationsOnly;
    ScriptLexerState snapshot;
    SaveLexerState(snapshot);
    QEN_ScriptObject* held = state_.lexer.current_class;
    TakeReference(held);
    state_.lexer.line_map = nullptr;
    CompilePartialFile(record->folder, record->file, record->text, record->first_line);
    RestoreLexerState(snapshot);
    if (held) ReleaseHeldClass(held);
  }
  state_.member_mask = mask;
  state_.partial_recursion = 0;
}

// ---- Calls written before their function ----

void ScriptCompiler::AddPendingCall(QEN_ScriptSentenceCall* call, int32_t line, int32_t column) {
  auto* record = new (std::nothrow) PendingCall();
  if (!record) return;
  record->call = call;
  record->owner = state_.lexer.current_class;
  record->line = line;
  record->column = column;
  record->file = state_.lexer.file_name;
  record->folder = state_.lexer.folder;
  record->function = state_.lexer.function_name;
  if (state_.pending_calls.Push(record) < 0) delete record;
}

void ScriptCompiler::DropPendingCalls(QEN_ScriptObject* script_class) {
  for (uint32_t i = state_.pending_calls.GetCount(); i > 0; --i) {
    PendingCall* record = CallAt(state_.pending_calls, i - 1);
    if (record->owner != script_class && script_class) continue;
    delete record;
    state_.pending_calls.RemoveAt(static_cast<int32_t>(i - 1));
  }
}

void ScriptCompiler::DropPendingCall(QEN_ScriptSentenceCall* call) {
  for (uint32_t i = state_.pending_calls.GetCount(); i > 0; --i) {
    PendingCall* record = CallAt(state_.pending_calls, i - 1);
    if (record->call != call) continue;
    delete record;
    state_.pending_calls.RemoveAt(static_cast<int32_t>(i - 1));
  }
}

// Every pending call of the class, in the order written, gets the function
// now declared for its name and argument count; the first that finds none
// is reported where it was written.
void ScriptCompiler::CompletePendingCalls(QEN_ScriptObject* script_class) {
  for (uint32_t i = 0; i < state_.pending_calls.GetCount(); ++i) {
    PendingCall* record = CallAt(state_.pending_calls, i);
    if (record->owner != script_class) continue;
    QEN_ScriptSentenceCall* call = record->call;
    auto n = static_cast<int32_t>(call->GetArgumentCount());
    QEN_ScriptObjectFunction* function = script_class->FindFunction(call->name, false, QEN_String(), n, true, false);
    if (function) {
      call->flags |= SCRIPT_CALL_SCRIPT_FUNCTION;
      call->declared_type.Assign(function->return_type);
      call->target = function;
      if (!(call->flags & SCRIPT_CALL_DIRECT)) script_class->AddCompiledCallFixup(call);
      continue;
    }
    QEN_String name = call->name;
    QEN_String count(n);
    bool declared = HasDefinedFunction(script_class, name) || program.FindNative(name, -1);
    QEN_Array* map = state_.lexer.line_map;
    state_.lexer.line_map = nullptr;
    // The call's own position: the statement that holds it took it over
    // from the one read at its argument list.
    const ScriptDebugInfo* at = call->debug_info;
    state_.lexer.line = at ? at->line : record->line;
    state_.lexer.column = at ? at->column : record->column;
    state_.lexer.file_name = at ? at->FileName() : record->file;
    state_.lexer.folder = at ? at->PathName() : record->folder;
    state_.lexer.function_name = record->function;
    state_.lexer.current_body = nullptr;
    if (declared)
      ReportCompileError(67, name.CStr(), count.CStr());
    else if (program.switches_.unknown_vars_as_globals)
      ReportCompileWarning(95, name.CStr());
    else
      ReportCompileError(95, name.CStr());
    state_.lexer.line_map = map;
    break;
  }
}

// ---- Section openers, import and namespace ----

bool ScriptCompiler::ParseSection(int32_t section) {
  NextToken();
  if (state_.lexer.token.kind != TOKEN_COLON) {
    ReportCompileError(1);
    return false;
  }
  NextToken();
  return ParseSectionBody(section);
}

// A section's declarations once its keyword and colon are read.
bool ScriptCompiler::ParseSectionBody(int32_t section) {
  int32_t flags = section == kSectionDefines ? (kSectionDefines | kSectionGlobals) : section;
  state_.section_flags |= flags;
  QEN_ScriptObject* script_class = state_.lexer.current_class;
  uint16_t index = script_class ? script_class->next_property_index : 0;
  bool ok = ParseDeclarationSection(section);
  state_.section_flags &= ~flags;
  script_class = state_.lexer.current_class;
  if (script_class && section != kSectionProperties) script_class->next_property_index = index;
  if (script_class && section == kSectionExternals) {
    const QEN_HashTable& externals = script_class->GetExternalTable();
    for (uint32_t i = 0; i < externals.GetCount(); ++i) {
      auto* external = static_cast<QEN_ScriptObjectProperty*>(externals.GetValueAt(i));
      external->SetFlags(external->GetFlags() | SCRIPT_FLAG_EXTERNAL);
    }
  }
  return ok;
}

bool ScriptCompiler::ParseGlobalsSection() { return ParseSection(kSectionGlobals); }
bool ScriptCompiler::ParseDefinesSection() { return ParseSection(kSectionDefines); }
bool ScriptCompiler::ParsePropertiesSection() { return ParseSection(kSectionProperties); }
bool ScriptCompiler::ParseConstantsSection() { return ParseSection(kSectionConstants); }
bool ScriptCompiler::ParseExternalsSection() { return ParseSection(kSectionExternals); }

bool ScriptCompiler::ParseGlobalsBody() { return ParseSectionBody(kSectionGlobals); }

bool ScriptCompiler::ParseImport() {
  NextToken();
  if (state_.lexer.token.kind == KEYWORD_PACKAGE) return ParseImportPackage();
  if (state_.lexer.token.kind != TOKEN_STRING) {
    ReportCompileError(11);
    return false;
  }
  if (!program.ImportModule(state_.lexer.token.text)) return false;
  NextToken();
  return true;
}

bool ScriptCompiler::ParseNamespace() {
  NextToken();
  if (state_.lexer.token.kind != TOKEN_IDENTIFIER) {
    ReportCompileError(11);
    return false;
  }
  if (state_.lexer.current_class) state_.lexer.current_class->SetPackage(state_.lexer.token.text);
  NextToken();
  if (state_.lexer.token.kind != TOKEN_SEMICOLON) {
    ReportCompileError(4);
    return false;
  }
  while (state_.lexer.token.kind == TOKEN_SEMICOLON) NextToken();
  return true;
}
