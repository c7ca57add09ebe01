// The members of a class body: nested classes, declaration sections, states,
// functions and access words; one declaration section into its table; the
// accessor clause of a property; a partial source compiled into the class
// being built; the native class's properties copied into a script class.
#include <new>

#include "foundation/files/file.h"
#include "foundation/core/log.h"
#include "foundation/containers/resource_system.h"
#include "script/compiler/script_parser_internal.h"
#include "script/runtime/native_library.h"
#include "script/compiler/script_compiler.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_body.h"
#include "script/runtime/qen_script_object_function.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_sentence.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_host.h"

namespace {

constexpr int32_t kMemberConstants = 1;
constexpr int32_t kMemberDefines = 2;
constexpr int32_t kMemberProperties = 4;
constexpr int32_t kMemberGlobals = 8;
constexpr int32_t kMemberExternals = 16;
constexpr int32_t kMemberBodiesPerClass = 32;
constexpr int32_t kMemberStates = 64;
constexpr int32_t kMemberClasses = 128;
constexpr int32_t kMemberFunctions = 256;

bool EndsSection(int32_t kind) {
  switch (kind) {
    case TOKEN_END:
    case KEYWORD_STATE:
    case KEYWORD_FUNCTION:
    case KEYWORD_VIRTUAL:
    case KEYWORD_INLINE:
    case KEYWORD_CONSTANTS:
    case KEYWORD_PROPERTIES:
    case KEYWORD_EXTERNALS:
    case KEYWORD_PUBLIC:
    case KEYWORD_PRIVATE:
    case KEYWORD_PROTECTED:
    case KEYWORD_GLOBALS:
    case KEYWORD_DEFINES:
    case KEYWORD_CLASS:
    case TOKEN_RBRACE: return true;
    default: return false;
  }
}

// A variable declared external: its own flag, or a reference whose target is.
bool IsExternalVariable(const QEN_ScriptObjectProperty* variable) {
  if (variable->IsExternal()) return true;
  uint8_t ref = variable->GetRefKind();
  if (ref == SCRIPT_REF_PROPERTY || ref == SCRIPT_REF_GLOBAL) {
    const QEN_ScriptObjectProperty* target = variable->GetReferencedProperty();
    return target && target != variable && target->IsExternal();
  }
  return false;
}

// Whether the engine's script-global table holds the variable (a global a
// class keeps itself is not shared with later declarations).
bool IsRegisteredGlobal(const QEN_ScriptObjectProperty* variable) {
  QEN_HashTable* table = GetScriptGlobalTable();
  return (variable->GetFlags() & SCRIPT_FLAG_GLOBAL) && table && table->FindEntryByValue(variable);
}

// Drops one class's use of an engine global bound as an external.
void ReleaseExternalGlobal(QEN_ScriptObject* script_class, const QEN_String& name) {
  auto& externals = const_cast<QEN_HashTable&>(script_class->GetExternalTable());
  auto* global = static_cast<QEN_ScriptObjectProperty*>(externals.Find(name));
  if (!global) return;
  externals.Remove(name);
  global->SetReferenceCount(global->GetReferenceCount() - 1);
  if (global->GetReferenceCount() > 0) return;
  QEN_HashTable* table = GetScriptGlobalTable();
  QEN_HashEntry* entry = table ? table->FindEntryByValue(global) : nullptr;
  if (!entry) return;
  RetireScriptGlobal(entry);
}

}  // namespace

// ---- The member loop ----

