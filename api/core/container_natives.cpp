// The Container natives: bags of named, typed values that scripts build at
// run time, copy, merge, and turn into text, XML or bytes and back. The game
// makes, files and frees them; these natives convert arguments and results.
#include <algorithm>

#include "api/core/container_text.h"
#include "api/core/native_args.h"
#include "api/core/native_registrars.h"
#include "api/core/script_object_host.h"
#include "foundation/containers/buffer.h"
#include "foundation/core/handle_table.h"
#include "foundation/core/log.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/script_host.h"
#include "script/runtime/script_types.h"

namespace {

using native_args::Handle;
using native_args::Text;
using native_args::Value;

Container* ContainerAt(QEN_Array* a, int32_t i, QEN_ScriptContext* c) {
  auto* container = static_cast<Container*>(HandleLookup(Handle(a, i), kContainerTypeMask));
  if (!container || !container->context) {
    ReportScriptWarning(c, "Container is Bad Pointer");
    return nullptr;
  }
  return container;
}

QEN_ScriptValue* ReturnContainer(QEN_ScriptContext* c, Container* container) {
  QEN_ScriptValue* v = NewScriptValueFor(c);
  if (v) v->SetPointer(container ? container->context : nullptr, 0, QEN_String());
  return v;
}

QEN_ScriptObjectProperty* PropertyByIndex(Container* container, int32_t index) {
  std::vector<QEN_ScriptObjectProperty*> properties = ContainerProperties(container->context);
  if (index < 0 || static_cast<size_t>(index) >= properties.size()) return nullptr;
  return properties[static_cast<size_t>(index)];
}

QEN_ScriptValue* Container_New(QEN_Array* a, QEN_ScriptContext* c) {
  ScriptObjectHost* host = GetScriptObjectHost();
  return ReturnContainer(c, host ? host->NewContainer(Text(a, 0), c) : nullptr);
}

QEN_ScriptValue* Container_AddProperty(QEN_Array* a, QEN_ScriptContext* c) {
  Container* container = ContainerAt(a, 0, c);
  if (!container) return native_args::ReturnInt(c, 0);
  QEN_String name = Text(a, 1);
  if (container->context->FindProperty(name)) return native_args::ReturnInt(c, 0);
  QEN_ScriptObjectProperty* p = container->context->AddProperty(name);
  if (!p) return native_args::ReturnInt(c, 0);
  if (QEN_ScriptValue* value = Value(a, 2)) p->Assign(*value);
  return native_args::ReturnInt(c, 1);
}

QEN_ScriptValue* Container_DelProperty(QEN_Array* a, QEN_ScriptContext* c) {
  if (Container* container = ContainerAt(a, 0, c)) container->context->DelProperty(Text(a, 1));
  return native_args::ReturnInt(c, 1);
}

QEN_ScriptObjectProperty* FindVariable(Container* container, const QEN_String& name) {
  QEN_ScriptContext* context = container->context;
  return context->FindVariable(context->GetFrames(), name, true, false);
}

QEN_ScriptValue* Container_GetProperty(QEN_Array* a, QEN_ScriptContext* c) {
  Container* container = ContainerAt(a, 0, c);
  QEN_ScriptObjectProperty* p = container ? FindVariable(container, Text(a, 1)) : nullptr;
  if (!p) return native_args::ReturnHandle(c, 0);
  return native_args::ReturnCopy(c, p);
}

QEN_ScriptValue* Container_HasProperty(QEN_Array* a, QEN_ScriptContext* c) {
  Container* container = ContainerAt(a, 0, c);
  return native_args::ReturnInt(c, container && FindVariable(container, Text(a, 1)) ? 1 : 0);
}

QEN_ScriptValue* Container_GetNumProperties(QEN_Array* a, QEN_ScriptContext* c) {
  Container* container = ContainerAt(a, 0, c);
  size_t n = container ? ContainerProperties(container->context).size() : 0;
  return native_args::ReturnUInt(c, static_cast<uint32_t>(n));
}

QEN_ScriptValue* Container_GetPropertyByIndex(QEN_Array* a, QEN_ScriptContext* c) {
  Container* container = ContainerAt(a, 0, c);
  QEN_ScriptObjectProperty* p = container ? PropertyByIndex(container, native_args::Int(a, 1)) : nullptr;
  return p ? native_args::ReturnCopy(c, p) : native_args::ReturnHandle(c, 0);
}

QEN_ScriptValue* Container_GetPropertyNameByIndex(QEN_Array* a, QEN_ScriptContext* c) {
  Container* container = ContainerAt(a, 0, c);
  QEN_ScriptObjectProperty* p = container ? PropertyByIndex(container, native_args::Int(a, 1)) : nullptr;
  return native_args::ReturnText(c, p ? p->GetName() : QEN_String());
}

QEN_ScriptValue* Container_Load(QEN_Array* a, QEN_ScriptContext* c) {
  ScriptObjectHost* host = GetScriptObjectHost();
  return ReturnContainer(c, host ? host->LoadContainer(Text(a, 0), c) : nullptr);
}

QEN_ScriptValue* Container_Save(QEN_Array* a, QEN_ScriptContext* c) {
  ScriptObjectHost* host = GetScriptObjectHost();
  Container* container = ContainerAt(a, 0, c);
  return native_args::ReturnInt(c, host && container && host->SaveContainer(container, Text(a, 1), c) ? 1 : 0);
}

QEN_ScriptValue* Container_Delete(QEN_Array* a, QEN_ScriptContext* c) {
  // A deleted container's handle no longer resolves: that is the second delete.
  auto* container = static_cast<Container*>(HandleLookup(Handle(a, 0), kContainerTypeMask));
  ScriptObjectHost* host = GetScriptObjectHost();
  if (!container || !host)
    Log("Container_Delete :: container not found in list!");
  else
    host->DeleteContainer(container);
  return nullptr;
}

// Every source property, in order, into the destination (added when missing).
void CopyInto(Container* destination, Container* source) {
  for (QEN_ScriptObjectProperty* p : ContainerProperties(source->context)) {
    QEN_ScriptObjectProperty* to = destination->context->FindProperty(p->GetName());
    if (!to) to = destination->context->AddProperty(p->GetName());
    if (to) to->Assign(*p);
  }
}

QEN_ScriptValue* Container_Copy(QEN_Array* a, QEN_ScriptContext* c) {
  Container* destination = ContainerAt(a, 0, c);
  Container* source = ContainerAt(a, 1, c);
  // Clearing a container into itself would lose what it holds.
  if (!destination || !source || destination == source) return nullptr;
  destination->context->ClearProperties();
  CopyInto(destination, source);
  return nullptr;
}

QEN_ScriptValue* Container_Clone(QEN_Array* a, QEN_ScriptContext* c) {
  ScriptObjectHost* host = GetScriptObjectHost();
  Container* source = ContainerAt(a, 0, c);
  return ReturnContainer(c, host && source ? host->CloneContainer(source, c) : nullptr);
}

QEN_ScriptValue* Container_Merge(QEN_Array* a, QEN_ScriptContext* c) {
  Container* destination = ContainerAt(a, 0, c);
  Container* source = ContainerAt(a, 1, c);
  if (destination && source && destination != source) CopyInto(destination, source);
  return nullptr;
}

Buffer* BufferAt(QEN_Array* a, int32_t i, QEN_ScriptContext* c) {
  QEN_ScriptValue* v = Value(a, i);
  Buffer* buffer = v ? v->GetBuffer() : nullptr;
  if (!buffer) ReportScriptWarning(c, "Buffer is Bad Pointer");
  return buffer;
}

QEN_ScriptValue* Container_FromBuffer(QEN_Array* a, QEN_ScriptContext* c) {
  Container* container = ContainerAt(a, 0, c);
  Buffer* buffer = container ? BufferAt(a, 1, c) : nullptr;
  if (buffer) ContainerFromBuffer(container->context, *buffer, 0);
  return nullptr;
}

QEN_ScriptValue* Container_ToBuffer(QEN_Array* a, QEN_ScriptContext* c) {
  Container* container = ContainerAt(a, 0, c);
  Buffer* buffer = container ? BufferAt(a, 1, c) : nullptr;
  return native_args::ReturnUInt(c, buffer ? ContainerToBuffer(container->context, *buffer, 0) : 0);
}

QEN_ScriptValue* Container_SizeOf(QEN_Array* a, QEN_ScriptContext* c) {
  Container* container = ContainerAt(a, 0, c);
  return native_args::ReturnInt(c, container ? static_cast<int32_t>(ContainerSizeOf(container->context)) : 0);
}

QEN_ScriptValue* Container_ToString(QEN_Array* a, QEN_ScriptContext* c) {
  Container* container = ContainerAt(a, 0, c);
  QEN_String text;
  if (container) ContainerToString(container->script_class, container->context, text);
  return native_args::ReturnText(c, text);
}

QEN_ScriptValue* Container_ToXMLString(QEN_Array* a, QEN_ScriptContext* c) {
  Container* container = ContainerAt(a, 0, c);
  QEN_String text;
  if (container) ContainerToXMLString(container->script_class, container->context, text);
  return native_args::ReturnText(c, text);
}

QEN_ScriptValue* Container_FromString(QEN_Array* a, QEN_ScriptContext* c) {
  ScriptObjectHost* host = GetScriptObjectHost();
  return ReturnContainer(c, host ? host->ContainerFromString(Text(a, 0), c) : nullptr);
}

QEN_ScriptValue* Container_FromXMLString(QEN_Array* a, QEN_ScriptContext* c) {
  ScriptObjectHost* host = GetScriptObjectHost();
  return ReturnContainer(c, host ? host->ContainerFromXMLString(Text(a, 0), c) : nullptr);
}

}  // namespace

