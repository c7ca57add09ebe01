// QEN_ScriptContext: one running instance of a compiled script class. Natives
// receive the calling context and take their result values from it.
//
// This is the part of the context that values and value memory rely on: its
// script, its user object, its value source and the temporaries of the
// interpreter's steps. Binding to a class, the property slots and the frames
// come with the interpreter.
#pragma once
#include <cstdint>

#include "foundation/handle_table.h"
#include "foundation/qen_array.h"
#include "foundation/qen_string.h"

class QEN_Script;
class QEN_ScriptList;
class QEN_ScriptValue;

class QEN_ScriptContext {
 public:
  QEN_ScriptContext() = default;
  virtual ~QEN_ScriptContext();
  QEN_ScriptContext(const QEN_ScriptContext&) = delete;
  QEN_ScriptContext& operator=(const QEN_ScriptContext&) = delete;

  // The compiler object of the context's class; null for a context without a
  // class, whose values then come from the current script.
  QEN_Script* GetScript() const { return script_; }
  void SetScript(QEN_Script* script) { script_ = script; }
  // The engine object the script drives (stored by Init).
  void* GetUserObject() const { return user_object_; }
  void SetUserObject(void* object) { user_object_ = object; }
  // What scripts see of the user object: its handle in the engine-wide table.
  EngineHandle GetUserHandle() const { return HandleOf(user_object_); }
  void* GetOwner() const { return owner_; }
  void SetOwner(void* owner) { owner_ = owner; }
  const QEN_String& GetName() const { return name_; }
  void SetName(const QEN_String& name) { name_ = name; }

  // A fresh value owned by this context, from its script's allocator. It is
  // registered nowhere: the caller returns it, registers it or hands it on.
  QEN_ScriptValue* NewValue();

  // Temporaries of interpreter steps: each step pushes an array, every value
  // made while it runs is registered in it, and the step's end releases them
  // all. Outside any step a registered value goes to the release list.
  bool PushTemporaries();
  void PopTemporaries();
  uint32_t GetTemporaryDepth() const { return temporaries_.GetCount(); }
  void RegisterTemp(QEN_ScriptValue* value);
  QEN_ScriptValue* NewTempValue();

  // Calls a script function of the context's class by name. A context without
  // a class has no functions: null.
  QEN_ScriptValue* CallFunctionByName(const QEN_String& name, QEN_ScriptList* arguments,
                                      QEN_ScriptList* argument_expressions,
                                      QEN_ScriptContext* caller);

 private:
  QEN_Script* ValueScript() const;

  QEN_Script* script_ = nullptr;
  QEN_Array temporaries_;  // QEN_Array* per step, innermost last
  void* user_object_ = nullptr;
  void* owner_ = nullptr;
  QEN_String name_;
};
