// The statement parser: assignments and call statements, blocks, if, the
// loops, switch and select, the jumps, return and native text; also the
// block reader and the source positions every sentence carries.
#include <new>

#include "script/compiler/script_parser_internal.h"
#include "script/compiler/script_compiler.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_address.h"
#include "script/runtime/qen_script_expression.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_body.h"
#include "script/runtime/qen_script_object_function.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_sentence.h"
#include "script/runtime/qen_script_type.h"
#include "script/runtime/qen_script_value.h"

// The largest select label: its two tables then hold 8 MB of entries each.
constexpr int32_t kMaxSelectIndex = (1 << 20) - 1;

namespace {

using StatementParser = QEN_ScriptSentence* (ScriptCompiler::*)();

struct StatementEntry {
  int32_t token;
  StatementParser parse;
};

QEN_ScriptSentence* ParseSwitchStatement(ScriptCompiler* script) { return script->ParseSwitch(false); }

constexpr StatementEntry kStatements[] = {
    {TOKEN_LBRACE, &ScriptCompiler::ParseBlock},    {KEYWORD_NOP, &ScriptCompiler::ParseNop},
    {KEYWORD_REP, &ScriptCompiler::ParseRep},       {KEYWORD_WHILE, &ScriptCompiler::ParseWhile},
    {KEYWORD_FOR, &ScriptCompiler::ParseFor},       {KEYWORD_IF, &ScriptCompiler::ParseIf},
    {KEYWORD_BREAK, &ScriptCompiler::ParseBreak},   {KEYWORD_CONTINUE, &ScriptCompiler::ParseContinue},
    {KEYWORD_EXIT, &ScriptCompiler::ParseExit},     {KEYWORD_DO, &ScriptCompiler::ParseDoWhile},
    {KEYWORD_SELECT, &ScriptCompiler::ParseSelect}, {KEYWORD_RETURN, &ScriptCompiler::ParseReturn},
    {KEYWORD_NATIVE, &ScriptCompiler::ParseNative},
};

struct CompoundAssignment {
  int32_t token;
  int32_t kind;
};

constexpr CompoundAssignment kCompoundAssignments[] = {
    {TOKEN_ADD_ASSIGN, SCRIPT_SENTENCE_ASSIGNATION_PLUSEQUAL},
    {TOKEN_SUB_ASSIGN, SCRIPT_SENTENCE_ASSIGNATION_MINUSEQUAL},
    {TOKEN_MUL_ASSIGN, SCRIPT_SENTENCE_ASSIGNATION_MULEQUAL},
    {TOKEN_DIV_ASSIGN, SCRIPT_SENTENCE_ASSIGNATION_DIVEQUAL},
    {TOKEN_BIT_OR_ASSIGN, SCRIPT_SENTENCE_ASSIGNATION_BOREQUAL},
    {TOKEN_BIT_AND_ASSIGN, SCRIPT_SENTENCE_ASSIGNATION_BANDEQUAL},
    {TOKEN_SHL_ASSIGN, SCRIPT_SENTENCE_ASSIGNATION_LSHEQUAL},
    {TOKEN_SHR_ASSIGN, SCRIPT_SENTENCE_ASSIGNATION_RSHEQUAL},
    {TOKEN_XOR_ASSIGN, SCRIPT_SENTENCE_ASSIGNATION_BXOREQUAL},
    {TOKEN_OR_ASSIGN, SCRIPT_SENTENCE_ASSIGNATION_LOREQUAL},
    {TOKEN_AND_ASSIGN, SCRIPT_SENTENCE_ASSIGNATION_LANDEQUAL},
    {TOKEN_MOD_ASSIGN, SCRIPT_SENTENCE_ASSIGNATION_MODEQUAL},
    {TOKEN_POW_ASSIGN, SCRIPT_SENTENCE_ASSIGNATION_POWEQUAL},
};

int32_t CompoundKindOf(int32_t token) {
  for (const CompoundAssignment& c : kCompoundAssignments)
    if (c.token == token) return c.kind;
  return 0;
}

struct CaseOperator {
  int32_t token;
  uint8_t op;
};

constexpr CaseOperator kCaseOperators[] = {
    {TOKEN_EQUAL, SCRIPT_OP_EQUAL},   {TOKEN_IDENTICAL, SCRIPT_OP_EQUAL_CS},
    {TOKEN_LESS, SCRIPT_OP_LESS},     {TOKEN_LESS_EQUAL, SCRIPT_OP_LESSEQUAL},
    {TOKEN_GREATER, SCRIPT_OP_GREAT}, {TOKEN_GREATER_EQUAL, SCRIPT_OP_GREATEQUAL},
    {KEYWORD_IN, SCRIPT_OP_IN},
};

// A new node, or null with the out-of-memory error reported.
template <typename T, typename... Args>
T* NewOrReport(ScriptCompiler& script, Args... args) {
  auto* node = new (std::nothrow) T(args...);
  if (!node) script.ReportCompileError(15);
  return node;
}

// Keeps the sentence when the rest of it was read, else frees it.
template <typename T>
T* KeepIf(bool ok, T* sentence) {
  if (ok) return sentence;
  delete sentence;
  return nullptr;
}

// One statement into the list; false (nothing kept) once a compile error stands.
bool ParseStatementInto(ScriptCompiler& script, QEN_Array& sentences) {
  QEN_ScriptSentence* sentence = script.ParseStatement();
  if (script.program.HasCompileError()) {
    delete sentence;
    return false;
  }
  if (sentence) sentences.Push(sentence);
  return true;
}

void DeleteSentences(QEN_Array* sentences) {
  if (!sentences) return;
  for (uint32_t i = 0; i < sentences->GetCount(); ++i)
    delete static_cast<QEN_ScriptSentence*>(sentences->Get(static_cast<int32_t>(i)));
  delete sentences;
}

// Takes the call out of a call reference without freeing it.
QEN_ScriptSentence* DetachSentence(QEN_ScriptValue* value) {
  QEN_ScriptSentence* sentence = value->GetReferencedSentence();
  value->SetFlags(value->GetFlags() & ~SCRIPT_REF_MASK);
  value->SetType(TYPE_UNDEFINED);
  value->Clear();  // forgets the payload: with no reference and no type it owns nothing
  return sentence;
}

bool SameMemberSteps(const QEN_ScriptValue& a, const QEN_ScriptValue& b) {
  const QEN_Array& left = a.GetAddresses();
  const QEN_Array& right = b.GetAddresses();
  if (left.GetCount() != right.GetCount()) return false;
  for (uint32_t i = 0; i < left.GetCount(); ++i) {
    auto* x = static_cast<const QEN_ScriptAddress*>(left.Get(static_cast<int32_t>(i)));
    auto* y = static_cast<const QEN_ScriptAddress*>(right.Get(static_cast<int32_t>(i)));
    if (x->indexes.GetCount() || y->indexes.GetCount() || x->call || y->call) return false;
    if (x->name.CompareNoCase(y->name) != 0) return false;
  }
  return true;
}

// x = x with the same reference, the same member steps and no indexes.
bool IsSelfAssignment(const QEN_ScriptValue& target, const QEN_ScriptExpression* expression) {
  uint8_t ref = target.GetRefKind();
  if (ref != SCRIPT_REF_PROPERTY && ref != SCRIPT_REF_GLOBAL) return false;
  if (!expression || !expression->IsLeaf() || !expression->Value()) return false;
  const QEN_ScriptValue& source = *expression->Value();
  return source.GetRefKind() == ref && source.GetReferencedProperty() == target.GetReferencedProperty() &&
         SameMemberSteps(target, source);
}

}  // namespace

