// The value record of compiled class files, written to real files and read
// back; damaged and truncated records are refused without leaks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/containers/buffer.h"
#include "foundation/files/file.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script_address.h"
#include "script/runtime/qen_script_expression.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_sentence.h"
#include "script/runtime/script_record_io.h"
#include "tests/script/runtime/script_runtime_test_support.h"
#include "tests/support/test_support.h"

namespace {

using st::Text;

QEN_ScriptValue* Dummy(QEN_Array*, QEN_ScriptContext*) { return nullptr; }

class ScriptRecordTest : public st::ScriptTest {
 protected:
  // Saves the value into a file and returns the file's bytes.
  std::string SaveToFile(const QEN_ScriptValue& value) {
    File out;
    EXPECT_EQ(out.Open(path_.c_str(), "wb"), -1);
    value.Save(out, &scope_);
    out.Close();
    return kt::ReadFileText(path_);
  }

  bool LoadBytes(const std::string& bytes, QEN_ScriptValue& into) {
    kt::WriteFileText(path_, bytes);
    File in;
    EXPECT_EQ(in.Open(path_.c_str(), "rb"), -1);
    bool ok = into.Load(in, &scope_);
    in.Close();
    return ok;
  }

  kt::TempDir dir_;
  std::string path_ = dir_.File("value.rec");
  st::TestScope scope_{&script_};
};

QEN_ScriptExpressionNOP* Leaf(int n) {
  auto* leaf = new QEN_ScriptExpressionNOP();
  auto* value = new QEN_ScriptValue();
  value->SetInt(n);
  leaf->SetValue(value);
  return leaf;
}

void PushItem(QEN_ScriptValue& list_value, void (*fill)(QEN_ScriptValue&)) {
  auto* item = new QEN_ScriptValue();
  fill(*item);
  list_value.GetList()->Push(item);
}

// A value list holding one item of every kind the record carries.
void MakeMixedList(QEN_ScriptValue& v) {
  v.SetListValuesPointer(new QEN_ScriptList());
  PushItem(v, [](QEN_ScriptValue& i) { i.SetBool(2); });
  PushItem(v, [](QEN_ScriptValue& i) { i.SetUByte(200); });
  PushItem(v, [](QEN_ScriptValue& i) { i.SetByte(-3); });
  PushItem(v, [](QEN_ScriptValue& i) { i.SetUShort(40000); });
  PushItem(v, [](QEN_ScriptValue& i) { i.SetShort(-2000); });
  PushItem(v, [](QEN_ScriptValue& i) { i.SetUInt(3000000000u); });
  PushItem(v, [](QEN_ScriptValue& i) { i.SetInt(-123456); });
  PushItem(v, [](QEN_ScriptValue& i) { i.SetULong(1, 2); });
  PushItem(v, [](QEN_ScriptValue& i) { i.SetLong(0xFFFFFFFEu, 0xFFFFFFFFu); });
  PushItem(v, [](QEN_ScriptValue& i) { i.SetFloat(0.75f); });
  PushItem(v, [](QEN_ScriptValue& i) { i.SetDouble(6.5e100); });
  PushItem(v, [](QEN_ScriptValue& i) { i.SetPointer(nullptr, 55, QEN_String("Sprite")); });
  PushItem(v, [](QEN_ScriptValue& i) { i.SetObject(QEN_String("Enemy"), 9); });
  PushItem(v, [](QEN_ScriptValue& i) { i.SetString(QEN_String("text")); });
  PushItem(v, [](QEN_ScriptValue& i) { i.SetString(QEN_String("")); });
  PushItem(v, [](QEN_ScriptValue& i) {
    auto* list = new QEN_ScriptList();
    auto* op = new QEN_ScriptExpressionOP(SCRIPT_OP_ADD);
    op->SetLeft(Leaf(1));
    op->SetRight(Leaf(2));
    list->Push(op);
    i.SetListPointer(list);
  });
  PushItem(v, [](QEN_ScriptValue& i) {
    i.SetBufferSize(3);
    std::memcpy(i.GetBuffer()->data, "\x00\xFF\x10", 3);
  });
  PushItem(v, [](QEN_ScriptValue& i) {
    i.SetListValuesPointer(new QEN_ScriptList());
    auto* inner = new QEN_ScriptValue();
    inner->SetInt(2);
    i.GetList()->Push(inner);
  });
  PushItem(v, [](QEN_ScriptValue& i) {
    i.SetType(TYPE_VALUE);
    i.SetWord(0x01020304);
  });
  PushItem(v, [](QEN_ScriptValue& i) { i.SetVoid(); });
}

TEST_F(ScriptRecordTest, MixedValueListRoundTrips) {
  QEN_ScriptValue source;
  MakeMixedList(source);
  source.SetFlags2(SCRIPT_FLAG2_CONSTANT);
  std::string bytes = SaveToFile(source);
  QEN_ScriptValue loaded;
  ASSERT_TRUE(LoadBytes(bytes, loaded));
  ASSERT_EQ(loaded.GetType(), TYPE_LIST_VALUES);
  EXPECT_EQ(loaded.GetFlags2(), SCRIPT_FLAG2_CONSTANT);
  QEN_ScriptList* a = source.GetList();
  QEN_ScriptList* b = loaded.GetList();
  ASSERT_EQ(b->GetCount(), a->GetCount());
  for (uint32_t i = 0; i < a->GetCount(); ++i) {
    SCOPED_TRACE(i);
    const QEN_ScriptValue* from = a->GetValue(i);
    const QEN_ScriptValue* to = b->GetValue(i);
    EXPECT_EQ(to->GetType(), from->GetType());
    if (from->GetType() == TYPE_BOOL) {
      EXPECT_EQ(to->GetWord(), 1u);  // a saved byte of 2 loads as 1
    } else if (from->GetType() == TYPE_POINTER) {
      QEN_String name;
      EXPECT_EQ(Text(to->GetPointerClass(name)), "Sprite");
      EXPECT_EQ(to->GetPointerHandle(), 0u);  // handles are not saved
      EXPECT_EQ(to->GetPointerContext(), nullptr);
    } else if (from->GetType() == TYPE_OBJECT) {
      EXPECT_EQ(Text(*to), "@Enemy");
      EXPECT_EQ(to->GetUInt(), 0u);
    } else if (from->GetType() == TYPE_LIST) {
      const QEN_ScriptExpression* node = to->GetList()->GetExpression(0);
      ASSERT_NE(node, nullptr);
      EXPECT_EQ(node->GetKind(), SCRIPT_OP_ADD);
      EXPECT_EQ(node->Left()->Value()->GetInt(), 1);
      EXPECT_EQ(node->Right()->Value()->GetInt(), 2);
    } else if (from->GetType() == TYPE_BUFFER) {
      EXPECT_EQ(Text(*to), "{0, 255, 16}");
    } else {
      EXPECT_EQ(to->GetWord(), from->GetWord());
      EXPECT_EQ(to->GetULong(), from->GetULong());
      EXPECT_EQ(Text(*to), Text(*from));
    }
  }
  // Saving what was loaded writes the same bytes, apart from the bool's byte.
  std::string again = SaveToFile(loaded);
  EXPECT_EQ(again.size(), bytes.size());
}

TEST_F(ScriptRecordTest, LayoutOfSimpleRecordsIsLittleEndian) {
  QEN_ScriptValue v;
  v.SetInt(0x11223344);
  v.SetFlags(SCRIPT_FLAG_GLOBAL);
  EXPECT_EQ(SaveToFile(v), std::string("\x04\x07\x00\x00\x00\x00\x00\x44\x33\x22\x11", 11));
  v.SetString(QEN_String("ab"));
  EXPECT_EQ(SaveToFile(v), std::string("\x04\x0D\x00\x00\x00\x00\x00\x02\x00\x00\x00" "ab\x00", 14));
  v.SetString(QEN_String(""));
  EXPECT_EQ(SaveToFile(v), std::string("\x04\x0D\x00\x00\x00\x00\x00\x00\x00\x00\x00", 11));
}

TEST_F(ScriptRecordTest, ReferencesResolveInTheScopeOrder) {
  QEN_ScriptObjectProperty* own = scope_.Add(ScriptClassScope::kProperties, "speed");
  QEN_ScriptObjectProperty* local = scope_.Add(ScriptClassScope::kBodyLocals, "i");
  QEN_ScriptObjectProperty* class_global = scope_.Add(ScriptClassScope::kGlobals, "count");
  QEN_ScriptObjectProperty* constant = scope_.Add(ScriptClassScope::kConstants, "MAX");
  scope_.Add(ScriptClassScope::kConstants, "speed");  // shadowed by the property
  QEN_ScriptObjectProperty* engine_global = script_.NewScriptGlobal(QEN_String("world"), nullptr);

  struct Case {
    uint8_t kind;
    const char* name;
    QEN_ScriptObjectProperty* expected;
  } cases[] = {
      {SCRIPT_REF_PROPERTY, "SPEED", own}, {SCRIPT_REF_PROPERTY, "i", local},
      {SCRIPT_REF_GLOBAL, "count", class_global}, {SCRIPT_REF_GLOBAL, "world", engine_global},
      {SCRIPT_REF_PROPERTY, "max", constant}, {SCRIPT_REF_PROPERTY, "nothing", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QEN_ScriptObjectProperty saved_target(QEN_String(c.name));
    QEN_ScriptValue v;
    v.SetReference(c.kind, QEN_String(c.name), nullptr, &saved_target);
    QEN_ScriptValue loaded;
    ASSERT_TRUE(LoadBytes(SaveToFile(v), loaded));
    EXPECT_EQ(loaded.GetRefKind(), c.kind);
    EXPECT_EQ(loaded.GetType(), TYPE_POINTER);
    EXPECT_EQ(loaded.GetReferencedProperty(), c.expected);
    QEN_String name;
    EXPECT_EQ(Text(loaded.GetPointerClass(name)), c.name);
  }

  QEN_ScriptValue this_ref;
  this_ref.SetReference(SCRIPT_REF_THIS, QEN_String(), nullptr, nullptr);
  QEN_ScriptValue loaded;
  std::string bytes = SaveToFile(this_ref);
  EXPECT_EQ(bytes.size(), 7u);  // nothing after the header
  ASSERT_TRUE(LoadBytes(bytes, loaded));
  EXPECT_EQ(loaded.GetReferenceTarget(), static_cast<void*>(&scope_));
}

TEST_F(ScriptRecordTest, AddressRecordsAndSentenceReferencesRoundTrip) {
  NativeLibrary* builtin = script_.GetLibrary(0);
  builtin->RegisterFunction(QEN_String("Foo"), Dummy, 0, -1, QEN_ScriptType(), 0);

  auto* call = new QEN_ScriptSentenceCall();
  call->name = "Foo";
  call->call_mode = 3;
  call->declared_type = QEN_ScriptType(TYPE_LIST_VALUES, TYPE_FLOAT, QEN_String("Vec"));
  call->arguments = new QEN_ScriptList();
  call->arguments->Push(Leaf(7));
  call->result = new QEN_ScriptValue();
  call->result->SetString(QEN_String("cached"));
  call->debug_info = new ScriptDebugInfo{QEN_String("games/"), QEN_String("a.pi"), QEN_String("Go"), 3, 14};
  QEN_ScriptValue v;
  v.SetSentenceReference(SCRIPT_REF_FUNCTION, call);
  auto* address = new QEN_ScriptAddress();
  address->name = "member";
  address->indexes.Push(Leaf(2));
  address->call = new QEN_ScriptSentenceCall();
  address->call->name = "Foo";
  v.AddAddress(address);

  QEN_ScriptValue loaded;
  ASSERT_TRUE(LoadBytes(SaveToFile(v), loaded));
  auto* back = dynamic_cast<QEN_ScriptSentenceCall*>(loaded.GetReferencedSentence());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(Text(back->name), "Foo");
  EXPECT_EQ(back->call_mode, 3);
  EXPECT_EQ(back->target, reinterpret_cast<void*>(Dummy));  // bound to the native by name
  EXPECT_EQ(back->declared_type.type_code, TYPE_LIST_VALUES);
  EXPECT_EQ(back->declared_type.element_type_code, TYPE_FLOAT);
  EXPECT_EQ(Text(back->declared_type.class_name), "Vec");
  ASSERT_EQ(back->GetArgumentCount(), 1u);
  EXPECT_EQ(back->arguments->GetExpression(0)->Value()->GetInt(), 7);
  EXPECT_EQ(back->argument_values.GetCount(), 1u);
  ASSERT_NE(back->result, nullptr);
  EXPECT_EQ(Text(*back->result), "cached");
  ASSERT_NE(back->debug_info, nullptr);
  EXPECT_EQ(Text(back->debug_info->PathName()), "games/");
  EXPECT_EQ(back->debug_info->column, 14);
  ASSERT_EQ(loaded.GetAddresses().GetCount(), 1u);
  QEN_ScriptAddress* loaded_address = loaded.GetLastAddress();
  EXPECT_EQ(Text(loaded_address->name), "member");
  ASSERT_EQ(loaded_address->indexes.GetCount(), 1u);
  ASSERT_NE(loaded_address->call, nullptr);
  EXPECT_EQ(Text(loaded_address->call->name), "Foo");
}

TEST_F(ScriptRecordTest, ScriptFunctionCallsAreLeftToTheClassLoader) {
  int function = 0;
  auto* call = new QEN_ScriptSentenceCall();
  call->name = "Update";
  call->flags = SCRIPT_CALL_SCRIPT_FUNCTION;
  call->target = &function;
  QEN_ScriptValue v;
  v.SetSentenceReference(SCRIPT_REF_FUNCTION, call);
  QEN_ScriptValue loaded;
  ASSERT_TRUE(LoadBytes(SaveToFile(v), loaded));
  auto* back = dynamic_cast<QEN_ScriptSentenceCall*>(loaded.GetReferencedSentence());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->target, nullptr);
  ASSERT_EQ(scope_.fixups.size(), 1u);
  EXPECT_EQ(scope_.fixups[0].first, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&function)));
  EXPECT_EQ(scope_.fixups[0].second, back);

  // A call with no target saves id 0 and needs no fixup.
  call->target = nullptr;
  scope_.fixups.clear();
  ASSERT_TRUE(LoadBytes(SaveToFile(v), loaded));
  EXPECT_TRUE(scope_.fixups.empty());
}

