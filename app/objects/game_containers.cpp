// Containers: running instances of script classes used as bags of named
// values, made empty, from a class file, from their text or from XML, saved
// as their text under the save folder and listed until deleted.
#include "api/core/container_text.h"
#include "app/config/game_config.h"
#include "app/objects/game_script_objects.h"
#include "foundation/core/handle_table.h"
#include "foundation/core/log.h"
#include "foundation/files/file.h"
#include "foundation/files/file_path.h"
#include "foundation/files/file_system.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_function.h"
#include "script/runtime/qen_script_object_property.h"

namespace {

void RunIfPresent(QEN_ScriptContext* context, const char* name) {
  if (QEN_ScriptObjectFunction* f = context->FindFunction(QEN_String(name), -1))
    context->CallFunction(f, nullptr, nullptr, nullptr);
}

// The class may outlive the container and serve later ones, so its "this"
// is cleared only while it still names this container.
void PointClassThis(QEN_ScriptObject* script_class, EngineHandle from, EngineHandle to) {
  QEN_ScriptObjectProperty* self = script_class ? script_class->FindProperty(QEN_String("this")) : nullptr;
  ScriptHandleRecord* record = self ? self->GetHandleRecord() : nullptr;
  if (record && (from == 0 || record->handle == from)) record->handle = to;
}

}  // namespace

Container* GameScriptObjects::MakeContainer(QEN_ScriptObject* script_class, const QEN_String& name) {
  auto* container = new Container();
  container->script_class = script_class;
  QEN_ScriptContext* context = links_.new_context();
  container->context = context;
  context->SetScript(links_.script());
  // Registered first: the instance's "this" carries the handle.
  container->handle = HandleRegister(container, kContainerTypeMask);
  if (!container->handle || !context->Init(script_class, nullptr, container)) {
    DestroyContainer(container);
    return nullptr;
  }
  context->SetName(name);
  return container;
}

void GameScriptObjects::DestroyContainer(Container* container) {
  if (container->handle) PointClassThis(container->script_class, container->handle, 0);
  delete container->context;
  QEN_ScriptObject::ReleaseResource(container->script_class);
  if (container->handle) HandleUnregister(container->handle);
  delete container;
}

void GameScriptObjects::FileContainer(Container* container, const QEN_String& label, QEN_ScriptContext* caller) {
  containers_.Push(container);
  links_.add_leak_trace(caller, label, container);
}

QEN_ScriptObject* GameScriptObjects::CompileContainerClass(const QEN_String& name, QEN_ScriptContext* caller,
                                                           bool muted, QEN_String& folder) {
  QEN_String file = name;
  folder = QEN_String();
  if (!FilePath(name.CStr()).GetExtension().IsEmpty()) {
    folder = links_.config().folders[FOLDER_SAVE];
    GetFolderName(folder, file);
  }
  const QEN_String package = caller && caller->GetClass() ? caller->GetClass()->GetPackage() : QEN_String();
  const int32_t saved = *links_.debug_level;
  QEN_ScriptObject* script_class = nullptr;
  if (!package.IsEmpty()) {
    *links_.debug_level = -1;
    script_class = links_.compile(folder, package + QEN_String(":") + file, caller);
    *links_.debug_level = saved;
  }
  if (muted) *links_.debug_level = -1;
  if (!script_class) script_class = links_.compile(folder, file, caller);
  *links_.debug_level = saved;
  if (!script_class) Log("NAMESPACE:%s FOLDER:%s NAME:%s", package.CStr(), folder.CStr(), file.CStr());
  return script_class;
}

Container* GameScriptObjects::NewContainer(const QEN_String& name, QEN_ScriptContext* caller) {
  QEN_ScriptObject* script_class = nullptr;
  if (name.IsEmpty()) {
    script_class = new QEN_ScriptObject(links_.script());
    QEN_ScriptObject::FileResource(script_class);
  } else {
    QEN_String folder;
    script_class = CompileContainerClass(name, caller, false, folder);
    if (!script_class) {
      links_.console_error("Container_New");
      return nullptr;
    }
  }
  Container* container = MakeContainer(script_class, name);
  if (!container) return nullptr;
  if (!name.IsEmpty()) PointClassThis(script_class, 0, container->handle);
  RunIfPresent(container->context, "_operator_new");
  FileContainer(container, QEN_String("Container::") + name, caller);
  return container;
}

