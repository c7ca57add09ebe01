// List literals [a, b, @"file"@, @4@, ^] and buffer literals {@size@ 1, 2},
// the cast forms pointer(C) x, list(...) x and object(...) x, and anonymous
// functions written inside an expression.
#include <new>

#include "foundation/containers/buffer.h"
#include "foundation/files/file.h"
#include "script/compiler/script_parser_internal.h"
#include "script/compiler/script_compiler.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_expression.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_function.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_sentence.h"
#include "script/runtime/qen_script_value.h"

namespace {

constexpr uint32_t kBufferStep = 1024;
// Generated items beyond this are refused: each is a node of its own.
constexpr uint32_t kMaxGeneratedItems = 1u << 22;
// A buffer literal's declared size comes from script text: refuse absurd sizes
// as an allocation failure instead of reserving gigabytes.
constexpr uint32_t kMaxBufferLiteralBytes = 1u << 26;

bool AppendIntLeaf(QEN_Script& script, QEN_ScriptList* list, int32_t n) {
  QEN_ScriptValue* value = script.NewValue();
  if (!value) return false;
  value->SetInt(n);
  value->SetFlags2(value->GetFlags2() | SCRIPT_FLAG2_CONSTANT);
  QEN_ScriptExpressionNOP* leaf = script_parser::MakeLeaf(value);
  if (!leaf) return false;
  if (list->Push(leaf) < 0) {
    delete leaf;
    return false;
  }
  return true;
}

}  // namespace

// Run-time compiles read only relative names inside the game's files: no
// drive, no leading separator, no parent step.
bool ScriptCompiler::FileReadAllowed(const QEN_String& name) const {
  const char* text = name.CStr();
  int32_t length = name.GetLength();
  if (length == 0) return false;
  if (text[0] == '/' || text[0] == '\\') return false;
  for (int32_t i = 0; i < length; ++i)
    if (text[i] == ':') return false;
  int32_t start = 0;
  for (int32_t i = 0; i <= length; ++i) {
    if (i == length || text[i] == '/' || text[i] == '\\') {
      if (i - start == 2 && text[start] == '.' && text[start + 1] == '.') return false;
      start = i + 1;
    }
  }
  return true;
}

void ScriptCompiler::GetListItemType(QEN_ScriptType& out, const QEN_ScriptExpression* node) {
  if (node && node->IsLeaf()) {
    const QEN_ScriptValue* value = node->Value();
    uint8_t ref = value ? value->GetRefKind() : SCRIPT_REF_NONE;
    if (ref == SCRIPT_REF_PROPERTY || ref == SCRIPT_REF_GLOBAL)
      GetValueType(out, state_.lexer.current_class, value);
    else
      node->GetType(out);
    return;
  }
  QEN_ScriptExpression* left = node ? node->Left() : nullptr;
  QEN_ScriptExpression* right = node ? node->Right() : nullptr;
  if (!left || !right) {
    if (left || right)
      GetListItemType(out, left ? left : right);
    else if (node)
      node->GetType(out);
    return;
  }
  QEN_ScriptType left_type;
  GetListItemType(left_type, left);
  GetListItemType(out, right);
  // A tie goes to the right child, as in the node's own typing.
  if (left_type.type_code > out.type_code) out.Assign(left_type);
}

