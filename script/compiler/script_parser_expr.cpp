// The expression parser: recursive descent over five left-associative binary
// levels, the unary level with parentheses and the conditional operator.
// Operands come from the operand parser; every finished condition is folded.
#include <new>

#include "script/compiler/script_parser_internal.h"
#include "script/compiler/script_compiler.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_expression.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_sentence.h"
#include "script/runtime/qen_script_type.h"
#include "script/runtime/qen_script_value.h"

using script_parser::MakeLeaf;

namespace {

struct BinaryOperator {
  int32_t token;
  uint8_t op;
};

// Levels from the tightest binding (multiplicative) to the loosest (logical).
enum Level { kMultiplicative = 0, kAdditive, kBitShift, kComparison, kLogical, kLevelCount };

constexpr BinaryOperator kMultiplicativeOps[] = {{TOKEN_MUL, SCRIPT_OP_MUL}, {TOKEN_DIV, SCRIPT_OP_DIV},
                                                 {TOKEN_MOD, SCRIPT_OP_MOD}, {KEYWORD_IN, SCRIPT_OP_IN},
                                                 {TOKEN_POW, SCRIPT_OP_POW}, {0, 0}};
constexpr BinaryOperator kAdditiveOps[] = {{TOKEN_ADD, SCRIPT_OP_ADD}, {TOKEN_SUB, SCRIPT_OP_SUB}, {0, 0}};
constexpr BinaryOperator kBitShiftOps[] = {
    {TOKEN_XOR, SCRIPT_OP_XOR}, {TOKEN_SHL, SCRIPT_OP_LSHIFT}, {TOKEN_SHR, SCRIPT_OP_RSHIFT}, {0, 0}};
constexpr BinaryOperator kComparisonOps[] = {{TOKEN_EQUAL, SCRIPT_OP_EQUAL},
                                             {TOKEN_IDENTICAL, SCRIPT_OP_EQUAL_CS},
                                             {TOKEN_GREATER, SCRIPT_OP_GREAT},
                                             {TOKEN_LESS, SCRIPT_OP_LESS},
                                             {TOKEN_GREATER_EQUAL, SCRIPT_OP_GREATEQUAL},
                                             {TOKEN_LESS_EQUAL, SCRIPT_OP_LESSEQUAL},
                                             {TOKEN_NOT_EQUAL, SCRIPT_OP_NOTEQUAL},
                                             {0, 0}};
constexpr BinaryOperator kLogicalOps[] = {{TOKEN_AND, SCRIPT_OP_LOGAND},
                                          {TOKEN_OR, SCRIPT_OP_LOGOR},
                                          {TOKEN_BIT_AND, SCRIPT_OP_AND},
                                          {TOKEN_BIT_OR, SCRIPT_OP_OR},
                                          {0, 0}};

constexpr const BinaryOperator* kLevelOps[kLevelCount] = {kMultiplicativeOps, kAdditiveOps, kBitShiftOps,
                                                          kComparisonOps, kLogicalOps};

// Token kinds are small numbers: each level's operators by token, so the
// levels every operand passes through test it with one load.
constexpr int32_t kTokenRange = 256;

struct LevelTable {
  int16_t op[kLevelCount][kTokenRange] = {};
  constexpr LevelTable() {
    for (int32_t level = 0; level < kLevelCount; ++level) {
      for (int32_t token = 0; token < kTokenRange; ++token) op[level][token] = -1;
      for (const BinaryOperator* entry = kLevelOps[level]; entry->token; ++entry)
        if (op[level][entry->token] < 0) op[level][entry->token] = entry->op;
    }
  }
};

constexpr LevelTable kLevelTable;

// The operator code of a token at a level, or -1.
int32_t OperatorAt(int32_t level, int32_t token) {
  if (token < 0 || token >= kTokenRange) return -1;
  return kLevelTable.op[level][token];
}

// The zero that unary "+" and "-" put on the left, by the operand's type.
uint8_t ZeroTypeFor(int32_t type_code, bool* ambiguous) {
  *ambiguous = false;
  switch (type_code) {
    case TYPE_UBYTE:
    case TYPE_BYTE: return TYPE_BYTE;
    case TYPE_USHORT:
    case TYPE_SHORT: return TYPE_SHORT;
    case TYPE_UINT:
    case TYPE_INT:
    case TYPE_POINTER:
    case TYPE_VALUE: return TYPE_INT;
    case TYPE_ULONG:
    case TYPE_LONG: return TYPE_LONG;
    case TYPE_FLOAT: return TYPE_FLOAT;
    case TYPE_DOUBLE: return TYPE_DOUBLE;
    default: *ambiguous = true; return TYPE_INT;
  }
}

}  // namespace

