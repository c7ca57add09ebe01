// What the Class and Container natives reach of the game object: the script
// objects and containers it makes, files and releases. The application shell
// implements it and installs it while a game exists; without one the natives
// give their failure results.
#pragma once
#include <cstdint>

#include "foundation/core/qen_string.h"

class QEN_ScriptContext;
class QEN_ScriptList;
class QEN_ScriptObject;

// Script objects carry the script-class bit in their type mask.
constexpr uint64_t kScriptClassObjectMask = 0x2000ull << 32;
// Containers: high word 2.
constexpr uint64_t kContainerTypeMask = 2ull << 32;

// A bag of named values: a running instance of a script class, whose
// properties after "this" are the container's.
struct Container {
  uint64_t type_mask = kContainerTypeMask;
  QEN_ScriptObject* script_class = nullptr;
  QEN_ScriptContext* context = nullptr;
  uint32_t handle = 0;
};

class ScriptObjectHost {
 public:
  virtual ~ScriptObjectHost() = default;

  // --- Script objects. An object is opaque here: its handle and its instance.
  // A null argument list calls "_operator_new" of any count without arguments.
  virtual void* NewClassObject(const QEN_String& path, QEN_ScriptList* arguments, QEN_ScriptContext* caller) = 0;
  virtual void* LoadClassObject(const QEN_String& path, QEN_ScriptContext* caller) = 0;
  virtual void* CreateClassObject(const QEN_String& source, const QEN_String& name, QEN_ScriptList* arguments,
                                  QEN_ScriptContext* caller) = 0;
  virtual void* CloneClassObject(void* source, QEN_ScriptContext* caller) = 0;
  virtual void CopyClassProperties(void* destination, void* source) = 0;
  // False when the object was not listed or already ended.
  virtual bool DeleteClassObject(void* object, bool call_destructor) = 0;
  virtual QEN_ScriptContext* ClassContext(void* object) = 0;
  virtual QEN_String ClassObjectName(void* object) = 0;
  virtual bool IsClassObjectDeleted(void* object) = 0;
  // One update of the object, outside the frame's service pass.
  virtual void MoveClassObject(void* object) = 0;
  // Makes and deletes an object of the class with debug messages off.
  virtual bool ClassExists(const QEN_String& path, QEN_ScriptContext* caller) = 0;
  virtual void ConsoleError(const char* text) = 0;

  // --- Containers.
  virtual Container* NewContainer(const QEN_String& name, QEN_ScriptContext* caller) = 0;
  virtual Container* LoadContainer(const QEN_String& name, QEN_ScriptContext* caller) = 0;
  virtual bool SaveContainer(Container* container, const QEN_String& file, QEN_ScriptContext* caller) = 0;
  virtual void DeleteContainer(Container* container) = 0;
  virtual Container* CloneContainer(Container* source, QEN_ScriptContext* caller) = 0;
  virtual Container* ContainerFromString(const QEN_String& text, QEN_ScriptContext* caller) = 0;
  virtual Container* ContainerFromXMLString(const QEN_String& text, QEN_ScriptContext* caller) = 0;
};

void SetScriptObjectHost(ScriptObjectHost* host);
ScriptObjectHost* GetScriptObjectHost();