// ---- Positions and blocks ----

void ScriptCompiler::AttachSourcePosition(QEN_ScriptSentence* sentence, int32_t line, int32_t column) {
  if (!sentence) return;
  delete sentence->debug_info;
  sentence->debug_info = nullptr;
  if (program.debug_information_ && !state_.macro_argument_scan) {
    auto* info = new (std::nothrow) ScriptDebugInfo();
    if (info) {
      auto* body = static_cast<QEN_ScriptObjectBody*>(state_.lexer.current_body);
      if (info->SetNames(state_.lexer.folder, state_.lexer.file_name, body ? body->name : state_.lexer.function_name,
                         program.SharedSourceNames())) {
        info->line = line;
        info->column = column;
        sentence->debug_info = info;
      } else {
        delete info;
      }
    }
  }
  state_.lexer.last_debug_record = sentence->debug_info;
}

bool ScriptCompiler::ParseBlockInto(QEN_Array& sentences) {
  if (state_.lexer.token.kind == TOKEN_LBRACE) {
    ++state_.lexer.block_depth;
    NextToken();
    while (!program.HasCompileError()) {
      if (state_.lexer.token.kind == TOKEN_RBRACE) {
        --state_.lexer.block_depth;
        NextToken();
        return true;
      }
      if (!ParseStatementInto(*this, sentences)) return false;
    }
    return false;
  }
  if (state_.lexer.token.kind == TOKEN_SEMICOLON) {
    while (state_.lexer.token.kind == TOKEN_SEMICOLON) NextToken();
    return true;
  }
  if (!ParseStatementInto(*this, sentences)) return false;
  return true;
}