QEN_ScriptExpression* ScriptCompiler::ParseBinaryLevel(int32_t level, QEN_ScriptExpression* left) {
  if (!left) return nullptr;
  for (int32_t op = OperatorAt(level, state_.lexer.token.kind); op >= 0; op = OperatorAt(level, state_.lexer.token.kind)) {
    auto* node = new (std::nothrow) QEN_ScriptExpressionOP(static_cast<uint8_t>(op));
    if (!node) {
      delete left;
      ReportCompileError(15);
      return nullptr;
    }
    NextToken();
    node->SetLeft(left);
    QEN_ScriptExpression* right = ParseRightOperand(level);
    if (!right) {
      delete node;
      return nullptr;
    }
    node->SetRight(right);
    left = node;
  }
  return left;
}

// The right operand of a level: the unary level continued through the levels
// that bind tighter.
QEN_ScriptExpression* ScriptCompiler::ParseRightOperand(int32_t level) {
  QEN_ScriptExpression* node = ParseUnary();
  for (int32_t l = 0; l < level; ++l) node = ParseBinaryLevel(l, node);
  return node;
}

QEN_ScriptExpression* ScriptCompiler::ParseMultiplicativeLevel(QEN_ScriptExpression* left) {
  return ParseBinaryLevel(kMultiplicative, left);
}
QEN_ScriptExpression* ScriptCompiler::ParseAdditiveLevel(QEN_ScriptExpression* left) {
  return ParseBinaryLevel(kAdditive, left);
}
QEN_ScriptExpression* ScriptCompiler::ParseBitShiftLevel(QEN_ScriptExpression* left) {
  return ParseBinaryLevel(kBitShift, left);
}
QEN_ScriptExpression* ScriptCompiler::ParseComparisonLevel(QEN_ScriptExpression* left) {
  return ParseBinaryLevel(kComparison, left);
}
QEN_ScriptExpression* ScriptCompiler::ParseLogicalLevel(QEN_ScriptExpression* left) {
  return ParseBinaryLevel(kLogical, left);
}

QEN_ScriptExpression* ScriptCompiler::ParseUnary() {
  int32_t kind = state_.lexer.token.kind;
  if (kind == TOKEN_LPAREN) {
    NextToken();
    QEN_ScriptExpression* inner = ParseExpression();
    if (!inner) return nullptr;
    if (state_.lexer.token.kind == TOKEN_RPAREN) {
      NextToken();
      return inner;
    }
    delete inner;
    ReportCompileError(14);
    return nullptr;
  }
  if (kind == TOKEN_NOT || kind == TOKEN_BIT_NOT) {
    NextToken();
    auto* node = new (std::nothrow) QEN_ScriptExpressionOP(kind == TOKEN_NOT ? SCRIPT_OP_LOGNOT : SCRIPT_OP_NOT);
    if (!node) {
      ReportCompileError(15);
      return nullptr;
    }
    QEN_ScriptExpression* operand = ParseUnary();
    if (!operand) {
      delete node;
      return nullptr;
    }
    node->SetLeft(operand);
    return node;
  }
  if (kind == TOKEN_SUB || kind == TOKEN_ADD) {
    NextToken();
    bool minus = kind == TOKEN_SUB;
    auto* node = new (std::nothrow) QEN_ScriptExpressionOP(minus ? SCRIPT_OP_SUB : SCRIPT_OP_ADD);
    QEN_ScriptValue* zero = program.NewValue();
    QEN_ScriptExpressionNOP* leaf = zero ? MakeLeaf(zero) : nullptr;
    if (!node || !leaf) {
      delete node;
      delete leaf;
      ReportCompileError(15);
      return nullptr;
    }
    node->SetLeft(leaf);
    QEN_ScriptExpression* operand = ParseUnary();
    if (!operand) {
      delete node;
      return nullptr;
    }
    node->SetRight(operand);
    // A reference leaf's own type is a pointer; the expression type walks to
    // the variable's declared type.
    QEN_ScriptType type;
    GetExpressionType(type, state_.lexer.current_class, operand);
    bool ambiguous = false;
    SetEmptyValue(*zero, QEN_ScriptType(ZeroTypeFor(type.type_code, &ambiguous), QEN_String()));
    zero->SetFlags2(zero->GetFlags2() | SCRIPT_FLAG2_CONSTANT);
    if (ambiguous) {
      QEN_String code(type.type_code);
      ReportCompileWarning(102, minus ? "-" : "+", minus ? code.CStr() : "");
    }
    return node;
  }
  QEN_ScriptValue* value = ParseOperandLeaf();
  if (!value) return nullptr;
  return MakeLeaf(value);
}