TEST_F(ScriptRecordTest, CallToAnUnknownNativeIsRefused) {
  kt::LogCapture log;
  auto* call = new QEN_ScriptSentenceCall();
  call->name = "Missing";
  QEN_ScriptValue v;
  v.SetSentenceReference(SCRIPT_REF_FUNCTION, call);
  QEN_ScriptValue loaded;
  EXPECT_FALSE(LoadBytes(SaveToFile(v), loaded));
  EXPECT_TRUE(log.Contains("Compiled class -> native function <Missing> is not registered!"));
}

TEST_F(ScriptRecordTest, TernaryCastAndAssignmentRecordsRoundTrip) {
  auto* ternary = new QEN_ScriptSentenceValueIfElse();
  ternary->condition = Leaf(1);
  ternary->if_true = Leaf(2);
  ternary->if_false = Leaf(3);
  QEN_ScriptValue v;
  v.SetSentenceReference(SCRIPT_REF_SENTENCE, ternary);
  QEN_ScriptValue loaded;
  ASSERT_TRUE(LoadBytes(SaveToFile(v), loaded));
  auto* t = dynamic_cast<QEN_ScriptSentenceValueIfElse*>(loaded.GetReferencedSentence());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->if_false->Value()->GetInt(), 3);

  auto* cast = new QEN_ScriptSentenceCast();
  cast->target_type = QEN_ScriptType(TYPE_BYTE, QEN_String());
  v.SetSentenceReference(SCRIPT_REF_SENTENCE, cast);
  ASSERT_TRUE(LoadBytes(SaveToFile(v), loaded));
  auto* c = dynamic_cast<QEN_ScriptSentenceCast*>(loaded.GetReferencedSentence());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->target_type.type_code, TYPE_BYTE);
  EXPECT_EQ(c->expression, nullptr);

  auto* assignment = new QEN_ScriptSentenceAssignation(SCRIPT_SENTENCE_ASSIGNATION_PLUSPLUS);
  assignment->target = new QEN_ScriptValue();
  assignment->target->SetFloat(1.5f);
  v.SetSentenceReference(SCRIPT_REF_SENTENCE, assignment);
  ASSERT_TRUE(LoadBytes(SaveToFile(v), loaded));
  auto* a = dynamic_cast<QEN_ScriptSentenceAssignation*>(loaded.GetReferencedSentence());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->kind, SCRIPT_SENTENCE_ASSIGNATION_PLUSPLUS);
  EXPECT_EQ(a->target->GetFloat(), 1.5f);
  EXPECT_EQ(a->expression, nullptr);
}