bool ScriptCompiler::ExpectToken(int32_t kind, int32_t error) {
  if (program.HasCompileError()) return false;
  if (state_.lexer.token.kind != kind) {
    ReportCompileError(error);
    return false;
  }
  NextToken();
  return true;
}

// ---- Statements ----

QEN_ScriptSentence* ScriptCompiler::ParseStatement() {
  int32_t line = MappedLine();
  int32_t column = state_.lexer.column;
  int32_t kind = state_.lexer.token.kind;
  QEN_ScriptSentence* sentence = nullptr;
  if (kind == TOKEN_IDENTIFIER || kind == TOKEN_INC || kind == TOKEN_DEC) {
    sentence = ParseOperand(false, true, true, nullptr);
  } else if (kind == TOKEN_SCOPE) {
    NextToken();
    sentence = ParseOperand(true, true, true, nullptr);
  } else if (kind == TOKEN_SEMICOLON) {
    NextToken();
    return nullptr;
  } else if (kind == KEYWORD_SWITCH) {
    sentence = ParseSwitchStatement(this);
  } else {
    StatementParser parse = nullptr;
    for (const StatementEntry& entry : kStatements)
      if (entry.token == kind) parse = entry.parse;
    if (!parse) {
      ReportCompileError(4);
      return nullptr;
    }
    sentence = (this->*parse)();
  }
  AttachSourcePosition(sentence, line, column);
  return sentence;
}

QEN_ScriptSentence* ScriptCompiler::ParseOperand(bool qualified, bool statement, bool write, QEN_ScriptValue** out) {
  int32_t prefix = 0;
  if (state_.lexer.token.kind == TOKEN_INC || state_.lexer.token.kind == TOKEN_DEC) {
    prefix = state_.lexer.token.kind == TOKEN_INC ? 1 : 2;
    NextToken();
  }
  state_.last_implicit_local = nullptr;
  QEN_ScriptValue* target = ParsePrimary(statement, write, qualified);
  if (out) *out = target;
  if (!target) return nullptr;
  QEN_ScriptObjectProperty* created = state_.last_implicit_local;
  if (created) state_.initialising_property = created;
  QEN_ScriptSentenceAssignation* assignment = ParseAssignmentTail(target, prefix, statement);
  if (created) state_.initialising_property = nullptr;
  if (!assignment) {
    // Only a plain operand inside an expression comes back to the caller;
    // every other way out released it with the sentence.
    if (out && (statement || program.HasCompileError())) *out = nullptr;
    return nullptr;
  }
  if (target->GetRefKind() == SCRIPT_REF_FUNCTION) {
    auto* call = dynamic_cast<QEN_ScriptSentenceCall*>(target->GetReferencedSentence());
    // Debug natives vanish while value counting is off.
    if (call && (call->flags & SCRIPT_CALL_DEBUG) && !program.GetValueCounting()) {
      if (out) *out = nullptr;
      delete assignment;
      return nullptr;
    }
    if (prefix == 0 && target->GetAddresses().GetCount() == 0) {
      QEN_ScriptSentence* unwrapped = DetachSentence(target);
      if (out) *out = nullptr;
      delete assignment;
      return unwrapped;
    }
  }
  if (created && assignment->kind != SCRIPT_SENTENCE_ASSIGNATION_NORMAL && !program.token_cache_writer_ && !state_.lexer.reentry)
    ReportCompileWarning(16, created->GetName().CStr());
  return assignment;
}