bool ScriptCompiler::ParseListLiteral(QEN_ScriptList* list) {
  if (state_.lexer.token.kind != TOKEN_LBRACKET) {
    ReportCompileError(28);
    return false;
  }
  bool typed = false;
  bool mixed = false;
  for (;;) {
    NextToken();
    if (program.HasCompileError() || state_.lexer.token.kind == TOKEN_RBRACKET) break;
    if (state_.lexer.token.kind == TOKEN_AT) {
      NextToken();
      if (state_.lexer.token.kind == TOKEN_STRING) {
        QEN_String name = state_.lexer.token.text;
        NextToken();
        if (state_.lexer.token.kind != TOKEN_AT) {
          ReportCompileError(55);
          return false;
        }
        NextToken();
        File* stream = state_.runtime_compile && !FileReadAllowed(name) ? nullptr : program.OpenFile(QEN_String(), name);
        if (!stream) {
          ReportCompileError(49, name.CStr());
          return false;
        }
        int64_t size = stream->GetSize();
        bool ok = size >= 0 && size <= kMaxGeneratedItems;
        uint8_t chunk[4096];
        for (int64_t done = 0; ok && done < size;) {
          uint32_t want = static_cast<uint32_t>(size - done < 4096 ? size - done : 4096);
          uint32_t got = stream->ReadBytes(chunk, want);
          if (got == 0) break;
          for (uint32_t i = 0; ok && i < got; ++i) ok = AppendIntLeaf(program, list, chunk[i]);
          done += got;
        }
        program.CloseFile(stream);
        if (!ok) {
          ReportCompileError(49, name.CStr());
          return false;
        }
      } else if (IsIntegerKind()) {
        auto count = static_cast<uint32_t>(state_.lexer.token.int_value);
        NextToken();
        if (state_.lexer.token.kind != TOKEN_AT) {
          ReportCompileError(55);
          return false;
        }
        NextToken();
        if (count > kMaxGeneratedItems) {
          ReportCompileError(15);
          return false;
        }
        for (uint32_t i = 0; i < count; ++i) {
          if (!AppendIntLeaf(program, list, 0)) {
            ReportCompileError(15);
            return false;
          }
        }
      } else {
        ReportCompileError(9);
        return false;
      }
    } else if (state_.lexer.token.kind == TOKEN_XOR) {
      NextToken();
    } else {
      QEN_ScriptExpression* item = ParseExpression();
      if (!item) return false;
      if (program.HasCompileError() || list->Push(item) < 0) {
        delete item;
        return false;
      }
      QEN_ScriptType type;
      GetListItemType(type, item);
      if (!typed) {
        list->element_type.Assign(type);
        typed = true;
      } else if (!mixed && !list->element_type.IsCompatible(type)) {
        list->element_type = QEN_ScriptType(TYPE_VALUE, QEN_String());
        mixed = true;
      }
    }
    if (state_.lexer.token.kind == TOKEN_RBRACKET) break;
    if (state_.lexer.token.kind != TOKEN_COMMA) {
      ReportCompileError(18);
      return false;
    }
  }
  if (program.HasCompileError()) return true;
  NextToken();
  return true;
}

bool ScriptCompiler::ParseBufferLiteral(Buffer* buffer) {
  if (state_.lexer.token.kind != TOKEN_LBRACE) {
    ReportCompileError(0);
    return false;
  }
  NextToken();
  uint32_t capacity = kBufferStep;
  if (state_.lexer.token.kind == TOKEN_AT) {
    NextToken();
    uint32_t size = 0;
    if (state_.lexer.token.kind == TOKEN_IDENTIFIER) {
      QEN_ScriptObjectProperty* constant = FindConstant(state_.lexer.token.text);
      if (!constant) {
        ReportCompileError(9);
        return false;
      }
      size = constant->GetUInt();
    } else if (IsIntegerKind()) {
      size = static_cast<uint32_t>(state_.lexer.token.int_value);
    } else {
      ReportCompileError(9);
      return false;
    }
    NextToken();
    if (state_.lexer.token.kind != TOKEN_AT) {
      ReportCompileError(55);
      return false;
    }
    NextToken();
    if (size != 0) capacity = size;
  }
  if (capacity > kMaxBufferLiteralBytes || !buffer->Allocate(capacity) || (capacity && !buffer->GetData())) {
    ReportCompileError(15);
    return false;
  }
  uint32_t count = 0;
  while (!program.HasCompileError() && state_.lexer.token.kind != TOKEN_RBRACE) {
    QEN_ScriptExpression* item = ParseExpression();
    if (!item) return false;
    if (program.HasCompileError()) {
      delete item;
      return false;
    }
    if (!item->IsLeaf() || !item->Value()) {
      delete item;
      ReportCompileError(9);
      return false;
    }
    if (count == buffer->GetSize()) {
      buffer->Reallocate(buffer->GetSize() + kBufferStep);
      if (count == buffer->GetSize()) {
        delete item;
        ReportCompileError(15);
        return false;
      }
    }
    // A variable contributes the byte of the value it holds when compiled.
    buffer->GetData()[count++] = item->Value()->GetUByte();
    delete item;
    if (state_.lexer.token.kind == TOKEN_RBRACE) break;
    if (state_.lexer.token.kind != TOKEN_COMMA) {
      ReportCompileError(18);
      return false;
    }
    NextToken();
  }
  if (program.HasCompileError()) return false;
  NextToken();
  if (count != buffer->GetSize()) buffer->Reallocate(count);
  return true;
}

