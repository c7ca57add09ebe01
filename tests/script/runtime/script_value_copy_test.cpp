// Deep copy, in-place conversion, expression cloning and appending to lists.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "foundation/containers/buffer.h"
#include "script/runtime/qen_script_address.h"
#include "script/runtime/qen_script_expression.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_sentence.h"
#include "tests/script/runtime/script_runtime_test_support.h"

namespace {

using st::Text;

class ScriptCopyTest : public st::ScriptTest {};

QEN_ScriptExpressionNOP* Leaf(int n) {
  auto* leaf = new QEN_ScriptExpressionNOP();
  auto* value = new QEN_ScriptValue();
  value->SetInt(n);
  leaf->SetValue(value);
  return leaf;
}

int LeafInt(const QEN_ScriptExpression* node) { return node && node->Value() ? node->Value()->GetInt() : -999; }

void PushInt(QEN_ScriptList* list, int n) {
  auto* item = new QEN_ScriptValue();
  item->SetInt(n);
  list->Push(item);
}

struct CopyCase {
  const char* name;
  void (*make)(QEN_ScriptValue&);
};

const CopyCase kCopyCases[] = {
    {"bool", [](QEN_ScriptValue& v) { v.SetBool(1); }},
    {"ubyte", [](QEN_ScriptValue& v) { v.SetUByte(250); }},
    {"byte", [](QEN_ScriptValue& v) { v.SetByte(-7); }},
    {"ushort", [](QEN_ScriptValue& v) { v.SetUShort(60000); }},
    {"short", [](QEN_ScriptValue& v) { v.SetShort(-1234); }},
    {"uint", [](QEN_ScriptValue& v) { v.SetUInt(4000000000u); }},
    {"int", [](QEN_ScriptValue& v) { v.SetInt(-99); }},
    {"ulong", [](QEN_ScriptValue& v) { v.SetULong(1, 0x80000000u); }},
    {"long", [](QEN_ScriptValue& v) { v.SetLong(5, 0xFFFFFFFFu); }},
    {"float", [](QEN_ScriptValue& v) { v.SetFloat(2.5f); }},
    {"double", [](QEN_ScriptValue& v) { v.SetDouble(-0.125); }},
    {"pointer", [](QEN_ScriptValue& v) { v.SetPointer(nullptr, 77, QEN_String("Sprite")); }},
    {"text", [](QEN_ScriptValue& v) { v.SetString(QEN_String("hello")); }},
    {"wide text", [](QEN_ScriptValue& v) { v.SetString(QEN_String(u"wide")); }},
    {"expression list", [](QEN_ScriptValue& v) {
       auto* list = new QEN_ScriptList();
       list->Push(Leaf(4));
       v.SetListPointer(list);
     }},
    {"value list", [](QEN_ScriptValue& v) {
       auto* list = new QEN_ScriptList(QEN_ScriptType(TYPE_INT, QEN_String()));
       PushInt(list, 1);
       auto* inner = new QEN_ScriptValue();
       inner->SetListValuesPointer(new QEN_ScriptList());
       PushInt(inner->GetList(), 2);
       list->Push(inner);
       v.SetListValuesPointer(list);
     }},
    {"buffer", [](QEN_ScriptValue& v) {
       v.SetBufferSize(3);
       std::memcpy(v.GetBuffer()->data, "\x01\x02\x03", 3);
     }},
    {"object", [](QEN_ScriptValue& v) { v.SetObject(QEN_String("Enemy"), 12); }},
    {"void", [](QEN_ScriptValue& v) { v.SetVoid(); }},
    {"value word", [](QEN_ScriptValue& v) {
       v.SetType(TYPE_VALUE);
       v.SetWord(0xDEADBEEF);
     }},
    {"undefined", [](QEN_ScriptValue&) {}},
};

TEST_F(ScriptCopyTest, AssignCopiesEveryTypeDeeply) {
  for (const CopyCase& c : kCopyCases) {
    SCOPED_TRACE(c.name);
    auto* source = new QEN_ScriptValue();
    c.make(*source);
    QEN_String source_text;
    source->GetString(source_text);
    QEN_ScriptValue copy;
    copy.SetString(QEN_String("previous"));
    copy.Assign(*source);
    EXPECT_EQ(copy.GetType(), source->GetType());
    EXPECT_EQ(copy.GetWord(), source->GetWord());
    // A buffer's number is its own handle, which a copy does not share.
    if (source->GetType() != TYPE_BUFFER) {
      EXPECT_EQ(copy.GetULong(), source->GetULong());
    } else {
      EXPECT_NE(copy.GetBuffer(), source->GetBuffer());
    }
    EXPECT_EQ(copy.GetSize(), source->GetSize());
    QEN_String copy_text;
    copy.GetString(copy_text);
    EXPECT_TRUE(copy_text.CompareExact(source_text) == 0);
    EXPECT_EQ(copy_text.IsWide(), source_text.IsWide());
    // The copy owns nothing of the source's: it outlives it intact.
    delete source;
    script_.FlushGarbage();
    QEN_String after;
    copy.GetString(after);
    EXPECT_TRUE(after.CompareExact(source_text) == 0);
  }
}

TEST_F(ScriptCopyTest, AssignToItselfChangesNothing) {
  QEN_ScriptValue v;
  v.SetString(QEN_String("same"));
  QEN_String* before = v.GetStringPtr();
  v.Assign(v);
  EXPECT_EQ(v.GetStringPtr(), before);
  EXPECT_EQ(Text(v), "same");
}

TEST_F(ScriptCopyTest, ValueListItemsBecomeNewValuesOfTheTargetContext) {
  QEN_ScriptContext context;
  QEN_ScriptValue source;
  source.SetListValuesPointer(new QEN_ScriptList(QEN_ScriptType(TYPE_INT, QEN_String())));
  PushInt(source.GetList(), 10);
  PushInt(source.GetList(), 20);
  QEN_ScriptValue copy;
  copy.SetContext(&context);
  copy.Assign(source);
  ASSERT_EQ(copy.GetList()->GetCount(), 2u);
  EXPECT_NE(copy.GetList()->GetValue(0), source.GetList()->GetValue(0));
  EXPECT_EQ(copy.GetList()->GetValue(0)->GetContext(), &context);
  EXPECT_EQ(copy.GetList()->element_type.type_code, TYPE_INT);
  copy.GetList()->GetValue(0)->SetInt(99);
  EXPECT_EQ(source.GetList()->GetInt(0), 10);
  EXPECT_EQ(Text(copy), "[99, 20]");
}

TEST_F(ScriptCopyTest, AssignTakesTheReferenceKindButKeepsOwnAttributes) {
  QEN_ScriptContext mine, theirs;
  QEN_ScriptObjectProperty property(QEN_String("score"));
  QEN_ScriptValue source;
  source.SetReference(SCRIPT_REF_GLOBAL, QEN_String("score"), &theirs, &property);
  source.SetFlags(source.GetFlags() | SCRIPT_FLAG_EXTERNAL);
  source.SetFlags2(SCRIPT_FLAG2_CONSTANT);

  QEN_ScriptValue copy;
  copy.SetContext(&mine);
  copy.SetFlags(SCRIPT_SAFETYPE_PROTECTED | SCRIPT_FLAG_GLOBAL | SCRIPT_FLAG_QUEUED);
  copy.SetFlags2(SCRIPT_FLAG2_TYPED);
  copy.Assign(source);
  EXPECT_EQ(copy.GetRefKind(), SCRIPT_REF_GLOBAL);
  EXPECT_EQ(copy.GetFlags() & 0x0F, SCRIPT_SAFETYPE_PROTECTED | SCRIPT_FLAG_GLOBAL);
  // Being queued is a fact about this value, not about its contents.
  EXPECT_TRUE(copy.IsQueued());
  EXPECT_EQ(copy.GetFlags2(), SCRIPT_FLAG2_TYPED);
  EXPECT_EQ(copy.GetContext(), &mine);
  EXPECT_EQ(copy.GetReferencedProperty(), &property);
  EXPECT_EQ(copy.GetPointerContext(), &theirs);
  EXPECT_NE(copy.GetHandleRecord(), source.GetHandleRecord());
  QEN_String name;
  EXPECT_EQ(Text(copy.GetPointerClass(name)), "score");

  QEN_ScriptValue this_ref;
  this_ref.SetReference(SCRIPT_REF_THIS, QEN_String(), nullptr, &mine);
  copy.Assign(this_ref);
  EXPECT_EQ(copy.GetRefKind(), SCRIPT_REF_THIS);
  EXPECT_EQ(copy.GetReferenceTarget(), &mine);
}

TEST_F(ScriptCopyTest, AddressRecordsAreCopiedWithoutTheirCalls) {
  QEN_ScriptObjectProperty resolved(QEN_String("x"));
  auto* address = new QEN_ScriptAddress();
  address->name = "items";
  address->second_word = 42;
  address->property = &resolved;
  address->indexes.Push(Leaf(3));
  address->call = new QEN_ScriptSentenceCall();
  QEN_ScriptValue source;
  source.SetInt(1);
  source.AddAddress(address);

  QEN_ScriptValue copy;
  copy.Assign(source);
  ASSERT_EQ(copy.GetAddresses().GetCount(), 1u);
  QEN_ScriptAddress* copied = copy.GetLastAddress();
  EXPECT_NE(copied, address);
  EXPECT_EQ(Text(copied->name), "items");
  EXPECT_EQ(copied->second_word, 42u);
  EXPECT_EQ(copied->property, &resolved);
  EXPECT_EQ(copied->call, nullptr);
  ASSERT_EQ(copied->indexes.GetCount(), 1u);
  auto* index = static_cast<QEN_ScriptExpression*>(copied->indexes.Get(0));
  EXPECT_NE(index, address->indexes.Get(0));
  EXPECT_EQ(LeafInt(index), 3);
}

TEST_F(ScriptCopyTest, ElementReferenceCopyOwnsItsOwnRecord) {
  Buffer buffer(4);
  QEN_ScriptValue source;
  source.SetElementReference(new ScriptElementRef{ScriptElementRef::kBuffer, &buffer, 3});
  auto* copy = new QEN_ScriptValue();
  copy->Assign(source);
  ASSERT_NE(copy->GetElementReference(), nullptr);
  EXPECT_NE(copy->GetElementReference(), source.GetElementReference());
  EXPECT_EQ(copy->GetElementReference()->container, &buffer);
  EXPECT_EQ(copy->GetElementReference()->index, 3u);
  EXPECT_EQ(copy->GetElementReference()->container_kind, ScriptElementRef::kBuffer);
  // Each record is freed once (AddressSanitizer reports a second free).
  delete copy;
  EXPECT_EQ(source.GetElementReference()->index, 3u);
}

TEST_F(ScriptCopyTest, FunctionReferenceCopiesTheCall) {
  int native_marker = 0;
  auto* call = new QEN_ScriptSentenceCall();
  call->name = "Foo";
  call->flags = SCRIPT_CALL_EVALUATE_ARGUMENTS;
  call->target = &native_marker;
  call->call_mode = 2;
  call->debug_info = new ScriptDebugInfo{QEN_String("dir/"), QEN_String("main.pi"), QEN_String("Init"), 12, 5};
  call->arguments = new QEN_ScriptList();
  call->arguments->Push(Leaf(1));
  call->arguments->Push(Leaf(2));
  call->ResetArgumentSlots();
  call->result = new QEN_ScriptValue();
  call->result->SetInt(8);
  QEN_ScriptValue source;
  source.SetSentenceReference(SCRIPT_REF_FUNCTION, call);

  QEN_ScriptContext context;
  QEN_ScriptValue copy;
  copy.SetContext(&context);
  copy.Assign(source);
  auto* copied = dynamic_cast<QEN_ScriptSentenceCall*>(copy.GetReferencedSentence());
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied, call);
  EXPECT_EQ(copied->kind, SCRIPT_SENTENCE_CALL);
  EXPECT_EQ(Text(copied->name), "Foo");
  EXPECT_EQ(copied->flags, SCRIPT_CALL_EVALUATE_ARGUMENTS);
  EXPECT_EQ(copied->target, &native_marker);
  EXPECT_EQ(copied->call_mode, 2);
  ASSERT_NE(copied->debug_info, nullptr);
  EXPECT_NE(copied->debug_info, call->debug_info);
  EXPECT_EQ(copied->debug_info->line, 12);
  EXPECT_EQ(Text(copied->debug_info->FileName()), "main.pi");
  ASSERT_EQ(copied->GetArgumentCount(), 2u);
  EXPECT_NE(copied->arguments->GetExpression(0), call->arguments->GetExpression(0));
  EXPECT_EQ(LeafInt(copied->arguments->GetExpression(1)), 2);
  EXPECT_EQ(copied->argument_values.GetCount(), 2u);
  EXPECT_EQ(copied->argument_values.GetValue(0), nullptr);
  ASSERT_NE(copied->result, nullptr);
  EXPECT_NE(copied->result, call->result);
  EXPECT_EQ(copied->result->GetInt(), 8);
  EXPECT_EQ(copied->result->GetContext(), &context);
}