TEST_F(ScriptRecordTest, EveryTruncationIsRefused) {
  QEN_ScriptValue source;
  MakeMixedList(source);
  auto* address = new QEN_ScriptAddress();
  address->name = "field";
  address->indexes.Push(Leaf(1));
  source.AddAddress(address);
  std::string bytes = SaveToFile(source);
  for (size_t n = 0; n < bytes.size(); ++n) {
    SCOPED_TRACE(n);
    QEN_ScriptValue loaded;
    EXPECT_FALSE(LoadBytes(bytes.substr(0, n), loaded));
  }
  script_.FlushGarbage();
}

TEST_F(ScriptRecordTest, DamagedCountsAndKindsAreRefused) {
  const std::string cases[] = {
      // A text claiming two gigabytes.
      std::string("\x00\x0D\x00\x00\x00\x00\x00\xFF\xFF\xFF\x7F" "ab", 13),
      // A value list claiming a million items.
      std::string("\x00\x10\x00\x00\x00\x00\x00\x40\x42\x0F\x00", 11),
      // A negative address count.
      std::string("\x00\x07\x00\xFF\xFF\xFF\xFF", 7),
      // A buffer larger than the file.
      std::string("\x00\x0F\x00\x00\x00\x00\x00\x10\x00\x00\x00\x01\x02", 13),
      // An expression kind past the last operator.
      std::string("\x00\x0E\x00\x00\x00\x00\x00\x01\x00\x00\x00\x63\x00\x00", 14),
      // A function reference to a sentence kind without a class.
      std::string("\x20\x0C\x00\x00\x00\x00\x00\x00\x00", 9),
      // A string text without its terminator.
      std::string("\x00\x0D\x00\x00\x00\x00\x00\x02\x00\x00\x00" "ab", 13),
  };
  for (const std::string& bytes : cases) {
    QEN_ScriptValue loaded;
    EXPECT_FALSE(LoadBytes(bytes, loaded));
  }
}

