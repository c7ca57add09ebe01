// Sentences (statements) of the syntax tree. Every sentence carries a kind code
// and an optional source position; each statement shape has its own class, and
// the kind byte of a saved sentence chooses the class when it is read back.
#pragma once
#include <cstdint>

#include "foundation/containers/qen_array.h"
#include "foundation/core/fixed_block_pool.h"
#include "foundation/core/qen_string.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_type.h"
#include "script/runtime/script_types.h"

class File;
class QEN_ScriptExpression;
class QEN_ScriptObjectState;
class QEN_ScriptValue;
class ScriptClassScope;
class ScriptCompactLoop;

struct ScriptSourceNames;

// Source position of a sentence, attached while debug information is on. The
// path, file and function names are shared by every position made from the
// same names (a function's sentences hold one copy, not one each); a position
// never changes its names in place, so sharing is invisible to readers.
struct ScriptDebugInfo : PooledObject {
  ScriptDebugInfo() = default;
  ScriptDebugInfo(const QEN_String& path, const QEN_String& file, const QEN_String& function, int32_t line = 0,
                  int32_t column = 0);
  ScriptDebugInfo(const ScriptDebugInfo& other);
  ScriptDebugInfo& operator=(const ScriptDebugInfo& other);
  ~ScriptDebugInfo();

  const QEN_String& PathName() const;
  const QEN_String& FileName() const;
  const QEN_String& FunctionName() const;  // enclosing function or state
  // Takes these names: like's (or the ones already held) when they are the
  // same texts, else a record of their own that like then shares too. False
  // when memory runs out.
  bool SetNames(const QEN_String& path, const QEN_String& file, const QEN_String& function,
                ScriptDebugInfo* like = nullptr);
  // Shares like's names when they are these narrow texts; false otherwise.
  bool ShareNamesOf(const ScriptDebugInfo& like, const char* path, const char* file, const char* function);
  bool SameNames(const QEN_String& path, const QEN_String& file, const QEN_String& function) const;
  // Whether both hold one names record (for tests of the sharing).
  bool SharesNamesWith(const ScriptDebugInfo& other) const { return names_ && names_ == other.names_; }

  int32_t line = 0;
  int32_t column = 0;

 private:
  ScriptSourceNames* names_ = nullptr;
};

class QEN_ScriptSentence : public PooledObject {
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

  // Which node class this is (0 for the plain sentence), so the interpreter
  // can narrow a sentence with SentenceAs instead of a dynamic_cast.
  virtual uint8_t Shape() const { return 0; }

  // A copy of another sentence's source position (none when it has none).
  void CopyDebugInfo(const QEN_ScriptSentence& other);
  // The type of the sentence used as a value (assignments, calls, the ternary,
  // casts, pseudo calls); TYPE_VOID for statements that give none.
  void GetType(QEN_ScriptType& out) const;

  ScriptDebugInfo* debug_info = nullptr;  // owned
  int32_t kind = 0;
};

// Kinds 3-18: target = expression (no expression for ++ and --).
class QEN_ScriptSentenceAssignation : public QEN_ScriptSentence {
 public:
  static constexpr uint8_t kShape = 1;
  uint8_t Shape() const override { return kShape; }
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
  static constexpr uint8_t kShape = 2;
  uint8_t Shape() const override { return kShape; }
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
  QEN_String cached_name;           // _call: the name its cached function was found for
  QEN_ScriptList argument_values;   // slots filled while the call runs; not owned
};

// Kind 44: condition ? if_true : if_false.
class QEN_ScriptSentenceValueIfElse : public QEN_ScriptSentence {
 public:
  static constexpr uint8_t kShape = 3;
  uint8_t Shape() const override { return kShape; }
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
  static constexpr uint8_t kShape = 4;
  uint8_t Shape() const override { return kShape; }
  QEN_ScriptSentenceCast() : QEN_ScriptSentence(SCRIPT_SENTENCE_CAST) {}
  ~QEN_ScriptSentenceCast() override;
  void Save(File& stream, ScriptClassScope* scope) const override;
  bool Load(File& stream, ScriptClassScope* scope) override;

