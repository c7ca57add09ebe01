// Containers written as script source.
#include "api/core/container_text.h"

#include "api/core/script_text_writers.h"
#include "foundation/core/qen_string.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_property.h"

bool ContainerToString(const QEN_ScriptObject* script_class, QEN_ScriptContext* context, QEN_String& out) {
  QEN_String head;
  if (script_class && !script_class->GetName().IsEmpty())
    head.Format("class %s\n{\nproperties:\n", script_class->GetName().CStr());
  else
    head = "class\n{\nproperties:\n";
  out.AppendGrowing(head);
  // Slot 0 is "this".
  for (uint32_t i = 1; context && i < context->GetPropertyCount(); ++i) {
    QEN_ScriptObjectProperty* p = context->GetPropertyAt(i);
    if (!p || p->GetName().IsEmpty()) continue;
    if (script_class && script_class->FindLocal(p->GetName())) continue;
    QEN_String line;
    line.Format("\t%s : %s = ", p->GetName().CStr(), TypeName(p->GetType()));
    out.AppendGrowing(line);
    FormatScriptValue(out, *p, context);  // list items name the container's own properties
    out.AppendGrowing(QEN_String(";\n"));
  }
  out.AppendGrowing(QEN_String("}\n"));
  return true;
}