TEST_F(ScriptCopyTest, SentenceReferencesCopyByKind) {
  auto* ternary = new QEN_ScriptSentenceValueIfElse();
  ternary->condition = Leaf(1);
  ternary->if_true = Leaf(2);
  ternary->if_false = Leaf(3);
  QEN_ScriptValue source;
  source.SetSentenceReference(SCRIPT_REF_SENTENCE, ternary);
  QEN_ScriptValue copy;
  copy.Assign(source);
  auto* copied = dynamic_cast<QEN_ScriptSentenceValueIfElse*>(copy.GetReferencedSentence());
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied->if_true, ternary->if_true);
  EXPECT_EQ(LeafInt(copied->condition), 1);
  EXPECT_EQ(LeafInt(copied->if_true), 2);
  EXPECT_EQ(LeafInt(copied->if_false), 3);

  auto* cast = new QEN_ScriptSentenceCast();
  cast->target_type = QEN_ScriptType(TYPE_POINTER, QEN_String("Sprite"));
  cast->expression = Leaf(9);
  source.SetSentenceReference(SCRIPT_REF_SENTENCE, cast);
  copy.Assign(source);
  auto* copied_cast = dynamic_cast<QEN_ScriptSentenceCast*>(copy.GetReferencedSentence());
  ASSERT_NE(copied_cast, nullptr);
  EXPECT_EQ(copied_cast->target_type.type_code, TYPE_POINTER);
  EXPECT_EQ(Text(copied_cast->target_type.class_name), "Sprite");
  EXPECT_EQ(LeafInt(copied_cast->expression), 9);

  auto* assignment = new QEN_ScriptSentenceAssignation(SCRIPT_SENTENCE_ASSIGNATION_PLUSEQUAL);
  assignment->target = new QEN_ScriptValue();
  assignment->target->SetInt(5);
  assignment->expression = Leaf(1);
  source.SetSentenceReference(SCRIPT_REF_SENTENCE, assignment);
  copy.Assign(source);
  auto* copied_assignment = dynamic_cast<QEN_ScriptSentenceAssignation*>(copy.GetReferencedSentence());
  ASSERT_NE(copied_assignment, nullptr);
  EXPECT_EQ(copied_assignment->kind, SCRIPT_SENTENCE_ASSIGNATION_PLUSEQUAL);
  ASSERT_NE(copied_assignment->target, nullptr);
  EXPECT_NE(copied_assignment->target, assignment->target);
  EXPECT_EQ(copied_assignment->target->GetInt(), 5);
  EXPECT_EQ(copied_assignment->expression, nullptr);
}