bool ScriptCompiler::ParseClassMembers() {
  state_.lexer.access_level = 0;
  if (program.HasCompileError()) return true;
  while (!program.HasCompileError()) {
    int32_t kind = state_.lexer.token.kind;
    switch (kind) {
      case KEYWORD_CLASS: {
        if (SkipMember(kMemberClasses)) continue;
        ScriptLexerState snapshot;
        SaveLexerState(snapshot);
        int32_t mask = state_.member_mask;
        state_.member_mask = state_.saved_member_mask;
        QEN_ScriptObject* inner = ParseUnit(true);
        if (!inner) return false;
        state_.member_mask = mask;
        inner->source_start = snapshot.token_start;
        inner->first_line = snapshot.line;
        // Reading goes on after the nested class, with the enclosing class's
        // parser fields back.
        snapshot.position = state_.lexer.position;
        snapshot.line = state_.lexer.line;
        snapshot.column = state_.lexer.column;
        snapshot.token = state_.lexer.token;
        snapshot.current_char = state_.lexer.current_char;
        snapshot.token_start = state_.lexer.token_start;
        snapshot.token_line = state_.lexer.token_line;
        snapshot.directive_start = state_.lexer.directive_start;
        snapshot.line_count = state_.lexer.line_count;
        snapshot.line_map = state_.lexer.line_map;
        snapshot.metadata = state_.lexer.metadata;
        RestoreLexerState(snapshot);
        if (QEN_ScriptObject* outer = state_.lexer.current_class) {
          outer->AddInnerClass(inner);
        } else {
          Log("Warning!! ScriptObject in the limbo!");
          ResourceSystem::Delete(inner, true, nullptr);
        }
        if (state_.lexer.token.kind == TOKEN_SEMICOLON) NextToken();
        continue;
      }
      case KEYWORD_PROPERTIES:
      case KEYWORD_GLOBALS:
      case KEYWORD_DEFINES:
      case KEYWORD_CONSTANTS:
      case KEYWORD_EXTERNALS: {
        int32_t bit = kind == KEYWORD_PROPERTIES  ? kMemberProperties
                      : kind == KEYWORD_GLOBALS   ? kMemberGlobals
                      : kind == KEYWORD_DEFINES   ? kMemberDefines
                      : kind == KEYWORD_CONSTANTS ? kMemberConstants
                                                  : kMemberExternals;
        if (SkipMember(bit)) continue;
        bool ok = kind == KEYWORD_PROPERTIES  ? ParsePropertiesSection()
                  : kind == KEYWORD_GLOBALS   ? ParseGlobalsSection()
                  : kind == KEYWORD_DEFINES   ? ParseDefinesSection()
                  : kind == KEYWORD_CONSTANTS ? ParseConstantsSection()
                                              : ParseExternalsSection();
        if (!ok || program.HasCompileError()) return false;
        state_.lexer.access_level = 0;
        continue;
      }
      case KEYWORD_STATE: {
        if (SkipMember(kMemberStates)) continue;
        NextToken();
        bool is_virtual = false;
        if (state_.lexer.token.kind == KEYWORD_VIRTUAL) {
          is_virtual = true;
          NextToken();
        }
        int32_t context = state_.lexer.statement_context;
        state_.lexer.statement_context = 2;
        QEN_ScriptObjectState* state = ParseState();
        state_.lexer.statement_context = context == 0 ? 0 : 1;
        if (!state) return false;
        QEN_ScriptObject* script_class = state_.lexer.current_class;
        if (program.HasCompileError() || !script_class) {
          delete state;
          return false;
        }
        QEN_ScriptObject* declaring = nullptr;
        QEN_ScriptObjectState* existing = script_class->FindState(state->name, &declaring);
        if (existing && declaring == script_class) {
          QEN_String name = state->name;
          delete state;
          if (state_.lexer.reentry) continue;
          ReportCompileError(39, name.CStr());
          return false;
        }
        if (existing && is_virtual) {
          auto* call = new (std::nothrow) QEN_ScriptSentenceCallState();
          if (call) {
            call->state = existing;
            if (state->sentences.Insert(call, 0) < 0) delete call;
          }
        }
        if (!script_class->AddState(state)) {
          delete state;
          ReportCompileError(15);
          return false;
        }
        continue;
      }
      case KEYWORD_FUNCTION:
      case KEYWORD_VIRTUAL:
      case KEYWORD_INLINE:
        if (SkipMember(kMemberFunctions | kMemberBodiesPerClass)) continue;
        ParseFunction(false);
        if (program.HasCompileError()) return false;
        state_.lexer.access_level = 0;
        continue;
      case KEYWORD_PUBLIC:
      case KEYWORD_PRIVATE:
      case KEYWORD_PROTECTED:
        state_.lexer.access_level = kind == KEYWORD_PUBLIC ? 0 : kind == KEYWORD_PRIVATE ? 1 : 2;
        NextToken();
        continue;
      default: return true;
    }
  }
  return false;
}

// ---- Declaration sections ----

bool ScriptCompiler::ParseDeclarationSection(int32_t section) {
  for (;;) {
    if (program.HasCompileError() || EndsSection(state_.lexer.token.kind)) return true;
    QEN_String name;
    QEN_ScriptObjectProperty* property = ParseVariableDeclaration(name);
    if (!property) return false;
    if (program.HasCompileError()) {
      delete property;
      return false;
    }
    if (state_.lexer.token.kind != TOKEN_SEMICOLON) {
      delete property;
      ReportCompileError(4);
      return false;
    }
    while (state_.lexer.token.kind == TOKEN_SEMICOLON) NextToken();
    if (!AddSectionProperty(section, name, property)) return false;
  }
}

