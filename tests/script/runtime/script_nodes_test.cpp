// Syntax-tree nodes: expression types and ownership, the sentence classes each
// kind selects, their records read back, and damaged records refused.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "foundation/files/file.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script_expression.h"
#include "script/runtime/qen_script_sentence.h"
#include "tests/script/runtime/script_runtime_test_support.h"
#include "tests/support/test_support.h"

namespace {

QEN_ScriptValue* Native(QEN_Array*, QEN_ScriptContext*) { return nullptr; }

QEN_ScriptExpressionNOP* Leaf(int n) {
  auto* leaf = new QEN_ScriptExpressionNOP();
  auto* value = new QEN_ScriptValue();
  value->SetInt(n);
  leaf->SetValue(value);
  return leaf;
}

QEN_ScriptExpressionNOP* LeafOf(void (*fill)(QEN_ScriptValue&)) {
  auto* leaf = new QEN_ScriptExpressionNOP();
  auto* value = new QEN_ScriptValue();
  fill(*value);
  leaf->SetValue(value);
  return leaf;
}

QEN_ScriptExpression* Op(uint8_t kind, QEN_ScriptExpression* left, QEN_ScriptExpression* right) {
  auto* op = new QEN_ScriptExpressionOP(kind);
  op->SetLeft(left);
  op->SetRight(right);
  return op;
}

ScriptCondition* Condition(int n, bool negate) {
  auto* condition = new ScriptCondition();
  condition->negate = negate ? 1 : 0;
  condition->expression = Leaf(n);
  return condition;
}

QEN_ScriptSentence* Nop() { return new QEN_ScriptSentence(SCRIPT_SENTENCE_NOP); }

class ScriptNodesTest : public st::ScriptTest {
 protected:
  void SetUp() override {
    st::ScriptTest::SetUp();
    auto* library = new NativeLibrary(&script_);
    ASSERT_TRUE(script_.AddLibrary(library));
    library->RegisterFunction(QEN_String("Print"), Native, 0, -1, QEN_ScriptType(TYPE_VOID, QEN_String()), 0);
  }

  std::string Save(const QEN_ScriptSentence& sentence) {
    File out;
    EXPECT_EQ(out.Open(path_.c_str(), "wb"), -1);
    sentence.Save(out, &scope_);
    out.Close();
    return kt::ReadFileText(path_);
  }

  QEN_ScriptSentence* Read(const std::string& bytes) {
    kt::WriteFileText(path_, bytes);
    File in;
    EXPECT_EQ(in.Open(path_.c_str(), "rb"), -1);
    QEN_ScriptSentence* sentence = ReadSentence(in, &scope_);
    // A record that was read must have been read whole.
    if (sentence) {
      EXPECT_EQ(in.Tell(), static_cast<int64_t>(bytes.size()));
    }
    in.Close();
    return sentence;
  }