// ---- ConvertTo ----

struct ConvertCase {
  const char* name;
  void (*make)(QEN_ScriptValue&);
  uint8_t target;
  uint8_t type;
  const char* text;
};

const ConvertCase kConvertCases[] = {
    {"int to pointer", [](QEN_ScriptValue& v) { v.SetInt(5); }, TYPE_POINTER, TYPE_POINTER, "5"},
    {"int to void is no conversion", [](QEN_ScriptValue& v) { v.SetInt(5); }, TYPE_VOID, TYPE_INT, "5"},
    {"int to undefined is no conversion", [](QEN_ScriptValue& v) { v.SetInt(5); }, TYPE_UNDEFINED, TYPE_INT,
     "5"},
    {"value list to text", [](QEN_ScriptValue& v) {
       v.SetListValuesPointer(new QEN_ScriptList());
       PushInt(v.GetList(), 1);
       auto* text = new QEN_ScriptValue();
       text->SetString(QEN_String("a"));
       v.GetList()->Push(text);
     },
     TYPE_STRING, TYPE_STRING, "[1, \"a\"]"},
    {"int to value list", [](QEN_ScriptValue& v) { v.SetInt(5); }, TYPE_LIST_VALUES, TYPE_LIST_VALUES, "[]"},
    {"float to int", [](QEN_ScriptValue& v) { v.SetFloat(2.7f); }, TYPE_INT, TYPE_INT, "2"},
    {"double out of range to int", [](QEN_ScriptValue& v) { v.SetDouble(3e10); }, TYPE_INT, TYPE_INT,
     "-2147483648"},
    {"text to double", [](QEN_ScriptValue& v) { v.SetString(QEN_String("12")); }, TYPE_DOUBLE, TYPE_DOUBLE,
     "12.000000"},
    {"int to ulong", [](QEN_ScriptValue& v) { v.SetInt(-1); }, TYPE_ULONG, TYPE_ULONG, "18446744073709551615"},
    {"int to long", [](QEN_ScriptValue& v) { v.SetInt(-1); }, TYPE_LONG, TYPE_LONG, "-1"},
    {"int to ubyte", [](QEN_ScriptValue& v) { v.SetInt(300); }, TYPE_UBYTE, TYPE_UBYTE, "44"},
    {"int to byte", [](QEN_ScriptValue& v) { v.SetInt(200); }, TYPE_BYTE, TYPE_BYTE, "-56"},
    {"text to bool", [](QEN_ScriptValue& v) { v.SetString(QEN_String("TRUE")); }, TYPE_BOOL, TYPE_BOOL, "true"},
    {"int to short", [](QEN_ScriptValue& v) { v.SetInt(70000); }, TYPE_SHORT, TYPE_SHORT, "4464"},
    {"int to ushort", [](QEN_ScriptValue& v) { v.SetInt(-1); }, TYPE_USHORT, TYPE_USHORT, "65535"},
    {"float to uint", [](QEN_ScriptValue& v) { v.SetFloat(-5.0f); }, TYPE_UINT, TYPE_UINT, "0"},
    {"int to float", [](QEN_ScriptValue& v) { v.SetInt(3); }, TYPE_FLOAT, TYPE_FLOAT, "3.000000"},
    {"int to object", [](QEN_ScriptValue& v) { v.SetInt(7); }, TYPE_OBJECT, TYPE_OBJECT, "@"},
    {"object keeps its class", [](QEN_ScriptValue& v) { v.SetObject(QEN_String("Foe"), 3); }, TYPE_OBJECT,
     TYPE_OBJECT, "@Foe"},
    {"int to buffer", [](QEN_ScriptValue& v) { v.SetInt(7); }, TYPE_BUFFER, TYPE_BUFFER, "{}"},
    {"buffer to buffer", [](QEN_ScriptValue& v) {
       v.SetBufferSize(2);
       v.GetBuffer()->data[0] = 5;
       v.GetBuffer()->data[1] = 6;
     },
     TYPE_BUFFER, TYPE_BUFFER, "{5, 6}"},
    {"int to expression list", [](QEN_ScriptValue& v) { v.SetInt(5); }, TYPE_LIST, TYPE_LIST, ""},
    {"value list copied deeply", [](QEN_ScriptValue& v) {
       v.SetListValuesPointer(new QEN_ScriptList());
       PushInt(v.GetList(), 4);
     },
     TYPE_LIST_VALUES, TYPE_LIST_VALUES, "[4]"},
};

