// The value type: setters, the converting getters of every type code, texts,
// sizes, clearing and the direct accessors.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

#include "foundation/containers/buffer.h"
#include "foundation/files/file.h"
#include "script/runtime/qen_script_address.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_sentence.h"
#include "script/runtime/script_settings.h"
#include "tests/script/runtime/script_runtime_test_support.h"

namespace {

using st::Text;

class ScriptValueTest : public st::ScriptTest {};

void AddValueItem(QEN_ScriptValue& list_value, void (*fill)(QEN_ScriptValue&)) {
  auto* item = new QEN_ScriptValue();
  fill(*item);
  list_value.GetList()->Push(item);
}

struct GetterCase {
  const char* name;
  void (*make)(QEN_ScriptValue&);
  bool b;
  int32_t i;
  uint32_t u;
  int8_t i8;
  uint8_t u8;
  int16_t i16;
  uint16_t u16;
  int64_t i64;
  uint64_t u64;
  double d;
  const char* text;
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

const GetterCase kGetterCases[] = {
    {"bool true", [](QEN_ScriptValue& v) { v.SetBool(1); }, true, 1, 1, 1, 1, 1, 1, 1, 1, 1.0, "true"},
    {"bool false", [](QEN_ScriptValue& v) { v.SetBool(0); }, false, 0, 0, 0, 0, 0, 0, 0, 0, 0.0, "false"},
    {"bool stored 2", [](QEN_ScriptValue& v) { v.SetBool(2); }, true, 1, 1, 1, 1, 1, 1, 1, 1, 1.0, "true"},
    {"ubyte 200", [](QEN_ScriptValue& v) { v.SetUByte(200); }, true, 200, 200, -56, 200, 200, 200, 200, 200,
     200.0, "200"},
    {"byte -2", [](QEN_ScriptValue& v) { v.SetByte(-2); }, true, -2, 0xFFFFFFFEu, -2, 254, -2, 65534, -2,
     0xFFFFFFFFFFFFFFFEull, -2.0, "-2"},
    {"ushort 65535", [](QEN_ScriptValue& v) { v.SetUShort(65535); }, true, 65535, 65535, -1, 255, -1, 65535,
     65535, 65535, 65535.0, "65535"},
    {"short -300", [](QEN_ScriptValue& v) { v.SetShort(-300); }, true, -300, 0xFFFFFED4u, -44, 212, -300, 65236,
     -300, 0xFFFFFFFFFFFFFED4ull, -300.0, "-300"},
    {"uint max", [](QEN_ScriptValue& v) { v.SetUInt(0xFFFFFFFFu); }, true, -1, 0xFFFFFFFFu, -1, 255, -1, 65535,
     4294967295LL, 4294967295ull, 4294967295.0, "4294967295"},
    {"int 300", [](QEN_ScriptValue& v) { v.SetInt(300); }, true, 300, 300, 44, 44, 300, 300, 300, 300, 300.0,
     "300"},
    {"int -1", [](QEN_ScriptValue& v) { v.SetInt(-1); }, true, -1, 0xFFFFFFFFu, -1, 255, -1, 65535, -1,
     0xFFFFFFFFFFFFFFFFull, -1.0, "-1"},
    {"long 2^32", [](QEN_ScriptValue& v) { v.SetLong(0, 1); }, true, 0, 0, 0, 0, 0, 0, 4294967296LL,
     4294967296ull, 4294967296.0, "4294967296"},
    {"long -5", [](QEN_ScriptValue& v) { v.SetLong(0xFFFFFFFBu, 0xFFFFFFFFu); }, true, -5, 0xFFFFFFFBu, -5, 251,
     -5, 65531, -5, 0xFFFFFFFFFFFFFFFBull, -5.0, "-5"},
    {"ulong max", [](QEN_ScriptValue& v) { v.SetULong(0xFFFFFFFFu, 0xFFFFFFFFu); }, true, -1, 0xFFFFFFFFu, -1,
     255, -1, 65535, -1, 0xFFFFFFFFFFFFFFFFull, 18446744073709551615.0, "18446744073709551615"},
    {"float 3.9", [](QEN_ScriptValue& v) { v.SetFloat(3.9f); }, true, 3, 3, 3, 3, 3, 3, 3, 3,
     static_cast<double>(3.9f), "3.900000"},
    {"float -3.9", [](QEN_ScriptValue& v) { v.SetFloat(-3.9f); }, true, -3, 0, -3, 253, -3, 65533, -3, 0,
     static_cast<double>(-3.9f), "-3.900000"},
    {"float 3e10", [](QEN_ScriptValue& v) { v.SetFloat(3e10f); }, true, INT32_MIN, UINT32_MAX, 0, 0, 0, 0,
     30000001024LL, 30000001024ull, 30000001024.0, "30000001024.000000"},
    {"float NaN", [](QEN_ScriptValue& v) { v.SetFloat(std::numeric_limits<float>::quiet_NaN()); }, true,
     INT32_MIN, 0, 0, 0, 0, 0, 0, 0, kNaN, "nan"},
    {"float +inf", [](QEN_ScriptValue& v) { v.SetFloat(kInf); }, true, INT32_MIN, UINT32_MAX, 0, 0, 0, 0,
     INT64_MAX, UINT64_MAX, HUGE_VAL, "inf"},
    {"float -inf", [](QEN_ScriptValue& v) { v.SetFloat(-kInf); }, true, INT32_MIN, 0, 0, 0, 0, 0, INT64_MIN, 0,
     -HUGE_VAL, "-inf"},
    {"double 1.5", [](QEN_ScriptValue& v) { v.SetDouble(1.5); }, true, 1, 1, 1, 1, 1, 1, 1, 1, 1.5, "1.500000"},
    {"double -1e300", [](QEN_ScriptValue& v) { v.SetDouble(-1e300); }, true, INT32_MIN, 0, 0, 0, 0, 0,
     INT64_MIN, 0, -1e300, nullptr},
    {"double 0", [](QEN_ScriptValue& v) { v.SetDouble(0.0); }, false, 0, 0, 0, 0, 0, 0, 0, 0, 0.0,
     "0.000000"},
    {"pointer bit 31", [](QEN_ScriptValue& v) { v.SetPointer(nullptr, 0x80000001u, QEN_String("Sprite")); },
     true, -2147483647, 0x80000001u, 1, 1, 1, 1, -2147483647LL, 0xFFFFFFFF80000001ull, 2147483649.0,
     "2147483649"},
    {"text 12.9", [](QEN_ScriptValue& v) { v.SetString(QEN_String("12.9")); }, true, 12, 12, 12, 12, 12, 12, 12,
     12, 12.9, "12.9"},
    {"text -5", [](QEN_ScriptValue& v) { v.SetString(QEN_String("-5")); }, true, -5, 0xFFFFFFFBu, -5, 251, -5,
     65531, -5, 0xFFFFFFFFFFFFFFFBull, -5.0, "-5"},
    {"text abc", [](QEN_ScriptValue& v) { v.SetString(QEN_String("abc")); }, false, 0, 0, 0, 0, 0, 0, 0, 0, 0.0,
     "abc"},
    {"empty text", [](QEN_ScriptValue& v) { v.SetString(QEN_String("")); }, false, 0, 0, 0, 0, 0, 0, 0, 0, 0.0,
     ""},
    {"text TRUE", [](QEN_ScriptValue& v) { v.SetString(QEN_String("TRUE")); }, true, 0, 0, 0, 0, 0, 0, 0, 0, 0.0,
     "TRUE"},
    {"text false", [](QEN_ScriptValue& v) { v.SetString(QEN_String("false")); }, false, 0, 0, 0, 0, 0, 0, 0, 0,
     0.0, "false"},
    {"text 2", [](QEN_ScriptValue& v) { v.SetString(QEN_String("2")); }, true, 2, 2, 2, 2, 2, 2, 2, 2, 2.0, "2"},
    {"text 0", [](QEN_ScriptValue& v) { v.SetString(QEN_String("0")); }, false, 0, 0, 0, 0, 0, 0, 0, 0, 0.0,
     "0"},
    {"expression list", [](QEN_ScriptValue& v) { v.SetListPointer(new QEN_ScriptList()); }, false, 0, 0, 0, 0,
     0, 0, 0, 0, 0.0, ""},
    {"value list", [](QEN_ScriptValue& v) {
       v.SetListValuesPointer(new QEN_ScriptList());
       AddValueItem(v, [](QEN_ScriptValue& item) { item.SetInt(1); });
     },
     false, 0, 0, 0, 0, 0, 0, 0, 0, 0.0, "[1]"},
    {"object", [](QEN_ScriptValue& v) { v.SetObject(QEN_String("Foo"), 7); }, true, 7, 7, 7, 7, 7, 7, 7, 7, 7.0,
     "@Foo"},
    {"undefined", [](QEN_ScriptValue&) {}, false, 0, 0, 0, 0, 0, 0, 0, 0, 0.0, ""},
    {"void", [](QEN_ScriptValue& v) { v.SetVoid(); }, false, 0, 0, 0, 0, 0, 0, 0, 0, 0.0, ""},
    {"value word", [](QEN_ScriptValue& v) {
       v.SetType(TYPE_VALUE);
       v.SetWord(5);
     },
     false, 0, 0, 0, 0, 0, 0, 0, 0, 0.0, ""},
    {"code 20", [](QEN_ScriptValue& v) {
       v.SetType(20);
       v.SetWord(5);
     },
     false, 0, 0, 0, 0, 0, 0, 0, 0, 0.0, ""},
};

TEST_F(ScriptValueTest, ConvertingGettersFollowTheTable) {
  for (const GetterCase& c : kGetterCases) {
    SCOPED_TRACE(c.name);
    QEN_ScriptValue v;
    c.make(v);
    EXPECT_EQ(v.GetBool(), c.b);
    EXPECT_EQ(v.GetInt(), c.i);
    EXPECT_EQ(v.GetUInt(), c.u);
    EXPECT_EQ(v.GetHandle(), c.u);
    EXPECT_EQ(v.GetByte(), c.i8);
    EXPECT_EQ(v.GetUByte(), c.u8);
    EXPECT_EQ(v.GetShort(), c.i16);
    EXPECT_EQ(v.GetUShort(), c.u16);
    EXPECT_EQ(v.GetLong(), c.i64);
    EXPECT_EQ(v.GetULong(), c.u64);
    if (std::isnan(c.d)) {
      EXPECT_TRUE(std::isnan(v.GetDouble()));
    } else {
      EXPECT_EQ(v.GetDouble(), c.d);
    }
    if (c.text) {
      EXPECT_EQ(Text(v), c.text);
    }
  }
}

TEST_F(ScriptValueTest, FloatGetterRoundsDoublesAndLongs) {
  QEN_ScriptValue v;
  v.SetDouble(1e300);
  EXPECT_EQ(v.GetFloat(), kInf);
  v.SetDouble(-1e300);
  EXPECT_EQ(v.GetFloat(), -kInf);
  // Past the largest float by less than half a unit still rounds to it.
  v.SetDouble(static_cast<double>(FLT_MAX) * (1.0 + 1e-9));
  EXPECT_EQ(v.GetFloat(), FLT_MAX);
  v.SetDouble(0.1);
  EXPECT_EQ(v.GetFloat(), 0.1f);
  v.SetULong(0xFFFFFFFFu, 0xFFFFFFFFu);
  EXPECT_EQ(v.GetFloat(), 18446744073709551615.0f);
  v.SetLong(0, 0x80000000u);
  EXPECT_EQ(v.GetFloat(), -9223372036854775808.0f);
  v.SetString(QEN_String("2.25"));
  EXPECT_EQ(v.GetFloat(), 2.25f);
}

TEST_F(ScriptValueTest, ConfigurableTrueValueReachesEveryGetter) {
  SetScriptTrueValue(-1);
  QEN_ScriptValue v;
  v.SetBool(1);
  EXPECT_EQ(v.GetInt(), -1);
  EXPECT_EQ(v.GetUByte(), 255);
  EXPECT_EQ(v.GetUInt(), 0xFFFFFFFFu);
  EXPECT_EQ(v.GetLong(), -1);
  EXPECT_EQ(v.GetFloat(), -1.0f);
  EXPECT_TRUE(v.GetBool());
  EXPECT_EQ(Text(v), "true");
  SetScriptFalseValue(7);
  v.SetBool(0);
  EXPECT_EQ(v.GetInt(), 7);
  EXPECT_FALSE(v.GetBool());
  // The compiler object's start-up puts both back.
  script_.Init();
  EXPECT_EQ(GetScriptTrueValue(), 1);
  EXPECT_EQ(GetScriptFalseValue(), 0);
}

TEST_F(ScriptValueTest, WideTextNeverReadsAsTrue) {
  QEN_ScriptValue v;
  v.SetString(QEN_String(u"true"));
  EXPECT_FALSE(v.GetBool());
  QEN_String out;
  v.GetString(out);
  EXPECT_TRUE(out.IsWide());
  EXPECT_EQ(out.GetLength(), 4);
  v.SetString(QEN_String(u"42"));
  EXPECT_TRUE(v.GetBool());
  EXPECT_EQ(v.GetInt(), 42);
}

TEST_F(ScriptValueTest, ListTextNestsAndQuotesTexts) {
  QEN_ScriptValue v;
  v.SetListValuesPointer(new QEN_ScriptList());
  AddValueItem(v, [](QEN_ScriptValue& item) { item.SetInt(1); });
  AddValueItem(v, [](QEN_ScriptValue& item) { item.SetString(QEN_String("a")); });
  AddValueItem(v, [](QEN_ScriptValue& item) {
    item.SetListValuesPointer(new QEN_ScriptList());
    AddValueItem(item, [](QEN_ScriptValue& inner) { inner.SetInt(2); });
  });
  EXPECT_EQ(Text(v), "[1, \"a\", [2]]");

  QEN_ScriptValue empty;
  empty.SetListValuesPointer(new QEN_ScriptList());
  EXPECT_EQ(Text(empty), "[]");

  QEN_ScriptValue without_list;
  without_list.SetType(TYPE_LIST_VALUES);
  EXPECT_EQ(Text(without_list), "null");
}

TEST_F(ScriptValueTest, BufferTextAndHandle) {
  QEN_ScriptValue v;
  v.SetBufferSize(2);
  Buffer* buffer = v.GetBuffer();
  ASSERT_NE(buffer, nullptr);
  buffer->data[0] = 1;
  buffer->data[1] = 2;
  EXPECT_EQ(Text(v), "{1, 2}");
  EXPECT_TRUE(v.GetBool());
  // The integer of a buffer value is its handle: what natives receive for it.
  EXPECT_EQ(v.GetUInt(), buffer->GetHandle());
  EXPECT_EQ(HandleLookup(v.GetUInt(), Buffer::kTypeMask), buffer);
  EXPECT_EQ(v.GetDouble(), 0.0);

  QEN_ScriptValue empty;
  empty.SetBufferSize(0);
  EXPECT_EQ(Text(empty), "{}");
  empty.SetBuffer(nullptr);
  EXPECT_EQ(empty.GetSize(), 0);
  EXPECT_EQ(empty.GetType(), TYPE_BUFFER);
}

TEST_F(ScriptValueTest, SetBufferCopiesTheBytes) {
  Buffer source(3);
  source.data[0] = 9;
  source.data[1] = 8;
  source.data[2] = 7;
  QEN_ScriptValue v;
  v.SetBuffer(&source);
  source.data[0] = 0;
  EXPECT_EQ(Text(v), "{9, 8, 7}");
  EXPECT_NE(v.GetBuffer(), &source);
}

TEST_F(ScriptValueTest, SizeFollowsTheType) {
  struct SizeCase {
    const char* name;
    void (*make)(QEN_ScriptValue&);
    int32_t size;
  } cases[] = {
      {"bool", [](QEN_ScriptValue& v) { v.SetBool(1); }, 1},
      {"ubyte", [](QEN_ScriptValue& v) { v.SetUByte(1); }, 1},
      {"byte", [](QEN_ScriptValue& v) { v.SetByte(1); }, 1},
      {"ushort", [](QEN_ScriptValue& v) { v.SetUShort(1); }, 2},
      {"short", [](QEN_ScriptValue& v) { v.SetShort(1); }, 2},
      {"uint", [](QEN_ScriptValue& v) { v.SetUInt(1); }, 4},
      {"int", [](QEN_ScriptValue& v) { v.SetInt(1); }, 4},
      {"float", [](QEN_ScriptValue& v) { v.SetFloat(1); }, 4},
      {"ulong", [](QEN_ScriptValue& v) { v.SetULong(1, 0); }, 8},
      {"long", [](QEN_ScriptValue& v) { v.SetLong(1, 0); }, 8},
      {"double", [](QEN_ScriptValue& v) { v.SetDouble(1); }, 8},
      {"text", [](QEN_ScriptValue& v) { v.SetString(QEN_String("abc")); }, 3},
      {"wide text", [](QEN_ScriptValue& v) { v.SetString(QEN_String(u"abcd")); }, 4},
      {"value list", [](QEN_ScriptValue& v) {
         v.SetListValuesPointer(new QEN_ScriptList());
         AddValueItem(v, [](QEN_ScriptValue& item) { item.SetInt(1); });
         AddValueItem(v, [](QEN_ScriptValue& item) { item.SetInt(2); });
       },
       2},
      {"buffer", [](QEN_ScriptValue& v) { v.SetBufferSize(5); }, 5},
      {"pointer without context", [](QEN_ScriptValue& v) { v.SetPointer(nullptr, 5, QEN_String()); }, 0},
      {"object", [](QEN_ScriptValue& v) { v.SetObject(QEN_String("A"), 1); }, 0},
      {"undefined", [](QEN_ScriptValue&) {}, 0},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    QEN_ScriptValue v;
    c.make(v);
    EXPECT_EQ(v.GetSize(), c.size);
  }
}

TEST_F(ScriptValueTest, SizeOfAPointerToAContextWithoutClassIsZero) {
  QEN_ScriptContext context;
  QEN_ScriptValue v;
  v.SetPointer(&context, 0, QEN_String("Thing"));
  EXPECT_EQ(v.GetPointerContext(), &context);
  EXPECT_EQ(v.GetSize(), 0);
}

TEST_F(ScriptValueTest, ClearOfAnEmptyValueKeepsItsAddressRecords) {
  QEN_ScriptValue v;
  v.AddAddress(new QEN_ScriptAddress());
  v.Clear();
  EXPECT_EQ(v.GetAddresses().GetCount(), 1u);
  v.SetInt(4);
  v.Clear();  // a value with a payload clears its records with it
  EXPECT_EQ(v.GetAddresses().GetCount(), 0u);
  EXPECT_EQ(v.GetLastAddress(), nullptr);
}

TEST_F(ScriptValueTest, ClearKeepsFlagsAndContextButDropsTheReference) {
  QEN_ScriptContext context;
  QEN_ScriptValue v;
  v.SetContext(&context);
  v.SetFlags2(SCRIPT_FLAG2_CONSTANT);
  v.SetFlags(SCRIPT_FLAG_GLOBAL);
  QEN_ScriptObjectProperty target(QEN_String("speed"));
  v.SetReference(SCRIPT_REF_PROPERTY, QEN_String("speed"), &context, &target);
  EXPECT_EQ(v.GetRefKind(), SCRIPT_REF_PROPERTY);
  EXPECT_EQ(v.GetReferencedProperty(), &target);
  v.Clear();
  EXPECT_EQ(v.GetRefKind(), SCRIPT_REF_NONE);
  EXPECT_EQ(v.GetType(), TYPE_UNDEFINED);
  EXPECT_EQ(v.GetFlags() & SCRIPT_FLAG_GLOBAL, SCRIPT_FLAG_GLOBAL);
  EXPECT_EQ(v.GetFlags2(), SCRIPT_FLAG2_CONSTANT);
  EXPECT_EQ(v.GetContext(), &context);
}

TEST_F(ScriptValueTest, PointerOfAnOwnerContextCarriesItsUserObjectHandle) {
  Buffer user(1);
  QEN_ScriptContext owner;
  owner.SetUserObject(&user);
  QEN_ScriptValue v;
  v.SetPointer(&owner, 1234, QEN_String("Sprite"));
  EXPECT_EQ(v.GetPointerHandle(), user.GetHandle());
  EXPECT_EQ(v.GetPointerContext(), &owner);
  QEN_String name;
  EXPECT_EQ(Text(v.GetPointerClass(name)), "Sprite");

  QEN_ScriptContext other;
  v.SetPointerContext(&other);  // no user object: handle 0
  EXPECT_EQ(v.GetPointerContext(), &other);
  EXPECT_EQ(v.GetPointerHandle(), 0u);
  EXPECT_EQ(Text(v.GetPointerClass(name)), "Sprite");

  v.SetPointerClass(QEN_String("Actor"));
  EXPECT_EQ(Text(v.GetPointerClass(name)), "Actor");
  QEN_ScriptValue number;
  number.SetInt(3);
  number.SetPointerClass(QEN_String("Actor"));  // ignored for other types
  EXPECT_EQ(Text(number.GetPointerClass(name)), "");
}

TEST_F(ScriptValueTest, NullPointerDropsWhatTheValueHeld) {
  QEN_ScriptContext owner;
  Buffer user(1);
  owner.SetUserObject(&user);
  QEN_String name;
  QEN_ScriptValue text, pointer;
  text.SetString(QEN_String("a text long enough to live on the heap, not in the value"));
  pointer.SetPointer(&owner, 7, QEN_String("Sprite"));
  for (QEN_ScriptValue* v : {&text, &pointer}) {
    v->SetNullPointer();
    EXPECT_EQ(v->GetType(), TYPE_POINTER);
    EXPECT_EQ(v->GetPointerHandle(), 0u);
    EXPECT_EQ(v->GetPointerContext(), nullptr);
    EXPECT_EQ(Text(v->GetPointerClass(name)), "");
  }
}

TEST_F(ScriptValueTest, FunctionReferenceHasNoPointerClass) {
  QEN_ScriptValue v;
  auto* call = new QEN_ScriptSentenceCall();
  call->name = "Foo";
  v.SetSentenceReference(SCRIPT_REF_FUNCTION, call);
  v.SetPointerClass(QEN_String("Ignored"));
  QEN_String name;
  EXPECT_EQ(Text(v.GetPointerClass(name)), "");
  EXPECT_EQ(v.GetReferencedSentence(), call);
  EXPECT_EQ(v.GetUInt(), 0u);
}

TEST_F(ScriptValueTest, BufferArgumentsResolveThroughTheHandleTable) {
  auto* buffer = new Buffer(4);
  File file;
  QEN_ScriptValue v;
  v.SetPointer(nullptr, buffer->GetHandle(), QEN_String());
  EXPECT_EQ(v.GetBuffer(), buffer);
  // A handle of another kind is not a buffer.
  v.SetPointer(nullptr, file.GetHandle(), QEN_String());
  EXPECT_EQ(v.GetBuffer(), nullptr);
  // A freed buffer's handle never resolves again.
  uint32_t handle = buffer->GetHandle();
  delete buffer;
  v.SetPointer(nullptr, handle, QEN_String());
  EXPECT_EQ(v.GetBuffer(), nullptr);
  v.SetInt(static_cast<int32_t>(handle));
  EXPECT_EQ(v.GetBuffer(), nullptr);
}

TEST_F(ScriptValueTest, ExternalFollowsReferenceChainsAndStopsOnCycles) {
  QEN_ScriptObjectProperty external(QEN_String("a"));
  external.SetFlags(SCRIPT_FLAG_EXTERNAL);
  QEN_ScriptObjectProperty middle(QEN_String("b"));
  middle.SetReference(SCRIPT_REF_GLOBAL, QEN_String("a"), nullptr, &external);
  QEN_ScriptValue v;
  v.SetReference(SCRIPT_REF_PROPERTY, QEN_String("b"), nullptr, &middle);
  EXPECT_TRUE(v.IsExternal());

  QEN_ScriptObjectProperty loop(QEN_String("loop"));
  loop.SetReference(SCRIPT_REF_PROPERTY, QEN_String("loop"), nullptr, &loop);
  EXPECT_FALSE(loop.IsExternal());
  QEN_ScriptValue plain;
  plain.SetInt(1);
  EXPECT_FALSE(plain.IsExternal());
}

TEST_F(ScriptValueTest, NumberAndListTests) {
  QEN_ScriptValue v;
  v.SetBool(1);
  EXPECT_FALSE(v.IsNumber());
  v.SetUByte(1);
  EXPECT_TRUE(v.IsNumber());
  v.SetDouble(1);
  EXPECT_TRUE(v.IsNumber());
  v.SetPointer(nullptr, 1, QEN_String());
  EXPECT_FALSE(v.IsNumber());
  v.SetListPointer(new QEN_ScriptList());
  EXPECT_TRUE(v.IsList());
}

}  // namespace
