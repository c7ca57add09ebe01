// Expression nodes of the syntax tree: leaves that hold a value and operator
// nodes with two children. The compiler builds them, the interpreter walks
// them, and compiled class files store them through Save and Load.
// The order of the virtual operations is fixed; callers use them by place.
#pragma once
#include <cstdint>

#include "foundation/core/fixed_block_pool.h"
#include "script/runtime/script_types.h"

class File;
class QEN_Array;
class QEN_Script;
class QEN_ScriptContext;
class QEN_ScriptType;
class QEN_ScriptValue;
class ScriptClassScope;

class QEN_ScriptExpression : public PooledObject {
 public:
  virtual ~QEN_ScriptExpression();
  virtual bool IsLeaf() const = 0;
  virtual QEN_ScriptExpression* Left() const = 0;
  virtual QEN_ScriptExpression* Right() const = 0;
  virtual QEN_ScriptValue* Value() const = 0;
  virtual void GetType(QEN_ScriptType& out) const = 0;
  virtual void SetLeft(QEN_ScriptExpression* node) = 0;
  virtual void SetRight(QEN_ScriptExpression* node) = 0;
  virtual void SetValue(QEN_ScriptValue* value) = 0;
  virtual bool IsConstant() const = 0;
  virtual bool IsVariable() const = 0;
  // Writes the kind byte and the body; Load reads the body only (the reader
  // that made the node consumed the kind byte). Load is false for a short or
  // damaged record.
  virtual void Save(File& stream, ScriptClassScope* scope) const = 0;
  virtual bool Load(File& stream, ScriptClassScope* scope) = 0;

  uint8_t GetKind() const { return kind_; }
  static void Delete(QEN_ScriptExpression* node) { delete node; }

 protected:
  explicit QEN_ScriptExpression(uint8_t kind) : kind_(kind) {}
  uint8_t kind_;
};

// A leaf: owns its value only when the value was not queued when it was set.
class QEN_ScriptExpressionNOP : public QEN_ScriptExpression {
 public:
  QEN_ScriptExpressionNOP() : QEN_ScriptExpression(SCRIPT_OP_NOP) {}
  ~QEN_ScriptExpressionNOP() override;
  bool IsLeaf() const override { return true; }
  QEN_ScriptExpression* Left() const override { return nullptr; }
  QEN_ScriptExpression* Right() const override { return nullptr; }
  QEN_ScriptValue* Value() const override { return value_; }
  void GetType(QEN_ScriptType& out) const override;
  void SetLeft(QEN_ScriptExpression*) override {}
  void SetRight(QEN_ScriptExpression*) override {}
  void SetValue(QEN_ScriptValue* value) override;
  bool IsConstant() const override;
  bool IsVariable() const override;
  void Save(File& stream, ScriptClassScope* scope) const override;
  bool Load(File& stream, ScriptClassScope* scope) override;

  bool OwnsValue() const { return owns_value_ != 0; }
  // Readers set it before loading: a loaded value belongs to the leaf.
  void SetOwnsValue(bool on) { owns_value_ = on ? 1 : 0; }

 private:
  uint8_t owns_value_ = 0;
  QEN_ScriptValue* value_ = nullptr;
};

// An operator node: owns both children. Unary operators keep their operand left.
class QEN_ScriptExpressionOP : public QEN_ScriptExpression {
 public:
  explicit QEN_ScriptExpressionOP(uint8_t kind) : QEN_ScriptExpression(kind) {}
  ~QEN_ScriptExpressionOP() override;
  bool IsLeaf() const override { return false; }
  QEN_ScriptExpression* Left() const override { return left_; }
  QEN_ScriptExpression* Right() const override { return right_; }
  QEN_ScriptValue* Value() const override { return nullptr; }
  void GetType(QEN_ScriptType& out) const override;
  void SetLeft(QEN_ScriptExpression* node) override { left_ = node; }
  void SetRight(QEN_ScriptExpression* node) override { right_ = node; }
  void SetValue(QEN_ScriptValue*) override {}
  bool IsConstant() const override;
  bool IsVariable() const override;
  void Save(File& stream, ScriptClassScope* scope) const override;
  bool Load(File& stream, ScriptClassScope* scope) override;

 private:
  QEN_ScriptExpression* left_ = nullptr;
  QEN_ScriptExpression* right_ = nullptr;
};

// Reads one expression record (kind byte and body); null when the record is
// short or damaged (nothing is leaked).
QEN_ScriptExpression* ReadExpression(File& stream, ScriptClassScope* scope);
// Reads count expression records into the array; false at the first one that
// cannot be read or stored (the nodes already stored stay with the array).
bool ReadExpressions(File& stream, ScriptClassScope* scope, uint32_t count, QEN_Array& into);

// Deep copy of a tree. Each leaf value is copied into a new value made by the
// context, else by the given script's allocator, else as NewScriptValueFor(null).
QEN_ScriptExpression* CloneScriptExpression(const QEN_ScriptExpression* node,
                                            QEN_ScriptContext* context,
                                            QEN_Script* script = nullptr);

// Element-release callback for arrays of expression nodes.
int DeleteExpressionCallback(void* node, void* user_data);

// One arithmetic operator (SCRIPT_OP_ADD, SUB, MUL, DIV, MOD or POW) in a
// numeric type (TYPE_UBYTE to TYPE_DOUBLE), both operands read with that
// type's getter. The result may be the left operand itself: the compound
// assignments change their target in place this way.
void ScriptNumericOperation(QEN_ScriptContext* context, QEN_Array* frames, uint8_t kind, uint8_t type,
                            QEN_ScriptValue* a, QEN_ScriptValue* b, QEN_ScriptValue* result);