TEST_F(ScriptCopyTest, ConvertToFollowsTheTable) {
  for (const ConvertCase& c : kConvertCases) {
    SCOPED_TRACE(c.name);
    QEN_ScriptValue v;
    c.make(v);
    v.ConvertTo(c.target);
    EXPECT_EQ(v.GetType(), c.type);
    EXPECT_EQ(Text(v), c.text);
  }
}

TEST_F(ScriptCopyTest, ConvertToPointerKeepsContextAndClass) {
  QEN_ScriptContext context;
  QEN_ScriptValue v;
  v.SetPointer(nullptr, 9, QEN_String("Light"));
  v.ConvertTo(TYPE_POINTER);
  QEN_String name;
  EXPECT_EQ(v.GetPointerHandle(), 9u);
  EXPECT_EQ(Text(v.GetPointerClass(name)), "Light");
  v.SetInt(5);
  v.ConvertTo(TYPE_POINTER);
  EXPECT_EQ(v.GetPointerHandle(), 5u);
  EXPECT_EQ(Text(v.GetPointerClass(name)), "");
  EXPECT_EQ(v.GetPointerContext(), nullptr);
  v.SetPointer(&context, 0, QEN_String("Self"));
  v.ConvertTo(TYPE_POINTER);
  EXPECT_EQ(v.GetPointerContext(), &context);
}