TEST_F(ScriptRecordTest, DeepNestingIsCappedInsteadOfExhaustingTheStack) {
  // 100000 nested single-item value lists.
  std::string bytes;
  const std::string header("\x00\x10\x00\x00\x00\x00\x00\x01\x00\x00\x00", 11);
  for (int i = 0; i < 100000; ++i) bytes += header;
  QEN_ScriptValue loaded;
  EXPECT_FALSE(LoadBytes(bytes, loaded));
  loaded.Clear();
  script_.FlushGarbage();
}

TEST_F(ScriptRecordTest, LongOperatorChainsStillLoad) {
  // a + b + c + ... with 600 terms: a left-deep tree, as the compiler builds it.
  QEN_ScriptExpression* tree = Leaf(0);
  for (int i = 1; i < 600; ++i) {
    auto* op = new QEN_ScriptExpressionOP(SCRIPT_OP_ADD);
    op->SetLeft(tree);
    op->SetRight(Leaf(i));
    tree = op;
  }
  auto* list = new QEN_ScriptList();
  list->Push(tree);
  QEN_ScriptValue v;
  v.SetListPointer(list);
  QEN_ScriptValue loaded;
  ASSERT_TRUE(LoadBytes(SaveToFile(v), loaded));
  const QEN_ScriptExpression* node = loaded.GetList()->GetExpression(0);
  int depth = 0;
  while (!node->IsLeaf()) {
    EXPECT_EQ(node->Right()->Value()->GetInt(), 599 - depth);
    node = node->Left();
    ++depth;
  }
  EXPECT_EQ(depth, 599);
}