void RegisterContainerNatives(NativeLibrary* library) {
  struct Entry {
    const char* name;
    NativeCallback callback;
    int32_t min, max, type;
  };
  static const Entry kEntries[] = {
      {"Container_New", Container_New, 0, 1, TYPE_POINTER},
      {"Container_AddProperty", Container_AddProperty, 2, 3, TYPE_INT},
      {"Container_DelProperty", Container_DelProperty, 2, 2, TYPE_INT},
      {"Container_GetProperty", Container_GetProperty, 2, 2, TYPE_VALUE},
      {"Container_HasProperty", Container_HasProperty, 2, 2, TYPE_INT},
      {"Container_GetNumProperties", Container_GetNumProperties, 1, 1, TYPE_UINT},
      {"Container_GetPropertyByIndex", Container_GetPropertyByIndex, 2, 2, TYPE_VALUE},
      {"Container_GetPropertyNameByIndex", Container_GetPropertyNameByIndex, 2, 2, TYPE_STRING},
      {"Container_Load", Container_Load, 1, 1, TYPE_POINTER},
      {"Container_Save", Container_Save, 2, 2, TYPE_INT},
      {"Container_Delete", Container_Delete, 1, 1, TYPE_VOID},
      {"Container_Copy", Container_Copy, 2, 2, TYPE_VOID},
      {"Container_Clone", Container_Clone, 1, 1, TYPE_POINTER},
      {"Container_Merge", Container_Merge, 2, 2, TYPE_VOID},
      {"Container_FromBuffer", Container_FromBuffer, 2, 2, TYPE_VOID},
      {"Container_ToBuffer", Container_ToBuffer, 2, 2, TYPE_UINT},
      {"Container_SizeOf", Container_SizeOf, 1, 1, TYPE_INT},
      {"Container_ToString", Container_ToString, 1, 1, TYPE_STRING},
      {"Container_ToXMLString", Container_ToXMLString, 1, 1, TYPE_STRING},
      {"Container_FromString", Container_FromString, 1, 2, TYPE_POINTER},
      {"Container_FromXMLString", Container_FromXMLString, 1, 1, TYPE_POINTER},
  };
  for (const Entry& e : kEntries) native_args::Register(library, e.name, e.callback, e.min, e.max, e.type);
}
