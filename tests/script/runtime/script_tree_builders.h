// Hand-built expression trees and classes for the interpreter tests, made the
// way the compiler makes them: leaves holding values, property references
// with their member-access records, operator nodes, and script functions
// with locals and a return sentence.
#pragma once
#include <functional>
#include <initializer_list>
#include <string>

#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_address.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_expression.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_function.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_sentence.h"
#include "script/runtime/qen_script_value.h"

namespace st {

using Setter = std::function<void(QEN_ScriptValue&)>;

inline Setter Int(int32_t n) { return [n](QEN_ScriptValue& v) { v.SetInt(n); }; }
inline Setter UInt(uint32_t n) { return [n](QEN_ScriptValue& v) { v.SetUInt(n); }; }
inline Setter UByte(int n) { return [n](QEN_ScriptValue& v) { v.SetUByte(n); }; }
inline Setter Byte(int n) { return [n](QEN_ScriptValue& v) { v.SetByte(n); }; }
inline Setter Short(int n) { return [n](QEN_ScriptValue& v) { v.SetShort(n); }; }
inline Setter UShort(int n) { return [n](QEN_ScriptValue& v) { v.SetUShort(n); }; }
inline Setter Bool(bool b) { return [b](QEN_ScriptValue& v) { v.SetBool(b ? 1 : 0); }; }
inline Setter Float(float x) { return [x](QEN_ScriptValue& v) { v.SetFloat(x); }; }
inline Setter Double(double x) { return [x](QEN_ScriptValue& v) { v.SetDouble(x); }; }
inline Setter Long(int64_t n) {
  return [n](QEN_ScriptValue& v) {
    auto bits = static_cast<uint64_t>(n);
    v.SetLong(static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32));
  };
}
inline Setter ULong(uint64_t n) {
  return [n](QEN_ScriptValue& v) { v.SetULong(static_cast<uint32_t>(n), static_cast<uint32_t>(n >> 32)); };
}
inline Setter Text(const char* text) {
  std::string copy(text);
  return [copy](QEN_ScriptValue& v) { v.SetString(QEN_String(copy.c_str())); };
}
inline Setter Undefined() { return [](QEN_ScriptValue& v) { v.Clear(); }; }
inline Setter Object(const char* name) {
  std::string copy(name);
  return [copy](QEN_ScriptValue& v) { v.SetObject(QEN_String(copy.c_str()), 7); };
}
// A value list of the given items (each set by its setter).
inline Setter Values(std::initializer_list<Setter> items) {
  std::vector<Setter> copy(items);
  return [copy](QEN_ScriptValue& v) {
    auto* list = new QEN_ScriptList();
    for (const Setter& set : copy) {
      QEN_ScriptValue* item = NewScriptValueFor(v.GetContext());
      item->SetContext(v.GetContext());
      set(*item);
      list->Push(item);
    }
    v.SetListValuesPointer(list);
  };
}
inline Setter Pointer(QEN_ScriptContext* context) {
  return [context](QEN_ScriptValue& v) { v.SetPointer(context, 0, QEN_String("Thing")); };
}
inline Setter Handle(uint32_t handle) {
  return [handle](QEN_ScriptValue& v) { v.SetPointer(nullptr, handle, QEN_String()); };
}

// A leaf owning a new value of the current script's allocator.
inline QEN_ScriptExpression* Leaf(const Setter& set) {
  QEN_ScriptValue* value = NewScriptValueFor(nullptr);
  set(*value);
  auto* leaf = new QEN_ScriptExpressionNOP();
  leaf->SetValue(value);
  return leaf;
}

inline QEN_ScriptExpression* Op(uint8_t kind, QEN_ScriptExpression* left, QEN_ScriptExpression* right = nullptr) {
  auto* node = new QEN_ScriptExpressionOP(kind);
  node->SetLeft(left);
  node->SetRight(right);
  return node;
}