// Steps 5 to 8 of a declaration: clashes with what exists, then the table.
// False after an error (the property is then gone).
bool ScriptCompiler::AddSectionProperty(int32_t section, const QEN_String& name, QEN_ScriptObjectProperty* property) {
  QEN_ScriptObject* script_class = state_.lexer.current_class;
  if (section == kSectionProperties && FindConstant(name)) ReportCompileWarning(87, name.CStr());
  QEN_ScriptObjectProperty* existing = FindVariable(name, nullptr);
  bool replaces_external = false;
  if (existing) {
    int32_t error = 0;
    if (section == kSectionExternals) {
      delete property;
      return true;
    }
    if (section & (kSectionGlobals | kSectionDefines)) {
      if (IsRegisteredGlobal(existing)) {
        bool constant = existing->IsConstant();
        if (section == kSectionDefines && constant) {
          existing->Assign(*property);
          delete property;
          return true;
        }
        if (section == kSectionGlobals && !constant) {
          delete property;
          return true;
        }
      }
      error = 47;
    } else if (IsExternalVariable(existing)) {
      if (!TypesCompatible(existing, property)) error = 21;
      replaces_external = true;
    } else if (state_.lexer.reentry) {
      if (TypesCompatible(existing, property)) {
        delete property;
        return true;
      }
      error = 21;
    } else {
      error = 47;
    }
    if (error == 47 && program.token_cache_writer_) {
      delete property;
      return true;
    }
    if (error) {
      delete property;
      ReportCompileError(error, name.CStr());
      return false;
    }
  }
  if (!script_class) {
    delete property;
    return true;
  }
  (void)replaces_external;
  if (section != kSectionExternals) ReleaseExternalGlobal(script_class, name);
  switch (section) {
    case kSectionProperties: script_class->AddProperty(property); return true;
    case kSectionConstants:
      property->SetFlags2(property->GetFlags2() | SCRIPT_FLAG2_CONSTANT);
      script_class->AddConstant(property);
      return true;
    case kSectionExternals: script_class->BindExternal(property); return true;
    default: break;
  }
  // Globals and defines are engine-wide: the game's table owns them, filed
  // under the package followed by the name; without a game table the class
  // owns them. Either way the class lists them, so that its first instance
  // sets their initial values and _set and _implements know them, and code
  // reads them as globals, never as instance slots.
  if (section == kSectionDefines) property->SetFlags2(property->GetFlags2() | SCRIPT_FLAG2_CONSTANT);
  QEN_String key = script_class->GetPackage() + name;
  QEN_HashTable* table = GetScriptGlobalTable();
  property->SetFlags(property->GetFlags() | SCRIPT_FLAG_GLOBAL);
  if (table && !table->Find(key) && table->Add(key, property)) {
    property->SetReferenceCount(property->GetReferenceCount() + 1);
    script_class->AddSharedGlobal(property);
    return true;
  }
  if (!script_class->AddGlobal(property)) {
    delete property;
    ReportCompileError(15);
    return false;
  }
  return true;
}

// ---- States ----

QEN_ScriptObjectState* ScriptCompiler::ParseState() {
  auto* state = new (std::nothrow) QEN_ScriptObjectState(&program);
  if (!state) {
    ReportCompileError(15);
    return nullptr;
  }
  state_.lexer.current_body = state;
  state_.lexer.function_name.Clear();
  auto drop = [&](int32_t code) {
    delete state;
    state_.lexer.current_body = nullptr;
    if (code >= 0) ReportCompileError(code);
    return nullptr;
  };
  if (state_.lexer.token.kind != TOKEN_STRING) return drop(11);
  state->name = state_.lexer.token.text;
  state_.lexer.function_name = state->name;
  NextToken();
  if (state_.lexer.token.kind == TOKEN_COLON) NextToken();
  if (state_.lexer.token.kind != TOKEN_LBRACE) return drop(0);
  NextToken();
  uint8_t inside = state_.inside_body;
  QEN_ScriptObjectFunction* function = state_.current_function;
  state_.inside_body = 1;
  state_.current_function = nullptr;
  state_.lexer.block_depth = 0;
  while (state_.lexer.token.kind != TOKEN_RBRACE) {
    if (state_.lexer.token.kind == TOKEN_END) {
      state_.inside_body = inside;
      state_.current_function = function;
      return drop(5);
    }
    QEN_ScriptSentence* sentence = ParseStatement();
    if (program.HasCompileError()) {
      delete sentence;
      state_.inside_body = inside;
      state_.current_function = function;
      return drop(-1);
    }
    if (sentence && state->sentences.Push(sentence) < 0) delete sentence;
  }
  state_.inside_body = inside;
  state_.current_function = function;
  state_.lexer.current_body = nullptr;
  NextToken();
  return state;
}