  kt::TempDir dir_;
  std::string path_ = dir_.File("sentence.rec");
  st::TestScope scope_{&script_};
};

// ---- Expressions ----

TEST_F(ScriptNodesTest, OperatorTypeIsTheWiderChildsAndATieGoesRight) {
  QEN_ScriptType type;
  std::unique_ptr<QEN_ScriptExpression> only_left(Op(SCRIPT_OP_LOGNOT, LeafOf([](QEN_ScriptValue& v) {
                                                     v.SetDouble(1);
                                                   }),
                                                   nullptr));
  only_left->GetType(type);
  EXPECT_EQ(type.type_code, TYPE_DOUBLE);

  std::unique_ptr<QEN_ScriptExpression> mixed(
      Op(SCRIPT_OP_ADD, LeafOf([](QEN_ScriptValue& v) { v.SetDouble(1); }), Leaf(2)));
  mixed->GetType(type);
  EXPECT_EQ(type.type_code, TYPE_DOUBLE);

  std::unique_ptr<QEN_ScriptExpression> tie(
      Op(SCRIPT_OP_ADD, LeafOf([](QEN_ScriptValue& v) { v.SetPointer(nullptr, 0, QEN_String("Left")); }),
         LeafOf([](QEN_ScriptValue& v) { v.SetPointer(nullptr, 0, QEN_String("Right")); })));
  tie->GetType(type);
  EXPECT_EQ(type.type_code, TYPE_POINTER);
  EXPECT_EQ(st::Text(type.class_name), "Right");
}

TEST_F(ScriptNodesTest, LeafOwnershipAndNoOpSetters) {
  QEN_ScriptValue queued;
  queued.SetFlags(queued.GetFlags() | SCRIPT_FLAG_QUEUED);
  {
    QEN_ScriptExpressionNOP leaf;
    leaf.SetValue(&queued);
    EXPECT_FALSE(leaf.OwnsValue());  // its destructor must leave the stack value alone
    std::unique_ptr<QEN_ScriptExpression> child(Leaf(1));
    leaf.SetLeft(child.get());  // ignored: a leaf has no children
    EXPECT_EQ(leaf.Left(), nullptr);
  }
  QEN_ScriptExpressionOP op(SCRIPT_OP_ADD);
  op.SetValue(&queued);
  EXPECT_EQ(op.Value(), nullptr);

  // A leaf read from a file owns its value.
  std::unique_ptr<QEN_ScriptExpression> made(Leaf(7));
  File out;
  ASSERT_EQ(out.Open(path_.c_str(), "wb"), -1);
  made->Save(out, &scope_);
  out.Close();
  File in;
  ASSERT_EQ(in.Open(path_.c_str(), "rb"), -1);
  std::unique_ptr<QEN_ScriptExpression> back(ReadExpression(in, &scope_));
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(static_cast<QEN_ScriptExpressionNOP*>(back.get())->OwnsValue());
  EXPECT_EQ(back->Value()->GetInt(), 7);
}

// ---- Sentence classes by kind ----

// A sentence of each class, filled so that every optional part is present.
QEN_ScriptSentence* MakeFilled(int32_t kind) {
  if (IsAssignationKind(kind)) {
    auto* s = new QEN_ScriptSentenceAssignation(kind);
    s->target = new QEN_ScriptValue();
    s->target->SetInt(1);
    if (kind != SCRIPT_SENTENCE_ASSIGNATION_PLUSPLUS) s->expression = Leaf(2);
    return s;
  }
  if (IsCallKind(kind)) {
    auto* s = new QEN_ScriptSentenceCall(kind);
    s->name = "Print";
    s->arguments = new QEN_ScriptList();
    s->arguments->Push(Leaf(3));
    s->declared_type = QEN_ScriptType(TYPE_INT, QEN_String());
    return s;
  }
  switch (kind) {
    case SCRIPT_SENTENCE_REPEAT:
    case SCRIPT_SENTENCE_DOWHILE: {
      auto* s = new QEN_ScriptSentenceRepeat(kind);
      s->count = Leaf(4);
      s->condition = Condition(1, true);
      s->body.Push(Nop());
      return s;
    }
    case SCRIPT_SENTENCE_IFELSE: {
      auto* s = new QEN_ScriptSentenceIfElse();
      for (int i = 0; i < 2; ++i) {
        auto* branch = new ScriptIfBranch();
        branch->condition = Condition(i, i == 1);
        branch->body.Push(Nop());
        s->branches.Push(branch);
      }
      s->else_body.Push(new QEN_ScriptSentence(SCRIPT_SENTENCE_BREAK));
      return s;
    }
    case SCRIPT_SENTENCE_FOR: {
      auto* s = new QEN_ScriptSentenceFor();
      s->initial = MakeFilled(SCRIPT_SENTENCE_ASSIGNATION_NORMAL);
      s->condition = Condition(1, false);
      s->body.Push(MakeFilled(SCRIPT_SENTENCE_ASSIGNATION_PLUSPLUS));
      return s;
    }
    case SCRIPT_SENTENCE_SWITCH:
    case SCRIPT_SENTENCE_SELECT: {
      auto* s = new QEN_ScriptSentenceSwitch(kind);
      s->selector = Leaf(5);
      s->case_values.Push(Op(SCRIPT_OP_EQUAL, nullptr, Leaf(1)));
      s->case_values.Push(nullptr);  // a select index without a case
      auto* body = new QEN_Array(0, 8);
      body->Push(Nop());
      s->case_bodies.Push(body);
      s->case_bodies.Push(nullptr);
      s->default_body.Push(Nop());
      return s;
    }
    case SCRIPT_SENTENCE_RETURN: {
      auto* s = new QEN_ScriptSentenceReturn();
      s->expression = Leaf(6);
      return s;
    }
    case SCRIPT_SENTENCE_BLOCK: {
      auto* s = new QEN_ScriptSentenceBlock();
      s->body.Push(MakeFilled(SCRIPT_SENTENCE_RETURN));
      return s;
    }
    case SCRIPT_SENTENCE_CALLSTATE:
      return new QEN_ScriptSentenceCallState();
    case SCRIPT_SENTENCE_VALUEIFELSE: {
      auto* s = new QEN_ScriptSentenceValueIfElse();
      s->condition = Leaf(1);
      s->if_true = Leaf(2);
      s->if_false = Leaf(3);
      return s;
    }
    case SCRIPT_SENTENCE_CAST: {
      auto* s = new QEN_ScriptSentenceCast();
      s->target_type = QEN_ScriptType(TYPE_POINTER, QEN_String("Foo"));
      s->expression = Leaf(7);
      return s;
    }
    case SCRIPT_SENTENCE_NATIVE: {
      auto* s = new QEN_ScriptSentenceNative();
      s->code = "mov eax, 1";
      return s;
    }
    default:
      return new QEN_ScriptSentence(kind);
  }
}

const char* ClassName(const QEN_ScriptSentence* s) {
  if (dynamic_cast<const QEN_ScriptSentenceRepeat*>(s)) return "Repeat";
  if (dynamic_cast<const QEN_ScriptSentenceAssignation*>(s)) return "Assignation";
  if (dynamic_cast<const QEN_ScriptSentenceCall*>(s)) return "Call";
  if (dynamic_cast<const QEN_ScriptSentenceIfElse*>(s)) return "IfElse";
  if (dynamic_cast<const QEN_ScriptSentenceFor*>(s)) return "For";
  if (dynamic_cast<const QEN_ScriptSentenceSwitch*>(s)) return "Switch";
  if (dynamic_cast<const QEN_ScriptSentenceReturn*>(s)) return "Return";
  if (dynamic_cast<const QEN_ScriptSentenceBlock*>(s)) return "Block";
  if (dynamic_cast<const QEN_ScriptSentenceCallState*>(s)) return "CallState";
  if (dynamic_cast<const QEN_ScriptSentenceValueIfElse*>(s)) return "ValueIfElse";
  if (dynamic_cast<const QEN_ScriptSentenceCast*>(s)) return "Cast";
  if (dynamic_cast<const QEN_ScriptSentenceNative*>(s)) return "Native";
  return "Sentence";
}

const char* ExpectedClass(int32_t kind) {
  if (IsAssignationKind(kind)) return "Assignation";
  if (IsCallKind(kind)) return "Call";
  switch (kind) {
    case 1: case 25: return "Repeat";
    case 20: return "IfElse";
    case 21: return "For";
    case 26: case 45: return "Switch";
    case 27: return "Return";
    case 28: return "Block";
    case 42: return "CallState";
    case 44: return "ValueIfElse";
    case 46: return "Cast";
    case 47: return "Native";
    default: return "Sentence";  // 2, 22, 23, 24, 43
  }
}

TEST_F(ScriptNodesTest, EveryKindReadsBackAsItsClassWithEveryPart) {
  for (int32_t kind = 1; kind <= SCRIPT_SENTENCE_LAST; ++kind) {
    std::unique_ptr<QEN_ScriptSentence> made(MakeFilled(kind));
    made->debug_info =
        new ScriptDebugInfo(QEN_String("scripts/"), QEN_String("main.pi"), QEN_String("Update"), 12, kind);
    std::string bytes = Save(*made);
    std::unique_ptr<QEN_ScriptSentence> back(Read(bytes));
    ASSERT_NE(back, nullptr) << "kind " << kind;
    EXPECT_EQ(back->kind, kind);
    EXPECT_STREQ(ClassName(back.get()), ExpectedClass(kind)) << "kind " << kind;
    ASSERT_NE(back->debug_info, nullptr);
    EXPECT_EQ(back->debug_info->column, kind);
    EXPECT_EQ(st::Text(back->debug_info->FileName()), "main.pi");
    // Saving what was read gives the same bytes: nothing was lost or added.
    EXPECT_EQ(Save(*back), bytes) << "kind " << kind;
  }
}

TEST_F(ScriptNodesTest, LoadedCallsGetTheirNativeAndOneSlotPerArgument) {
  std::unique_ptr<QEN_ScriptSentence> made(MakeFilled(SCRIPT_SENTENCE_CALL));
  std::unique_ptr<QEN_ScriptSentence> back(Read(Save(*made)));
  auto* call = dynamic_cast<QEN_ScriptSentenceCall*>(back.get());
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->target, reinterpret_cast<void*>(Native));
  EXPECT_EQ(call->argument_values.GetCount(), 1u);
  EXPECT_EQ(call->argument_values.Items().Get(0), nullptr);
  EXPECT_EQ(call->cached_class, -1);

