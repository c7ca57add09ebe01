// Bodies of a compiled class: a named run of sentences with its own locals.
// States and functions are bodies. A body does not own its local properties:
// the class's locals list does (loading appends each local it creates there).
#pragma once
#include <cstdint>

#include "foundation/containers/qen_array.h"
#include "foundation/containers/qen_hash_table.h"
#include "foundation/core/qen_string.h"

class File;
class QEN_Script;
class QEN_ScriptObject;
class QEN_ScriptObjectProperty;

constexpr uint8_t SCRIPT_BODY_PLAIN = 0;
constexpr uint8_t SCRIPT_BODY_STATE = 1;
constexpr uint8_t SCRIPT_BODY_FUNCTION = 3;

class QEN_ScriptObjectBody {
 public:
  QEN_ScriptObjectBody();
  virtual ~QEN_ScriptObjectBody();
  QEN_ScriptObjectBody(const QEN_ScriptObjectBody&) = delete;
  QEN_ScriptObjectBody& operator=(const QEN_ScriptObjectBody&) = delete;

  // The body record of compiled class files (name, kind, locals, sentences).
  // Load is false for a damaged record; what was read stays owned.
  virtual void Save(File& stream, QEN_ScriptObject& owner) const;
  virtual bool Load(File& stream, QEN_ScriptObject& owner);

  const QEN_String& GetName() const { return name; }
  // Adds a local under its name and in declaration order (not owned).
  bool AddLocal(QEN_ScriptObjectProperty* local);
  QEN_ScriptObjectProperty* FindLocal(const QEN_String& local_name) const;

  uint8_t body_kind = SCRIPT_BODY_PLAIN;
  QEN_HashTable locals;           // name -> property, case-insensitive
  QEN_Array ordered_locals{0, 8};  // the same properties in declaration order
  QEN_String name;
  QEN_Array sentences{0, 8};  // owned
};

class QEN_ScriptObjectState : public QEN_ScriptObjectBody {
 public:
  explicit QEN_ScriptObjectState(QEN_Script* script = nullptr);
};