QEN_ScriptSentenceAssignation* ScriptCompiler::ParseAssignmentTail(QEN_ScriptValue* target, int32_t prefix,
                                                               bool statement) {
  int32_t kind = state_.lexer.token.kind;
  if (!statement && !prefix && kind != TOKEN_INC && kind != TOKEN_DEC && !CompoundKindOf(kind)) {
    // A plain operand inside an expression makes no sentence. The caller
    // keeps it, unless the compile has failed already (a directive read
    // after it): then it is released, as on every other way out after an
    // error.
    if (program.HasCompileError()) ReleaseScriptValue(target);
    return nullptr;
  }
  auto* assignment = new (std::nothrow) QEN_ScriptSentenceAssignation(SCRIPT_SENTENCE_ASSIGNATION_NORMAL + prefix);
  if (!assignment) {
    program.AddGarbage(target);
    ReportCompileError(15);
    return nullptr;
  }
  assignment->target = target;
  bool expression_mode = state_.lexer.statement_flag != 0;
  auto finish = [&]() -> QEN_ScriptSentenceAssignation* {
    if (!expression_mode && !ExpectToken(TOKEN_SEMICOLON, 4)) {
      delete assignment;
      return nullptr;
    }
    return assignment;
  };
  if (prefix) return finish();
  if (kind == TOKEN_INC || kind == TOKEN_DEC) {
    NextToken();
    assignment->kind =
        kind == TOKEN_INC ? SCRIPT_SENTENCE_ASSIGNATION_PLUSPLUS : SCRIPT_SENTENCE_ASSIGNATION_MINUSMINUS;
    return finish();
  }
  if (int32_t compound = CompoundKindOf(kind)) {
    assignment->kind = compound;
    NextToken();
    assignment->expression = ParseExpression();
    if (!assignment->expression) {
      delete assignment;
      return nullptr;
    }
    return finish();
  }
  if (target->GetRefKind() == SCRIPT_REF_FUNCTION) return finish();
  if (kind == TOKEN_SEMICOLON) {
    NextToken();
    return assignment;
  }
  if (kind != TOKEN_ASSIGN) {
    ReportCompileError(3);
    delete assignment;
    return nullptr;
  }
  NextToken();
  assignment->expression = ParseExpression();
  if (!assignment->expression || !state_.lexer.current_class) {
    delete assignment;
    return nullptr;
  }
  if (IsSelfAssignment(*target, assignment->expression)) {
    delete assignment;
    if (!expression_mode) ExpectToken(TOKEN_SEMICOLON, 4);
    return nullptr;
  }
  QEN_ScriptObjectProperty* variable = target->GetReferencedProperty();
  const QEN_Array& steps = target->GetAddresses();
  if (variable && variable->GetType() == TYPE_UNDEFINED && steps.GetCount() == 1 &&
      static_cast<QEN_ScriptAddress*>(steps.Get(0))->indexes.GetCount() == 0) {
    QEN_ScriptType type;
    GetExpressionType(type, state_.lexer.current_class, assignment->expression);
    SetEmptyValue(*variable, QEN_ScriptType(type.type_code, QEN_String()));
  }
  return finish();
}

QEN_ScriptSentence* ScriptCompiler::ParseBlock() {
  auto* block = NewOrReport<QEN_ScriptSentenceBlock>(*this);
  if (!block) return nullptr;
  return KeepIf(ParseBlockInto(block->body) && !program.HasCompileError(), block);
}

ScriptCondition* ScriptCompiler::ParseCondition() {
  auto* condition = NewOrReport<ScriptCondition>(*this);
  if (!condition) return nullptr;
  if (state_.lexer.token.kind == TOKEN_NOT) {
    condition->negate = 1;
    NextToken();
  }
  if (!ExpectToken(TOKEN_LPAREN, 13)) {
    delete condition;
    return nullptr;
  }
  condition->expression = ParseExpression();
  return KeepIf(condition->expression && ExpectToken(TOKEN_RPAREN, 14), condition);
}

QEN_ScriptSentence* ScriptCompiler::ParseIf() {
  NextToken();
  auto* sentence = NewOrReport<QEN_ScriptSentenceIfElse>(*this);
  if (!sentence) return nullptr;
  bool more = true;
  while (more) {
    auto* branch = NewOrReport<ScriptIfBranch>(*this);
    if (!branch) {
      delete sentence;
      return nullptr;
    }
    branch->condition = ParseCondition();
    if (!branch->condition || program.HasCompileError() || !ParseBlockInto(branch->body)) {
      delete branch;
      delete sentence;
      return nullptr;
    }
    sentence->branches.Push(branch);
    more = false;
    if (state_.lexer.token.kind == KEYWORD_ELSE) {
      NextToken();
      if (state_.lexer.token.kind == KEYWORD_IF) {
        NextToken();
        more = true;
      } else if (!ParseBlockInto(sentence->else_body)) {
        delete sentence;
        return nullptr;
      }
    }
  }
  return sentence;
}