Container* GameScriptObjects::LoadContainer(const QEN_String& name, QEN_ScriptContext* caller) {
  QEN_String folder;
  QEN_ScriptObject* script_class = name.IsEmpty() ? nullptr : CompileContainerClass(name, caller, true, folder);
  if (!script_class) return NewContainer(name, caller);
  Container* container = MakeContainer(script_class, name);
  if (!container) return nullptr;
  RunIfPresent(container->context, "_operator_new");
  FileContainer(container, QEN_String("Container::") + name, caller);
  return container;
}

bool GameScriptObjects::SaveContainer(Container* container, const QEN_String& file_name, QEN_ScriptContext*) {
  QEN_String folder = links_.config().folders[FOLDER_SAVE];
  QEN_String name = file_name;
  GetFolderName(folder, name);
  File* file = FileSystemCreate(folder.CStr(), name.CStr());
  if (!file) {
    Log("Container_Save :: Error writing to file <%s%s>", folder.CStr(), name.CStr());
    return false;
  }
  QEN_String text;
  ContainerToString(container->script_class, container->context, text);
  const bool written = file->WriteText(text) > static_cast<uint32_t>(text.GetLength());  // and its line break
  FileSystemClose(file);
  // A short write leaves a text that would not read back: say so.
  if (!written) Log("Container_Save :: Error writing to file <%s%s>", folder.CStr(), name.CStr());
  return written;
}

void GameScriptObjects::DeleteContainer(Container* container) {
  if (containers_.IndexOf(container) < 0) {
    Log("Container_Delete :: container not found in list!");
    return;
  }
  RunIfPresent(container->context, "_operator_delete");
  containers_.Remove(container);
  links_.remove_leak_trace(container);
  DestroyContainer(container);
}

Container* GameScriptObjects::CloneContainer(Container* source, QEN_ScriptContext* caller) {
  Container* clone = NewContainer(QEN_String(), caller);
  if (!clone) return nullptr;
  for (QEN_ScriptObjectProperty* p : ContainerProperties(source->context)) {
    if (QEN_ScriptObjectProperty* to = clone->context->AddProperty(p->GetName())) to->Assign(*p);
  }
  return clone;
}

Container* GameScriptObjects::ContainerFromString(const QEN_String& text, QEN_ScriptContext* caller) {
  QEN_ScriptObject* script_class = links_.script()->CompileString(text, QEN_String("@Container@"));
  if (!script_class) {
    Log("%s", text.CStr());
    links_.console_error("Container_FromString :: Script Error");
    return nullptr;
  }
  QEN_ScriptObject::FileResource(script_class);
  Container* container = MakeContainer(script_class, QEN_String());
  if (container) FileContainer(container, QEN_String("Container::FromString"), caller);
  return container;
}

Container* GameScriptObjects::ContainerFromXMLString(const QEN_String& text, QEN_ScriptContext* caller) {
  QEN_String narrow = text;
  if (narrow.IsWide()) narrow.ToNarrow();
  QEN_String class_text, error_text;
  int error_id = 0;
  if (!XmlToContainerText(narrow.CStr(), class_text, error_id, error_text)) {
    Log("Container_FromXMLString :: Error Compiling XML (%d) :: %s", error_id, error_text.CStr());
    return nullptr;
  }
  return ContainerFromString(class_text, caller);
}

void GameScriptObjects::FreeContainers() {
  while (!containers_.IsEmpty()) {
    auto* container = static_cast<Container*>(containers_.Pop());
    links_.remove_leak_trace(container);
    DestroyContainer(container);
  }
}