TEST_F(ScriptRecordTest, QueuedBitAndRuntimeReferencesAreNotRestored) {
  Buffer buffer(2);
  QEN_ScriptValue element;
  element.SetElementReference(new ScriptElementRef{ScriptElementRef::kBuffer, &buffer, 1});
  element.SetFlags(element.GetFlags() | SCRIPT_FLAG_QUEUED);
  QEN_ScriptValue loaded;
  ASSERT_TRUE(LoadBytes(SaveToFile(element), loaded));
  EXPECT_FALSE(loaded.IsQueued());
  EXPECT_EQ(loaded.GetRefKind(), SCRIPT_REF_NONE);
  EXPECT_EQ(loaded.GetElementReference(), nullptr);
  EXPECT_EQ(loaded.GetType(), TYPE_POINTER);
}

// ---- Expression nodes ----

TEST_F(ScriptRecordTest, OperatorTypeIsTheLargerChildTypeWithTiesToTheRight) {
  auto make = [](uint8_t type) {
    auto* leaf = new QEN_ScriptExpressionNOP();
    auto* value = new QEN_ScriptValue();
    value->SetType(type);
    leaf->SetValue(value);
    return leaf;
  };
  QEN_ScriptType out;
  QEN_ScriptExpressionOP only_left(SCRIPT_OP_LOGNOT);
  only_left.SetLeft(make(TYPE_SHORT));
  only_left.GetType(out);
  EXPECT_EQ(out.type_code, TYPE_SHORT);

  QEN_ScriptExpressionOP mixed(SCRIPT_OP_ADD);
  mixed.SetLeft(make(TYPE_DOUBLE));
  mixed.SetRight(make(TYPE_INT));
  mixed.GetType(out);
  EXPECT_EQ(out.type_code, TYPE_DOUBLE);

  auto* pointer = new QEN_ScriptExpressionNOP();
  auto* value = new QEN_ScriptValue();
  value->SetPointer(nullptr, 0, QEN_String("Right"));
  pointer->SetValue(value);
  QEN_ScriptExpressionOP tie(SCRIPT_OP_EQUAL);
  tie.SetLeft(make(TYPE_POINTER));
  tie.SetRight(pointer);
  tie.GetType(out);
  EXPECT_EQ(Text(out.class_name), "Right");
}