TEST_F(ScriptCopyTest, ConvertToBufferCopiesAnEngineBufferBehindAHandle) {
  Buffer engine(3);
  std::memcpy(engine.data, "\x07\x08\x09", 3);
  QEN_ScriptValue v;
  v.SetPointer(nullptr, engine.GetHandle(), QEN_String());
  v.ConvertTo(TYPE_BUFFER);
  EXPECT_EQ(Text(v), "{7, 8, 9}");
  EXPECT_NE(v.GetBuffer(), &engine);
}

TEST_F(ScriptCopyTest, ConvertToExpressionListWrapsAndUnwraps) {
  QEN_ScriptValue v;
  v.SetInt(5);
  v.ConvertTo(TYPE_LIST);
  ASSERT_EQ(v.GetList()->GetCount(), 1u);
  EXPECT_EQ(LeafInt(v.GetList()->GetExpression(0)), 5);
  // A list of expressions stays what it is.
  QEN_ScriptExpression* item = v.GetList()->GetExpression(0);
  v.ConvertTo(TYPE_LIST);
  EXPECT_EQ(v.GetList()->GetExpression(0), item);
  // Its leaves become values; operator nodes cannot be evaluated here.
  auto* op = new QEN_ScriptExpressionOP(SCRIPT_OP_ADD);
  op->SetLeft(Leaf(1));
  op->SetRight(Leaf(2));
  v.GetList()->Push(op);
  v.ConvertTo(TYPE_LIST_VALUES);
  ASSERT_EQ(v.GetList()->GetCount(), 2u);
  EXPECT_EQ(v.GetList()->GetInt(0), 5);
  EXPECT_EQ(v.GetList()->GetType(1), TYPE_UNDEFINED);
  // And back: each item is wrapped in a leaf holding a copy.
  v.ConvertTo(TYPE_LIST);
  ASSERT_EQ(v.GetList()->GetCount(), 2u);
  EXPECT_EQ(LeafInt(v.GetList()->GetExpression(0)), 5);
}