  QEN_ScriptType target_type;
  QEN_ScriptExpression* expression = nullptr;
};

// The condition of loops and ifs: holds when the truth of the expression
// differs from the negate flag.
struct ScriptCondition {
  ScriptCondition() = default;
  ~ScriptCondition();
  ScriptCondition(const ScriptCondition&) = delete;
  ScriptCondition& operator=(const ScriptCondition&) = delete;
  void Save(File& stream, ScriptClassScope* scope) const;
  bool Load(File& stream, ScriptClassScope* scope);

  uint8_t negate = 0;
  QEN_ScriptExpression* expression = nullptr;  // owned
};

// One "if" or "else if" of an if sentence.
struct ScriptIfBranch {
  ScriptIfBranch() = default;
  ~ScriptIfBranch();
  ScriptIfBranch(const ScriptIfBranch&) = delete;
  ScriptIfBranch& operator=(const ScriptIfBranch&) = delete;

  ScriptCondition* condition = nullptr;  // owned
  QEN_Array body{0, 8};                       // owned sentences
};

// Kinds 1 (rep / while) and 25 (do ... while).
class QEN_ScriptSentenceRepeat : public QEN_ScriptSentence {
 public:
  static constexpr uint8_t kShape = 5;
  uint8_t Shape() const override { return kShape; }
  explicit QEN_ScriptSentenceRepeat(int32_t kind = SCRIPT_SENTENCE_REPEAT) : QEN_ScriptSentence(kind) {}
  ~QEN_ScriptSentenceRepeat() override;
  void Save(File& stream, ScriptClassScope* scope) const override;
  bool Load(File& stream, ScriptClassScope* scope) override;

  QEN_ScriptExpression* count = nullptr;
  QEN_Array body{0, 8};  // owned sentences
  ScriptCondition* condition = nullptr;
  ScriptCompactLoop* compact = nullptr;  // owned; made on first run
  uint8_t compact_tried = 0;
};

// Kind 20: if / else if / else.
class QEN_ScriptSentenceIfElse : public QEN_ScriptSentence {
 public:
  static constexpr uint8_t kShape = 6;
  uint8_t Shape() const override { return kShape; }
  QEN_ScriptSentenceIfElse() : QEN_ScriptSentence(SCRIPT_SENTENCE_IFELSE) {}
  ~QEN_ScriptSentenceIfElse() override;
  void Save(File& stream, ScriptClassScope* scope) const override;
  bool Load(File& stream, ScriptClassScope* scope) override;

  QEN_Array branches{0, 8};   // owned ScriptIfBranch records, in source order
  QEN_Array else_body{0, 8};  // owned sentences
};

// Kind 21: for (initial; condition; step), the step being the body's last sentence.
class QEN_ScriptSentenceFor : public QEN_ScriptSentence {
 public:
  static constexpr uint8_t kShape = 7;
  uint8_t Shape() const override { return kShape; }
  QEN_ScriptSentenceFor() : QEN_ScriptSentence(SCRIPT_SENTENCE_FOR) {}
  ~QEN_ScriptSentenceFor() override;
  void Save(File& stream, ScriptClassScope* scope) const override;
  bool Load(File& stream, ScriptClassScope* scope) override;

  QEN_ScriptSentence* initial = nullptr;
  ScriptCondition* condition = nullptr;  // present after loading
  QEN_Array body{0, 8};
  ScriptCompactLoop* compact = nullptr;  // owned; made on first run
  uint8_t compact_tried = 0;
};