// Reads a loop body with the loop state set, then restores the state that
// was there before (a state body keeps its own context after the loop).
bool ScriptCompiler::ParseLoopBody(QEN_Array& body, bool trailing_nop) {
  int32_t saved_context = state_.lexer.statement_context;
  uint8_t saved_loop = state_.lexer.loop_flag;
  state_.lexer.statement_context = 1;
  state_.lexer.loop_flag = 1;
  bool ok = ParseBlockInto(body);
  state_.lexer.statement_context = saved_context;
  state_.lexer.loop_flag = saved_loop;
  if (!ok || program.HasCompileError()) return false;
  if (trailing_nop) {
    auto* nop = new (std::nothrow) QEN_ScriptSentence(SCRIPT_SENTENCE_NOP);
    if (!nop || body.Push(nop) < 0) {
      delete nop;
      ReportCompileError(15);
      return false;
    }
  }
  return true;
}

QEN_ScriptSentence* ScriptCompiler::ParseRep() {
  NextToken();
  auto* sentence = NewOrReport<QEN_ScriptSentenceRepeat>(*this, SCRIPT_SENTENCE_REPEAT);
  if (!sentence) return nullptr;
  if (state_.lexer.token.kind == KEYWORD_WHILE) {
    NextToken();
    sentence->condition = ParseCondition();
    if (!sentence->condition) {
      delete sentence;
      return nullptr;
    }
  } else {
    if (!ExpectToken(TOKEN_LPAREN, 13) || !(sentence->count = ParseExpression()) || !ExpectToken(TOKEN_RPAREN, 14)) {
      delete sentence;
      return nullptr;
    }
  }
  return KeepIf(ParseLoopBody(sentence->body, true), sentence);
}

QEN_ScriptSentence* ScriptCompiler::ParseWhile() {
  NextToken();
  auto* sentence = NewOrReport<QEN_ScriptSentenceRepeat>(*this, SCRIPT_SENTENCE_REPEAT);
  if (!sentence) return nullptr;
  sentence->condition = ParseCondition();
  return KeepIf(sentence->condition && ParseLoopBody(sentence->body, true), sentence);
}

QEN_ScriptSentence* ScriptCompiler::ParseDoWhile() {
  NextToken();
  auto* sentence = NewOrReport<QEN_ScriptSentenceRepeat>(*this, SCRIPT_SENTENCE_DOWHILE);
  if (!sentence) return nullptr;
  return KeepIf(ParseLoopBody(sentence->body, true) && ExpectToken(KEYWORD_WHILE, 50) &&
                    (sentence->condition = ParseCondition()) && ExpectToken(TOKEN_SEMICOLON, 4),
                sentence);
}

QEN_ScriptSentence* ScriptCompiler::ParseFor() {
  NextToken();
  auto* sentence = NewOrReport<QEN_ScriptSentenceFor>(*this);
  if (!sentence) return nullptr;
  if (!ExpectToken(TOKEN_LPAREN, 13)) {
    delete sentence;
    return nullptr;
  }
  if (state_.lexer.token.kind == TOKEN_SEMICOLON) {
    NextToken();
  } else {
    sentence->initial = ParseStatement();
    if (program.HasCompileError()) {
      delete sentence;
      return nullptr;
    }
  }
  sentence->condition = NewOrReport<ScriptCondition>(*this);
  if (!sentence->condition) {
    delete sentence;
    return nullptr;
  }
  sentence->condition->expression = ParseExpression();
  if (!sentence->condition->expression || !ExpectToken(TOKEN_SEMICOLON, 4)) {
    delete sentence;
    return nullptr;
  }
  int32_t saved_context = state_.lexer.statement_context;
  uint8_t saved_loop = state_.lexer.loop_flag;
  state_.lexer.statement_context = 1;
  state_.lexer.loop_flag = 1;
  QEN_ScriptSentence* step = nullptr;
  bool ok = true;
  if (state_.lexer.token.kind != TOKEN_RPAREN) {
    uint8_t saved_mode = state_.lexer.statement_flag;
    state_.lexer.statement_flag = 1;
    step = ParseStatement();
    state_.lexer.statement_flag = saved_mode;
    ok = !program.HasCompileError();
  }
  ok = ok && ExpectToken(TOKEN_RPAREN, 14) && ParseBlockInto(sentence->body) && !program.HasCompileError();
  state_.lexer.statement_context = saved_context;
  state_.lexer.loop_flag = saved_loop;
  if (!ok) {
    delete step;
    delete sentence;
    return nullptr;
  }
  if (step && sentence->body.Push(step) < 0) {
    delete step;
    delete sentence;
    ReportCompileError(15);
    return nullptr;
  }
  return sentence;
}

