// The script-engine System natives where a script cannot look: which value
// types make a constant, the floor-type and kinematic event tables, the
// class record a script is handed, and the error record's list.
#include "api/core/system_script_natives.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/core/handle_table.h"
#include "scene3d/floor_types.h"
#include "scene3d/qen_kinematic.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_host.h"
#include "script/runtime/script_list_helpers.h"
#include "script/runtime/script_types.h"

namespace {

class SystemScriptNatives : public testing::Test {
 protected:
  void SetUp() override {
    SetScriptHostTables(&tables_);
    script_.Init();
    context_.SetScript(&script_);
    context_.PushTemporaries();
    ClearFloorTypes();
    ClearKinEventNames();
  }
  void TearDown() override {
    context_.PopTemporaries();
    FreeFloorTypes();
    FreeKinEventNames();
    script_.Release();
    SetScriptHostTables(nullptr);
  }
  QEN_ScriptValue* Temp() {
    QEN_ScriptValue* v = context_.NewValue();
    context_.RegisterTemp(v);
    return v;
  }
  QEN_ScriptValue* Text(const char* s) {
    QEN_ScriptValue* v = Temp();
    v->SetString(QEN_String(s));
    return v;
  }
  QEN_ScriptValue* Int(int32_t n) {
    QEN_ScriptValue* v = Temp();
    v->SetInt(n);
    return v;
  }
  QEN_ScriptValue* Call(QEN_ScriptValue* (*native)(QEN_Array*, QEN_ScriptContext*),
                        std::initializer_list<QEN_ScriptValue*> values) {
    QEN_Array arguments(0, 8);
    for (QEN_ScriptValue* v : values) arguments.Push(v);
    QEN_ScriptValue* result = native(&arguments, &context_);
    if (result) context_.RegisterTemp(result);
    return result;
  }
  QEN_ScriptObjectProperty* Constant(const char* name) {
    return script_.GetLibrary(0)->FindConstant(QEN_String(name));
  }