TEST_F(ScriptCopyTest, ConversionDropsAddressRecordsAndReference) {
  QEN_ScriptObjectProperty property(QEN_String("p"));
  QEN_ScriptValue v;
  v.SetReference(SCRIPT_REF_PROPERTY, QEN_String("p"), nullptr, &property);
  v.AddAddress(new QEN_ScriptAddress());
  v.ConvertTo(TYPE_INT);
  EXPECT_EQ(v.GetRefKind(), SCRIPT_REF_NONE);
  EXPECT_EQ(v.GetAddresses().GetCount(), 0u);
  EXPECT_EQ(v.GetType(), TYPE_INT);
}

// ---- Appending and cloning ----

TEST_F(ScriptCopyTest, AppendToValueListCopiesPlainPayloads) {
  QEN_ScriptContext context;
  QEN_ScriptList list;
  QEN_ScriptValue number;
  number.SetInt(6);
  number.AppendToValueList(&context, &list);
  QEN_ScriptValue buffer;
  buffer.SetBufferSize(2);
  buffer.AppendToValueList(&context, &list);
  QEN_ScriptValue pointer;
  pointer.SetPointer(&context, 0, QEN_String("Self"));
  pointer.AppendToValueList(nullptr, &list);
  ASSERT_EQ(list.GetCount(), 3u);
  EXPECT_EQ(list.GetInt(0), 6);
  EXPECT_EQ(list.GetValue(0)->GetContext(), &context);
  EXPECT_EQ(list.GetType(1), TYPE_UNDEFINED);  // buffers are not copied this way
  EXPECT_EQ(list.GetType(2), TYPE_POINTER);
  EXPECT_EQ(list.GetPointerContext(2), nullptr);  // the class name and handle only
  QEN_String name;
  EXPECT_EQ(Text(list.GetValue(2)->GetPointerClass(name)), "Self");
  list.Items().Clear(ReleaseToGarbageCallback);
}