// The statements of one case (or of the default), up to its closing break.
bool ScriptCompiler::ParseCaseBody(QEN_Array& body) {
  if (state_.lexer.token.kind == TOKEN_LBRACE) {
    if (!ParseBlockInto(body)) return false;
  } else {
    for (;;) {
      int32_t kind = state_.lexer.token.kind;
      if (kind == KEYWORD_BREAK || kind == KEYWORD_CASE || kind == TOKEN_RBRACE || kind == KEYWORD_DEFAULT ||
          kind == TOKEN_END || program.HasCompileError())
        break;
      if (!ParseStatementInto(*this, body)) return false;
    }
  }
  return !program.HasCompileError();
}

QEN_ScriptSentence* ScriptCompiler::ParseSwitch(bool select) {
  NextToken();
  auto* sentence =
      NewOrReport<QEN_ScriptSentenceSwitch>(*this, select ? SCRIPT_SENTENCE_SELECT : SCRIPT_SENTENCE_SWITCH);
  if (!sentence) return nullptr;
  if (!ExpectToken(TOKEN_LPAREN, 13) || !(sentence->selector = ParseExpression()) || !ExpectToken(TOKEN_RPAREN, 14) ||
      !ExpectToken(TOKEN_LBRACE, 0)) {
    delete sentence;
    return nullptr;
  }
  int32_t saved_context = state_.lexer.statement_context;
  state_.lexer.statement_context = 1;
  auto fail = [&]() -> QEN_ScriptSentence* {
    state_.lexer.statement_context = saved_context;
    delete sentence;
    return nullptr;
  };
  int32_t previous_index = -1;
  bool fell_through = false;
  while (state_.lexer.token.kind == KEYWORD_CASE && !program.HasCompileError()) {
    NextToken();
    int32_t index = -1;
    if (select) {
      QEN_ScriptExpression* label = ParseExpression();
      if (!label) return fail();
      const QEN_ScriptValue* value = label->IsLeaf() ? label->Value() : nullptr;
      const QEN_ScriptValue* constant = nullptr;
      if (value && value->GetRefKind() == SCRIPT_REF_NONE) {
        constant = value;
      } else if (value && (value->GetRefKind() == SCRIPT_REF_PROPERTY || value->GetRefKind() == SCRIPT_REF_GLOBAL)) {
        const QEN_ScriptObjectProperty* variable = value->GetReferencedProperty();
        if (variable && variable->IsConstant()) constant = variable;
      }
      if (!constant) {
        delete label;
        ReportCompileError(73, "not constant");
        return fail();
      }
      index = constant->GetInt();
      if (index < 0) {
        delete label;
        QEN_String text(index);
        ReportCompileError(73, text.CStr());
        return fail();
      }
      // A table that cannot grow would otherwise keep this loop going for ever.
      // One label of a few digits must not ask for gigabytes: past kMaxSelectIndex
      // the tables count as ones that cannot grow.
      while (static_cast<int32_t>(sentence->case_values.GetCount()) <= index) {
        if (index > kMaxSelectIndex || sentence->case_values.Push(nullptr) < 0 ||
            sentence->case_bodies.Push(nullptr) < 0) {
          delete label;
          ReportCompileError(15);
          return fail();
        }
      }
      delete static_cast<QEN_ScriptExpression*>(sentence->case_values.Get(index));
      sentence->case_values.Set(index, label);
    } else {
      uint8_t op = SCRIPT_OP_EQUAL;
      int32_t kind = state_.lexer.token.kind;
      bool taken = false;
      for (const CaseOperator& c : kCaseOperators)
        if (c.token == kind) {
          op = c.op;
          taken = true;
        }
      if (taken) {
        NextToken();
      } else if (kind != TOKEN_SUB && IsOperatorKind(kind)) {
        ReportCompileError(83, state_.lexer.token.text.CStr(), "");
        return fail();
      }
      auto* node = NewOrReport<QEN_ScriptExpressionOP>(*this, op);
      if (!node) return fail();
      QEN_ScriptExpression* label = ParseExpression();
      if (!label || program.HasCompileError()) {
        delete label;
        delete node;
        return fail();
      }
      node->SetRight(label);
      sentence->case_values.Push(node);
    }
    if (!ExpectToken(TOKEN_COLON, 1)) return fail();

    auto* body = NewOrReport<QEN_Array>(*this, 0, 8);
    if (!body) return fail();
    // A case followed directly by another case or by the default shares the
    // next body: it gets an empty one of its own, so labels and bodies pair up.
    bool empty = state_.lexer.token.kind == KEYWORD_CASE || state_.lexer.token.kind == KEYWORD_DEFAULT;
    if (!empty && !ParseCaseBody(*body)) {
      DeleteSentences(body);
      return fail();
    }
    if (select) {
      if (index < previous_index && fell_through) {
        DeleteSentences(body);
        ReportCompileError(94);
        return fail();
      }
      previous_index = index;
      DeleteSentences(static_cast<QEN_Array*>(sentence->case_bodies.Get(index)));
      sentence->case_bodies.Set(index, body);
    } else {
      sentence->case_bodies.Push(body);
    }
    if (empty) continue;
    if (state_.lexer.token.kind == KEYWORD_BREAK) {
      if (!ParseStatementInto(*this, *body)) return fail();
    } else {
      fell_through = true;
    }
  }
  if (program.HasCompileError()) return fail();
  if (state_.lexer.token.kind == KEYWORD_DEFAULT) {
    NextToken();
    if (!ExpectToken(TOKEN_COLON, 1) || !ParseCaseBody(sentence->default_body)) return fail();
    if (state_.lexer.token.kind == KEYWORD_BREAK) {
      if (!ParseStatementInto(*this, sentence->default_body)) return fail();
    }
  }
  state_.lexer.statement_context = saved_context;
  if (!ExpectToken(TOKEN_RBRACE, 5)) {
    delete sentence;
    return nullptr;
  }
  return sentence;
}