  ScriptHostTables tables_;
  QEN_Script script_;
  QEN_ScriptContext context_;
};

TEST_F(SystemScriptNatives, OnlyIntegerFloatAndTextValuesMakeConstants) {
  struct Case {
    const char* name;
    void (*set)(QEN_ScriptValue*);
    int32_t type;  // TYPE_UNDEFINED: nothing is registered
    const char* text;
  } cases[] = {
      {"C_BOOL", [](QEN_ScriptValue* v) { v->SetBool(1); }, TYPE_UNDEFINED, ""},
      {"C_UBYTE", [](QEN_ScriptValue* v) { v->SetUByte(200); }, TYPE_INT, "200"},
      {"C_SHORT", [](QEN_ScriptValue* v) { v->SetShort(-3); }, TYPE_INT, "-3"},
      {"C_UINT", [](QEN_ScriptValue* v) { v->SetUInt(7); }, TYPE_INT, "7"},
      {"C_LONG", [](QEN_ScriptValue* v) { v->SetLong(5, 1); }, TYPE_INT, "5"},
      {"C_FLOAT", [](QEN_ScriptValue* v) { v->SetFloat(1.5f); }, TYPE_FLOAT, "1.500000"},
      {"C_DOUBLE", [](QEN_ScriptValue* v) { v->SetDouble(2.5); }, TYPE_UNDEFINED, ""},
      {"C_POINTER", [](QEN_ScriptValue* v) { v->SetPointer(nullptr, 9, QEN_String()); }, TYPE_UNDEFINED, ""},
      {"C_TEXT", [](QEN_ScriptValue* v) { v->SetString(QEN_String("hi")); }, TYPE_STRING, "hi"},
      {"C_LIST", [](QEN_ScriptValue* v) { ScriptList_MakeValue(v); }, TYPE_UNDEFINED, ""},
  };
  for (const Case& c : cases) {
    QEN_ScriptValue* value = Temp();
    c.set(value);
    Call(system_script::AddScriptConstant, {Text(c.name), value});
    QEN_ScriptObjectProperty* constant = Constant(c.name);
    if (c.type == TYPE_UNDEFINED) {
      EXPECT_EQ(constant, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(constant, nullptr) << c.name;
    EXPECT_EQ(constant->GetType(), c.type) << c.name;
    QEN_String text;
    constant->GetString(text);
    EXPECT_STREQ(text.CStr(), c.text) << c.name;
  }
}

TEST_F(SystemScriptNatives, FloorTypesAndKinematicEventsFillTheirTables) {
  Call(system_script::AddSceneFloorID, {Text("Water"), Int(4)});
  Call(system_script::AddSceneFloorID, {Text("WATER"), Int(8)});
  int32_t value = 0;
  ASSERT_TRUE(FindFloorType(QEN_String("water"), &value));
  EXPECT_EQ(value, 4);  // the first entry of a name is the one found
  EXPECT_FALSE(FindFloorType(QEN_String("Lava"), &value));

  Call(system_script::AddKinEvent, {Text("Step"), Int(3)});
  EXPECT_EQ(FindKinEventName("STEP"), 3);
  QEN_ScriptObjectProperty* constant = Constant("KE_Step");
  ASSERT_NE(constant, nullptr);
  EXPECT_EQ(constant->GetInt(), 3);

  ClearFloorTypes();
  EXPECT_FALSE(FindFloorType(QEN_String("Water"), &value));
}

TEST_F(SystemScriptNatives, AClassRecordIsHandedOutAsAHandle) {
  QEN_ScriptValue* first = Call(system_script::AddScriptClass, {Text("Gadget"), Int(12), Text("a gadget")});
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetType(), TYPE_POINTER);
  auto* record = static_cast<NativeClass*>(HandleLookup(first->GetPointer(), NativeClass::kTypeMask));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record, script_.GetLibrary(0)->FindClass(QEN_String("Gadget")));
  EXPECT_EQ(record->GetClassId(), 12);
  // The same name again updates the record; the handle is the same.
  QEN_ScriptValue* second = Call(system_script::AddScriptClass, {Text("gadget"), Int(13), Text("")});
  EXPECT_EQ(second->GetPointer(), first->GetPointer());
  EXPECT_EQ(record->GetClassId(), 13);
  const EngineHandle handle = first->GetPointer();
  script_.GetLibrary(0)->RemoveClass(record);
  EXPECT_EQ(HandleLookup(handle, 0), nullptr);
}

TEST_F(SystemScriptNatives, TheErrorListAfterAClearIsEmpty) {
  ScriptCompileErrorRecord& record = script_.GetErrorRecord();
  record.text = QEN_String("broken");
  record.folder = QEN_String("objects/");
  record.file = QEN_String("a.pi");
  record.function = QEN_String("Run");
  record.line = 4;
  record.column = 2;
  record.code = 33;
  QEN_ScriptValue* error = Call(system_script::GetScriptError, {});
  ASSERT_NE(error, nullptr);
  QEN_ScriptList* list = error->GetList();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetCount(), 7u);
  QEN_String text;
  EXPECT_EQ(list->GetInt(0), 1);
  EXPECT_STREQ(list->GetString(text, 2).CStr(), "objects/a.pi");
  EXPECT_EQ(list->GetInt(3), 4);
  EXPECT_STREQ(list->GetString(text, 5).CStr(), "Run");
  EXPECT_EQ(list->GetInt(6), 33);

  Call(system_script::ClearScriptError, {});
  list = Call(system_script::GetScriptError, {})->GetList();
  ASSERT_EQ(list->GetCount(), 7u);
  for (uint32_t i : {0u, 3u, 4u, 6u}) EXPECT_EQ(list->GetInt(i), 0) << i;
  for (uint32_t i : {1u, 2u, 5u}) EXPECT_STREQ(list->GetString(text, i).CStr(), "") << i;
}

}  // namespace