  // A script-function call with id 0 keeps a null target and needs no fixup.
  auto* by_id = static_cast<QEN_ScriptSentenceCall*>(made.get());
  by_id->flags = SCRIPT_CALL_SCRIPT_FUNCTION;
  std::unique_ptr<QEN_ScriptSentence> again(Read(Save(*made)));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(static_cast<QEN_ScriptSentenceCall*>(again.get())->target, nullptr);
  EXPECT_TRUE(scope_.fixups.empty());
}

TEST_F(ScriptNodesTest, SentenceTypes) {
  struct Case {
    int32_t kind;
    int32_t type;
  };
  const Case cases[] = {
      {SCRIPT_SENTENCE_CALL_TYPEOF, TYPE_INT},     {SCRIPT_SENTENCE_CALL_IMPLEMENTS, TYPE_INT},
      {SCRIPT_SENTENCE_CALL_STATE, TYPE_STRING},   {SCRIPT_SENTENCE_CALL_UNSET, TYPE_BOOL},
      {SCRIPT_SENTENCE_CALL_CLEAR, TYPE_BOOL},     {SCRIPT_SENTENCE_CALL_GET, TYPE_VALUE},
      {SCRIPT_SENTENCE_CALL_EVAL, TYPE_VALUE},     {SCRIPT_SENTENCE_CALL_RUN, TYPE_INT},
      {SCRIPT_SENTENCE_BLOCK, TYPE_VOID},          {SCRIPT_SENTENCE_NOP, TYPE_VOID},
      {SCRIPT_SENTENCE_CALL, TYPE_INT},            {SCRIPT_SENTENCE_RETURN, TYPE_INT},
      {SCRIPT_SENTENCE_ASSIGNATION_NORMAL, TYPE_INT}, {SCRIPT_SENTENCE_ASSIGNATION_PLUSPLUS, TYPE_INT},
      {SCRIPT_SENTENCE_CAST, TYPE_POINTER},        {SCRIPT_SENTENCE_VALUEIFELSE, TYPE_INT},
  };
  for (const Case& c : cases) {
    std::unique_ptr<QEN_ScriptSentence> s(MakeFilled(c.kind));
    QEN_ScriptType type(TYPE_DOUBLE, QEN_String("stale"));
    s->GetType(type);
    EXPECT_EQ(type.type_code, c.type) << "kind " << c.kind;
    if (c.kind != SCRIPT_SENTENCE_CAST) {
      EXPECT_TRUE(type.class_name.IsEmpty()) << "kind " << c.kind;
    }
  }
  QEN_ScriptSentenceReturn bare;
  QEN_ScriptType type;
  bare.GetType(type);
  EXPECT_EQ(type.type_code, TYPE_VOID);
}

