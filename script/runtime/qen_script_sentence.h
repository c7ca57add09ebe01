// Sentences (statements) of the syntax tree. Every sentence carries a kind code
// and an optional source position; each statement shape has its own class.
// This file holds the base and the shapes that values refer to (assignments,
// calls, the ternary and casts); the other statement shapes join the reader
// table in the .cpp as they are added.
#pragma once
#include <cstdint>

#include "foundation/qen_string.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_type.h"
#include "script/runtime/script_types.h"

class File;
class QEN_ScriptExpression;
class QEN_ScriptValue;
class ScriptClassScope;

// Source position of a sentence, attached while debug information is on.
struct ScriptDebugInfo {
  QEN_String path;
  QEN_String file;
  QEN_String function;  // enclosing function or state
  int32_t line = 0;
  int32_t column = 0;
};

class QEN_ScriptSentence {
 public:
  QEN_ScriptSentence() = default;
  explicit QEN_ScriptSentence(int32_t kind) : kind(kind) {}
  virtual ~QEN_ScriptSentence();
  QEN_ScriptSentence(const QEN_ScriptSentence&) = delete;
  QEN_ScriptSentence& operator=(const QEN_ScriptSentence&) = delete;

  // Save writes the whole record (kind byte, source position, class part);
  // Load reads what follows the kind byte. Load is false for a damaged record.
  virtual void Save(File& stream, ScriptClassScope* scope) const;
  virtual bool Load(File& stream, ScriptClassScope* scope);

  // A copy of another sentence's source position (none when it has none).
  void CopyDebugInfo(const QEN_ScriptSentence& other);

  ScriptDebugInfo* debug_info = nullptr;  // owned
  int32_t kind = 0;
};

// Kinds 3-18: target = expression (no expression for ++ and --).
class QEN_ScriptSentenceAssignation : public QEN_ScriptSentence {
 public:
  QEN_ScriptSentenceAssignation() = default;
  explicit QEN_ScriptSentenceAssignation(int32_t kind) : QEN_ScriptSentence(kind) {}
  ~QEN_ScriptSentenceAssignation() override;
  void Save(File& stream, ScriptClassScope* scope) const override;
  bool Load(File& stream, ScriptClassScope* scope) override;

  QEN_ScriptValue* target = nullptr;  // goes to the release list with the sentence
  QEN_ScriptExpression* expression = nullptr;
};

// Call flag bits.
constexpr uint32_t SCRIPT_CALL_PLUGIN = 0x01;
constexpr uint32_t SCRIPT_CALL_DEBUG = 0x04;
constexpr uint32_t SCRIPT_CALL_DIRECT = 0x08;
constexpr uint32_t SCRIPT_CALL_SCRIPT_FUNCTION = 0x10;
constexpr uint32_t SCRIPT_CALL_EVALUATE_ARGUMENTS = 0x40;

// Kind 19 and the pseudo calls 29-41.
class QEN_ScriptSentenceCall : public QEN_ScriptSentence {
 public:
  QEN_ScriptSentenceCall() : QEN_ScriptSentence(SCRIPT_SENTENCE_CALL) {}
  explicit QEN_ScriptSentenceCall(int32_t kind) : QEN_ScriptSentence(kind) {}
  ~QEN_ScriptSentenceCall() override;
  void Save(File& stream, ScriptClassScope* scope) const override;
  bool Load(File& stream, ScriptClassScope* scope) override;

  uint32_t GetArgumentCount() const { return arguments ? arguments->GetCount() : 0; }
  // One empty argument slot per argument.
  void ResetArgumentSlots();

  QEN_String name;
  // The script function (flag bit 4) or the native's call target; not owned.
  void* target = nullptr;
  QEN_ScriptList* arguments = nullptr;  // owned, items are owned expressions
  uint8_t call_mode = 0;
  uint32_t flags = 0;
  QEN_ScriptValue* result = nullptr;  // goes to the release list with the sentence
  QEN_ScriptType declared_type;
  int32_t cached_class = -1;
  void* cached_function = nullptr;  // not owned
  QEN_ScriptList argument_values;   // slots filled while the call runs; not owned
};

// Kind 44: condition ? if_true : if_false.
class QEN_ScriptSentenceValueIfElse : public QEN_ScriptSentence {
 public:
  QEN_ScriptSentenceValueIfElse() : QEN_ScriptSentence(SCRIPT_SENTENCE_VALUEIFELSE) {}
  ~QEN_ScriptSentenceValueIfElse() override;
  void Save(File& stream, ScriptClassScope* scope) const override;
  bool Load(File& stream, ScriptClassScope* scope) override;

  QEN_ScriptExpression* condition = nullptr;
  QEN_ScriptExpression* if_true = nullptr;
  QEN_ScriptExpression* if_false = nullptr;
};

// Kind 46: a cast of an expression to a declared type.
class QEN_ScriptSentenceCast : public QEN_ScriptSentence {
 public:
  QEN_ScriptSentenceCast() : QEN_ScriptSentence(SCRIPT_SENTENCE_CAST) {}
  ~QEN_ScriptSentenceCast() override;
  void Save(File& stream, ScriptClassScope* scope) const override;
  bool Load(File& stream, ScriptClassScope* scope) override;

  QEN_ScriptType target_type;
  QEN_ScriptExpression* expression = nullptr;
};

// Reads one sentence record: the kind byte chooses the class, the sentence
// loads the rest. Null (and a log line) for a kind without a class or a
// damaged record.
QEN_ScriptSentence* ReadSentence(File& stream, ScriptClassScope* scope);

// Element-release callback for arrays of sentences and other objects with a
// virtual destructor.
int DeleteSentenceCallback(void* sentence, void* user_data);