// Kinds 26 (switch) and 45 (select): case value i belongs to case body i.
class QEN_ScriptSentenceSwitch : public QEN_ScriptSentence {
 public:
  static constexpr uint8_t kShape = 8;
  uint8_t Shape() const override { return kShape; }
  explicit QEN_ScriptSentenceSwitch(int32_t kind = SCRIPT_SENTENCE_SWITCH) : QEN_ScriptSentence(kind) {}
  ~QEN_ScriptSentenceSwitch() override;
  void Save(File& stream, ScriptClassScope* scope) const override;
  bool Load(File& stream, ScriptClassScope* scope) override;

  QEN_ScriptExpression* selector = nullptr;
  QEN_Array case_values{0, 8};  // owned expressions; an entry may be null
  QEN_Array case_bodies{0, 8};  // owned QEN_Arrays of owned sentences; an entry may be null
  QEN_Array default_body{0, 8};
};

// Kind 27.
class QEN_ScriptSentenceReturn : public QEN_ScriptSentence {
 public:
  static constexpr uint8_t kShape = 9;
  uint8_t Shape() const override { return kShape; }
  QEN_ScriptSentenceReturn() : QEN_ScriptSentence(SCRIPT_SENTENCE_RETURN) {}
  ~QEN_ScriptSentenceReturn() override;
  void Save(File& stream, ScriptClassScope* scope) const override;
  bool Load(File& stream, ScriptClassScope* scope) override;

  QEN_ScriptExpression* expression = nullptr;
};

// Kind 28: { ... }.
class QEN_ScriptSentenceBlock : public QEN_ScriptSentence {
 public:
  static constexpr uint8_t kShape = 10;
  uint8_t Shape() const override { return kShape; }
  QEN_ScriptSentenceBlock() : QEN_ScriptSentence(SCRIPT_SENTENCE_BLOCK) {}
  ~QEN_ScriptSentenceBlock() override;
  void Save(File& stream, ScriptClassScope* scope) const override;
  bool Load(File& stream, ScriptClassScope* scope) override;

  QEN_Array body{0, 8};
};

// Kind 42: runs another state's block (a virtual state calling its base's).
class QEN_ScriptSentenceCallState : public QEN_ScriptSentence {
 public:
  static constexpr uint8_t kShape = 11;
  uint8_t Shape() const override { return kShape; }
  QEN_ScriptSentenceCallState() : QEN_ScriptSentence(SCRIPT_SENTENCE_CALLSTATE) {}
  void Save(File& stream, ScriptClassScope* scope) const override;
  bool Load(File& stream, ScriptClassScope* scope) override;

  QEN_ScriptObjectState* state = nullptr;  // not owned
};

// Kind 47: native code text.
class QEN_ScriptSentenceNative : public QEN_ScriptSentence {
 public:
  static constexpr uint8_t kShape = 12;
  uint8_t Shape() const override { return kShape; }
  QEN_ScriptSentenceNative() : QEN_ScriptSentence(SCRIPT_SENTENCE_NATIVE) {}
  void Save(File& stream, ScriptClassScope* scope) const override;
  bool Load(File& stream, ScriptClassScope* scope) override;

  QEN_String code;
};

// Reads one sentence record: the kind byte chooses the class, the sentence
// loads the rest. Null (and a log line) for a kind without a class or a
// damaged record.
QEN_ScriptSentence* ReadSentence(File& stream, ScriptClassScope* scope);
// A count and that many sentence records, appended to the array (whose old
// sentences are deleted first). False for a damaged list; the sentences read
// so far stay in the array and die with it.
bool ReadSentenceList(File& stream, QEN_Array& array, ScriptClassScope* scope);
void SaveSentenceList(File& stream, const QEN_Array& array, ScriptClassScope* scope);
// Deletes an owned array of sentences with its sentences.
void DeleteSentenceArray(QEN_Array* array);

// Element-release callback for arrays of sentences and other objects with a
// virtual destructor.
int DeleteSentenceCallback(void* sentence, void* user_data);

// The sentence as its node class T, or null when it is another class.
template <class T>
T* SentenceAs(QEN_ScriptSentence* sentence) {
  return sentence && sentence->Shape() == T::kShape ? static_cast<T*>(sentence) : nullptr;
}