// ---- Accessors ----

bool ScriptCompiler::ParsePropertyAccessors(QEN_ScriptObjectProperty* property) {
  if (state_.lexer.token.kind != TOKEN_LPAREN) return false;
  NextToken();
  if (state_.lexer.token.kind != TOKEN_IDENTIFIER) {
    ReportCompileError(2);
    return false;
  }
  QEN_String setter = state_.lexer.token.text;
  NextToken();
  if (state_.lexer.token.kind != TOKEN_COMMA) {
    ReportCompileError(18);
    return false;
  }
  NextToken();
  if (state_.lexer.token.kind != TOKEN_IDENTIFIER) {
    ReportCompileError(2);
    return false;
  }
  QEN_String getter = state_.lexer.token.text;
  NextToken();
  if (state_.lexer.token.kind != TOKEN_RPAREN) {
    ReportCompileError(14);
    return false;
  }
  NextToken();
  BindPropertyAccessors(setter, getter, property);
  return true;
}

namespace {

// The script side of one accessor: a defined function, else a placeholder
// entry that the later declaration fills.
void BindScriptAccessor(QEN_ScriptObject* script_class, ScriptPropertyAccessor& accessor, int32_t placeholder_count,
                        QEN_ScriptType* result) {
  accessor.script_function = 1;
  if (!script_class) return;
  QEN_ScriptObjectFunction* function =
      script_class->FindFunction(accessor.name, false, QEN_String(), -1, true, false);
  if (!function) {
    // Any defined overload of the name.
    for (int32_t n = 0; n <= 2 && !function; ++n)
      function = script_class->FindFunction(accessor.name, false, QEN_String(), n, true, false);
  }
  if (function) {
    accessor.target = function;
    if (result) result->Assign(function->return_type);
    return;
  }
  QEN_HashEntry* entry =
      script_class->LookupFunction(accessor.name, false, QEN_String(), placeholder_count, false, false);
  if (!entry || entry->value) script_class->AddFunction(accessor.name, nullptr, placeholder_count, false);
}

}  // namespace

void ScriptCompiler::BindPropertyAccessors(const QEN_String& setter, const QEN_String& getter,
                                       QEN_ScriptObjectProperty* property) {
  auto* accessors = new (std::nothrow) ScriptPropertyAccessors();
  if (!accessors) {
    ReportCompileError(15);
    return;
  }
  QEN_ScriptObject* script_class = state_.lexer.current_class;
  QEN_ScriptType type(TYPE_INT, QEN_String());
  accessors->setter.name = setter;
  accessors->getter.name = getter;
  if (NativeFunction* native = program.FindNative(setter, -1))
    accessors->setter.target = native->target;
  else
    BindScriptAccessor(script_class, accessors->setter, 2, nullptr);
  if (NativeFunction* native = program.FindNative(getter, -1)) {
    accessors->getter.target = native->target;
    type.Assign(native->return_type);
  } else {
    BindScriptAccessor(script_class, accessors->getter, 1, &type);
  }
  property->SetAccessors(accessors);
  int32_t code = type.type_code;
  if (code == TYPE_VOID || code == TYPE_UNDEFINED) code = TYPE_INT;
  SetEmptyValue(*property, QEN_ScriptType(code, QEN_String()));
  if (code == TYPE_POINTER) property->SetPointerClass(type.class_name);
}

// Script accessors declared before their functions get them when the class ends.
void ScriptCompiler::ResolvePropertyAccessors(QEN_ScriptObject* script_class) {
  const QEN_HashTable& properties = script_class->GetPropertyTable();
  for (uint32_t i = 0; i < properties.GetCount(); ++i) {
    auto* property = static_cast<QEN_ScriptObjectProperty*>(properties.GetValueAt(i));
    ScriptPropertyAccessors* accessors = property ? property->GetAccessors() : nullptr;
    if (!accessors) continue;
    for (ScriptPropertyAccessor* accessor : {&accessors->setter, &accessors->getter}) {
      if (!accessor->script_function || accessor->target) continue;
      accessor->target = script_class->FindFunction(accessor->name, false, QEN_String(), -1, true, false);
      for (int32_t n = 0; n <= 2 && !accessor->target; ++n)
        accessor->target = script_class->FindFunction(accessor->name, false, QEN_String(), n, true, false);
    }
  }
}