// ---- Jumps ----

QEN_ScriptSentence* ScriptCompiler::ParseNop() {
  NextToken();
  auto* sentence = NewOrReport<QEN_ScriptSentence>(*this, SCRIPT_SENTENCE_NOP);
  if (!sentence) return nullptr;
  return KeepIf(ExpectToken(TOKEN_SEMICOLON, 4), sentence);
}

QEN_ScriptSentence* ScriptCompiler::ParseBreak() {
  NextToken();
  if (state_.lexer.statement_context == 0) {
    ReportCompileError(38);
    return nullptr;
  }
  auto* sentence = NewOrReport<QEN_ScriptSentence>(
      *this, state_.lexer.statement_context == 1 ? SCRIPT_SENTENCE_BREAK : SCRIPT_SENTENCE_BREAKSTATE);
  if (!sentence) return nullptr;
  return KeepIf(ExpectToken(TOKEN_SEMICOLON, 4), sentence);
}

QEN_ScriptSentence* ScriptCompiler::ParseContinue() {
  NextToken();
  if (!state_.lexer.loop_flag) {
    ReportCompileError(46);
    return nullptr;
  }
  auto* sentence = NewOrReport<QEN_ScriptSentence>(*this, SCRIPT_SENTENCE_CONTINUE);
  if (!sentence) return nullptr;
  return KeepIf(ExpectToken(TOKEN_SEMICOLON, 4), sentence);
}

QEN_ScriptSentence* ScriptCompiler::ParseExit() {
  NextToken();
  auto* sentence = NewOrReport<QEN_ScriptSentence>(*this, SCRIPT_SENTENCE_EXIT);
  if (!sentence) return nullptr;
  return KeepIf(ExpectToken(TOKEN_SEMICOLON, 4), sentence);
}