TEST_F(ScriptCopyTest, AppendingAListSharesItsItems) {
  QEN_ScriptValue source;
  source.SetListValuesPointer(new QEN_ScriptList(QEN_ScriptType(TYPE_FLOAT, QEN_String())));
  PushInt(source.GetList(), 1);
  QEN_ScriptList target;
  PushInt(&target, 99);
  QEN_ScriptValue* replaced = target.GetValue(0);
  source.AppendToValueList(nullptr, &target);
  ASSERT_EQ(target.GetCount(), 1u);
  EXPECT_EQ(target.GetValue(0), source.GetList()->GetValue(0));
  EXPECT_EQ(target.element_type.type_code, TYPE_FLOAT);
  target.Forget();  // the items belong to the source
  delete replaced;
}

TEST_F(ScriptCopyTest, AppendToExpressionListWrapsTheCopyInALeaf) {
  QEN_ScriptList list;
  QEN_ScriptValue text;
  text.SetString(QEN_String("leaf"));
  text.AppendToExpressionList(nullptr, &list);
  ASSERT_EQ(list.GetCount(), 1u);
  auto* leaf = dynamic_cast<QEN_ScriptExpressionNOP*>(list.GetExpression(0));
  ASSERT_NE(leaf, nullptr);
  EXPECT_TRUE(leaf->OwnsValue());
  EXPECT_EQ(Text(*leaf->Value()), "leaf");
  list.DeleteExpressions();
}