TEST_F(ScriptRecordTest, LeafOwnsOnlyValuesThatWereNotQueued) {
  QEN_ScriptValue* queued = script_.NewValue();
  script_.AddGarbage(queued);
  QEN_ScriptExpressionNOP* child = Leaf(1);
  {
    QEN_ScriptExpressionNOP leaf;
    leaf.SetValue(queued);
    EXPECT_FALSE(leaf.OwnsValue());
    leaf.SetLeft(child);  // a leaf has no children
    EXPECT_EQ(leaf.Left(), nullptr);
  }
  EXPECT_EQ(script_.GetGarbageCount(), 1);  // the leaf left the value alone
  delete child;
  script_.FlushGarbage();
  QEN_ScriptValue plain;
  QEN_ScriptExpressionOP op(SCRIPT_OP_ADD);
  op.SetValue(&plain);  // an operator node holds no value
  EXPECT_EQ(op.Value(), nullptr);
  EXPECT_FALSE(op.IsConstant());  // missing children are neither constant nor variable
  EXPECT_FALSE(op.IsVariable());
}

// Numbers in records are little-endian whatever the byte values; a record
// cut short is refused and leaves the stream where it was.
TEST(ScriptRecordNumbers, ReadLittleEndianAndRefuseShortRecords) {
  struct Case {
    std::string bytes;
    uint16_t as_short;
    int32_t as_int;
    int64_t as_long;
  } cases[] = {
      {std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8), 0x0201, 0x04030201, 0x0807060504030201},
      {std::string("\xff\xff\xff\xff\xff\xff\xff\xff", 8), 0xffff, -1, -1},
      {std::string("\x00\x00\x00\x80\x00\x00\x00\x80", 8), 0, INT32_MIN, static_cast<int64_t>(0x8000000080000000ull)},
      {std::string("\xfe\x7f\x80\x7f\x11\x22\x33\xc4", 8), 0x7ffe, 0x7f807ffe,
       static_cast<int64_t>(0xc43322117f807ffeull)},
  };
  for (const Case& c : cases) {
    std::string data = c.bytes;
    File file;
    ASSERT_TRUE(file.OpenMemory(data.data(), static_cast<uint32_t>(data.size()), 0, false));
    uint16_t s = 0;
    int32_t i = 0;
    int64_t l = 0;
    EXPECT_TRUE(ScriptReadShort(file, s));
    EXPECT_EQ(s, c.as_short);
    file.SeekTo(0);
    EXPECT_TRUE(ScriptReadInt(file, i));
    EXPECT_EQ(i, c.as_int);
    file.SeekTo(0);
    EXPECT_TRUE(ScriptReadLong(file, l));
    EXPECT_EQ(l, c.as_long);
    // Cut one byte short of each width: refused, nothing consumed.
    for (uint32_t width : {2u, 4u, 8u}) {
      std::string cut = c.bytes.substr(0, width - 1);
      File shortened;
      ASSERT_TRUE(shortened.OpenMemory(cut.data(), static_cast<uint32_t>(cut.size()), 0, false));
      bool read = width == 2   ? ScriptReadShort(shortened, s)
                  : width == 4 ? ScriptReadInt(shortened, i)
                               : ScriptReadLong(shortened, l);
      EXPECT_FALSE(read) << width;
      EXPECT_EQ(shortened.Tell(), 0) << width;
    }
  }
  // Floating numbers are the same bits.
  std::string bits(12, '\0');
  const float f = -1.5f;
  const double d = 6.25e-3;
  std::memcpy(bits.data(), &f, 4);
  std::memcpy(bits.data() + 4, &d, 8);
  File file;
  ASSERT_TRUE(file.OpenMemory(bits.data(), static_cast<uint32_t>(bits.size()), 0, false));
  float got_f = 0;
  double got_d = 0;
  EXPECT_TRUE(ScriptReadFloat(file, got_f));
  EXPECT_TRUE(ScriptReadDouble(file, got_d));
  EXPECT_EQ(got_f, f);
  EXPECT_EQ(got_d, d);
}

}  // namespace