QEN_ScriptValue* ScriptCompiler::ParseOperandLeaf() {
  int32_t line = MappedLine();
  int32_t column = state_.lexer.column;
  uint8_t saved_mode = state_.lexer.statement_flag;
  state_.lexer.statement_flag = 1;
  QEN_ScriptValue* value = nullptr;
  QEN_ScriptSentence* sentence = ParseOperand(false, false, false, &value);
  AttachSourcePosition(sentence, line, column);
  state_.lexer.statement_flag = saved_mode;
  if (program.HasCompileError()) {
    if (sentence)
      delete sentence;  // the operand goes with it
    else
      FailOperand(value);
    return nullptr;
  }
  if (!sentence) return value;
  auto* reference = new (std::nothrow) QEN_ScriptObjectProperty();
  if (!reference) {
    delete sentence;
    ReportCompileError(15);
    return nullptr;
  }
  reference->SetSentenceReference(SCRIPT_REF_SENTENCE, sentence);
  return reference;
}

QEN_ScriptExpression* ScriptCompiler::ParseExpression() {
  int32_t line = MappedLine();
  int32_t column = state_.lexer.column;
  QEN_ScriptExpression* condition = ParseUnary();
  for (int32_t level = 0; level < kLevelCount; ++level) condition = ParseBinaryLevel(level, condition);
  if (program.constant_folding_ && !state_.macro_argument_scan) condition = FoldExpression(condition);
  if (program.HasCompileError()) {
    delete condition;
    return nullptr;
  }
  if (state_.lexer.token.kind != TOKEN_QUESTION || !condition) return condition;
  NextToken();
  auto* ternary = new (std::nothrow) QEN_ScriptSentenceValueIfElse();
  if (!ternary) {
    delete condition;
    ReportCompileError(15);
    return nullptr;
  }
  ternary->condition = condition;
  ternary->if_true = ParseExpression();
  if (!program.HasCompileError() && state_.lexer.token.kind != TOKEN_COLON) ReportCompileError(1);
  if (program.HasCompileError() || !ternary->if_true) {
    delete ternary;
    return nullptr;
  }
  NextToken();
  ternary->if_false = ParseExpression();
  if (program.HasCompileError() || !ternary->if_false) {
    delete ternary;
    return nullptr;
  }
  if (!program.switches_.type_juggling) {
    QEN_ScriptType then_type, else_type;
    GetExpressionType(then_type, state_.lexer.current_class, ternary->if_true);
    GetExpressionType(else_type, state_.lexer.current_class, ternary->if_false);
    if (!then_type.IsCompatible(else_type)) {
      ReportCompileError(19);
      delete ternary;
      return nullptr;
    }
  }
  AttachSourcePosition(ternary, line, column);
  auto* reference = new (std::nothrow) QEN_ScriptObjectProperty();
  if (!reference) {
    delete ternary;
    ReportCompileError(15);
    return nullptr;
  }
  reference->SetSentenceReference(SCRIPT_REF_SENTENCE, ternary);
  return MakeLeaf(reference);
}