TEST_F(ScriptCopyTest, CloneExpressionCopiesTreesIntoTheValuesContext) {
  QEN_ScriptContext context;
  auto* tree = new QEN_ScriptExpressionOP(SCRIPT_OP_MUL);
  tree->SetLeft(Leaf(6));
  auto* right = new QEN_ScriptExpressionOP(SCRIPT_OP_LOGNOT);
  right->SetLeft(Leaf(0));
  tree->SetRight(right);
  QEN_ScriptValue owner;
  owner.SetContext(&context);
  QEN_ScriptExpression* clone = owner.CloneExpression(tree);
  ASSERT_NE(clone, nullptr);
  EXPECT_NE(clone, tree);
  EXPECT_EQ(clone->GetKind(), SCRIPT_OP_MUL);
  EXPECT_EQ(LeafInt(clone->Left()), 6);
  EXPECT_EQ(clone->Left()->Value()->GetContext(), &context);
  EXPECT_NE(clone->Left()->Value(), tree->Left()->Value());
  EXPECT_EQ(clone->Right()->GetKind(), SCRIPT_OP_LOGNOT);
  EXPECT_EQ(clone->Right()->Right(), nullptr);
  EXPECT_EQ(LeafInt(clone->Right()->Left()), 0);
  delete clone;
  delete tree;
  EXPECT_EQ(owner.CloneExpression(nullptr), nullptr);
}

TEST_F(ScriptCopyTest, SetListOwnsOrClonesItems) {
  QEN_ScriptList source;
  source.Push(Leaf(1));
  QEN_ScriptValue deep;
  deep.SetList(source, true);
  EXPECT_NE(deep.GetList()->GetExpression(0), source.GetExpression(0));
  QEN_ScriptValue shallow;
  shallow.SetList(source, false);  // the value now owns the source's items
  EXPECT_EQ(shallow.GetList()->GetExpression(0), source.GetExpression(0));
  source.Forget();

  QEN_ScriptList values;
  PushInt(&values, 3);
  QEN_ScriptValue list_value;
  list_value.AppendListValues(values);
  list_value.AppendListValues(values);
  EXPECT_EQ(Text(list_value), "[3, 3]");
  list_value.AppendListValues(*list_value.GetList());  // appending to itself
  EXPECT_EQ(Text(list_value), "[3, 3, 3, 3]");
  values.Items().Clear(ReleaseToGarbageCallback);
}

}  // namespace

namespace {

TEST_F(ScriptCopyTest, APointerCopiedOverAPointerTakesItsClassNameExactly) {
  QEN_ScriptContext mine, theirs;
  struct Case {
    const char* held;
    const char* incoming;
  };
  const Case cases[] = {{"Ship", "Ship"}, {"Ship", "Rock"}, {"Ship", "ship"}, {"", "Ship"}, {"Ship", ""}};
  for (const Case& c : cases) {
    QEN_ScriptValue slot, source;
    slot.SetPointer(&mine, 0, QEN_String(c.held));
    source.SetPointer(&theirs, 0, QEN_String(c.incoming));
    slot.Assign(source);
    QEN_String name;
    EXPECT_EQ(slot.GetPointerClass(name).CompareExact(QEN_String(c.incoming)), 0) << c.held << " <- " << c.incoming;
    EXPECT_EQ(slot.GetPointerContext(), &theirs);
    // The source keeps its own.
    EXPECT_EQ(source.GetPointerClass(name).CompareExact(QEN_String(c.incoming)), 0);
  }
}

TEST_F(ScriptCopyTest, PointersKeepTheClassNameAfterTheClassGoes) {
  QEN_ScriptValue kept, copied;
  {
    std::unique_ptr<QEN_ScriptObject> probe(new QEN_ScriptObject(&script_));
    probe->SetName(QEN_String("Probe"));
    QEN_ScriptContext instance;
    ASSERT_TRUE(instance.Init(probe.get(), nullptr, nullptr));
    QEN_ScriptObjectProperty* self = instance.FindProperty(QEN_String("this"));
    ASSERT_NE(self, nullptr);
    kept.SetPointer(nullptr, 5, probe->GetSharedName());
    copied.SetPointer(nullptr, 6, QEN_String("Other"));
    copied.Assign(*self);
    probe->SetName(QEN_String("Renamed"));  // the pointers named the class as it was
  }
  QEN_String name;
  EXPECT_STREQ(kept.GetPointerClass(name).CStr(), "Probe");
  EXPECT_STREQ(copied.GetPointerClass(name).CStr(), "Probe");
}

}  // namespace