QEN_ScriptSentence* ScriptCompiler::ParseReturn() {
  NextToken();
  if (!state_.inside_body) {
    ReportCompileError(51);
    return nullptr;
  }
  auto* sentence = NewOrReport<QEN_ScriptSentenceReturn>(*this);
  if (!sentence) return nullptr;
  QEN_ScriptObjectFunction* function = state_.current_function;
  if (state_.lexer.token.kind == TOKEN_SEMICOLON) {
    if (function) {
      int32_t declared = function->return_type.type_code;
      if (declared == TYPE_UNDEFINED)
        function->return_type = QEN_ScriptType(TYPE_VOID, QEN_String());
      else if (program.switches_.error_if_no_return_type && declared != TYPE_VOID)
        ReportCompileError(80, function->name.CStr());
    }
  } else {
    sentence->expression = ParseExpression();
    if (function && sentence->expression) {
      int32_t declared = function->return_type.type_code;
      if (declared == TYPE_VOID && program.switches_.error_if_no_return_type)
        ReportCompileError(80, function->name.CStr());
      else if (declared == TYPE_UNDEFINED)
        GetExpressionType(function->return_type, state_.lexer.current_class, sentence->expression);
    }
  }
  if (!ExpectToken(TOKEN_SEMICOLON, 4) || program.HasCompileError()) {
    delete sentence;
    return nullptr;
  }
  state_.has_return = 1;
  return sentence;
}

// Looks at the word after a "#" without taking it.
bool ScriptCompiler::NativeDirectiveFollows() {
  int32_t position = state_.lexer.position;
  int32_t line = state_.lexer.line;
  int32_t column = state_.lexer.column;
  uint8_t current = state_.lexer.current_char;
  QEN_String word("#");
  for (uint8_t c = ReadChar(); c != 0 && c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '}';
       c = ReadChar())
    word += static_cast<char>(c);
  state_.lexer.position = position;
  state_.lexer.line = line;
  state_.lexer.column = column;
  state_.lexer.current_char = current;
  QEN_String token = state_.lexer.token.text;
  state_.lexer.token.text = word;
  bool directive = IsDirectiveName();
  state_.lexer.token.text = token;
  return directive;
}

QEN_ScriptSentence* ScriptCompiler::ParseNative() {
  NextToken();
  auto* sentence = NewOrReport<QEN_ScriptSentenceNative>(*this);
  if (!sentence) return nullptr;
  if (state_.lexer.token.kind != TOKEN_LBRACE) {
    NextToken();
    return sentence;
  }
  // The raw text up to the first closing brace (no nesting). The character
  // after the brace is left to the tokenizer, so nothing after it is lost.
  // A "#" followed by a directive name is a directive (conditionals may
  // leave parts of the text out); any other "#" is text.
  for (;;) {
    uint8_t c = ReadChar();
    if (c == 0 || c == '}') break;
    if (c == '#' && NativeDirectiveFollows()) {
      ReadDirective();
      if (program.HasCompileError()) break;
      continue;
    }
    if (c == '\r' || c == '\n') {
      sentence->code += "\r\n";
    } else {
      sentence->code += static_cast<char>(c);
    }
  }
  NextToken();
  if (state_.lexer.token.kind == TOKEN_SEMICOLON) NextToken();
  return sentence;
}

// ---- Run-time blocks ----

// The statements of a run-time block, up to the end of the text: into the
// given body, else into the class's scratch state "tmpState".
QEN_ScriptSentence* ScriptCompiler::ParseRunBlock(QEN_ScriptObject* script_class, QEN_ScriptObjectBody* body) {
  if (!body && script_class) {
    body = script_class->GetStateByName(QEN_String("tmpState"));
    if (!body) {
      auto* state = NewOrReport<QEN_ScriptObjectState>(*this, &program);
      if (!state) return nullptr;
      state->name = "tmpState";
      if (!script_class->AddState(state)) {
        delete state;
        ReportCompileError(15);
        return nullptr;
      }
      body = state;
    }
  }
  state_.lexer.current_class = script_class;
  state_.lexer.current_body = body;
  if (body) state_.lexer.function_name = body->name;
  QEN_ScriptObjectFunction* saved_function = state_.current_function;
  uint8_t saved_inside = state_.inside_body;
  state_.current_function =
      body && body->body_kind == SCRIPT_BODY_FUNCTION ? static_cast<QEN_ScriptObjectFunction*>(body) : nullptr;
  state_.inside_body = 1;
  state_.lexer.statement_context = 0;
  state_.lexer.loop_flag = 0;
  state_.lexer.statement_flag = 0;
  auto* block = NewOrReport<QEN_ScriptSentenceBlock>(*this);
  while (block && !program.HasCompileError() && state_.lexer.token.kind != TOKEN_END) {
    if (!ParseStatementInto(*this, block->body)) break;
  }
  state_.current_function = saved_function;
  state_.inside_body = saved_inside;
  state_.lexer.current_body = nullptr;
  if (program.HasCompileError()) {
    delete block;
    return nullptr;
  }
  return block;
}