// ---- Native classes ----

bool ScriptCompiler::AddNativeClassProperties(QEN_ScriptObject* script_class, NativeClass* native_class) {
  if (!script_class || !native_class) return false;
  QEN_ScriptObject* current = state_.lexer.current_class;
  state_.lexer.current_class = script_class;
  for (uint32_t i = 0; i < native_class->GetPropertyCount(); ++i) {
    NativeProperty* record = native_class->GetProperty(i);
    if (!record || script_class->GetPropertyTable().Find(record->name)) continue;
    auto* property = new (std::nothrow) QEN_ScriptObjectProperty(record->name);
    if (!property) break;
    property->SetPropertyIndex(script_class->next_property_index++);
    QEN_String prefix = native_class->GetName() + QEN_String("_");
    BindPropertyAccessors(prefix + record->setter, prefix + record->getter, property);
    property->SetFlags2(property->GetFlags2() | SCRIPT_FLAG2_PROPERTY_SLOT);
    if (!script_class->AddProperty(property)) delete property;
  }
  for (uint32_t i = 0; i < native_class->GetBaseCount(); ++i)
    AddNativeClassProperties(script_class, native_class->GetBase(i));
  state_.lexer.current_class = current;
  return true;
}

QEN_ScriptObject* ScriptCompiler::NewNativeClassObject(const QEN_String& name) {
  auto* script_class = new (std::nothrow) QEN_ScriptObject(&program);
  if (!script_class) return nullptr;
  script_class->SetResourceName(name);
  script_class->SetName(name);
  ++program.unit_counter_;
  QEN_ScriptObject::FileResource(script_class);
  if (auto* self = new (std::nothrow) QEN_ScriptObjectProperty(QEN_String("this"))) {
    self->SetReference(SCRIPT_REF_THIS, name, nullptr, nullptr);
    self->SetPropertyIndex(script_class->next_property_index++);
    script_class->AddProperty(self);
  }
  if (NativeClass* native = program.FindNativeClass(name)) AddNativeClassProperties(script_class, native);
  return script_class;
}

QEN_ScriptObject* QEN_Script::NewNativeClassObject(const QEN_String& name) {
  return ScriptCompiler::Run(*this, [&](ScriptCompiler& compiler) { return compiler.NewNativeClassObject(name); });
}

// ---- Partial sources ----

bool ScriptCompiler::CompilePartialFile(const QEN_String& folder, const QEN_String& name, const QEN_String& text,
                                    int32_t first_line) {
  QEN_String path = folder + name;
  QEN_String source = text;
  if (source.IsEmpty()) {
    if (state_.runtime_compile && !FileReadAllowed(path)) {
      ReportCompileError(103, path.CStr());
      return false;
    }
    File* stream = program.OpenFile(folder, name);
    if (!stream) {
      ReportCompileError(103, path.CStr());
      return false;
    }
    QEN_ScriptObject* current = state_.lexer.current_class;
    uint8_t loaded = state_.lexer.class_loaded;
    bool read = LoadSource(stream, source);
    program.CloseFile(stream);
    if (state_.lexer.current_class != current) {
      // A compiled class is no source to read into this one.
      QEN_ScriptObject::ReleaseResource(state_.lexer.current_class);
      state_.lexer.current_class = current;
      read = false;
    }
    state_.lexer.class_loaded = loaded;
    if (!read) source.Clear();
  }
  // The caller keeps its own line map in its snapshot.
  state_.lexer.line_map = nullptr;
  if (!BeginSource(source)) {
    ReportCompileError(104, path.CStr());
    return false;
  }
  state_.lexer.folder = folder;
  state_.lexer.file_name = name;
  SetUpLineMap();
  SetLine(first_line);
  state_.lexer.column = 1;
  uint8_t reentry = state_.lexer.reentry;
  state_.lexer.reentry = 1;
  NextToken();
  ParseClassDeclaration();
  state_.lexer.reentry = reentry;
  state_.FinishLineMap();
  state_.FreeLineMap();
  state_.lexer.source = nullptr;
  return !program.HasCompileError();
}