// ---- Damaged records ----

TEST_F(ScriptNodesTest, UnknownKindsAreRefusedWithALogLine) {
  for (int kind : {0, 48, 255}) {
    kt::LogCapture log;
    std::string bytes(1, static_cast<char>(kind));
    bytes += std::string(8, '\0');
    EXPECT_EQ(Read(bytes), nullptr) << kind;
    EXPECT_TRUE(log.Contains("no sentence of kind " + std::to_string(kind))) << kind;
  }
}

TEST_F(ScriptNodesTest, EveryTruncationOfANestedRecordFailsCleanly) {
  auto* block = new QEN_ScriptSentenceBlock();
  for (int32_t kind : {SCRIPT_SENTENCE_IFELSE, SCRIPT_SENTENCE_SWITCH, SCRIPT_SENTENCE_FOR, SCRIPT_SENTENCE_CALL})
    block->body.Push(MakeFilled(kind));
  std::unique_ptr<QEN_ScriptSentence> made(block);
  std::string bytes = Save(*made);
  for (size_t n = 0; n < bytes.size(); ++n) EXPECT_EQ(Read(bytes.substr(0, n)), nullptr) << n;
  std::unique_ptr<QEN_ScriptSentence> whole(Read(bytes));
  EXPECT_NE(whole, nullptr);
}

TEST_F(ScriptNodesTest, AbsurdCountsAndDeepNestingAreRefused) {
  // A block claiming a billion sentences in a few bytes.
  std::string huge = {char(SCRIPT_SENTENCE_BLOCK), 0, 0, 0, 0, 0x40};
  EXPECT_EQ(Read(huge + std::string(16, '\0')), nullptr);

  // Blocks nested far deeper than any compiler makes: refused, not a stack overflow.
  std::string deep;
  const int levels = 100000;
  for (int i = 0; i < levels; ++i) deep += std::string{char(SCRIPT_SENTENCE_BLOCK), 0, 1, 0, 0, 0};
  deep += std::string{char(SCRIPT_SENTENCE_NOP), 0};
  kt::LogCapture log;
  EXPECT_EQ(Read(deep), nullptr);
  EXPECT_FALSE(log.lines().empty());
}

}  // namespace