// A list literal: a TYPE_LIST leaf whose items are expressions.
inline QEN_ScriptExpression* ListLiteral(std::initializer_list<QEN_ScriptExpression*> items) {
  QEN_ScriptValue* value = NewScriptValueFor(nullptr);
  auto* list = new QEN_ScriptList();
  for (QEN_ScriptExpression* item : items) list->Push(item);
  value->SetListPointer(list);
  auto* leaf = new QEN_ScriptExpressionNOP();
  leaf->SetValue(value);
  return leaf;
}

inline QEN_ScriptAddress* Step(const char* name, QEN_ScriptObjectProperty* resolved = nullptr) {
  auto* address = new QEN_ScriptAddress();
  address->name = name;
  address->property = resolved;
  return address;
}

// A reference leaf over member-access records (a chain when more than one).
inline QEN_ScriptExpression* Ref(std::initializer_list<QEN_ScriptAddress*> steps,
                                 uint8_t kind = SCRIPT_REF_PROPERTY) {
  QEN_ScriptValue* value = NewScriptValueFor(nullptr);
  QEN_ScriptAddress* first = *steps.begin();
  value->SetReference(kind, first->name, nullptr, first->property);
  for (QEN_ScriptAddress* step : steps) value->AddAddress(step);
  auto* leaf = new QEN_ScriptExpressionNOP();
  leaf->SetValue(value);
  return leaf;
}

// The reference to one property or local by its declaration.
inline QEN_ScriptExpression* Var(QEN_ScriptObjectProperty* declaration) {
  return Ref({Step(declaration->GetName().CStr(), declaration)});
}

// An indexed reference: name[index].
inline QEN_ScriptExpression* Indexed(QEN_ScriptObjectProperty* declaration, QEN_ScriptExpression* index) {
  QEN_ScriptAddress* step = Step(declaration->GetName().CStr(), declaration);
  step->indexes.Push(index);
  return Ref({step});
}

inline QEN_ScriptObjectProperty* Declare(QEN_ScriptObject& owner, const char* name, uint16_t index,
                                         const Setter& set) {
  auto* property = new QEN_ScriptObjectProperty(QEN_String(name));
  set(*property);
  property->SetPropertyIndex(index);
  owner.AddProperty(property);
  if (owner.next_property_index <= index) owner.next_property_index = static_cast<uint16_t>(index + 1);
  return property;
}

// A local of a body at the given position (address 0x8000 + position); the class owns it.
inline QEN_ScriptObjectProperty* Local(QEN_ScriptObject& owner, QEN_ScriptObjectBody& body, const std::string& name,
                                       uint16_t position) {
  auto* local = new QEN_ScriptObjectProperty(QEN_String(name.c_str()));
  local->SetPropertyIndex(static_cast<uint16_t>(SCRIPT_LOCAL_INDEX_BIT + position));
  owner.AddLocal(local);
  body.AddLocal(local);
  return local;
}

// A script function of n arguments returning an int: `return <body>` where
// body is built from the argument locals.
inline QEN_ScriptObjectFunction* ReturningFunction(
    QEN_Script* script, QEN_ScriptObject& owner, const char* name, int n,
    const std::function<QEN_ScriptExpression*(std::vector<QEN_ScriptObjectProperty*>&)>& body) {
  auto* function = new QEN_ScriptObjectFunction(script);
  function->name = name;
  function->function_id = script->NextFunctionId();
  function->owner_class = &owner;
  std::vector<QEN_ScriptObjectProperty*> arguments;
  for (int i = 0; i < n; ++i) {
    auto* argument = new ScriptArgument();
    argument->name = ("a" + std::to_string(i)).c_str();
    function->AddArgument(argument);
    arguments.push_back(Local(owner, *function, "a" + std::to_string(i), static_cast<uint16_t>(i)));
  }
  Local(owner, *function, std::string("__#hiddenvar#__") + name, static_cast<uint16_t>(n));
  function->min_args = static_cast<uint16_t>(n);
  function->max_args = static_cast<uint16_t>(n);
  function->return_type = QEN_ScriptType(TYPE_INT, QEN_String());
  auto* sentence = new QEN_ScriptSentenceReturn();
  sentence->expression = body(arguments);
  function->sentences.Push(sentence);
  owner.AddFunctionBody(function);
  owner.AddFunction(function->name, function, n, false);
  return function;
}

}  // namespace st