// ---- Operands built here ----

QEN_ScriptValue* ScriptCompiler::ParseAnonymousFunction(QEN_ScriptValue* value) {
  void* body = state_.lexer.current_body;
  QEN_String body_name = state_.lexer.function_name;
  QEN_ScriptObjectFunction* function = state_.current_function;
  uint8_t inside = state_.inside_body;
  uint8_t returned = state_.has_return;
  int32_t depth = state_.lexer.block_depth;
  int32_t access = state_.lexer.access_level;
  state_.lexer.access_level = 0;
  QEN_ScriptObjectFunction* hidden = ParseFunction(true);
  state_.lexer.current_body = body;
  state_.lexer.function_name = body_name;
  state_.current_function = function;
  state_.inside_body = inside;
  state_.has_return = returned;
  state_.lexer.block_depth = depth;
  state_.lexer.access_level = access;
  if (!hidden || program.HasCompileError()) {
    // Without a class the function was not filed and belongs to nobody.
    if (hidden && !state_.lexer.current_class) delete hidden;
    return FailOperand(value);
  }
  value->SetString(hidden->name);
  value->SetFlags2(value->GetFlags2() | SCRIPT_FLAG2_CONSTANT);
  if (!state_.lexer.current_class) delete hidden;
  return value;
}

// pointer(C) x, list(...) x and object(...) x; in declaration sections and
// in write context pointer(C) is a null pointer of that class. The name has
// been taken; for list the lexer is back on it.
QEN_ScriptValue* ScriptCompiler::ParseCastOperand(const QEN_String& name, bool write) {
  bool pointer = name.CompareNoCase(QEN_String("pointer")) == 0;
  bool object = name.CompareNoCase(QEN_String("object")) == 0;
  QEN_ScriptType type;
  if (pointer) {
    QEN_String class_name;
    int32_t levels = 0;
    if (!ParsePointerClass(class_name, levels)) {
      if (!program.HasCompileError()) ReportCompileError(52, "pointer");
      return nullptr;
    }
    int32_t sections = kSectionProperties | kSectionConstants | kSectionGlobals | kSectionDefines;
    if (write || (state_.section_flags & sections)) {
      QEN_ScriptValue* value = program.NewValue();
      if (!value) return nullptr;
      value->SetPointer(nullptr, 0, class_name);
      value->SetFlags2(value->GetFlags2() | SCRIPT_FLAG2_CONSTANT);
      return value;
    }
    type = QEN_ScriptType(TYPE_POINTER, class_name);
  } else if (object) {
    // object(T): the type between the parentheses.
    NextToken();
    bool ok = ParseTypeDescriptor(type);
    if (ok && state_.lexer.token.kind != TOKEN_RPAREN) ok = false;
    int32_t code = type.type_code;
    if (!ok || code == TYPE_POINTER || code == TYPE_LIST || code == TYPE_LIST_VALUES) {
      if (!program.HasCompileError()) ReportCompileError(52, "object");
      return nullptr;
    }
    NextToken();
  } else {
    if (!ParseTypeDescriptor(type)) {
      if (!program.HasCompileError()) ReportCompileError(52, "list");
      return nullptr;
    }
  }
  QEN_ScriptExpression* expression = ParseExpression();
  if (!expression) return nullptr;
  auto* cast = new (std::nothrow) QEN_ScriptSentenceCast();
  QEN_ScriptValue* value = cast ? program.NewValue() : nullptr;
  if (!value) {
    delete cast;
    delete expression;
    ReportCompileError(15);
    return nullptr;
  }
  cast->target_type.Assign(type);
  cast->expression = expression;
  value->SetSentenceReference(SCRIPT_REF_SENTENCE, cast);
  value->SetType(static_cast<uint8_t>(type.type_code));
  return value;
}
